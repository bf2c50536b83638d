// The exported C functions: the instance registry and one forward per SDK method.

#include "ZRQVAPI.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "ZRQVLogger.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Every live instance made through ZRQVAPI_CreateInstance, owned here, with its creation number
// (kept, read by nothing).
struct InstanceRegistry {
    struct Entry {
        std::int32_t number;
        std::unique_ptr<ZRQVProtocolImpl> instance;
    };
    std::mutex lock;
    std::unordered_map<const ZRQVProtocolImpl*, Entry> instances;
    std::int32_t counter = 0;
};

// Created on first use, lives until the process ends.
InstanceRegistry& registry() {
    static InstanceRegistry instance;
    return instance;
}

ZRQVProtocolImpl& instance(ZRQVAPI_HANDLE handle) {
    return *static_cast<ZRQVProtocolImpl*>(handle);
}

constexpr char kDllVersion[] = "0.1.0.12";

}  // namespace

ZRQVAPI_HANDLE ZRQVAPI_CreateInstance(void) {
    auto created = std::make_unique<ZRQVProtocolImpl>();
    ZRQVProtocolImpl* const handle = created.get();
    InstanceRegistry& r = registry();
    std::lock_guard guard(r.lock);
    r.instances.emplace(handle, InstanceRegistry::Entry{r.counter++, std::move(created)});
    return handle;
}

bool ZRQVAPI_ReleaseInstance(ZRQVAPI_HANDLE handle) {
    std::unique_ptr<ZRQVProtocolImpl> released;
    {
        InstanceRegistry& r = registry();
        std::lock_guard guard(r.lock);
        // The entry goes before the instance does: once freed, its address may come back from a
        // concurrent create, whose entry must not be the one erased here.
        auto node = r.instances.extract(static_cast<const ZRQVProtocolImpl*>(handle));
        if (node.empty()) {
            return false;
        }
        released = std::move(node.mapped().instance);
    }
    // Outside the lock: the destructor closes the port and joins the instance's threads.
    released.reset();
    return true;
}

const char* ZRQVAPI_GetDllVersion(void) {
    return kDllVersion;
}

// ---- Diagnostic text ----

void ZRQVAPI_SetTextSink(ZRQVAPI_TextSink sink) {
    ZRQVLogger::Sink forward;
    if (sink != nullptr) {
        forward = [sink](const std::string& text) { sink(text.c_str()); };
    }
    // Constructions after this keep it: the SDK object sets standard output once per process.
    ZRQVLogger::useStandardOutputOnce();
    ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, std::move(forward));
}

void ZRQVAPI_SetPrintCommands(ZRQVAPI_HANDLE handle, bool on) {
    instance(handle).printCommands.store(on);
}

void ZRQVAPI_SetPrintData(ZRQVAPI_HANDLE handle, int id, bool on) {
    instance(handle).printData(id).store(on);
}

// ---- Port and heartbeat ----

ZRQV_ERRCODE ZRQVAPI_CloseConnectionPort(ZRQVAPI_HANDLE handle) {
    return instance(handle).CloseConnectionPort();
}

int ZRQVAPI_GetEthernetPort(ZRQVAPI_HANDLE handle) {
    return instance(handle).GetEthernetPort();
}

bool ZRQVAPI_GetHeartCheckSwitch(ZRQVAPI_HANDLE handle) {
    return instance(handle).GetHeartCheckSwitch();
}

bool ZRQVAPI_isPortOpen(ZRQVAPI_HANDLE handle) {
    return instance(handle).isPortOpen();
}

ZRQV_ERRCODE ZRQVAPI_OpenConnectionEthernet(ZRQVAPI_HANDLE handle, int localPort) {
    return instance(handle).OpenConnectionEthernet(localPort);
}

void ZRQVAPI_SetHeartCheckSwitch(ZRQVAPI_HANDLE handle, bool on) {
    instance(handle).SetHeartCheckSwitch(on);
}

// ---- Discovery and connection ----

void ZRQVAPI_BindLocalAddress(ZRQVAPI_HANDLE handle, ZRQV_IPAddr local) {
    instance(handle).BindLocalAddress(local);
}

bool ZRQVAPI_isConnected(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).isConnected(id);
}

