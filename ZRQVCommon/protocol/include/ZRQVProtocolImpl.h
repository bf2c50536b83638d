#pragma once
// The device SDK object: the one object through which a program talks to the controllers. It
// owns the transport (one UDP endpoint or a set of serial ports), one receiver per remote
// address, the routes from device ids to addresses, the cached configuration of every
// controller, and the threads that listen and keep the links alive.
//
// Every public command method takes the device id first and returns a ZRQV_ERRCODE. Any thread
// may call any method; commands to one device are serialised by that device's command lock,
// commands to different devices run in parallel.
//
// Lock order: id map, receiver map, a device's command lock, configuration map. A map lock is
// held for one map operation only; no path holds two map locks at once.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KVCtrlCmd.h"
#include "ZRQVDeviceConfig.h"
#include "ZRQVErrorCode.h"
#include "ZRQVExport.h"
#include "ZRQVTypes.h"

class KVSerialPortSet;
class KVUdpSocket;
class ZRQVDeviceReceiver;
class ZRQVProtocolImplTestAccess;

class ZRQV_EXPORT ZRQVProtocolImpl {
  public:
    using ZRQV_DeviceConfig = ::ZRQV_DeviceConfig;

    // Wait mode of one send.
    enum EXTRA_INFO : int {
        NO_WAIT = 0,         // send, dump, do not wait: -8
        WAIT_RESPONSE = 1,   // send, dump, wait for the reply with the same command code
        NO_WAIT_SILENT = 2,  // send without the dump, do not wait: -8
    };                       // any other value waits like 1 and dumps like 0

    // Reply windows of the exchange, in milliseconds.
    static constexpr int kResponseTimeoutMs = 300;
    static constexpr int kDiscoveryWindowMs = 1000;
    static constexpr int kDataOutputOffWindowMs = 600;
    // Flash store, firmware finish, dark calibration.
    static constexpr int kLongCommandWindowMs = 3000;

    ZRQVProtocolImpl();
    ~ZRQVProtocolImpl();
    ZRQVProtocolImpl(const ZRQVProtocolImpl&) = delete;
    ZRQVProtocolImpl& operator=(const ZRQVProtocolImpl&) = delete;

    // ---- SDK object and device registry ----
    bool containsDevice(int id);
    void setFirmwareCheckState(bool on);
    ZRQV_CONNECTIONTYPE getConnectionType() const;
    // Stores the type for the next open; an open port keeps the type it was opened with.
    ZRQV_ERRCODE setConnectionType(ZRQV_CONNECTIONTYPE type);

    // ---- Command dump switches ----
    // While set, every frame sent (except in the silent no-wait mode) is dumped as hex text.
    // Atomic, so any thread may read, save, change and restore it.
    std::atomic<bool> printCommands{true};
    // The receive-dump switch of the device's receiver; valid while that receiver exists. An id
    // the SDK does not know gets a switch of its own that no receiver reads.
    std::atomic<bool>& printData(int id);

    // ---- Connection port and heartbeat ----
    ZRQV_ERRCODE OpenConnectionEthernet(int localPort);
    ZRQV_ERRCODE OpenConnectionUSB(int* ports, int count, int baudRate);
    ZRQV_ERRCODE CloseConnectionPort();
    bool isPortOpen() const;
    int GetEthernetPort() const;
    ZRQV_ERRCODE SetEthernetPort(int port);
    void SetRemotePort(int port);
    bool GetHeartCheckSwitch() const;
    void SetHeartCheckSwitch(bool on);
    ZRQV_ERRCODE openConnectionPort();
    ZRQV_ERRCODE setUSBPorts(const int* ports, int count);
    // Writes at most *count (the room of ports) numbers and sets *count to how many it wrote.
    void getUSBPorts(int* ports, int* count) const;
    ZRQV_ERRCODE setCurBaudRate(int baudRate);

    // ---- Discovery and connection ----
    // Link off without the connected test (used while closing the port); -6 for an unknown id.
    ZRQV_ERRCODE SetConnectionOffNotCheckID(int id);
    // Local address of the UDP endpoint for the next open of the port; routes id -1 to its
    // directed broadcast a.b.c.255 whatever the subnet mask (0.0.0.0: to 255.255.255.255).
    void BindLocalAddress(ZRQV_IPAddr local);
    // Connection request to the broadcast route, which always takes the full 1000 ms window,
    // then GetAddrFromDeviceTable over the receivers that answered it. Always 0: no answer just
    // gives a count of 0.
    ZRQV_ERRCODE SearchForDevice(int* ids, int maxCount, int* count);
    // The device ids the receivers have learned, ascending, each routed to its address; at most
    // maxCount of them (none for a negative maxCount). Devices this object has connected keep
    // their link; the others are reset while the heartbeat switch is off. Always 0.
    ZRQV_ERRCODE GetAddrFromDeviceTable(int* ids, int maxCount, int* count);
    // ids[i] := the id of the controller answering at addresses[i] within 1000 ms, else -1. A
    // silent address costs the full window. Always 0.
    ZRQV_ERRCODE QueryIDFromDevice(const ZRQV_IPAddr* addresses, int n, int* ids);
    // Switches the link on, reads every parameter into the cache, tests the firmware version
    // (-16 and the link counted as off when it is not supported; the failure of the version
    // read, such as -15, when it could not be read), reads the detector and analog chip models
    // and passes the device's sub-sampling and ROI through the SDK's limits.
    ZRQV_ERRCODE SetConnectionOn(int id);
    // Ends the link. A linked controller the last search heard answer only from another address
    // (answeredElsewhere) gets the link-off there, where it is; its old address, which may answer
    // as another controller now, gets nothing. Once no link holds either address, the id is
    // routed to where it answered.
    ZRQV_ERRCODE SetConnectionOff(int id);
    bool isConnected(int id);
    // The last search (SearchForDevice, QueryIDFromDevice) heard this linked controller answer
    // from another address and not from its own; the search counted it as found there, but its
    // route stays with the link (a frame naming an id moves no link) until SetConnectionOff.
    bool answeredElsewhere(int id);
    // Reads the pixel sub-sampling and the ROI and writes each back through its setter.
    ZRQV_ERRCODE extraParamSetting(int id);
    bool addDeviceManually(int id, int addressKey, bool connected);
    // Firmware 0.1.2.19 or later: the branch-version and MAC address commands exist.
    bool versionSupportBranchVersion(int id);
    bool versionSupportMacAddrSetting(int id);

