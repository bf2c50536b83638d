#include "ZRQVDataSelectionDlg.h"

#include <QCheckBox>
#include <QGridLayout>

#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

ZRQVDataSelectionDlg::ZRQVDataSelectionDlg(QWidget* parent) : QDialog(parent) {
    auto* layout = new QGridLayout(this);
    const QStringList names = outputDataFieldNames();
    for (int channel = 0; channel < names.size(); ++channel) {
        auto* box = new QCheckBox(names[channel], this);
        box->setObjectName(QStringLiteral("m_pKbxDataType%1").arg(channel));
        layout->addWidget(box, channel / 2, channel % 2);
        channelBoxes.append(box);
    }
}

void ZRQVDataSelectionDlg::show() {
    uint16_t mask = 0;
    if (sdkInstance()->GetOutputDataSelection(currentDevice()->currentDeviceId, &mask) ==
        ZRQV_SUCCESS) {
        for (int channel = 0; channel < channelBoxes.size(); ++channel) {
            QSignalBlocker blocker(channelBoxes[channel]);
            channelBoxes[channel]->setChecked(mask & (1u << channel));
        }
    }
    QDialog::show();
}
