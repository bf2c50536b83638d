/*
 * Gives C programs and foreign-language bindings a flat view of the SDK: inside the extern "C"
 * block the names stay unmangled and no C++ class crosses the boundary. Control starts with
 * ZRQVAPI_CreateInstance, whose handle selects the SDK object; calls about one controller add an
 * id, which discovery supplies. Outcomes mostly come back as ZRQV_ERRCODE, zero for success and
 * negative for a failure, while the data travel through pointers to memory the caller owns. Port,
 * heartbeat and device state belong to a handle, whereas the text sink is shared by the whole
 * process.
 */
#ifndef ZRQV_API_H
#define ZRQV_API_H
/* The device SDK as plain C functions, for C programs and for bindings such as Python ctypes.
 *
 * A handle is one SDK object with its own port, threads and device tables. Every function but
 * the three below takes a live handle first, then the arguments of the SDK method of the same
 * name (ZRQVAPI_GetExposureSetting -> GetExposureSetting), calls it and returns its result: it
 * checks nothing of its own. Records go by value, output pointers are passed through (a null
 * output pointer means what it means to the method), enumerations are 32-bit integers. The
 * handle is not checked: a released or foreign handle is outside the contract.
 *
 * A handle may be used from several threads; release it from one thread, once no other thread
 * calls through it. */

#include <stdbool.h>
#include <stdint.h>

#include "ZRQVErrorCode.h"
#include "ZRQVExport.h"
#include "ZRQVTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Being a plain void*, this gives no type checking: passing &handle where handle is meant still
   compiles. In ctypes, declare it as c_void_p in restype and argtypes, because the default result
   type is a C int and would cut a 64-bit pointer. */
typedef void* ZRQVAPI_HANDLE;

/* A new SDK object; each call makes an independent one. */
ZRQV_EXPORT ZRQVAPI_HANDLE ZRQVAPI_CreateInstance(void);
/* Destroys the object (its port is closed and its threads joined). False, and nothing done,
 * for a handle that is not live: never created here, or already released. */
ZRQV_EXPORT bool ZRQVAPI_ReleaseInstance(ZRQVAPI_HANDLE handle);
/* "0.1.0.12", owned by the library; needs no handle. */
ZRQV_EXPORT const char* ZRQVAPI_GetDllVersion(void);

/* ---- Diagnostic text ---- */

/* Where the SDK's diagnostic text goes (frame dumps and notes), for every object of the process;
 * standard output until changed. Null discards it. The sink may be called from any SDK thread. */
typedef void (*ZRQVAPI_TextSink)(const char* text);
/* No handle and no user pointer are passed, so whatever a sink needs must live in static storage,
   and calls from several threads need its own locking. One line of a hex dump may arrive in
   several calls, so do not add a line break per call. The dump holds printLock meanwhile, which is
   not recursive: a sink that calls back into the SDK and starts another dump would block on
   itself. A ctypes callback object must be kept referenced for as long as it is installed. */
ZRQV_EXPORT void ZRQVAPI_SetTextSink(ZRQVAPI_TextSink sink);
/* The hex dump of every command sent (on by default). */
ZRQV_EXPORT void ZRQVAPI_SetPrintCommands(ZRQVAPI_HANDLE handle, bool on);
/* The hex dump of what a device sends (on by default for each device the SDK learns of). */
ZRQV_EXPORT void ZRQVAPI_SetPrintData(ZRQVAPI_HANDLE handle, int id, bool on);

/* ---- Port and heartbeat ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_CloseConnectionPort(ZRQVAPI_HANDLE handle);
/* The result is the port number itself and not a ZRQV_ERRCODE, so do not compare it with
   ZRQV_SUCCESS. */
ZRQV_EXPORT int ZRQVAPI_GetEthernetPort(ZRQVAPI_HANDLE handle);
/* There is no id argument: one switch serves the handle as a whole, not a single controller. */
ZRQV_EXPORT bool ZRQVAPI_GetHeartCheckSwitch(ZRQVAPI_HANDLE handle);
/* True is the good answer here, the reverse of the ZRQV_ERRCODE functions, where success is 0 and
   therefore reads as false in a condition. */