    // ---- Measurement data retrieval and callbacks ----
    // Data output off without the connected test; acquiring is cleared whatever the reply.
    ZRQV_ERRCODE SetDataOutputOffNotCheckID(int id);
    // -21 while acquiring (nothing sent); else the stored samples are discarded and the stream
    // request goes out without waiting.
    ZRQV_ERRCODE SetDataOutputOn(int id);
    ZRQV_ERRCODE SetDataOutputOff(int id);
    // Sends the stream request again to a device whose output this object switched on and has
    // not switched off since: a controller that restarted meanwhile streams nothing until it is
    // told again. Unlike SetDataOutputOn it keeps the stored samples, which are the run's. *sent
    // := whether the request went out (not while the output is off here: an output-off that
    // came first wins).
    ZRQV_ERRCODE resumeDataOutput(int id, bool* sent);
    bool isAcquireData(int id);
    // How a device's frames are read. Judged afresh by every search that reaches its address
    // (SearchForDevice, QueryIDFromDevice) and by every SetConnectionOn, since the firmware may
    // have changed; Unknown until the frames that came since tell:
    //   Checked    it sent three distinct frames in a row whose trailing bytes held their CRC-16
    //              (a frame sent again alike, such as a heartbeat reply, counts once); from then
    //              on a frame whose CRC fails is dropped as stray bytes.
    //   Failing    checked, but three frames or more in a row failed their check, however far
    //              apart in time, and none held since: what it sends is dropped (firmware without
    //              a CRC came under the link, or the line damages every frame); a search or a new
    //              link reads it again. Any frame that holds brings Checked back at once, a frame
    //              sent again alike (the heartbeat reply) included. Failures that a frame holding
    //              between them keeps apart are a frame damaged now and then, never failing.
    //   Unchecked  not checked, and kFramesToJudgeCheck frames came since the judgement began
    //              whose trailing bytes were not their CRC (firmware that leaves them unset: its
    //              frames are taken as they come). Heartbeat replies count, so an idle link gets
    //              there too, and a connection's own exchanges are more than that.
    //   Unknown    before any of these, and for a device not known.
    // The answer follows the frames: poll it.
    enum class FrameCheck { Unknown, Checked, Unchecked, Failing };
    static constexpr int kFramesToJudgeCheck = 6;
    FrameCheck frameCheck(int id);
    // Polling reads of the sample ring. Transfer takes the oldest ceil(max / channels) samples,
    // TransferAll takes every stored sample (values beyond max are lost), GetLatest copies the
    // newest and leaves the ring alone. *count := values (or nodes) written; -10 when nothing
    // was stored; -3 for a negative max. A null buffer still consumes (Transfer, TransferAll).
    ZRQV_ERRCODE TransferData(int id, double* values, int max, int* count);
    ZRQV_ERRCODE TransferDataNode(int id, ZRQV_DataNode* nodes, int max, int* count);
    ZRQV_ERRCODE TransferAllData(int id, double* values, int max, int* count);
    ZRQV_ERRCODE TransferAllDataNode(int id, ZRQV_DataNode* nodes, int max, int* count);
    ZRQV_ERRCODE GetLatestData(int id, double* values, int max, int* count);
    ZRQV_ERRCODE GetLatestDataNode(int id, ZRQV_DataNode* nodes, int max, int* count);
    ZRQV_ERRCODE ClearRingBuffer(int id);
    // slots clamped to 10..20,971,520, stored samples discarded; -21 while connected and
    // acquiring, -23 when the ring cannot be allocated (the old one stays).
    ZRQV_ERRCODE ResizeRingBuffer(int id, int slots);
    ZRQV_ERRCODE RingBufferDataSize(int id, int* size);  // samples, not values
    // Callbacks run on the device's receiver thread and must not remove themselves. While one
    // is installed the frames go to it, not into the ring; the node callback wins.
    ZRQV_ERRCODE InstallDataCallback(int id, int (*callback)(double* values, double count));
    ZRQV_ERRCODE InstallDataNodeCallback(int id,
                                         int (*callback)(ZRQV_DataNode* nodes, double count));
    ZRQV_ERRCODE RemoveDataCallback(int id);
    ZRQV_ERRCODE RemoveDataNodeCallback(int id);
    ZRQV_ERRCODE SetCallBackBuffSize(int id, int size);          // -3 when size <= 0
    ZRQV_ERRCODE SetCallBackInterval(int id, int microseconds);  // -3 when negative; 0: per frame
    // One measurement on demand: the first sample of the reply, at most max nodes; -10 when the
    // reply holds no sample, -3 for a negative max.
    ZRQV_ERRCODE GetSingleMeasureDataNode(int id, ZRQV_DataNode* nodes, int max, int* count);
    ZRQV_ERRCODE GetSingleMeasureData(int id, double* values, int max, int* count);
    // One spectrum frame: -15 when it does not complete within 300 ms, -22 when pixels are
    // missing (nothing copied).
    ZRQV_ERRCODE GetSingleFrameData(int id, ZRQV_PixelNode* pixels, int max, int* count);

    // ---- Sampling, exposure and light source ----
    // A getter's output pointer may be null: the command is still sent and the cache refreshed.
    // A short reply is not an error; its missing fields read as each getter's fallback.
    // First byte of the reply, -1 when empty.
    ZRQV_ERRCODE GetSamplingInterval(int id, ZRQV_SAMPLING_INTERVAL* interval);
    // Refuses, before the id check and sending nothing, an interval that the cached output-data
    // selection (-14) or the detector model and pixel sub-sampling (-20) cannot run at. Then
    // writes the interval, fits the SYNC host data selection to it and shortens the ROI when
    // needed, one command at a time: when a later step fails, the interval stays written and
    // cached and that step's code is returned.
    ZRQV_ERRCODE SetSamplingInterval(int id, ZRQV_SAMPLING_INTERVAL interval);
    // The trigger method and laser decay switch are carried, never cached.
    ZRQV_ERRCODE GetTriggerMethod(int id, ZRQV_TRIG_METHOD* method);  // -1 when empty
    ZRQV_ERRCODE SetTriggerMethod(int id, ZRQV_TRIG_METHOD method);
    ZRQV_ERRCODE GetLightSourceState(int id, ZRQV_STATE* state);  // -1 when empty
    ZRQV_ERRCODE SetLightSourceState(int id, ZRQV_STATE state);
    ZRQV_ERRCODE GetAutoExposureTarget(int id, double* percent);  // 0 unless two bytes came
    // percent in 20..90 (else -12, also for NaN), sent in tenths truncated toward zero.
    ZRQV_ERRCODE SetAutoExposureTarget(int id, double percent);
    ZRQV_ERRCODE GetExposureSetting(int id, ZRQV_ExposureSetting* setting);
    // Manual mode: manual exposure time 0.1..1000 µs (-12); the automatic fields are sent as
    // 1000 µs, 100 % and 0.5 %. Automatic mode: upper exposure time 0.1..1000 µs, lower and upper
    // laser power 0.5..100 % (-12 each, in that order), lower above upper -11; the manual fields
    // are sent as 1000 µs and 100 %. All before the id check.
    ZRQV_ERRCODE SetExposureSetting(int id, ZRQV_ExposureSetting setting);
    ZRQV_ERRCODE GetLaserDecayState(int id, ZRQV_STATE* state);  // 0 when empty
    ZRQV_ERRCODE SetLaserDecayState(int id, ZRQV_STATE state);
    ZRQV_ERRCODE GetSaturateThresh(int id, std::uint16_t* threshold);  // 0 unless two bytes came
    // A factory write (the payload carries the factory write guard).
    ZRQV_ERRCODE SetSaturateThresh(int id, std::uint16_t threshold);
    ZRQV_ERRCODE GetTimeDomainSampleSetting(int id, ZRQV_TimeDomainSampleSetting* setting);
    ZRQV_ERRCODE SetTimeDomainSampleSetting(int id, ZRQV_TimeDomainSampleSetting setting);

