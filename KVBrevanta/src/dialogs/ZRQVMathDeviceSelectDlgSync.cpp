// The two-probe SYNC set-up as the pairing dialog's confirm sends it: the sequence itself is
// MathPairSyncSetUp, which the recovery's thread sends again after a restart; the dialog adds its
// busy cursor, its boxes and its log lines around it.

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>
#include <QtDebug>

#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVMathDeviceSelectDlg.h"

namespace {

// Where the step texts of MathPairSyncSetUp are translated.
constexpr const char* kContext = "ZRQVMathDeviceSelectDlg";

}  // namespace

void ZRQVMathDeviceSelectDlg::configureSyncMeasure(int hostId, int slaveId) {
    MathPairSyncSetUp::Report report;
    {
        const ZRQVWaitCursor busy;
        MathPairSyncSetUp::Options options;
        options.selectMathOutputs = ui->m_pKbxAutoSelectDataType->isChecked();
        syncConfigOk = MathPairSyncSetUp(*sdkInstance(), outputSelectionWrites())
                           .send(hostId, slaveId, options, &report);
    }
    for (const QString& note : syncSetUpNotes(report)) {
        KVMessageSink::instance().log(note);
    }
    if (report.refusedStep != nullptr) {
        // A refused step stops the operator with its own box before the dialog's.
        const QString text = QObject::tr("%1失败").arg(stepText(report.refusedStep));
        qWarning().noquote() << text << errCodeToString(report.refusal);
        QMessageBox::warning(nullptr, KVMessageTitles::warning(), text, QMessageBox::Ok);
    }
}

QString ZRQVMathDeviceSelectDlg::stepText(const char* step) {
    return step == nullptr ? QString() : QCoreApplication::translate(kContext, step);
}

QStringList ZRQVMathDeviceSelectDlg::syncSetUpNotes(const MathPairSyncSetUp::Report& report) {
    QStringList notes;
    if (report.rangeShrinks) {
        notes << tr("当前采样间隔下，传感器量程会缩减，请确定被测物是否仍在量程范围内");
    }
    if (!report.channelsLeftOut.empty()) {
        // The names are those of the interface language.
        const QStringList channelNames = outputDataFieldNames();
        QStringList removed;
        for (const int channel : report.channelsLeftOut) {
            removed.append(channelNames.value(channel));
        }
        notes << tr("%1数据未选择，对应图窗将不刷新，请至主界面选择相应数据")
                     .arg(removed.join(QLatin1Char(',')));
    }
    return notes;
}
