// The two-probe SYNC set-up of the MATH pairing dialog: probe 2 becomes the SYNC protocol host
// that sends its position 1, probe 1 the protocol slave that takes it as its second distance and
// runs at the host's sampling interval with the host's filter.
//
// The sequence itself touches no widget, so the recovery's thread sends it again after a
// restart exactly as the confirm sends it; the dialog adds its boxes and log lines around it.

#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>
#include <QtDebug>

#include <bitset>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "OutputSelectionWrites.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataTypeLimits.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVMathDeviceSelectDlg.h"

namespace {

constexpr std::uint8_t kSyncMeasurementData = 0x01;  // bit 0 of the SYNC host data mask
constexpr const char* kContext = "ZRQVMathDeviceSelectDlg";

int bitCount(unsigned value) {
    return static_cast<int>(std::bitset<32>(value).count());
}

struct Step {
    const char* text;
    std::function<ZRQV_ERRCODE()> run;
};

// Runs the steps in order while goOn allows; the first refusal goes to the report with its
// step's text and ends the run.
bool runSteps(const std::vector<Step>& steps, const std::function<bool()>& goOn,
              ZRQVMathDeviceSelectDlg::SyncSetUpReport* report) {
    for (const Step& step : steps) {
        if (goOn && !goOn()) {
            report->stopped = true;
            return false;
        }
        const ZRQV_ERRCODE result = step.run();
        if (result != ZRQV_SUCCESS) {
            report->refusedStep = step.text;
            report->refusal = result;
            return false;
        }
    }
    return true;
}

}  // namespace

int ZRQVMathDeviceSelectDlg::maxOutputDataCount(int intervalCode) {
    return restrictDataTypeNum(intervalCode);
}

int ZRQVMathDeviceSelectDlg::maxSyncDataCount(int intervalCode) {
    return restrictSyncDataTypeNum(intervalCode);
}

