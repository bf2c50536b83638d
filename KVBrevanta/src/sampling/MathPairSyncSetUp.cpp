#include "MathPairSyncSetUp.h"

#include <QtGlobal>

#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>

#include "OutputSelectionWrites.h"
#include "ZRQVDataTypeLimits.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint8_t kSyncMeasurementData = 0x01;  // bit 0 of the SYNC host data mask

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
              MathPairSyncSetUp::Report* report) {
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

MathPairSyncSetUp::MathPairSyncSetUp(ZRQVProtocolImpl& sdk, OutputSelectionWrites& writes)
    : sdk(sdk), writes(writes) {}

int MathPairSyncSetUp::maxOutputDataCount(int intervalCode) {
    return restrictDataTypeNum(intervalCode);
}

int MathPairSyncSetUp::maxSyncDataCount(int intervalCode) {
    return restrictSyncDataTypeNum(intervalCode);
}

bool MathPairSyncSetUp::slaveHolds(const ZRQV_DeviceConfig& slave) {
    return slave.syncPortMode == ZRQV_SYNC_PORT_SLAVE &&
           slave.syncSlaveDataChoose == ZRQV_SYNC_SLAVE_HOST_DATA;
}

bool MathPairSyncSetUp::hostHolds(const ZRQV_DeviceConfig& host) {
    return host.syncPortMode == ZRQV_SYNC_PORT_HOST;
}

bool MathPairSyncSetUp::sendAgain(int hostId, int slaveId, const Options& options,
                                  Report* report) const {
    // The reads refresh the cached copy the set-up takes the host's interval and filter from.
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
    return read && send(hostId, slaveId, options, report);
}

bool MathPairSyncSetUp::send(int hostId, int slaveId, const Options& options,
                             Report* report) const {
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
    if (options.selectMathOutputs &&
        !selectMathOutputData(slaveId, hostId, options.goOn, &report->channelsLeftOut)) {
        report->stopped = true;
        return false;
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

bool MathPairSyncSetUp::selectMathOutputData(int slaveId, int hostId,
                                             const std::function<bool()>& goOn,
                                             std::vector<int>* leftOut) const {
    const auto goesOn = [&goOn] { return !goOn || goOn(); };
    const int limit =
        maxOutputDataCount(static_cast<int>(sdk.GetDeviceConfig(hostId).samplingInterval));

    if (!goesOn()) {
        return false;
    }
    const bool readOk = sdk.GetOutputDataSelection(slaveId, nullptr) == ZRQV_SUCCESS;

    // Positions 1 and 2 and the thickness, in the order they give way when the interval allows
    // fewer channels.
    static constexpr int kMathChannels[] = {2, 3, 4};
    bool stopped = false;
    const auto change = [&](std::uint16_t cached) -> std::optional<std::uint16_t> {
        // Asked again inside the step: the write may have waited for another writer's exchange.
        if (!goesOn()) {
            stopped = true;
            return std::nullopt;
        }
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
        leftOut->clear();
        for (int channel : added) {
            if (bitCount(mask) <= limit) {
                break;
            }
            mask &= static_cast<std::uint16_t>(~(1u << channel));
            leftOut->push_back(channel);
        }
        return mask;
    };
    writes.write(slaveId, change);
    return !stopped;
}