    // ---- Peak detection and pixel windows ----
    // Peak selection mode, detection thresholds, expected and detected number of peaks.
    ZRQV_ERRCODE GetPeakSelectionMode(int id, ZRQV_PEAK_SELECTION_MODE* mode);  // -1 when empty
    ZRQV_ERRCODE SetPeakSelectionMode(int id, ZRQV_PEAK_SELECTION_MODE mode);
    ZRQV_ERRCODE GetPeakDetection(int id, ZRQV_PeakDetection* detection);
    // height 100..3000, sharpness 100..5000, spacing 2..500, else -12 before the id check.
    ZRQV_ERRCODE SetPeakDetection(int id, ZRQV_PeakDetection detection);
    ZRQV_ERRCODE GetExpectedPeakNum(int id, int* number);  // 255 when empty
    ZRQV_ERRCODE SetExpectedPeakNum(int id, int number);   // 1..9, else -12 before the id check
    // The list getters set *count to 0 first (so it reads 0 after any failure), then deliver at
    // most max entries and never more than the nine the cache holds.
    ZRQV_ERRCODE GetPeakSelectionIndex(int id, int* indexes, int max, int* count);
    // count 1..9, then each index 1..9 (-12); a null list -3; all before the id check.
    ZRQV_ERRCODE SetPeakSelectionIndex(int id, const int* indexes, int count);
    ZRQV_ERRCODE GetPeakSelectionWindow(int id, ZRQV_PeakSelectionWindow* windows, int max,
                                        int* count);
    // count 1..9 (-12), a null list -3, then window by window: start and end 20..1023 (-12),
    // start above end -11; all before the id check.
    ZRQV_ERRCODE SetPeakSelectionWindow(int id, const ZRQV_PeakSelectionWindow* windows, int count);
    ZRQV_ERRCODE GetCurrentDetectedPeakNum(int id, int* number);  // -1 when empty; not cached
    // Binning bytes are carried, never cached; a byte the reply lacks reads 0xFF.
    ZRQV_ERRCODE GetPixelBinningSetting(int id, ZRQV_PixelBinningSetting* setting);
    ZRQV_ERRCODE SetPixelBinningSetting(int id, ZRQV_PixelBinningSetting setting);
    ZRQV_ERRCODE GetPixelOutDataType(int id, ZRQV_PIXEL_OUTDATA_TYPE* type);  // -1 when empty
    ZRQV_ERRCODE SetPixelOutDataType(int id, ZRQV_PIXEL_OUTDATA_TYPE type);
    // The largest ROI pixel count the cached detector model, sampling interval and sub-sampling
    // allow from the cached ROI start (-1: the combination cannot run). Sends nothing, checks no
    // id: an id without a cached record gives 1024.
    int getRestrictPixelNum(int id);

    // Pixel sub-sampling and ROI, held within the pixel limits of the cached detector model,
    // sampling interval and sub-sampling (restrictPixelNum).
    ZRQV_ERRCODE GetPixelSubSamplingSetting(int id, ZRQV_PixelSubSamplingSetting* setting);
    // -20 for a mode the cached detector model cannot run (before the id check); after the
    // write the ROI is shortened to the new limit, and that step's code is returned.
    ZRQV_ERRCODE SetPixelSubSamplingSetting(int id, ZRQV_PixelSubSamplingSetting setting);
    ZRQV_ERRCODE GetROISetting(int id, ZRQV_ROISetting* roi);
    // -20 for a start other than 0 on detector models 1, 2 and 4, -12 for a count below 100 or
    // above the pixel limit; then as SetROISettingNotCheck.
    ZRQV_ERRCODE SetROISetting(int id, ZRQV_ROISetting roi);
    // -12 for a start above 1023 or an ROI past pixel 1024, before the id check.
    ZRQV_ERRCODE SetROISettingNotCheck(int id, ZRQV_ROISetting roi);
    // Shortens the cached ROI (start kept) when it exceeds the limit of the interval and
    // sub-sampling just written; 0 and nothing sent when it fits, -12 when the detector cannot
    // run the combination at all.
    ZRQV_ERRCODE RestrictROISetting(int id, ZRQV_SAMPLING_INTERVAL interval,
                                    ZRQV_PIXEL_SUBSAMPLING subSampling);

