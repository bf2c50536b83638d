// Test page (never shown to the operator): the diagnostic test dialog and a single measurement
// read-out.

#include <QLineEdit>
#include <QStringList>

#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDataBatch.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVTestDlg.h"
#include "ui_ZRQVConfigDlg.h"

void ZRQVConfigDlg::onTest() {
    // The dialog is built on the first call and reused afterwards. As a child of this dialog it is
    // deleted together with it.
    if (testDlg.isNull()) {
        testDlg = new ZRQVTestDlg(this);
    }
    testDlg->show();
}

void ZRQVConfigDlg::onGetSingleMeasureData() {
    int id = -1;
    if (!checkCurrentDevice(&id)) {
        return;
    }
    // One node per data channel at most.
    ZRQV_DataNode nodes[ZRQVDataBatch::kChannels] = {};
    int count = 0;
    const int result =
        sdkInstance()->GetSingleMeasureDataNode(id, nodes, ZRQVDataBatch::kChannels, &count);
    if (result != 0) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    // With no data the line edit keeps its earlier text.
    if (count <= 0) {
        return;
    }
    const QStringList names = outputDataFieldNames();
    QStringList entries;
    // The second bound keeps the loop inside the array even if the reported count is larger.
    for (int i = 0; i < count && i < ZRQVDataBatch::kChannels; ++i) {
        const int channel = nodes[i].channel;
        // A channel number outside the name list gets an empty name, so its entry reads ":1.5"
        // instead of indexing past the list.
        const QString name = channel >= 0 && channel < names.size() ? names[channel] : QString();
        entries.append(QStringLiteral("%1:%2").arg(name).arg(nodes[i].value, 0, 'g', 6));
    }
    ui->m_pLedtSingleMeasureData->setText(entries.join(QLatin1Char(';')));
}
