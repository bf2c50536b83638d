#pragma once
// The SDK's cached copy of all parameters of one controller, and the parser of the controller's
// all-parameters block (reply of command 0x0010) into it.
//
// The record is plain data copied by value; a record no command has touched is all zeros. List
// fields hold nine entries; their count bytes keep the value the controller sent, so a reader
// must bound its loop by the array size as well as by the count.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZRQVTypes.h"

inline constexpr std::size_t kZrqvAnalogRangeCount = 5;  // ZRQV_ANALOG_OUT_RANGE 0..4
inline constexpr std::size_t kZrqvPeakListCapacity = 9;  // peak indexes and peak windows

struct ZRQV_DeviceConfig {
    ZRQV_DeviceVersionInfo versionInfo;
    std::int32_t uniqueId;
    ZRQV_INSTALL_MODE installMode;
    ZRQV_EthernetParam ethernetParam;
    ZRQV_BAUD_RATE baudRate;
    std::uint16_t outputDataSelection;  // bit i = data channel i
    KVAnalogManualSetting analogManualSetting;
    ZRQV_AnalogOutputSetting analogOutputSetting;
    KVAnalogCorrectionSetting analogCorrection[kZrqvAnalogRangeCount];  // per output range
    ZRQV_TimeDomainSampleSetting timeDomainSampleSetting;
    std::uint8_t syncHostDataChoose;  // SYNC host data-type mask
    ZRQV_STATE syncPortResistanceEnable;
    ZRQV_SYNC_PORT_MODE syncPortMode;
    ZRQV_SyncTriggerCountSetting syncTriggerCountSetting;
    std::uint8_t syncHostSampleTick;   // 1 to 4
    std::uint8_t syncLocalSampleTick;  // 1 to 4
    std::uint16_t digitalHoldTime[2];  // milliseconds, per ZRQV_DIGITAL_CHANNEL
    ZRQV_MapSetting mapSetting[3];     // per ZRQV_MAP_DATA_SRC
    double temperatureCompensation;
    ZRQV_FilterSetting filterSetting;
    ZRQV_InvalidDataHoldSetting invalidDataHoldSetting;
    ZRQV_StatisticSetting statisticSetting[2];  // per ZRQV_STATISTIC_CHANNEL
    ZRQV_STATE statisticSoftwareEnable[2];
    ZRQV_ComparerSetting comparerSetting[2];  // per ZRQV_COMPARER_CHANNEL
    ZRQV_ComparerEnableControl comparerEnable[2];
    ZRQV_PEAK_SELECTION_MODE peakSelectionMode;
    ZRQV_PeakDetection peakDetection;
    std::uint8_t expectedPeakNum;          // 1 to 9
    std::uint8_t peakSelectionIndexCount;  // as the controller sent it, may exceed 9
    std::uint8_t peakSelectionIndex[kZrqvPeakListCapacity];
    std::uint8_t peakSelectionWindowCount;  // as the controller sent it, may exceed 9
    ZRQV_PeakSelectionWindow peakSelectionWindow[kZrqvPeakListCapacity];
    ZRQV_SAMPLING_INTERVAL samplingInterval;
    ZRQV_STATE lightSourceState;
    double autoExposureTarget;  // percent
    ZRQV_ExposureSetting exposureSetting;
    ZRQV_ROISetting roiSetting[2];  // the ROI commands use the first entry
    ZRQV_PixelSubSamplingSetting pixelSubSamplingSetting[2];  // the commands use the first entry
    ZRQV_PIXEL_OUTDATA_TYPE pixelOutDataType;
    std::uint16_t saturateThresh;
    std::uint8_t modbusSlaveAddr;  // 1 to 247
    ZRQV_NPNTriggerSetting npnTriggerSetting;
    ZRQV_NPN_INPUT_FUNC npnInputFunc;
    ZRQV_STATE npnTriggerEventCountMode;
    ZRQV_NPN_OUTPUT_FUNC npnOutputFunc[2];  // per ZRQV_NPN_CHANNEL
    ZRQV_SYNC_TRIG_SOURCE syncTriggerSource;
    ZRQV_CMOS_MODEL cmosModel;
    ZRQV_ANALOG_OUTPUT_CHIP_MODEL analogOutputChipModel;
    ZRQV_STATE rs485ResistanceEnable;
    ZRQV_SYNC_SLAVE_DATA_CHOOSE syncSlaveDataChoose;
    ZRQV_SYNC_HOST_MEASURE_DATA_TYPE syncHostMeasureDataType;
    ZRQV_MathSetting mathSetting;
};

// Parses an all-parameters block (the 0x0010 reply payload, its two leading bytes included) into
// config. Fields the block has no item for, the serial number of a block too short to hold it
// and the entries of counted groups that are absent keep what config held; every other item
// that lies beyond the end of the block reads as 0. Never reads outside block, never writes past
// a list's nine entries. A short or empty block is not an error: always returns 0.
int transBytes2Config(std::string_view block, ZRQV_DeviceConfig& config);