    // ---- Signal processing and output data ----
    // Three values of one MATH channel record, each one byte on the wire; the controller gives
    // them their meaning.
    struct ZRQV_MathDataSetting {
        std::int32_t value1;
        std::int32_t value2;
        std::int32_t value3;
    };
    // Range errors (-12) come before the id check. A map source outside 0..2 and a statistic
    // channel outside 0..1 have no entry in the cache and are refused the same way.
    ZRQV_ERRCODE ClearZero(int id, ZRQV_MAP_DATA_SRC src, ZRQV_STATE state);
    // Zeroing off, 50 ms without the lock, zeroing on; a failed first step is returned at once.
    ZRQV_ERRCODE ResetZero(int id, ZRQV_MAP_DATA_SRC src);
    ZRQV_ERRCODE DarkCalibration(int id);  // waits up to 3000 ms for the reply
    ZRQV_ERRCODE GetMapSetting(int id, ZRQV_MAP_DATA_SRC src, ZRQV_MapSetting* setting);
    // |slope| 0.5..2 and offset -1000..1000 (-12, also for NaN); the echo is cached.
    ZRQV_ERRCODE SetMapSetting(int id, ZRQV_MAP_DATA_SRC src, ZRQV_MapSetting setting);
    ZRQV_ERRCODE GetTemperatureCompensation(int id, double* value);  // 0 unless 4 bytes came
    // -5..5 (-12, also for NaN); whole units on the wire, the fraction is cut off.
    ZRQV_ERRCODE SetTemperatureCompensation(int id, double value);
    ZRQV_ERRCODE GetFilterSetting(int id, int index, ZRQV_FilterSetting* setting);  // index 0
    ZRQV_ERRCODE SetFilterSetting(int id, int index, ZRQV_FilterSetting setting);   // index 0
    // An empty reply reads as mask 7 (the controller keeps the mask complemented).
    ZRQV_ERRCODE GetInvalidDataHoldSetting(int id, ZRQV_InvalidDataHoldSetting* setting);
    ZRQV_ERRCODE SetInvalidDataHoldSetting(int id, ZRQV_InvalidDataHoldSetting setting);
    ZRQV_ERRCODE GetStatisticSetting(int id, ZRQV_STATISTIC_CHANNEL ch,
                                     ZRQV_StatisticSetting* setting);
    ZRQV_ERRCODE SetStatisticSetting(int id, ZRQV_STATISTIC_CHANNEL ch,
                                     ZRQV_StatisticSetting setting);
    // The software enable and reset are never cached by these methods.
    ZRQV_ERRCODE GetStatisticSoftwareEnableReset(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                 ZRQV_STATE* enable, ZRQV_STATE* reset);
    ZRQV_ERRCODE GetStatisticSoftwareEnable(int id, ZRQV_STATISTIC_CHANNEL ch, ZRQV_STATE* enable);
    ZRQV_ERRCODE SetStatisticSoftwareEnableReset(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                 ZRQV_STATE enable, ZRQV_STATE reset);
    // Read, then write with the other switch as read; not atomic, and nothing is written when
    // the read fails.
    ZRQV_ERRCODE SetStatisticSoftwareEnable(int id, ZRQV_STATISTIC_CHANNEL ch, ZRQV_STATE enable);
    ZRQV_ERRCODE SetStatisticSoftwareReset(int id, ZRQV_STATISTIC_CHANNEL ch);
    ZRQV_ERRCODE GetMathSetting(int id, ZRQV_MathSetting* setting);
    ZRQV_ERRCODE SetMathSetting(int id, ZRQV_MathSetting setting);
    // A value the reply lacks reads -1; a null record is skipped. Not cached.
    ZRQV_ERRCODE GetMathChannelSetting(int id, int channel, ZRQV_MathDataSetting* first,
                                       ZRQV_MathDataSetting* second);
    ZRQV_ERRCODE SetMathChannelSetting(int id, int channel, ZRQV_MathDataSetting first,
                                       ZRQV_MathDataSetting second);
    ZRQV_ERRCODE GetInstallMode(int id, ZRQV_INSTALL_MODE* mode);  // -1 when empty
    ZRQV_ERRCODE SetInstallMode(int id, ZRQV_INSTALL_MODE mode);
    ZRQV_ERRCODE SelectCalibrationTableIdx(int id, int first, int second);
    ZRQV_ERRCODE SelectRefractiveTableIdx(int id, int first, int second);
    ZRQV_ERRCODE GetOutputDataSelection(int id, std::uint16_t* mask);  // 0 unless 2 bytes came
    // Reads the sampling interval first (its error, -6 and -9 included, is returned), then
    // refuses a mask with more bits than the interval allows (-14) without a further command.
    ZRQV_ERRCODE SetOutputDataSelection(int id, std::uint16_t mask);
    ZRQV_ERRCODE GetWarningInfo(int id, std::int16_t* warning);  // 0 unless 4 bytes came
    ZRQV_ERRCODE ResetTimeStamp(int id);
    ZRQV_ERRCODE GetSampleNumMode(int id, ZRQV_STATE* mode);  // -1 when empty; not cached
    ZRQV_ERRCODE SetSampleNumMode(int id, ZRQV_STATE mode);
    ZRQV_ERRCODE ResetSamplingNumber(int id);

    // ---- Analog output, digital I/O and comparators ----
    // -1 when the reply is empty.
    ZRQV_ERRCODE GetAnalogOutputChipModel(int id, ZRQV_ANALOG_OUTPUT_CHIP_MODEL* model);
    // Analog output 0 only: the index is tested after the id check (-6/-9 first, then -12).
    ZRQV_ERRCODE GetAnalogOutputSetting(int id, int index, ZRQV_AnalogOutputSetting* setting);
    // Before the id check: map start and end within +-2147.483648 and an end more than 0.15 mm
    // above the start whose span fits the wire (-3 each); then the id check, then index 0 (-12).
    ZRQV_ERRCODE SetAnalogOutputSetting(int id, int index, ZRQV_AnalogOutputSetting setting);
    // Not cached. The read goes out with the write flag and an empty payload.
    ZRQV_ERRCODE GetIOLEDManualSetting(int id, ZRQV_IOLEDManualSetting* setting);
    ZRQV_ERRCODE SetIOLEDManualSetting(int id, ZRQV_IOLEDManualSetting setting);
    // The reads of the two-channel parameters refuse a channel outside 0..1 (-12, before the id
    // check); the writes send any channel and cache the echo only for channel 0 or 1.
    ZRQV_ERRCODE GetDigitalHoldTime(int id, ZRQV_DIGITAL_CHANNEL channel,
                                    std::uint16_t* milliseconds);  // 0 unless 3 bytes came
    ZRQV_ERRCODE SetDigitalHoldTime(int id, ZRQV_DIGITAL_CHANNEL channel,
                                    std::uint16_t milliseconds);
    // Not cached; the read does not send the index.
    ZRQV_ERRCODE GetKeyFuncSetting(int id, int index, ZRQV_KeyFuncSetting* setting);
    ZRQV_ERRCODE SetKeyFuncSetting(int id, int index, ZRQV_KeyFuncSetting setting);
    ZRQV_ERRCODE GetNPNInputFunc(int id, ZRQV_NPN_INPUT_FUNC* function);  // -1 when empty
    ZRQV_ERRCODE SetNPNInputFunc(int id, ZRQV_NPN_INPUT_FUNC function);
    ZRQV_ERRCODE GetNPNTriggerSetting(int id, ZRQV_NPNTriggerSetting* setting);
    ZRQV_ERRCODE SetNPNTriggerSetting(int id, ZRQV_NPNTriggerSetting setting);
    ZRQV_ERRCODE GetNPNTriggerEventCountMode(int id, ZRQV_STATE* mode);  // -1 when empty
    ZRQV_ERRCODE SetNPNTriggerEventCountMode(int id, ZRQV_STATE mode);
    ZRQV_ERRCODE GetNPNOutputFunc(int id, ZRQV_NPN_CHANNEL channel,
                                  ZRQV_NPN_OUTPUT_FUNC* function);  // 0 unless 2 bytes came
    ZRQV_ERRCODE SetNPNOutputFunc(int id, ZRQV_NPN_CHANNEL channel, ZRQV_NPN_OUTPUT_FUNC function);
    ZRQV_ERRCODE GetComparerSetting(int id, ZRQV_COMPARER_CHANNEL channel,
                                    ZRQV_ComparerSetting* setting);
    // Before the id check: channel 0..1 (-12); limits and hystereses within +-2147.483648
    // (-3); lower above upper (-11); each hysteresis 0..2147 (-12, also for NaN).
    ZRQV_ERRCODE SetComparerSetting(int id, ZRQV_COMPARER_CHANNEL channel,
                                    ZRQV_ComparerSetting setting);
    ZRQV_ERRCODE GetComparerEnable(int id, ZRQV_COMPARER_CHANNEL channel,
                                   ZRQV_ComparerEnableControl* control);
    ZRQV_ERRCODE SetComparerEnable(int id, ZRQV_COMPARER_CHANNEL channel,
                                   ZRQV_ComparerEnableControl control);
    // Encoder input: carried, never cached.
    ZRQV_ERRCODE GetEncoderFilterWidth(int id, int encoder,
                                       ZRQV_ENCODER_FILTER_WIDTH* width);  // -1 when empty
    ZRQV_ERRCODE SetEncoderFilterWidth(int id, int encoder, ZRQV_ENCODER_FILTER_WIDTH width);
    ZRQV_ERRCODE GetEncoderSetting(int id, ZRQV_EncoderSetting* setting);
    ZRQV_ERRCODE SetEncoderSetting(int id, ZRQV_EncoderSetting setting);
    ZRQV_ERRCODE GetEncoderCounterEnable(int id, int encoder, ZRQV_STATE* state);  // 0 when empty
    ZRQV_ERRCODE SetEncoderCounterEnable(int id, int encoder, ZRQV_STATE state);
    ZRQV_ERRCODE GetEncoderPosition(int id, int encoder, std::int32_t* position);
    ZRQV_ERRCODE SetEncoderPosition(int id, int encoder, std::int32_t position);
    ZRQV_ERRCODE GetTriggerSetting(int id, int index, ZRQV_TriggerSetting* setting);
    ZRQV_ERRCODE SetTriggerSetting(int id, int index, ZRQV_TriggerSetting setting);
    ZRQV_ERRCODE GetZPhasePosition(int id, int encoder, std::int32_t* position);
    ZRQV_ERRCODE SetZPhasePosition(int id, int encoder, std::int32_t position);