void ZRQVMathDeviceSelectDlg::configureSyncMeasure(int hostId, int slaveId) {
    SyncSetUpReport report;
    {
        const ZRQVWaitCursor busy;
        SyncSetUpOptions options;
        options.selectMathOutputs = ui->m_pKbxAutoSelectDataType->isChecked();
        syncConfigOk = sendSyncSetUp(*sdkInstance(), hostId, slaveId, options, &report);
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

bool ZRQVMathDeviceSelectDlg::holdsSyncSetUp(const ZRQV_DeviceConfig& slave,
                                             const ZRQV_DeviceConfig& host) {
    return slave.syncPortMode == ZRQV_SYNC_PORT_SLAVE &&
           slave.syncSlaveDataChoose == ZRQV_SYNC_SLAVE_HOST_DATA &&
           host.syncPortMode == ZRQV_SYNC_PORT_HOST;
}

QString ZRQVMathDeviceSelectDlg::stepText(const char* step) {
    return step == nullptr ? QString() : QCoreApplication::translate(kContext, step);
}

QStringList ZRQVMathDeviceSelectDlg::syncSetUpNotes(const SyncSetUpReport& report) {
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

bool ZRQVMathDeviceSelectDlg::sendSyncSetUpAgain(ZRQVProtocolImpl& sdk, int hostId, int slaveId,
                                                 const SyncSetUpOptions& options,
                                                 SyncSetUpReport* report) {
    // The slave follows the host as it runs now: a host that restarted runs the interval and
    // filter it stored, which its cached copy may not hold. The reads refresh the cached copy
    // the set-up takes them from.
    ZRQV_SAMPLING_INTERVAL interval = ZRQV_SAMPLING_INTERVAL_32US;
    ZRQV_FilterSetting filter{};
    const bool read = runSteps(
        {
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "读取主机采样间隔"),
             [&] { return sdk.GetSamplingInterval(hostId, &interval); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "读取主机滤波参数"),
             [&] { return sdk.GetFilterSetting(hostId, 0, &filter); }},
        },
        options.goOn, report);
    return read && sendSyncSetUp(sdk, hostId, slaveId, options, report);
}

bool ZRQVMathDeviceSelectDlg::sendSyncSetUp(ZRQVProtocolImpl& sdk, int hostId, int slaveId,
                                            const SyncSetUpOptions& options,
                                            SyncSetUpReport* report) {
    std::uint8_t hostMask = 0;
    const bool portsReady = runSteps(
        {
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "从机SYNC端口使能"),
             [&] { return sdk.SetSyncPortResistanceEnable(slaveId, ZRQV_STATE_ON); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置SYNC模式为协议从机"),
             [&] { return sdk.SetSyncPortMode(slaveId, ZRQV_SYNC_PORT_SLAVE); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置从机数据来源"),
             [&] { return sdk.SetSyncSlaveDataChoose(slaveId, ZRQV_SYNC_SLAVE_HOST_DATA); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "主机SYNC端口使能"),
             [&] { return sdk.SetSyncPortResistanceEnable(hostId, ZRQV_STATE_OFF); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置SYNC模式为协议主机"),
             [&] { return sdk.SetSyncPortMode(hostId, ZRQV_SYNC_PORT_HOST); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置主机发送测量数据类型"),
             [&] { return sdk.SetSyncHostMeasureDataType(hostId, ZRQV_SYNC_HOST_POSITION_1); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置主机采样节拍序"),
             [&] { return sdk.SetSyncLocalSampleTick(hostId, 1); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "获取主机SYNC传输数据选择"),
             [&] { return sdk.GetSyncHostDataChoose(hostId, &hostMask); }},
        },
        options.goOn, report);
    if (!portsReady) {
        return false;
    }

    // A short interval lets the host's detector read only part of its line: the measuring range
    // shrinks.
    const ZRQV_DeviceConfig host = sdk.GetDeviceConfig(hostId);
    const int intervalCode = static_cast<int>(host.samplingInterval);
    const int subSampling = static_cast<int>(host.pixelSubSamplingSetting[0].mode);
    const int pixelLimit =
        restrictPixelNum(static_cast<int>(host.cmosModel), intervalCode, subSampling);
    report->rangeShrinks = pixelLimit < 1024;

    const bool slaveFollows = runSteps(
        {
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置采样间隔"),
             [&] { return sdk.SetSamplingInterval(slaveId, host.samplingInterval); }},
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置滤波参数"),
             [&] { return sdk.SetFilterSetting(slaveId, 0, host.filterSetting); }},
        },
        options.goOn, report);
    if (!slaveFollows) {
        return false;
    }
    if (options.selectMathOutputs) {
        report->channelsLeftOut = selectMathOutputData(
            sdk, slaveId, hostId,
            options.writes != nullptr ? *options.writes : outputSelectionWrites());
    }

    // The host always sends its measurement; timestamp and sample number only as far as the
    // interval leaves room, the highest fields going first.
    unsigned trimmed = hostMask | kSyncMeasurementData;
    const int syncLimit = maxSyncDataCount(intervalCode);
    while (bitCount(trimmed) > syncLimit) {
        unsigned highest = 0x80;
        while ((trimmed & highest) == 0) {
            highest >>= 1;
        }
        trimmed &= ~highest;
    }
    return runSteps(
        {
            {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置主机SYNC传输数据选择"),
             [&] { return sdk.SetSyncHostDataChoose(hostId, static_cast<std::uint8_t>(trimmed)); }},
        },
        options.goOn, report);
}

std::vector<int> ZRQVMathDeviceSelectDlg::selectMathOutputData(ZRQVProtocolImpl& sdk, int slaveId,
                                                               int hostId,
                                                               OutputSelectionWrites& writes) {
    const int limit =
        maxOutputDataCount(static_cast<int>(sdk.GetDeviceConfig(hostId).samplingInterval));

    const bool readOk = sdk.GetOutputDataSelection(slaveId, nullptr) == ZRQV_SUCCESS;

    // Positions 1 and 2 and the thickness, in the order they give way when the interval allows
    // fewer channels.
    static constexpr int kMathChannels[] = {2, 3, 4};
    std::vector<int> leftOut;
    const auto change = [&](std::uint16_t cached) -> std::optional<std::uint16_t> {
        // A failed read starts from no channel. Otherwise the cached copy: it is what was read,
        // or what a write since then left.
        std::uint16_t mask = readOk ? cached : 0;
        std::vector<int> added;
        for (int channel : kMathChannels) {
            const std::uint16_t bit = static_cast<std::uint16_t>(1u << channel);
            if ((mask & bit) == 0) {
                mask |= bit;
                added.push_back(channel);
            }
        }
        // Only channels added here give way, never one the operator had selected.
        leftOut.clear();
        for (int channel : added) {
            if (bitCount(mask) <= limit) {
                break;
            }
            mask &= static_cast<std::uint16_t>(~(1u << channel));
            leftOut.push_back(channel);
        }
        return mask;
    };
    writes.write(slaveId, change);
    return leftOut;
}
