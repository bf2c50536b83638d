// The two-probe SYNC set-up of the MATH pairing dialog: probe 2 becomes the SYNC protocol host
// that sends its position 1, probe 1 the protocol slave that takes it as its second distance and
// runs at the host's sampling interval with the host's filter.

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
#include "ZRQVAppGlobals.h"
#include "ZRQVDataTypeLimits.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVMathDeviceSelectDlg.h"

namespace {

constexpr std::uint8_t kSyncMeasurementData = 0x01;  // bit 0 of the SYNC host data mask

int bitCount(unsigned value) {
    return static_cast<int>(std::bitset<32>(value).count());
}

}  // namespace

int ZRQVMathDeviceSelectDlg::maxOutputDataCount(int intervalCode) {
    return restrictDataTypeNum(intervalCode);
}

int ZRQVMathDeviceSelectDlg::maxSyncDataCount(int intervalCode) {
    return restrictSyncDataTypeNum(intervalCode);
}

void ZRQVMathDeviceSelectDlg::configureSyncMeasure(int hostId, int slaveId) {
    // A refused step stops the operator with its own box before the dialog's.
    syncConfigOk = runSyncSetUp(hostId, slaveId, [](const QString& step, ZRQV_ERRCODE code) {
        const QString text = QObject::tr("%1失败").arg(step);
        qWarning().noquote() << text << errCodeToString(code);
        QMessageBox::warning(nullptr, KVMessageTitles::warning(), text, QMessageBox::Ok);
    });
}

ZRQVMathDeviceSelectDlg::SyncSetUp ZRQVMathDeviceSelectDlg::readSyncSetUp(
    ZRQV_ERRCODE* failure) const {
    ZRQVProtocolImpl* sdk = sdkInstance();
    ZRQV_SYNC_PORT_MODE slaveMode = ZRQV_SYNC_PORT_UNUSED;
    ZRQV_SYNC_SLAVE_DATA_CHOOSE slaveData = ZRQV_SYNC_SLAVE_OWN_DATA;
    ZRQV_SYNC_PORT_MODE hostMode = ZRQV_SYNC_PORT_UNUSED;
    for (const auto& read : std::initializer_list<std::function<ZRQV_ERRCODE()>>{
             [&] { return sdk->GetSyncPortMode(mathDevice1Id, &slaveMode); },
             [&] { return sdk->GetSyncSlaveDataChoose(mathDevice1Id, &slaveData); },
             [&] { return sdk->GetSyncPortMode(mathDevice2Id, &hostMode); },
         }) {
        const ZRQV_ERRCODE result = read();
        if (result != ZRQV_SUCCESS) {
            if (failure) {
                *failure = result;
            }
            return SyncSetUp::Unreadable;
        }
    }
    const bool inPlace = slaveMode == ZRQV_SYNC_PORT_SLAVE &&
                         slaveData == ZRQV_SYNC_SLAVE_HOST_DATA && hostMode == ZRQV_SYNC_PORT_HOST;
    return inPlace ? SyncSetUp::InPlace : SyncSetUp::Missing;
}

bool ZRQVMathDeviceSelectDlg::resendSyncSetUp(const StepRefusal& refused) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int hostId = mathDevice2Id;
    // The slave follows the host as it runs now: a host that restarted runs the interval and
    // filter it stored, which its cached copy may not hold. The reads refresh the cached copy
    // the set-up takes them from.
    ZRQV_SAMPLING_INTERVAL interval = ZRQV_SAMPLING_INTERVAL_32US;
    ZRQV_FilterSetting filter{};
    for (const auto& read :
         std::initializer_list<std::pair<const char*, std::function<ZRQV_ERRCODE()>>>{
             {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "读取主机采样间隔"),
              [&] { return sdk->GetSamplingInterval(hostId, &interval); }},
             {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "读取主机滤波参数"),
              [&] { return sdk->GetFilterSetting(hostId, 0, &filter); }},
         }) {
        const ZRQV_ERRCODE result = read.second();
        if (result != ZRQV_SUCCESS) {
            refused(tr(read.first), result);
            return false;
        }
    }
    syncConfigOk = runSyncSetUp(hostId, mathDevice1Id, refused);
    return syncConfigOk;
}