    // ---- SYNC port ----
    // One-byte reads deliver -1 from an empty reply; a tick reply is read back plus 1 (1 when
    // empty), the host mask 0xFF when empty.
    ZRQV_ERRCODE GetSyncPortResistanceEnable(int id, ZRQV_STATE* state);
    ZRQV_ERRCODE SetSyncPortResistanceEnable(int id, ZRQV_STATE state);
    ZRQV_ERRCODE GetSyncPortMode(int id, ZRQV_SYNC_PORT_MODE* mode);
    ZRQV_ERRCODE SetSyncPortMode(int id, ZRQV_SYNC_PORT_MODE mode);
    ZRQV_ERRCODE GetSyncTriggerSource(int id, ZRQV_SYNC_TRIG_SOURCE* source);
    ZRQV_ERRCODE SetSyncTriggerSource(int id, ZRQV_SYNC_TRIG_SOURCE source);
    ZRQV_ERRCODE GetSyncTriggerCountSetting(int id, ZRQV_SyncTriggerCountSetting* setting);
    ZRQV_ERRCODE SetSyncTriggerCountSetting(int id, ZRQV_SyncTriggerCountSetting setting);
    ZRQV_ERRCODE GetSyncHostDataChoose(int id, std::uint8_t* mask);
    // -24 without sending, before the id check, for more bits than the cached sampling interval
    // allows (an id without a cached record allows 3).
    ZRQV_ERRCODE SetSyncHostDataChoose(int id, std::uint8_t mask);
    ZRQV_ERRCODE SetSyncHostDataChooseNoRestrict(int id, std::uint8_t mask);
    // Fits the cached host mask to exactly the number of data types the interval allows
    // (highest bits dropped, lowest free bits added) and always writes it.
    ZRQV_ERRCODE RestrictSyncDataTypes(int id, ZRQV_SAMPLING_INTERVAL code);
    // Ticks 1..4, else -12 before the id check. The host tick read goes out with the write flag
    // and an empty payload.
    ZRQV_ERRCODE GetSyncHostSampleTick(int id, std::uint8_t* ticks);
    ZRQV_ERRCODE SetSyncHostSampleTick(int id, std::uint8_t ticks);
    ZRQV_ERRCODE GetSyncLocalSampleTick(int id, std::uint8_t* tick);
    ZRQV_ERRCODE SetSyncLocalSampleTick(int id, std::uint8_t tick);
    ZRQV_ERRCODE ResetSyncPortTriggerCounter(int id);
    ZRQV_ERRCODE GetSyncSlaveDataChoose(int id, ZRQV_SYNC_SLAVE_DATA_CHOOSE* choice);
    ZRQV_ERRCODE SetSyncSlaveDataChoose(int id, ZRQV_SYNC_SLAVE_DATA_CHOOSE choice);
    ZRQV_ERRCODE GetSyncHostMeasureDataType(int id, ZRQV_SYNC_HOST_MEASURE_DATA_TYPE* type);
    ZRQV_ERRCODE SetSyncHostMeasureDataType(int id, ZRQV_SYNC_HOST_MEASURE_DATA_TYPE type);

    // ---- Communication settings ----
    // New Ethernet parameters take effect after a flash store and a power cycle, a new MAC
    // address after a restart; none of these methods changes the route of the device id.
    // Address, gateway and mask; a reply group of fewer than 4 bytes, and every later one, reads
    // 0.0.0.0.
    ZRQV_ERRCODE GetEthernetParam(int id, ZRQV_EthernetParam* param);
    // Sent as address, subnet mask, gateway; the echo is cached.
    ZRQV_ERRCODE SetEthernetParam(int id, ZRQV_EthernetParam param);
    ZRQV_ERRCODE GetSerialBaudRate(int id, ZRQV_BAUD_RATE* rate);    // -1 when empty
    ZRQV_ERRCODE SetSerialBaudRate(int id, ZRQV_BAUD_RATE rate);     // any code is sent
    ZRQV_ERRCODE GetModbusSlaveAddr(int id, std::uint8_t* address);  // 0 when empty
    // 1..247, else -12 before the id check; the echo is cached.
    ZRQV_ERRCODE SetModbusSlaveAddr(int id, std::uint8_t address);
    ZRQV_ERRCODE GetRS485ResistanceEnable(int id, ZRQV_STATE* state);  // -1 when empty
    // After the id check: -16 without sending below firmware 0.1.1.5.
    ZRQV_ERRCODE SetRS485ResistanceEnable(int id, ZRQV_STATE state);
    // The MAC and branch-version commands exist from firmware 0.1.2.19 on (see
    // versionSupportMacAddrSetting); they are not cached. A MAC reply shorter than 6 bytes
    // leaves the caller's record as it was and still returns 0.
    ZRQV_ERRCODE GetMacAddress(int id, ZRQV_MACAddress* address);
    ZRQV_ERRCODE SetMacAddress(int id, ZRQV_MACAddress address);
    ZRQV_ERRCODE GetMacAddressSource(int id, ZRQV_MAC_ADDR_SOURCE* source);  // -1 when empty
    // For source 2 write the address first, then the source.
    ZRQV_ERRCODE SetMacAddressSource(int id, ZRQV_MAC_ADDR_SOURCE source);
    ZRQV_ERRCODE GetBranchVersionInfo(int id, std::uint8_t* version);  // 0xFF when empty

