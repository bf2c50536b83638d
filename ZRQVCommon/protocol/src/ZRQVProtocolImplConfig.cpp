// The cached configuration record, the whole-configuration read, its write-back and the flash
// store.

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDataTypeLimits.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVProtocolImpl.h"

ZRQVProtocolImpl::ZRQV_DeviceConfig ZRQVProtocolImpl::GetDeviceConfig(int id) {
    // Commands write the record only under the configuration lock (see updateConfig), so a copy
    // taken under it never catches a parameter half-way, and a window's thread never waits here
    // for another thread's exchange.
    ZRQV_DeviceConfig copy{};
    std::lock_guard guard(m_configMutex);
    const auto it = m_configs.find(id);
    if (it != m_configs.end()) {
        copy = it->second;
    }
    return copy;
}

std::string ZRQVProtocolImpl::rawBlockOf(int id) {
    std::lock_guard guard(m_rawBlockMutex);
    const auto it = m_rawBlocks.find(id);
    return it == m_rawBlocks.end() ? std::string() : it->second;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetAllDeviceParam(int id) {
    const ZRQV_ERRCODE read = withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        std::string block;
        const ZRQV_ERRCODE result =
            exchange(context, zrqv::kCmdAllParameters, zrqv::kFlagRead, {}, block);
        if (result != ZRQV_SUCCESS) {
            return result;
        }
        {
            std::lock_guard guard(m_rawBlockMutex);
            m_rawBlocks[id] = block;
        }
        // A block shorter than the full layout is not an error: what it lacks reads as 0.
        updateConfig(context, [&](ZRQV_DeviceConfig& config) { transBytes2Config(block, config); });
        return ZRQV_SUCCESS;
    });
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    // The block's sub-sampling, ROI and interval are read again through their own commands.
    ZRQV_ERRCODE result = GetPixelSubSamplingSetting(id, nullptr);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    result = GetROISetting(id, nullptr);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    return GetSamplingInterval(id, nullptr);
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetAllDeviceParam(int id) {
    // The controller answers once the parameters are in flash.
    CommandOptions options;
    options.windowMs = kLongCommandWindowMs;
    return runCommand(id, zrqv::kCmdAllParameters, zrqv::kFlagWrite, {}, {}, options);
}