ZRQV_EXPORT bool ZRQVAPI_isPortOpen(ZRQVAPI_HANDLE handle);
/* localPort is the port on this computer, not one on a controller. It belongs to the handle, so
   the controllers reached through that handle share it. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_OpenConnectionEthernet(ZRQVAPI_HANDLE handle, int localPort);
ZRQV_EXPORT void ZRQVAPI_SetHeartCheckSwitch(ZRQVAPI_HANDLE handle, bool on);

/* ---- Discovery and connection ---- */

ZRQV_EXPORT void ZRQVAPI_BindLocalAddress(ZRQVAPI_HANDLE handle, ZRQV_IPAddr local);
ZRQV_EXPORT bool ZRQVAPI_isConnected(ZRQVAPI_HANDLE handle, int id);
/* ids has no capacity argument of its own, so n has to describe both arrays: with three addresses,
   pass 3 and give ids room for three ints. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_QueryIDFromDevice(ZRQVAPI_HANDLE handle,
                                                   const ZRQV_IPAddr* addresses, int n, int* ids);
/* maxCount is the room in ids counted in elements, not bytes: for int ids[8] pass 8, not sizeof
   ids, which is 32 with 4-byte ints. Read only as many entries as *count reports, and never more
   than maxCount. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SearchForDevice(ZRQVAPI_HANDLE handle, int* ids, int maxCount,
                                                 int* count);
/* Concerns a single controller. ZRQVAPI_CloseConnectionPort takes no id and ends the port for
   everything behind the handle. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetConnectionOff(ZRQVAPI_HANDLE handle, int id);
/* id is one of the numbers written by ZRQVAPI_SearchForDevice or ZRQVAPI_QueryIDFromDevice, not a
   position in the array they filled. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetConnectionOn(ZRQVAPI_HANDLE handle, int id);

/* ---- Measured data ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_ClearRingBuffer(ZRQVAPI_HANDLE handle, int id);
/* The doubles carry no label. Which quantity a value stands for follows from the output-data mask,
   so a caller has to know the mask that was in force when the data were taken. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetLatestData(ZRQVAPI_HANDLE handle, int id, double* values,
                                               int max, int* count);
/* The array holds whole ZRQV_DataNode records. A binding must reproduce that struct exactly,
   padding included, or every element after the first is read from the wrong offset. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetLatestDataNode(ZRQVAPI_HANDLE handle, int id,
                                                   ZRQV_DataNode* nodes, int max, int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSingleFrameData(ZRQVAPI_HANDLE handle, int id,
                                                    ZRQV_PixelNode* pixels, int max, int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSingleMeasureData(ZRQVAPI_HANDLE handle, int id, double* values,
                                                      int max, int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSingleMeasureDataNode(ZRQVAPI_HANDLE handle, int id,
                                                          ZRQV_DataNode* nodes, int max,
                                                          int* count);
ZRQV_EXPORT bool ZRQVAPI_isAcquireData(ZRQVAPI_HANDLE handle, int id);
/* slots counts buffer places, not bytes. The buffer is chosen by id, so each controller's size is
   set on its own. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_ResizeRingBuffer(ZRQVAPI_HANDLE handle, int id, int slots);
/* The answer is a snapshot: while a controller is sending, the amount can change before the next
   call. Use it to size an array, but rely on the count that the transfer itself returns. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_RingBufferDataSize(ZRQVAPI_HANDLE handle, int id, int* size);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetDataOutputOff(ZRQVAPI_HANDLE handle, int id);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetDataOutputOn(ZRQVAPI_HANDLE handle, int id);
/* "All" is still bounded by max, since the caller's array cannot grow. Compare *count with max to
   notice that the array was filled to the end. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_TransferAllData(ZRQVAPI_HANDLE handle, int id, double* values,
                                                 int max, int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_TransferAllDataNode(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_DataNode* nodes, int max, int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_TransferData(ZRQVAPI_HANDLE handle, int id, double* values,
                                              int max, int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_TransferDataNode(ZRQVAPI_HANDLE handle, int id,
                                                  ZRQV_DataNode* nodes, int max, int* count);

/* ---- All parameters ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetAllDeviceParam(ZRQVAPI_HANDLE handle, int id);
/* No values are passed in, so they can only come from what the SDK holds for this id. That cached
   record is all zeros until a command touches it, so call ZRQVAPI_GetAllDeviceParam first; it has
   no output pointer for the same reason, as its result goes into the cache. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetAllDeviceParam(ZRQVAPI_HANDLE handle, int id);

/* ---- Sampling, exposure and light source ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetAutoExposureTarget(ZRQVAPI_HANDLE handle, int id,
                                                       double* percent);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetExposureSetting(ZRQVAPI_HANDLE handle, int id,
                                                    ZRQV_ExposureSetting* setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetLightSourceState(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_STATE* state);
/* Yields a code, not a time. samplingIntervalUs in KVSharedConstants.h converts it: code 20 is 100
   microseconds, or 10,000 samples a second, and code 30 is 1000 microseconds. That helper turns an
   unknown code into 1,000,000 microseconds, so an absurdly slow rate points to a bad code. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSamplingInterval(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_SAMPLING_INTERVAL* interval);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetTimeDomainSampleSetting(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_TimeDomainSampleSetting* setting);
/* The unit is percent, so half is 50.0 and not 0.5. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetAutoExposureTarget(ZRQVAPI_HANDLE handle, int id,
                                                       double percent);
/* The record is passed as a whole, so a field left unset is sent with whatever it happens to hold.
   To change one field, read the record with the getter, edit it and pass it back. The pair is not
   atomic: two threads doing this to the same controller can undo each other's change. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetExposureSetting(ZRQVAPI_HANDLE handle, int id,
                                                    ZRQV_ExposureSetting setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetLightSourceState(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_STATE state);
/* The interval also bounds how many data types a controller can stream. Before moving to one of
   the short intervals, compare the number of set bits in the output-data mask with
   restrictDataTypeNum for the new code; from code 13 up the limit no longer changes. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSamplingInterval(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_SAMPLING_INTERVAL interval);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetTimeDomainSampleSetting(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_TimeDomainSampleSetting setting);

/* ---- Peak detection and pixel window ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetCurrentDetectedPeakNum(ZRQVAPI_HANDLE handle, int id,
                                                           int* number);
/* The number lies between 1 and 9, matching the nine-entry peak lists. It is the configured
   expectation, while ZRQVAPI_GetCurrentDetectedPeakNum asks for what is detected now. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetExpectedPeakNum(ZRQVAPI_HANDLE handle, int id, int* number);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetPeakDetection(ZRQVAPI_HANDLE handle, int id,
                                                  ZRQV_PeakDetection* detection);
/* The SDK's cached list has nine entries, so an array of nine ints is large enough. The count a
   controller sends may exceed nine, so bound a loop by max as well as by *count. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetPeakSelectionIndex(ZRQVAPI_HANDLE handle, int id, int* indexes,
                                                       int max, int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetPeakSelectionMode(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_PEAK_SELECTION_MODE* mode);
/* The nine-entry capacity of the index list applies here too; max counts window records, not
   bytes. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetPeakSelectionWindow(ZRQVAPI_HANDLE handle, int id,
                                                        ZRQV_PeakSelectionWindow* windows, int max,
                                                        int* count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetPixelOutDataType(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_PIXEL_OUTDATA_TYPE* type);
/* The cached configuration has two sub-sampling records per controller, and the commands use the
   first. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetPixelSubSamplingSetting(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_PixelSubSamplingSetting* setting);
/* Two ROI records are cached per controller, but the ROI commands work on the first, so the second
   is not reachable through this call. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetROISetting(ZRQVAPI_HANDLE handle, int id, ZRQV_ROISetting* roi);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetExpectedPeakNum(ZRQVAPI_HANDLE handle, int id, int number);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetPeakDetection(ZRQVAPI_HANDLE handle, int id,
                                                  ZRQV_PeakDetection detection);
/* indexes is only read, and count gives its number of ints. Keep count at nine or below, the
   capacity of the cached list. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetPeakSelectionIndex(ZRQVAPI_HANDLE handle, int id,
                                                       const int* indexes, int count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetPeakSelectionMode(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_PEAK_SELECTION_MODE mode);
/* count is a number of windows, again at most nine. Each call carries a complete list, so to alter
   one window read the list, edit it and send it back. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetPeakSelectionWindow(ZRQVAPI_HANDLE handle, int id,
                                                        const ZRQV_PeakSelectionWindow* windows,
                                                        int count);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetPixelOutDataType(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_PIXEL_OUTDATA_TYPE type);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetPixelSubSamplingSetting(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_PixelSubSamplingSetting setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetROISetting(ZRQVAPI_HANDLE handle, int id, ZRQV_ROISetting roi);

/* ---- Signal processing and output data ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_ClearZero(ZRQVAPI_HANDLE handle, int id, ZRQV_MAP_DATA_SRC src,
                                           ZRQV_STATE state);
/* The cached configuration keeps one filter record per controller, not one per index. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetFilterSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                                  ZRQV_FilterSetting* setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetInstallMode(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_INSTALL_MODE* mode);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetInvalidDataHoldSetting(ZRQVAPI_HANDLE handle, int id,
                                                           ZRQV_InvalidDataHoldSetting* setting);
/* src picks one of three separate map records, so a mapping read for one source says nothing about
   the other two. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetMapSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_MAP_DATA_SRC src,
                                               ZRQV_MapSetting* setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetMathSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_MathSetting* setting);
/* Bit i stands for data channel i, in the order of KV_CURVE_COLORS. A mask of 0x0005 has bits 0
   and 2 set and so means timestamp and position 1. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetOutputDataSelection(ZRQVAPI_HANDLE handle, int id,
                                                        uint16_t* mask);
/* The two statistic channels have separate records; read and change them one at a time through ch. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetStatisticSetting(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_STATISTIC_CHANNEL ch,
                                                     ZRQV_StatisticSetting* setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetStatisticSoftwareEnable(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_STATISTIC_CHANNEL ch,
                                                            ZRQV_STATE* enable);
/* The value is signed, so a pattern with the top bit set, such as 0x8000, reads as -32768. Convert
   it to uint16_t before treating it as bits. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetWarningInfo(ZRQVAPI_HANDLE handle, int id, int16_t* warning);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_ResetSamplingNumber(ZRQVAPI_HANDLE handle, int id);
/* Timestamp and sample number are separate data channels with separate resets. A program that
   restarts both needs both calls, and samples taken between the two calls carry one old and one
   new count. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_ResetTimeStamp(ZRQVAPI_HANDLE handle, int id);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetFilterSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                                  ZRQV_FilterSetting setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetInstallMode(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_INSTALL_MODE mode);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetInvalidDataHoldSetting(ZRQVAPI_HANDLE handle, int id,
                                                           ZRQV_InvalidDataHoldSetting setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetMapSetting(ZRQVAPI_HANDLE handle, int id, ZRQV_MAP_DATA_SRC src,
                                               ZRQV_MapSetting setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetMathSetting(ZRQVAPI_HANDLE handle, int id,
                                                ZRQV_MathSetting setting);
/* The limit applies to the number of set bits, not to the value of the mask: 0x0015 sets bits 0, 2
   and 4 (timestamp, position 1 and thickness) and counts as three types. Compare that number with
   restrictDataTypeNum for the current sampling interval. Channels exist for bits 0 to 13. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetOutputDataSelection(ZRQVAPI_HANDLE handle, int id,
                                                        uint16_t mask);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetStatisticSetting(ZRQVAPI_HANDLE handle, int id,
                                                     ZRQV_STATISTIC_CHANNEL ch,
                                                     ZRQV_StatisticSetting setting);
/* This switch is stored apart from ZRQV_StatisticSetting, so setting up a statistic channel and
   enabling it in software are two calls. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetStatisticSoftwareEnable(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_STATISTIC_CHANNEL ch,
                                                            ZRQV_STATE enable);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetStatisticSoftwareReset(ZRQVAPI_HANDLE handle, int id,
                                                           ZRQV_STATISTIC_CHANNEL ch);

/* ---- Analog output, digital I/O and comparators ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetAnalogOutputSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                                        ZRQV_AnalogOutputSetting* setting);
/* The enable control is a record of its own, apart from the comparator's setting, and both exist
   once per channel. Read both to know a comparator's full configuration. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetComparerEnable(ZRQVAPI_HANDLE handle, int id,
                                                   ZRQV_COMPARER_CHANNEL channel,
                                                   ZRQV_ComparerEnableControl* control);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetComparerSetting(ZRQVAPI_HANDLE handle, int id,
                                                    ZRQV_COMPARER_CHANNEL channel,
                                                    ZRQV_ComparerSetting* setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetDigitalHoldTime(ZRQVAPI_HANDLE handle, int id,
                                                    ZRQV_DIGITAL_CHANNEL channel,
                                                    uint16_t* milliseconds);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetNPNInputFunc(ZRQVAPI_HANDLE handle, int id,
                                                 ZRQV_NPN_INPUT_FUNC* function);
/* Output functions are kept per channel, for two channels. The input function has no channel
   argument because a controller has a single one. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetNPNOutputFunc(ZRQVAPI_HANDLE handle, int id,
                                                  ZRQV_NPN_CHANNEL channel,
                                                  ZRQV_NPN_OUTPUT_FUNC* function);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetNPNTriggerSetting(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_NPNTriggerSetting* setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetAnalogOutputSetting(ZRQVAPI_HANDLE handle, int id, int index,
                                                        ZRQV_AnalogOutputSetting setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetComparerEnable(ZRQVAPI_HANDLE handle, int id,
                                                   ZRQV_COMPARER_CHANNEL channel,
                                                   ZRQV_ComparerEnableControl control);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetComparerSetting(ZRQVAPI_HANDLE handle, int id,
                                                    ZRQV_COMPARER_CHANNEL channel,
                                                    ZRQV_ComparerSetting setting);
/* The 16-bit argument reaches 65535 ms, about 65.5 seconds. A larger int is converted silently, so
   70000 would arrive as 4464; check the range before the call. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetDigitalHoldTime(ZRQVAPI_HANDLE handle, int id,
                                                    ZRQV_DIGITAL_CHANNEL channel,
                                                    uint16_t milliseconds);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetNPNInputFunc(ZRQVAPI_HANDLE handle, int id,
                                                 ZRQV_NPN_INPUT_FUNC function);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetNPNOutputFunc(ZRQVAPI_HANDLE handle, int id,
                                                  ZRQV_NPN_CHANNEL channel,
                                                  ZRQV_NPN_OUTPUT_FUNC function);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetNPNTriggerSetting(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_NPNTriggerSetting setting);

/* ---- SYNC port ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncHostDataChoose(ZRQVAPI_HANDLE handle, int id,
                                                       uint8_t* mask);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncHostMeasureDataType(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_SYNC_HOST_MEASURE_DATA_TYPE* type);
/* The tick is a small number from 1 to 4, not a time. The host and local ticks are separate values
   with their own getters and setters. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncHostSampleTick(ZRQVAPI_HANDLE handle, int id,
                                                       uint8_t* ticks);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncLocalSampleTick(ZRQVAPI_HANDLE handle, int id,
                                                        uint8_t* tick);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncPortMode(ZRQVAPI_HANDLE handle, int id,
                                                 ZRQV_SYNC_PORT_MODE* mode);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncPortResistanceEnable(ZRQVAPI_HANDLE handle, int id,
                                                             ZRQV_STATE* state);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncSlaveDataChoose(ZRQVAPI_HANDLE handle, int id,
                                                        ZRQV_SYNC_SLAVE_DATA_CHOOSE* choice);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncTriggerCountSetting(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_SyncTriggerCountSetting* setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSyncTriggerSource(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_SYNC_TRIG_SOURCE* source);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_ResetSyncPortTriggerCounter(ZRQVAPI_HANDLE handle, int id);
/* This mask has eight bits, unlike the 16-bit output-data mask, and passing a wider value drops
   the upper half: 0x0104 would arrive as 0x04. Its set bits have their own limit, given by
   restrictSyncDataTypeNum for the sampling interval. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncHostDataChoose(ZRQVAPI_HANDLE handle, int id, uint8_t mask);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncHostMeasureDataType(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_SYNC_HOST_MEASURE_DATA_TYPE type);
/* Keep ticks within 1 to 4; the parameter type alone would let through 0 and values up to 255. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncHostSampleTick(ZRQVAPI_HANDLE handle, int id,
                                                       uint8_t ticks);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncLocalSampleTick(ZRQVAPI_HANDLE handle, int id,
                                                        uint8_t tick);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncPortMode(ZRQVAPI_HANDLE handle, int id,
                                                 ZRQV_SYNC_PORT_MODE mode);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncPortResistanceEnable(ZRQVAPI_HANDLE handle, int id,
                                                             ZRQV_STATE state);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncSlaveDataChoose(ZRQVAPI_HANDLE handle, int id,
                                                        ZRQV_SYNC_SLAVE_DATA_CHOOSE choice);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncTriggerCountSetting(ZRQVAPI_HANDLE handle, int id,
                                                            ZRQV_SyncTriggerCountSetting setting);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSyncTriggerSource(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_SYNC_TRIG_SOURCE source);

/* ---- Communication settings ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetEthernetParam(ZRQVAPI_HANDLE handle, int id,
                                                  ZRQV_EthernetParam* param);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetModbusSlaveAddr(ZRQVAPI_HANDLE handle, int id,
                                                    uint8_t* address);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetRS485ResistanceEnable(ZRQVAPI_HANDLE handle, int id,
                                                          ZRQV_STATE* state);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetSerialBaudRate(ZRQVAPI_HANDLE handle, int id,
                                                   ZRQV_BAUD_RATE* rate);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetEthernetParam(ZRQVAPI_HANDLE handle, int id,
                                                  ZRQV_EthernetParam param);
/* The address runs from 1 to 247, a narrower range than uint8_t allows. Check it while it is still
   an int, because 300 would be converted to 44 and look like a valid address. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetModbusSlaveAddr(ZRQVAPI_HANDLE handle, int id, uint8_t address);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetRS485ResistanceEnable(ZRQVAPI_HANDLE handle, int id,
                                                          ZRQV_STATE state);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SetSerialBaudRate(ZRQVAPI_HANDLE handle, int id,
                                                   ZRQV_BAUD_RATE rate);

/* ---- Device identity ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetCMOSModel(ZRQVAPI_HANDLE handle, int id,
                                              ZRQV_CMOS_MODEL* model);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetDeviceSensorModel(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_SENSOR_MODEL* model);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetDeviceSensorRange(ZRQVAPI_HANDLE handle, int id,
                                                      ZRQV_MeasureRange* range);
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_GetDeviceSerialNumber(ZRQVAPI_HANDLE handle, int id,
                                                       ZRQV_SerialNumber* serialNumber);
/* The version record is itself the return value, so there is no ZRQV_ERRCODE to report a failure;
   ZRQVAPI_isConnected can be asked separately. A ctypes binding must set restype to a matching
   structure. */
ZRQV_EXPORT ZRQV_VersionDetail ZRQVAPI_GetFirmwareVersion(ZRQVAPI_HANDLE handle, int id);

/* ---- Configuration files and factory restore ---- */

ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_ReadDeviceConfigFromFile(ZRQVAPI_HANDLE handle, int id,
                                                          const char* path, bool saveToFlash);
/* Replaces settings across the controller in one call, so values a program read earlier are out of
   date afterwards and should be fetched again. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_RestoreFactorySetting(ZRQVAPI_HANDLE handle, int id,
                                                       bool saveToFlash);
/* ZRQV_ERRCODE has file codes, from FILE_NOT_EXIST (-17) to FILE_FORMAT_INCORRECT (-19), beside
   the device codes, so after a result other than ZRQV_SUCCESS look at the code to tell a problem
   with the path from one with the controller. */
ZRQV_EXPORT ZRQV_ERRCODE ZRQVAPI_SaveDeviceConfigToFile(ZRQVAPI_HANDLE handle, int id,
                                                        const char* path);

#ifdef __cplusplus
}
#endif

#endif