    // ---- Device identity and factory ----
    // Version information read from the device (a field the reply lacks reads 0; the serial
    // number only when all 19 bytes came).
    ZRQV_ERRCODE GetDeviceVersionInfo(int id, ZRQV_DeviceVersionInfo* info);
    // -16 without sending below firmware 0.1.0.7; -1 when the reply is empty.
    ZRQV_ERRCODE GetCMOSModel(int id, ZRQV_CMOS_MODEL* model);
    using KVAnalogCorrectionSetting = ::KVAnalogCorrectionSetting;
    using KVAnalogManualSetting = ::KVAnalogManualSetting;
    // Factory writes: each payload ends with the factory write guard. The echo is cached; the
    // serial number of the echo shows in GetDeviceConfig at once, while GetDeviceSerialNumber
    // keeps the text of the last connection reply.
    ZRQV_ERRCODE SetDeviceVersionInfo(int id, ZRQV_DeviceVersionInfo info);
    // Asked through the broadcast route (device id -1); 0 unless 4 bytes came. Not cached.
    ZRQV_ERRCODE GetDeviceUniqueID(std::int32_t* uniqueId);
    // -3 for the unique id -1, before the id check.
    ZRQV_ERRCODE SetDeviceUniqueID(int id, std::int32_t uniqueId);
    // Analog output 0 only (another index: -12 before the id check). A range outside 0..4 is
    // sent as it is and its reply is neither cached nor copied out.
    ZRQV_ERRCODE GetAnalogCorrection(int id, int index, ZRQV_ANALOG_OUT_RANGE range,
                                     KVAnalogCorrectionSetting* correction);
    ZRQV_ERRCODE SetAnalogCorrection(int id, int index, ZRQV_ANALOG_OUT_RANGE range,
                                     KVAnalogCorrectionSetting correction);
    ZRQV_ERRCODE GetAnalogManualSetting(int id, int index, KVAnalogManualSetting* manual);
    // Any index is sent; only index 0 is cached.
    ZRQV_ERRCODE SetAnalogManualSetting(int id, int index, KVAnalogManualSetting manual);
    // What the SDK already holds, no command sent. A known device passes whether or not it is
    // connected (-6 for an unknown id): its serial-number text from the last connection reply,
    // zero-filled and cut to 19 characters.
    ZRQV_ERRCODE GetDeviceSerialNumber(int id, ZRQV_SerialNumber* serialNumber);
    // The version recorded at the last connection; 0.0.0.0 for an unknown id.
    ZRQV_VersionDetail GetFirmwareVersion(int id);
    // Serial-number characters 1 and 2 as a hexadecimal number; -1 when they are not both
    // hexadecimal digits.
    ZRQV_ERRCODE GetDeviceSensorModel(int id, ZRQV_SENSOR_MODEL* model);
    // {-r, +r} of the sensor model's range, {0, 0} for a model without one or on a failure.
    ZRQV_ERRCODE GetDeviceSensorRange(int id, ZRQV_MeasureRange* range);
    ZRQV_ERRCODE GetDeviceInfo(std::vector<std::int32_t>& values, std::int32_t count);  // no-op

    // ---- Whole configuration, configuration file and factory restore ----
    // A copy of the cached record (all zeros for an id without one; creates no entry), taken
    // under the configuration lock, which a command holds only while it writes the record: it
    // never waits for a command in progress, and a copy never mixes old and new values of one
    // parameter.
    ZRQV_DeviceConfig GetDeviceConfig(int id);
    // Reads the all-parameters block into the raw-block map and the cache, then re-reads the
    // pixel sub-sampling, the ROI and the sampling interval; the first failure is returned.
    ZRQV_ERRCODE GetAllDeviceParam(int id);
    // Makes the controller store its current parameters in flash (reply window 3000 ms). The
    // cached record and the raw block stay as they are.
    ZRQV_ERRCODE SetAllDeviceParam(int id);
    // Configuration files: the signature "KELVAROTHZRQV" followed by the all-parameters block
    // byte for byte. Paths are narrow strings opened as given; a null path is -17.
    // Reads every parameter of the device and writes the file, created or replaced (-18 and
    // "open file fail" on standard output when it cannot be); a failed read touches no file.
    // A file that cannot be written whole is removed, also -18 ("write file fail"); after -18
    // errno tells why.
    ZRQV_ERRCODE SaveDeviceConfigToFile(int id, const char* path);
    // Parses a file into config and sends nothing: -17 when it cannot be opened, -19 when the
    // signature is missing (config untouched). A short block is no error: fields it does not
    // reach keep what config held.
    ZRQV_ERRCODE GetConfigStructFromFile(const char* path, ZRQV_DeviceConfig& config);
    // Writes a file's parameters to the device, then stores them in flash when asked. The file
    // is read before the id is looked at; a file whose block is not complete is refused with
    // -19 and nothing is sent. Otherwise as sendAllCommand.
    ZRQV_ERRCODE ReadDeviceConfigFromFile(int id, const char* path, bool saveToFlash);
    // Writes the factory parameter set (the cached record with the factory values over it;
    // interval, sub-sampling and analog map range follow the cached detector model and serial
    // number), then stores it in flash when asked. Otherwise as sendAllCommand.
    ZRQV_ERRCODE RestoreFactorySetting(int id, bool saveToFlash);

    // ---- Calibration tables ----
    // The distance calibration, dark, spectrum multiplier and spectrometer tables travel in 8
    // packets under one hold of the device's command lock; every packet is tried once, and -1
    // reports that any of them failed. Upload packets carry the factory write guard. An index
    // outside its range gives -12 before the id check, with nothing sent. No table is cached.
    ZRQV_ERRCODE UploadCalibrationTable(int id, ZRQV_INSTALL_MODE mode,
                                        ZRQV_SensorCalibrationTable table);
    // The caller's table is written only when every packet arrived.
    ZRQV_ERRCODE DownloadCalibrationTable(int id, ZRQV_INSTALL_MODE mode,
                                          ZRQV_SensorCalibrationTable* table);
    // The downloads below fill the caller's table whatever the result: places of failed packets
    // read 0. Dark index 0..1, the selector is sent as its low byte unchecked.
    ZRQV_ERRCODE DownloadDarkCalibrationTable(int id, int index, int selector,
                                              ZRQV_DarkCalibrationTable* table);
    ZRQV_ERRCODE UploadSpectrumMulCoeff(int id, int index, ZRQV_SpectrumMulCoeff coefficients);
    ZRQV_ERRCODE DownloadSpectrumMulCoeff(int id, int index, ZRQV_SpectrumMulCoeff* coefficients);
    ZRQV_ERRCODE UploadSpectrometerCalibrationTable(int id,
                                                    ZRQV_SpectrometerCalibrationTable table);
    ZRQV_ERRCODE DownloadSpectrometerCalibrationTable(int id,
                                                      ZRQV_SpectrometerCalibrationTable* table);
    // One command per entry, index 0..15, no guard.
    ZRQV_ERRCODE UploadRefractiveTable(int id, int index, ZRQV_RefractiveTable entry);
    ZRQV_ERRCODE DownloadRefractiveTable(int id, int index, ZRQV_RefractiveTable* entry);
    ZRQV_ERRCODE UploadPASCalibrationTable(int id, int index, ZRQV_PASCalibrationTable entry);
    ZRQV_ERRCODE DownloadPASCalibrationTable(int id, int index, ZRQV_PASCalibrationTable* entry);