ZRQV_ERRCODE ZRQVProtocolImpl::sendAllCommand(int id, const ZRQV_DeviceConfig& record,
                                              bool saveToFlash) {
    // Every step runs whatever the earlier ones gave; the first failure is the one reported, so a
    // refused parameter is never hidden behind a later success.
    ZRQV_ERRCODE firstFailure = ZRQV_SUCCESS;
    const auto step = [&firstFailure](ZRQV_ERRCODE result) {
        if (firstFailure == ZRQV_SUCCESS) {
            firstFailure = result;
        }
    };
    step(SetModbusSlaveAddr(id, record.modbusSlaveAddr));
    step(SetSerialBaudRate(id, record.baudRate));

    // The interval limits how many data channels may be selected, and each setter checks its
    // value against the other's current one. Whichever fits the other's current value goes
    // first, so any pair a controller can run is accepted in whichever direction it changes.
    const ZRQV_DeviceConfig current = GetDeviceConfig(id);
    const bool intervalFitsCurrentMask =
        std::popcount(current.outputDataSelection) <= restrictDataTypeNum(record.samplingInterval);
    const bool maskFirst =
        !intervalFitsCurrentMask &&
        std::popcount(record.outputDataSelection) <= restrictDataTypeNum(current.samplingInterval);
    if (maskFirst) {
        step(SetOutputDataSelection(id, record.outputDataSelection));
    }
    step(SetSamplingInterval(id, record.samplingInterval));
    // Sub-sampling and ROI are checked against the interval just written.
    step(SetPixelSubSamplingSetting(id, record.pixelSubSamplingSetting[0]));
    step(SetROISetting(id, record.roiSetting[0]));

    step(SetLightSourceState(id, record.lightSourceState));
    step(SetAutoExposureTarget(id, record.autoExposureTarget));
    step(SetExposureSetting(id, record.exposureSetting));
    step(SetPeakSelectionMode(id, record.peakSelectionMode));
    step(SetExpectedPeakNum(id, record.expectedPeakNum));
    step(SetPeakDetection(id, record.peakDetection));
    // The count bytes keep what the controller sent; the lists hold nine entries.
    const int indexCount =
        std::min<int>(record.peakSelectionIndexCount, static_cast<int>(kZrqvPeakListCapacity));
    std::array<int, kZrqvPeakListCapacity> indexes{};
    std::copy_n(record.peakSelectionIndex, indexCount, indexes.begin());
    step(SetPeakSelectionIndex(id, indexes.data(), indexCount));
    const int windowCount =
        std::min<int>(record.peakSelectionWindowCount, static_cast<int>(kZrqvPeakListCapacity));
    step(SetPeakSelectionWindow(id, record.peakSelectionWindow, windowCount));

    step(SetFilterSetting(id, 0, record.filterSetting));
    step(SetInvalidDataHoldSetting(id, record.invalidDataHoldSetting));
    step(SetMapSetting(id, ZRQV_MAP_DISTANCE_1, record.mapSetting[ZRQV_MAP_DISTANCE_1]));
    step(SetMapSetting(id, ZRQV_MAP_THICKNESS, record.mapSetting[ZRQV_MAP_THICKNESS]));
    for (const ZRQV_STATISTIC_CHANNEL channel :
         {ZRQV_STATISTIC_CHANNEL_1, ZRQV_STATISTIC_CHANNEL_2}) {
        // The enable travels together with the reset switch, which keeps the device's state.
        ZRQV_STATE reset = ZRQV_STATE_OFF;
        const ZRQV_ERRCODE read = GetStatisticSoftwareEnableReset(id, channel, nullptr, &reset);
        step(read);
        if (read == ZRQV_SUCCESS) {
            step(SetStatisticSoftwareEnableReset(id, channel,
                                                 record.statisticSoftwareEnable[channel], reset));
        }
        step(SetStatisticSetting(id, channel, record.statisticSetting[channel]));
    }

    step(SetTimeDomainSampleSetting(id, record.timeDomainSampleSetting));
    step(SetSyncTriggerSource(id, record.syncTriggerSource));
    step(SetSyncPortResistanceEnable(id, record.syncPortResistanceEnable));
    step(SetSyncPortMode(id, record.syncPortMode));
    step(SetSyncTriggerCountSetting(id, record.syncTriggerCountSetting));
    step(SetNPNInputFunc(id, record.npnInputFunc));
    step(SetNPNOutputFunc(id, ZRQV_NPN_CHANNEL_1, record.npnOutputFunc[0]));
    step(SetNPNOutputFunc(id, ZRQV_NPN_CHANNEL_2, record.npnOutputFunc[1]));
    step(SetNPNTriggerSetting(id, record.npnTriggerSetting));
    step(SetAnalogOutputSetting(id, 0, record.analogOutputSetting));
    step(SetDigitalHoldTime(id, ZRQV_DIGITAL_CHANNEL_1, record.digitalHoldTime[0]));
    step(SetDigitalHoldTime(id, ZRQV_DIGITAL_CHANNEL_2, record.digitalHoldTime[1]));
    for (const ZRQV_COMPARER_CHANNEL channel : {ZRQV_COMPARER_CHANNEL_1, ZRQV_COMPARER_CHANNEL_2}) {
        step(SetComparerSetting(id, channel, record.comparerSetting[channel]));
        step(SetComparerEnable(id, channel, record.comparerEnable[channel]));
    }
    step(SetInstallMode(id, record.installMode));
    step(SetSaturateThresh(id, record.saturateThresh));
    if (!maskFirst) {
        step(SetOutputDataSelection(id, record.outputDataSelection));
    }
    step(SetRS485ResistanceEnable(id, record.rs485ResistanceEnable));
    step(SetSyncHostMeasureDataType(id, record.syncHostMeasureDataType));
    step(SetSyncSlaveDataChoose(id, record.syncSlaveDataChoose));
    step(SetMathSetting(id, record.mathSetting));
    if (saveToFlash) {
        step(SetAllDeviceParam(id));
    }
    return firstFailure;
}