ZRQV_ERRCODE ZRQVAPI_QueryIDFromDevice(ZRQVAPI_HANDLE handle, const ZRQV_IPAddr* addresses, int n,
                                       int* ids) {
    return instance(handle).QueryIDFromDevice(addresses, n, ids);
}

ZRQV_ERRCODE ZRQVAPI_SearchForDevice(ZRQVAPI_HANDLE handle, int* ids, int maxCount, int* count) {
    return instance(handle).SearchForDevice(ids, maxCount, count);
}

ZRQV_ERRCODE ZRQVAPI_SetConnectionOff(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).SetConnectionOff(id);
}

ZRQV_ERRCODE ZRQVAPI_SetConnectionOn(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).SetConnectionOn(id);
}

// ---- Measured data ----

ZRQV_ERRCODE ZRQVAPI_ClearRingBuffer(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).ClearRingBuffer(id);
}

ZRQV_ERRCODE ZRQVAPI_GetLatestData(ZRQVAPI_HANDLE handle, int id, double* values, int max,
                                   int* count) {
    return instance(handle).GetLatestData(id, values, max, count);
}

ZRQV_ERRCODE ZRQVAPI_GetLatestDataNode(ZRQVAPI_HANDLE handle, int id, ZRQV_DataNode* nodes, int max,
                                       int* count) {
    return instance(handle).GetLatestDataNode(id, nodes, max, count);
}

ZRQV_ERRCODE ZRQVAPI_GetSingleFrameData(ZRQVAPI_HANDLE handle, int id, ZRQV_PixelNode* pixels,
                                        int max, int* count) {
    return instance(handle).GetSingleFrameData(id, pixels, max, count);
}

ZRQV_ERRCODE ZRQVAPI_GetSingleMeasureData(ZRQVAPI_HANDLE handle, int id, double* values, int max,
                                          int* count) {
    return instance(handle).GetSingleMeasureData(id, values, max, count);
}

ZRQV_ERRCODE ZRQVAPI_GetSingleMeasureDataNode(ZRQVAPI_HANDLE handle, int id, ZRQV_DataNode* nodes,
                                              int max, int* count) {
    return instance(handle).GetSingleMeasureDataNode(id, nodes, max, count);
}

bool ZRQVAPI_isAcquireData(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).isAcquireData(id);
}

ZRQV_ERRCODE ZRQVAPI_ResizeRingBuffer(ZRQVAPI_HANDLE handle, int id, int slots) {
    return instance(handle).ResizeRingBuffer(id, slots);
}

ZRQV_ERRCODE ZRQVAPI_RingBufferDataSize(ZRQVAPI_HANDLE handle, int id, int* size) {
    return instance(handle).RingBufferDataSize(id, size);
}

ZRQV_ERRCODE ZRQVAPI_SetDataOutputOff(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).SetDataOutputOff(id);
}

ZRQV_ERRCODE ZRQVAPI_SetDataOutputOn(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).SetDataOutputOn(id);
}

ZRQV_ERRCODE ZRQVAPI_TransferAllData(ZRQVAPI_HANDLE handle, int id, double* values, int max,
                                     int* count) {
    return instance(handle).TransferAllData(id, values, max, count);
}

ZRQV_ERRCODE ZRQVAPI_TransferAllDataNode(ZRQVAPI_HANDLE handle, int id, ZRQV_DataNode* nodes,
                                         int max, int* count) {
    return instance(handle).TransferAllDataNode(id, nodes, max, count);
}

ZRQV_ERRCODE ZRQVAPI_TransferData(ZRQVAPI_HANDLE handle, int id, double* values, int max,
                                  int* count) {
    return instance(handle).TransferData(id, values, max, count);
}

ZRQV_ERRCODE ZRQVAPI_TransferDataNode(ZRQVAPI_HANDLE handle, int id, ZRQV_DataNode* nodes, int max,
                                      int* count) {
    return instance(handle).TransferDataNode(id, nodes, max, count);
}

// ---- All parameters ----

ZRQV_ERRCODE ZRQVAPI_GetAllDeviceParam(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).GetAllDeviceParam(id);
}

ZRQV_ERRCODE ZRQVAPI_SetAllDeviceParam(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).SetAllDeviceParam(id);
}

// ---- Sampling, exposure and light source ----