    // ---- Firmware upgrade ----
    // In upgrade order: mode, start, content, finish, check, execute. The SDK keeps no upgrade
    // state and enforces no order. Content and check hold the device's command lock for the
    // whole image, print their progress to standard output and clear the command dump switch
    // and the receiver's print flag meanwhile (both are set afterwards, whatever they were).
    // The progress callback gets percent, runs on the calling thread under the command lock and
    // must not command the same device; it may be empty.
    using FirmwareProgress = std::function<void(double percent)>;
    ZRQV_ERRCODE SetFirmwareUpgradeMode(int id, ZRQV_FIRMWARE_UPGRADE_MODE mode);
    ZRQV_ERRCODE GetFirmwareUpgradeMode(int id, ZRQV_FIRMWARE_UPGRADE_MODE* mode);  // 0 when empty
    ZRQV_ERRCODE StartFirmwareUpgrade(int id);
    // 1024-byte chunks, each sent once, 100 ms apart; the progress reports the share sent before
    // each chunk. -1 for an empty image (before the id check); otherwise the code of the first
    // chunk that failed, 0 when all went through.
    ZRQV_ERRCODE UploadFirmwareContent(int id, std::string image, FirmwareProgress progress);
    // Announces the image length (3000 ms reply window); the length the controller reports is
    // printed, not compared.
    ZRQV_ERRCODE FinishFirmwareUpgrade(int id, std::int32_t length);
    // Reads the image back chunk by chunk and compares: 0 when it matches, -1 when a chunk
    // failed, came back shorter than its announced length, or the bytes differ.
    ZRQV_ERRCODE CheckFirmwareContent(int id, std::string image, FirmwareProgress progress);
    // Sent without waiting: -8 is its normal result.
    ZRQV_ERRCODE ExecuteFirmware(int id);

  private:
    friend class ZRQVProtocolImplTestAccess;
    using ReceiverPtr = std::shared_ptr<ZRQVDeviceReceiver>;

    // ---- Command exchange ----
    // What a command method's body gets while it holds the device's command lock.
    struct CommandContext {
        int id;
        int addressKey;
        ZRQVDeviceReceiver& receiver;
        ZRQV_DeviceConfig& config;
    };
    enum class IdCheck {
        Connected,  // checkDeviceIDValid: -6 unknown id, -9 link not on
        Known,      // only -6 for an unknown id (link-off and data-off while closing, discovery)
    };
    struct CommandOptions {
        EXTRA_INFO mode = WAIT_RESPONSE;
        int windowMs = 0;  // 0: the response time-out (300 ms)
        IdCheck idCheck = IdCheck::Connected;
    };
    using CommandBody = std::function<ZRQV_ERRCODE(CommandContext&)>;
    // Decodes a successful reply's payload into the cached configuration (and the caller's
    // outputs); never called when the exchange failed.
    using ReplyDecoder = std::function<void(const std::string& reply, ZRQV_DeviceConfig& config)>;

    // The command pattern: the route (address key and receiver) is resolved once, then the id
    // check, the device's command lock (held until body returns, on every path), the cached
    // configuration (created zeroed), then body. Every send and wait of the body goes to that
    // one receiver, whatever happens to the route meanwhile.
    ZRQV_ERRCODE withCommandLock(int id, IdCheck idCheck, const CommandBody& body);
    // The same for a request to id at an address given directly (probing an address), without
    // any route of the id map.
    ZRQV_ERRCODE withCommandLockAt(int id, int addressKey, const CommandBody& body);
    // One request of the device in context, and its reply payload on success.
    ZRQV_ERRCODE exchange(CommandContext& context, std::uint16_t code, std::uint8_t flag,
                          std::string payload, std::string& replyPayload,
                          EXTRA_INFO mode = WAIT_RESPONSE, int windowMs = 0);
    // Writes the cached record of the device in context under the configuration lock, so that
    // GetDeviceConfig may copy it at any time without waiting for the command lock. Called by
    // the command-lock holder only; it may read context.config without the lock.
    void updateConfig(CommandContext& context,
                      const std::function<void(ZRQV_DeviceConfig&)>& change);
    // withCommandLock + exchange + decode on success: the whole of a plain getter or setter.
    ZRQV_ERRCODE runCommand(int id, std::uint16_t code, std::uint8_t flag, std::string payload,
                            const ReplyDecoder& decode = {});
    ZRQV_ERRCODE runCommand(int id, std::uint16_t code, std::uint8_t flag, std::string payload,
                            const ReplyDecoder& decode, const CommandOptions& options);

    // Dumps and sends the request to the context's address and, in the waiting modes, takes the
    // reply from the context's receiver.
    ZRQV_ERRCODE cmdSender(CommandContext& context, const zrqv::KVCtrlCmd& request,
                           zrqv::KVCtrlCmd& reply, EXTRA_INFO mode, int windowMs = 0);
    // Waits up to windowMs for the reply with the request's command code and takes it.
    bool waitResponse(ZRQVDeviceReceiver& receiver, const zrqv::KVCtrlCmd& request, int windowMs,
                      zrqv::KVCtrlCmd& reply);
    // cmdSender, then the reply's status as a result code and its payload on success.
    ZRQV_ERRCODE cmdData(CommandContext& context, const zrqv::KVCtrlCmd& request,
                         std::string& replyPayload, EXTRA_INFO mode, int windowMs = 0);
    int writeData(const char* data, int length, int addressKey);
    int readData(char* buffer, int length, int* addressKey);

    // ---- Registry ----
    ZRQV_ERRCODE checkDeviceIDValid(int id);
    bool addressKeyOf(int id, int* addressKey);
    void setRoute(int id, int addressKey);
    // The receiver of an address key, created (with its worker) when missing.
    ReceiverPtr receiverOf(int addressKey);
    // The receiver of an address key, or null; creates nothing.
    ReceiverPtr findReceiver(int addressKey);
    // Removes the receiver from the map; it ends when its last user lets go of it.
    void eraseReceiver(int addressKey);
    std::vector<int> receiverKeys();
    std::vector<int> deviceIds();
    // The device's cached configuration, created with every field zero when missing. The
    // reference stays valid (entries are never removed); its fields are written under the
    // device's command lock and the configuration lock (updateConfig).
    ZRQV_DeviceConfig& configOf(int id);