bool ZRQVMathDeviceSelectDlg::runSyncSetUp(int hostId, int slaveId, const StepRefusal& refused) {
    ZRQVProtocolImpl* sdk = sdkInstance();

    struct Step {
        const char* text;
        std::function<ZRQV_ERRCODE()> run;
    };
    // Runs the steps in order; the first refusal goes to refused with its step's text and ends
    // the set-up.
    const auto runSteps = [&refused](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            ZRQV_ERRCODE result = ZRQV_SUCCESS;
            {
                const ZRQVWaitCursor busy;
                result = step.run();
            }
            if (result != ZRQV_SUCCESS) {
                refused(tr(step.text), result);
                return false;
            }
        }
        return true;
    };

    std::uint8_t hostMask = 0;
    const bool portsReady = runSteps({
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "从机SYNC端口使能"),
         [&] { return sdk->SetSyncPortResistanceEnable(slaveId, ZRQV_STATE_ON); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置SYNC模式为协议从机"),
         [&] { return sdk->SetSyncPortMode(slaveId, ZRQV_SYNC_PORT_SLAVE); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置从机数据来源"),
         [&] { return sdk->SetSyncSlaveDataChoose(slaveId, ZRQV_SYNC_SLAVE_HOST_DATA); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "主机SYNC端口使能"),
         [&] { return sdk->SetSyncPortResistanceEnable(hostId, ZRQV_STATE_OFF); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置SYNC模式为协议主机"),
         [&] { return sdk->SetSyncPortMode(hostId, ZRQV_SYNC_PORT_HOST); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置主机发送测量数据类型"),
         [&] { return sdk->SetSyncHostMeasureDataType(hostId, ZRQV_SYNC_HOST_POSITION_1); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置主机采样节拍序"),
         [&] { return sdk->SetSyncLocalSampleTick(hostId, 1); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "获取主机SYNC传输数据选择"),
         [&] { return sdk->GetSyncHostDataChoose(hostId, &hostMask); }},
    });
    if (!portsReady) {
        return false;
    }

    // A short interval lets the host's detector read only part of its line: warn that the
    // measuring range shrinks.
    const ZRQV_DeviceConfig host = sdk->GetDeviceConfig(hostId);
    const int intervalCode = static_cast<int>(host.samplingInterval);
    const int subSampling = static_cast<int>(host.pixelSubSamplingSetting[0].mode);
    const int pixelLimit =
        restrictPixelNum(static_cast<int>(host.cmosModel), intervalCode, subSampling);
    if (pixelLimit < 1024) {
        KVMessageSink::instance().log(
            tr("当前采样间隔下，传感器量程会缩减，请确定被测物是否仍在量程范围内"));
    }

    const bool slaveFollows = runSteps({
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置采样间隔"),
         [&] { return sdk->SetSamplingInterval(slaveId, host.samplingInterval); }},
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置滤波参数"),
         [&] { return sdk->SetFilterSetting(slaveId, 0, host.filterSetting); }},
    });
    if (!slaveFollows) {
        return false;
    }
    if (ui->m_pKbxAutoSelectDataType->isChecked()) {
        autoSelectMathOutputData(slaveId, hostId);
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
    return runSteps({
        {QT_TRANSLATE_NOOP("ZRQVMathDeviceSelectDlg", "设置主机SYNC传输数据选择"),
         [&] { return sdk->SetSyncHostDataChoose(hostId, static_cast<std::uint8_t>(trimmed)); }},
    });
}

void ZRQVMathDeviceSelectDlg::autoSelectMathOutputData(int slaveId, int hostId) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int limit =
        maxOutputDataCount(static_cast<int>(sdk->GetDeviceConfig(hostId).samplingInterval));

    std::uint16_t mask = 0;
    sdk->GetOutputDataSelection(slaveId, &mask);

    // Positions 1 and 2 and the thickness, in the order they give way when the interval allows
    // fewer channels.
    static constexpr int kMathChannels[] = {2, 3, 4};
    std::vector<int> added;
    for (int channel : kMathChannels) {
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << channel);
        if ((mask & bit) == 0) {
            mask |= bit;
            added.push_back(channel);
        }
    }
    // Only channels added here give way, never one the operator had selected. The names are
    // those of the interface language.
    const QStringList channelNames = outputDataFieldNames();
    QStringList removed;
    for (int channel : added) {
        if (bitCount(mask) <= limit) {
            break;
        }
        mask &= static_cast<std::uint16_t>(~(1u << channel));
        removed.append(channelNames.value(channel));
    }
    if (!removed.isEmpty()) {
        KVMessageSink::instance().log(tr("%1数据未选择，对应图窗将不刷新，请至主界面选择相应数据")
                                          .arg(removed.join(QLatin1Char(','))));
    }
    sdk->SetOutputDataSelection(slaveId, mask);
}