ZRQV_ERRCODE ZRQVAPI_GetAutoExposureTarget(ZRQVAPI_HANDLE handle, int id, double* percent) {
    return instance(handle).GetAutoExposureTarget(id, percent);
}

ZRQV_ERRCODE ZRQVAPI_GetExposureSetting(ZRQVAPI_HANDLE handle, int id,
                                        ZRQV_ExposureSetting* setting) {
    return instance(handle).GetExposureSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetLightSourceState(ZRQVAPI_HANDLE handle, int id, ZRQV_STATE* state) {
    return instance(handle).GetLightSourceState(id, state);
}

ZRQV_ERRCODE ZRQVAPI_GetSamplingInterval(ZRQVAPI_HANDLE handle, int id,
                                         ZRQV_SAMPLING_INTERVAL* interval) {
    return instance(handle).GetSamplingInterval(id, interval);
}

ZRQV_ERRCODE ZRQVAPI_GetTimeDomainSampleSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_TimeDomainSampleSetting* setting) {
    return instance(handle).GetTimeDomainSampleSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetAutoExposureTarget(ZRQVAPI_HANDLE handle, int id, double percent) {
    return instance(handle).SetAutoExposureTarget(id, percent);
}

ZRQV_ERRCODE ZRQVAPI_SetExposureSetting(ZRQVAPI_HANDLE handle, int id,
                                        ZRQV_ExposureSetting setting) {
    return instance(handle).SetExposureSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetLightSourceState(ZRQVAPI_HANDLE handle, int id, ZRQV_STATE state) {
    return instance(handle).SetLightSourceState(id, state);
}

ZRQV_ERRCODE ZRQVAPI_SetSamplingInterval(ZRQVAPI_HANDLE handle, int id,
                                         ZRQV_SAMPLING_INTERVAL interval) {
    return instance(handle).SetSamplingInterval(id, interval);
}

ZRQV_ERRCODE ZRQVAPI_SetTimeDomainSampleSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_TimeDomainSampleSetting setting) {
    return instance(handle).SetTimeDomainSampleSetting(id, setting);
}

// ---- Peak detection and pixel window ----

ZRQV_ERRCODE ZRQVAPI_GetCurrentDetectedPeakNum(ZRQVAPI_HANDLE handle, int id, int* number) {
    return instance(handle).GetCurrentDetectedPeakNum(id, number);
}

ZRQV_ERRCODE ZRQVAPI_GetExpectedPeakNum(ZRQVAPI_HANDLE handle, int id, int* number) {
    return instance(handle).GetExpectedPeakNum(id, number);
}

ZRQV_ERRCODE ZRQVAPI_GetPeakDetection(ZRQVAPI_HANDLE handle, int id,
                                      ZRQV_PeakDetection* detection) {
    return instance(handle).GetPeakDetection(id, detection);
}

ZRQV_ERRCODE ZRQVAPI_GetPeakSelectionIndex(ZRQVAPI_HANDLE handle, int id, int* indexes, int max,
                                           int* count) {
    return instance(handle).GetPeakSelectionIndex(id, indexes, max, count);
}

ZRQV_ERRCODE ZRQVAPI_GetPeakSelectionMode(ZRQVAPI_HANDLE handle, int id,
                                          ZRQV_PEAK_SELECTION_MODE* mode) {
    return instance(handle).GetPeakSelectionMode(id, mode);
}

ZRQV_ERRCODE ZRQVAPI_GetPeakSelectionWindow(ZRQVAPI_HANDLE handle, int id,
                                            ZRQV_PeakSelectionWindow* windows, int max,
                                            int* count) {
    return instance(handle).GetPeakSelectionWindow(id, windows, max, count);
}

ZRQV_ERRCODE ZRQVAPI_GetPixelOutDataType(ZRQVAPI_HANDLE handle, int id,
                                         ZRQV_PIXEL_OUTDATA_TYPE* type) {
    return instance(handle).GetPixelOutDataType(id, type);
}

ZRQV_ERRCODE ZRQVAPI_GetPixelSubSamplingSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_PixelSubSamplingSetting* setting) {
    return instance(handle).GetPixelSubSamplingSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetROISetting(ZRQVAPI_HANDLE handle, int id, ZRQV_ROISetting* roi) {
    return instance(handle).GetROISetting(id, roi);
}

ZRQV_ERRCODE ZRQVAPI_SetExpectedPeakNum(ZRQVAPI_HANDLE handle, int id, int number) {
    return instance(handle).SetExpectedPeakNum(id, number);
}

ZRQV_ERRCODE ZRQVAPI_SetPeakDetection(ZRQVAPI_HANDLE handle, int id, ZRQV_PeakDetection detection) {
    return instance(handle).SetPeakDetection(id, detection);
}

ZRQV_ERRCODE ZRQVAPI_SetPeakSelectionIndex(ZRQVAPI_HANDLE handle, int id, const int* indexes,
                                           int count) {
    return instance(handle).SetPeakSelectionIndex(id, indexes, count);
}

ZRQV_ERRCODE ZRQVAPI_SetPeakSelectionMode(ZRQVAPI_HANDLE handle, int id,
                                          ZRQV_PEAK_SELECTION_MODE mode) {
    return instance(handle).SetPeakSelectionMode(id, mode);
}

ZRQV_ERRCODE ZRQVAPI_SetPeakSelectionWindow(ZRQVAPI_HANDLE handle, int id,
                                            const ZRQV_PeakSelectionWindow* windows, int count) {
    return instance(handle).SetPeakSelectionWindow(id, windows, count);
}

ZRQV_ERRCODE ZRQVAPI_SetPixelOutDataType(ZRQVAPI_HANDLE handle, int id,
                                         ZRQV_PIXEL_OUTDATA_TYPE type) {
    return instance(handle).SetPixelOutDataType(id, type);
}

ZRQV_ERRCODE ZRQVAPI_SetPixelSubSamplingSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_PixelSubSamplingSetting setting) {
    return instance(handle).SetPixelSubSamplingSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetROISetting(ZRQVAPI_HANDLE handle, int id, ZRQV_ROISetting roi) {
    return instance(handle).SetROISetting(id, roi);
}

// ---- Signal processing and output data ----

ZRQV_ERRCODE ZRQVAPI_ClearZero(ZRQVAPI_HANDLE handle, int id, ZRQV_MAP_DATA_SRC src,
                               ZRQV_STATE state) {
    return instance(handle).ClearZero(id, src, state);
}

ZRQV_ERRCODE ZRQVAPI_GetFilterSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                      ZRQV_FilterSetting* setting) {
    return instance(handle).GetFilterSetting(id, index, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetInstallMode(ZRQVAPI_HANDLE handle, int id, ZRQV_INSTALL_MODE* mode) {
    return instance(handle).GetInstallMode(id, mode);
}

ZRQV_ERRCODE ZRQVAPI_GetInvalidDataHoldSetting(ZRQVAPI_HANDLE handle, int id,
                                               ZRQV_InvalidDataHoldSetting* setting) {
    return instance(handle).GetInvalidDataHoldSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetMapSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_MAP_DATA_SRC src,
                                   ZRQV_MapSetting* setting) {
    return instance(handle).GetMapSetting(id, src, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetMathSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_MathSetting* setting) {
    return instance(handle).GetMathSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetOutputDataSelection(ZRQVAPI_HANDLE handle, int id, uint16_t* mask) {
    return instance(handle).GetOutputDataSelection(id, mask);
}

ZRQV_ERRCODE ZRQVAPI_GetStatisticSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_STATISTIC_CHANNEL ch,
                                         ZRQV_StatisticSetting* setting) {
    return instance(handle).GetStatisticSetting(id, ch, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetStatisticSoftwareEnable(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_STATISTIC_CHANNEL ch, ZRQV_STATE* enable) {
    return instance(handle).GetStatisticSoftwareEnable(id, ch, enable);
}

ZRQV_ERRCODE ZRQVAPI_GetWarningInfo(ZRQVAPI_HANDLE handle, int id, int16_t* warning) {
    return instance(handle).GetWarningInfo(id, warning);
}

ZRQV_ERRCODE ZRQVAPI_ResetSamplingNumber(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).ResetSamplingNumber(id);
}

ZRQV_ERRCODE ZRQVAPI_ResetTimeStamp(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).ResetTimeStamp(id);
}

ZRQV_ERRCODE ZRQVAPI_SetFilterSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                      ZRQV_FilterSetting setting) {
    return instance(handle).SetFilterSetting(id, index, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetInstallMode(ZRQVAPI_HANDLE handle, int id, ZRQV_INSTALL_MODE mode) {
    return instance(handle).SetInstallMode(id, mode);
}

ZRQV_ERRCODE ZRQVAPI_SetInvalidDataHoldSetting(ZRQVAPI_HANDLE handle, int id,
                                               ZRQV_InvalidDataHoldSetting setting) {
    return instance(handle).SetInvalidDataHoldSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetMapSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_MAP_DATA_SRC src,
                                   ZRQV_MapSetting setting) {
    return instance(handle).SetMapSetting(id, src, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetMathSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_MathSetting setting) {
    return instance(handle).SetMathSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetOutputDataSelection(ZRQVAPI_HANDLE handle, int id, uint16_t mask) {
    return instance(handle).SetOutputDataSelection(id, mask);
}

ZRQV_ERRCODE ZRQVAPI_SetStatisticSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_STATISTIC_CHANNEL ch,
                                         ZRQV_StatisticSetting setting) {
    return instance(handle).SetStatisticSetting(id, ch, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetStatisticSoftwareEnable(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_STATISTIC_CHANNEL ch, ZRQV_STATE enable) {
    return instance(handle).SetStatisticSoftwareEnable(id, ch, enable);
}

ZRQV_ERRCODE ZRQVAPI_SetStatisticSoftwareReset(ZRQVAPI_HANDLE handle, int id,
                                               ZRQV_STATISTIC_CHANNEL ch) {
    return instance(handle).SetStatisticSoftwareReset(id, ch);
}

// ---- Analog output, digital I/O and comparators ----

ZRQV_ERRCODE ZRQVAPI_GetAnalogOutputSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                            ZRQV_AnalogOutputSetting* setting) {
    return instance(handle).GetAnalogOutputSetting(id, index, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetComparerEnable(ZRQVAPI_HANDLE handle, int id, ZRQV_COMPARER_CHANNEL channel,
                                       ZRQV_ComparerEnableControl* control) {
    return instance(handle).GetComparerEnable(id, channel, control);
}

ZRQV_ERRCODE ZRQVAPI_GetComparerSetting(ZRQVAPI_HANDLE handle, int id,
                                        ZRQV_COMPARER_CHANNEL channel,
                                        ZRQV_ComparerSetting* setting) {
    return instance(handle).GetComparerSetting(id, channel, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetDigitalHoldTime(ZRQVAPI_HANDLE handle, int id, ZRQV_DIGITAL_CHANNEL channel,
                                        uint16_t* milliseconds) {
    return instance(handle).GetDigitalHoldTime(id, channel, milliseconds);
}

ZRQV_ERRCODE ZRQVAPI_GetNPNInputFunc(ZRQVAPI_HANDLE handle, int id, ZRQV_NPN_INPUT_FUNC* function) {
    return instance(handle).GetNPNInputFunc(id, function);
}

ZRQV_ERRCODE ZRQVAPI_GetNPNOutputFunc(ZRQVAPI_HANDLE handle, int id, ZRQV_NPN_CHANNEL channel,
                                      ZRQV_NPN_OUTPUT_FUNC* function) {
    return instance(handle).GetNPNOutputFunc(id, channel, function);
}

ZRQV_ERRCODE ZRQVAPI_GetNPNTriggerSetting(ZRQVAPI_HANDLE handle, int id,
                                          ZRQV_NPNTriggerSetting* setting) {
    return instance(handle).GetNPNTriggerSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetAnalogOutputSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                            ZRQV_AnalogOutputSetting setting) {
    return instance(handle).SetAnalogOutputSetting(id, index, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetComparerEnable(ZRQVAPI_HANDLE handle, int id, ZRQV_COMPARER_CHANNEL channel,
                                       ZRQV_ComparerEnableControl control) {
    return instance(handle).SetComparerEnable(id, channel, control);
}

ZRQV_ERRCODE ZRQVAPI_SetComparerSetting(ZRQVAPI_HANDLE handle, int id,
                                        ZRQV_COMPARER_CHANNEL channel,
                                        ZRQV_ComparerSetting setting) {
    return instance(handle).SetComparerSetting(id, channel, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetDigitalHoldTime(ZRQVAPI_HANDLE handle, int id, ZRQV_DIGITAL_CHANNEL channel,
                                        uint16_t milliseconds) {
    return instance(handle).SetDigitalHoldTime(id, channel, milliseconds);
}

ZRQV_ERRCODE ZRQVAPI_SetNPNInputFunc(ZRQVAPI_HANDLE handle, int id, ZRQV_NPN_INPUT_FUNC function) {
    return instance(handle).SetNPNInputFunc(id, function);
}

ZRQV_ERRCODE ZRQVAPI_SetNPNOutputFunc(ZRQVAPI_HANDLE handle, int id, ZRQV_NPN_CHANNEL channel,
                                      ZRQV_NPN_OUTPUT_FUNC function) {
    return instance(handle).SetNPNOutputFunc(id, channel, function);
}

ZRQV_ERRCODE ZRQVAPI_SetNPNTriggerSetting(ZRQVAPI_HANDLE handle, int id,
                                          ZRQV_NPNTriggerSetting setting) {
    return instance(handle).SetNPNTriggerSetting(id, setting);
}

// ---- SYNC port ----

ZRQV_ERRCODE ZRQVAPI_GetSyncHostDataChoose(ZRQVAPI_HANDLE handle, int id, uint8_t* mask) {
    return instance(handle).GetSyncHostDataChoose(id, mask);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncHostMeasureDataType(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_SYNC_HOST_MEASURE_DATA_TYPE* type) {
    return instance(handle).GetSyncHostMeasureDataType(id, type);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncHostSampleTick(ZRQVAPI_HANDLE handle, int id, uint8_t* ticks) {
    return instance(handle).GetSyncHostSampleTick(id, ticks);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncLocalSampleTick(ZRQVAPI_HANDLE handle, int id, uint8_t* tick) {
    return instance(handle).GetSyncLocalSampleTick(id, tick);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncPortMode(ZRQVAPI_HANDLE handle, int id, ZRQV_SYNC_PORT_MODE* mode) {
    return instance(handle).GetSyncPortMode(id, mode);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncPortResistanceEnable(ZRQVAPI_HANDLE handle, int id, ZRQV_STATE* state) {
    return instance(handle).GetSyncPortResistanceEnable(id, state);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncSlaveDataChoose(ZRQVAPI_HANDLE handle, int id,
                                            ZRQV_SYNC_SLAVE_DATA_CHOOSE* choice) {
    return instance(handle).GetSyncSlaveDataChoose(id, choice);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncTriggerCountSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_SyncTriggerCountSetting* setting) {
    return instance(handle).GetSyncTriggerCountSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_GetSyncTriggerSource(ZRQVAPI_HANDLE handle, int id,
                                          ZRQV_SYNC_TRIG_SOURCE* source) {
    return instance(handle).GetSyncTriggerSource(id, source);
}

ZRQV_ERRCODE ZRQVAPI_ResetSyncPortTriggerCounter(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).ResetSyncPortTriggerCounter(id);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncHostDataChoose(ZRQVAPI_HANDLE handle, int id, uint8_t mask) {
    return instance(handle).SetSyncHostDataChoose(id, mask);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncHostMeasureDataType(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_SYNC_HOST_MEASURE_DATA_TYPE type) {
    return instance(handle).SetSyncHostMeasureDataType(id, type);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncHostSampleTick(ZRQVAPI_HANDLE handle, int id, uint8_t ticks) {
    return instance(handle).SetSyncHostSampleTick(id, ticks);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncLocalSampleTick(ZRQVAPI_HANDLE handle, int id, uint8_t tick) {
    return instance(handle).SetSyncLocalSampleTick(id, tick);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncPortMode(ZRQVAPI_HANDLE handle, int id, ZRQV_SYNC_PORT_MODE mode) {
    return instance(handle).SetSyncPortMode(id, mode);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncPortResistanceEnable(ZRQVAPI_HANDLE handle, int id, ZRQV_STATE state) {
    return instance(handle).SetSyncPortResistanceEnable(id, state);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncSlaveDataChoose(ZRQVAPI_HANDLE handle, int id,
                                            ZRQV_SYNC_SLAVE_DATA_CHOOSE choice) {
    return instance(handle).SetSyncSlaveDataChoose(id, choice);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncTriggerCountSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_SyncTriggerCountSetting setting) {
    return instance(handle).SetSyncTriggerCountSetting(id, setting);
}

ZRQV_ERRCODE ZRQVAPI_SetSyncTriggerSource(ZRQVAPI_HANDLE handle, int id,
                                          ZRQV_SYNC_TRIG_SOURCE source) {
    return instance(handle).SetSyncTriggerSource(id, source);
}

// ---- Communication settings ----

ZRQV_ERRCODE ZRQVAPI_GetEthernetParam(ZRQVAPI_HANDLE handle, int id, ZRQV_EthernetParam* param) {
    return instance(handle).GetEthernetParam(id, param);
}

ZRQV_ERRCODE ZRQVAPI_GetModbusSlaveAddr(ZRQVAPI_HANDLE handle, int id, uint8_t* address) {
    return instance(handle).GetModbusSlaveAddr(id, address);
}

ZRQV_ERRCODE ZRQVAPI_GetRS485ResistanceEnable(ZRQVAPI_HANDLE handle, int id, ZRQV_STATE* state) {
    return instance(handle).GetRS485ResistanceEnable(id, state);
}

ZRQV_ERRCODE ZRQVAPI_GetSerialBaudRate(ZRQVAPI_HANDLE handle, int id, ZRQV_BAUD_RATE* rate) {
    return instance(handle).GetSerialBaudRate(id, rate);
}

ZRQV_ERRCODE ZRQVAPI_SetEthernetParam(ZRQVAPI_HANDLE handle, int id, ZRQV_EthernetParam param) {
    return instance(handle).SetEthernetParam(id, param);
}

ZRQV_ERRCODE ZRQVAPI_SetModbusSlaveAddr(ZRQVAPI_HANDLE handle, int id, uint8_t address) {
    return instance(handle).SetModbusSlaveAddr(id, address);
}

ZRQV_ERRCODE ZRQVAPI_SetRS485ResistanceEnable(ZRQVAPI_HANDLE handle, int id, ZRQV_STATE state) {
    return instance(handle).SetRS485ResistanceEnable(id, state);
}

ZRQV_ERRCODE ZRQVAPI_SetSerialBaudRate(ZRQVAPI_HANDLE handle, int id, ZRQV_BAUD_RATE rate) {
    return instance(handle).SetSerialBaudRate(id, rate);
}

// ---- Device identity ----

ZRQV_ERRCODE ZRQVAPI_GetCMOSModel(ZRQVAPI_HANDLE handle, int id, ZRQV_CMOS_MODEL* model) {
    return instance(handle).GetCMOSModel(id, model);
}

ZRQV_ERRCODE ZRQVAPI_GetDeviceSensorModel(ZRQVAPI_HANDLE handle, int id, ZRQV_SENSOR_MODEL* model) {
    return instance(handle).GetDeviceSensorModel(id, model);
}

ZRQV_ERRCODE ZRQVAPI_GetDeviceSensorRange(ZRQVAPI_HANDLE handle, int id, ZRQV_MeasureRange* range) {
    return instance(handle).GetDeviceSensorRange(id, range);
}

ZRQV_ERRCODE ZRQVAPI_GetDeviceSerialNumber(ZRQVAPI_HANDLE handle, int id,
                                           ZRQV_SerialNumber* serialNumber) {
    return instance(handle).GetDeviceSerialNumber(id, serialNumber);
}

ZRQV_VersionDetail ZRQVAPI_GetFirmwareVersion(ZRQVAPI_HANDLE handle, int id) {
    return instance(handle).GetFirmwareVersion(id);
}

// ---- Configuration files and factory restore ----

ZRQV_ERRCODE ZRQVAPI_ReadDeviceConfigFromFile(ZRQVAPI_HANDLE handle, int id, const char* path,
                                              bool saveToFlash) {
    return instance(handle).ReadDeviceConfigFromFile(id, path, saveToFlash);
}

ZRQV_ERRCODE ZRQVAPI_RestoreFactorySetting(ZRQVAPI_HANDLE handle, int id, bool saveToFlash) {
    return instance(handle).RestoreFactorySetting(id, saveToFlash);
}

ZRQV_ERRCODE ZRQVAPI_SaveDeviceConfigToFile(ZRQVAPI_HANDLE handle, int id, const char* path) {
    return instance(handle).SaveDeviceConfigToFile(id, path);
}