    // ---- Discovery, connection and measured data ----
    ZRQV_ERRCODE connectionRequestOne(int id, int windowMs);
    void removeUnconnectedDevice();
    // The CRC check of the receiver at addressKey, if there is one, starts again (frameCheck).
    void judgeFramesAfresh(int addressKey);
    // GetAddrFromDeviceTable over the receivers that parsed a reply at or after answeredSinceMs
    // (SDK milliseconds).
    ZRQV_ERRCODE listDevices(std::int64_t answeredSinceMs, int* ids, int maxCount, int* count);
    // The id's route leads to another address whose link is on under this id: a receiver at
    // addressKey that names it (frames from a stray or hostile sender) must not take it over.
    bool linkedElsewhere(int id, int addressKey);
    // After a search's window: the linked controllers that did not answer at their own address
    // but at another one since answeredSinceMs, by id with that address's key.
    void noteAnsweredElsewhere(std::int64_t answeredSinceMs);
    // Routes each controller found elsewhere whose link has ended to its new address, once that
    // address holds no link of another id.
    void moveUnlinkedToWhereTheyAnswered();
    // Reads the version information and records the firmware version: 0 when it is supported
    // (or the check is off), -16 when it was read and is not, else the read's own failure.
    ZRQV_ERRCODE checkFirmwareVersion(int id);
    enum class ReadMode { Oldest, All, Latest };
    ZRQV_ERRCODE readSamples(int id, ReadMode mode, double* values, ZRQV_DataNode* nodes, int max,
                             int* count);
    // The device's last all-parameters block as it came, empty when none was read.
    std::string rawBlockOf(int id);
    // The receiver of a device that passes checkDeviceIDValid; null with *result set otherwise.
    ReceiverPtr checkedReceiver(int id, ZRQV_ERRCODE* result);

    // ---- Whole-configuration write-back ----
    // Writes a whole record to the device, one setter after another, each taking the command
    // lock by itself (not atomic: other threads' commands may come in between). Every setter
    // runs whatever the earlier ones gave, and the first failure is returned. The sampling
    // interval and the output-data selection go in the order in which each fits the other.
    ZRQV_ERRCODE sendAllCommand(int id, const ZRQV_DeviceConfig& record, bool saveToFlash);

    // ---- Device identity and factory ----
    // The version-information layout of the 0x0000 read reply and write echo.
    static void readVersionInfo(const std::string& reply, ZRQV_DeviceVersionInfo& info);
    // The controller in context took newId as its id (a unique-id write it confirmed) and
    // answers under it from now on: its receiver, its route, its cached configuration and its
    // last all-parameters block go over to newId, and the old id is no longer routed. The
    // command lock is held, so the heartbeat never sends between the write and the rename.
    void followNewDeviceId(CommandContext& context, int newId);

    // ---- Calibration tables ----
    // Packet transfers of the large tables: count packets of values.size() / count values each,
    // scaled by scale and sent with width bytes (4 signed, 2 unsigned) after the header bytes.
    ZRQV_ERRCODE uploadCurve(int id, std::uint16_t code, const std::string& header,
                             const std::vector<double>& values, int count, int width, double scale);
    // values comes pre-sized and zero-filled; places the replies did not carry keep their value.
    ZRQV_ERRCODE downloadCurve(int id, std::uint16_t code, const std::string& header,
                               std::vector<double>& values, int count, int width, double scale);

    // ---- Port, listeners and heartbeat ----
    int activeConnectionType() const;
    bool startListenThread();
    void stopListenThread();
    void listenUdpLoop();
    void listenSerialLoop(int portNumber);
    // The receiver of a datagram's sender, created for a new address only while fewer than
    // kMaxStrangerReceivers receivers serve addresses that are not connected devices; null (the
    // datagram is dropped, counted and reported) otherwise.
    ReceiverPtr admitSender(int addressKey);
    // Removes the receivers of addresses that are neither connected, streaming nor routed and
    // that neither sent nor were sent anything for m_idleReceiverMs.
    void retireIdleReceivers(std::int64_t nowMs);
    void checkHeartBeatLoop();
    void checkHeartBeat();
    // The caller holds the device's command lock (the heartbeat never waits for it).
    ZRQV_ERRCODE sendHeartBeatMsg(CommandContext& context);
    void tryResetDevice(int id);
    // At close, while the listeners still deliver replies: every controller whose output this
    // object switched on gets output-off, and without the heartbeat every device is reset too.
    // Each device is told on a thread of its own, so a controller that does not answer costs the
    // close its own reply windows, not those of every device in turn.
    void switchOffAtClose();
    void switchOutputOffAtClose(int id);
    // Runs tell with the device's receiver printing nothing (the replies of a closing link are
    // no news to the operator); nothing when the id has no address.
    void tellQuietly(int id, const std::function<void()>& tell);
    void noteOutputOn(int id, bool on);
    bool isListen() const;
    bool closeTransport(int type);

    // Members.
    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_portOpen{false};
    std::atomic<bool> m_firmwareCheck{true};
    std::array<std::uint8_t, 4> m_lowestFirmware{0, 0, 0, 0};
    std::array<std::uint8_t, 4> m_highestFirmware{0, 1, 2, 13};
    std::unique_ptr<KVUdpSocket> m_udp;
    std::unique_ptr<KVSerialPortSet> m_serial;
    std::atomic<int> m_connectionType{ZRQV_CONNECTION_ETHERNET};
    // The type the port was opened with; commands on other threads read it while the port is
    // closed and opened again.
    std::atomic<int> m_openConnectionType{ZRQV_CONNECTION_ETHERNET};
    // Kept for compatibility; every exchange takes its own window instead of changing this.
    std::atomic<int> m_responseTimeout{kResponseTimeoutMs};
    std::atomic<bool> m_heartbeatSwitch{true};

    // Each map lock is held for one map operation; waiters sleep.
    std::mutex m_receiverMutex;
    std::unordered_map<int, ReceiverPtr> m_receivers;
    std::mutex m_idMutex;
    std::unordered_map<int, int> m_ids;
    std::mutex m_elsewhereMutex;
    std::unordered_map<int, int> m_answeredElsewhere;
    std::mutex m_configMutex;
    std::unordered_map<int, ZRQV_DeviceConfig> m_configs;
    std::mutex m_rawBlockMutex;
    std::unordered_map<int, std::string> m_rawBlocks;

    std::atomic<bool> m_unknownDevicePrint{false};

    // The devices this object sent output-on to and has not switched off since. A controller
    // that restarts while linked comes back without its link (so its own host-silence watch
    // never arms) yet streams again on the next output-on, while the heartbeat it still answers
    // keeps it linked here: only an explicit output-off at close ends that stream.
    std::mutex m_outputOnMutex;
    std::unordered_set<int> m_outputOn;

    // Receivers for addresses that are not connected devices: at most this many at a time, each
    // removed again after this long without traffic.
    static constexpr int kMaxStrangerReceivers = 64;
    std::atomic<int> m_idleReceiverMs{10000};
    std::atomic<std::int64_t> m_refusedDatagrams{0};
    std::int64_t m_lastRefusalNoteMs = 0;  // listener thread only
    // How long the UDP listener lets the datagrams of dense traffic gather between rounds
    // (microseconds): the longest a datagram waits in the socket before it is handed on. Each
    // round costs a wake-up of the listener and of every streaming receiver's worker, so this is
    // the stream's cost traded against its delay; 2 ms keeps a sample's way to its callback
    // within a few milliseconds.
    std::atomic<int> m_batchLingerUs{2000};

    // Open and close run one at a time; the heartbeat thread sleeps on the condition so that a
    // close does not wait out its period.
    std::mutex m_portMutex;
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCondition;
    std::vector<std::thread> m_threads;
};
