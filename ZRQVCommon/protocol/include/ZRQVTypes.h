#ifndef ZRQV_TYPES_H
#define ZRQV_TYPES_H
/* Parameter records and enumerations of the controller command set, shared by the SDK class and
 * the exported C interface. Plain C99 so C programs and ctypes bindings can use it.
 *
 * Every enumeration is a signed 32-bit value in the interface, whatever a controller sends: a
 * reply byte outside the named codes is kept as it came. In C++ each enumeration is therefore an
 * enum with a fixed int32_t base (any 32-bit value is valid); in C it is an int32_t with named
 * constants, because a plain C enum may be unsigned.
 *
 * On the wire every multi-byte number is big-endian and an enumeration travels as the low byte of
 * its value; the command code that carries a record owns its payload form. */

#include <stdint.h>

/* ZRQV_ENUM(name, constants...) declares one such enumeration. */
#ifdef __cplusplus
#define ZRQV_ENUM(name, ...) enum name : int32_t { __VA_ARGS__ }
#else
#define ZRQV_ENUM(name, ...) \
    enum { __VA_ARGS__ };    \
    typedef int32_t name
#endif

/* ---- Transport and samples ---- */

/* 0 and 1 both mean the serial ports; any other value opens no transport at all. */
ZRQV_ENUM(ZRQV_CONNECTIONTYPE, ZRQV_CONNECTION_USB = 0, ZRQV_CONNECTION_SERIAL = 1,
          ZRQV_CONNECTION_ETHERNET = 2);

/* One converted value of a sample; channel is the bit number in the output-data mask. */
typedef struct ZRQV_DataNode {
    int32_t channel;
    double value;
} ZRQV_DataNode;

/* One pixel of a spectrum frame; {-1, -1} marks a pixel not received yet. */
typedef struct ZRQV_PixelNode {
    int32_t position;
    int32_t value;
} ZRQV_PixelNode;

/* ---- Sampling and exposure ---- */

/* Sampling-interval codes and their periods. */
ZRQV_ENUM(ZRQV_SAMPLING_INTERVAL, ZRQV_SAMPLING_INTERVAL_6_25US = 8, ZRQV_SAMPLING_INTERVAL_8US = 9,
          ZRQV_SAMPLING_INTERVAL_10US = 10, ZRQV_SAMPLING_INTERVAL_12_5US = 11,
          ZRQV_SAMPLING_INTERVAL_16US = 12, ZRQV_SAMPLING_INTERVAL_20US = 13,
          ZRQV_SAMPLING_INTERVAL_25US = 14, ZRQV_SAMPLING_INTERVAL_32US = 15,
          ZRQV_SAMPLING_INTERVAL_40US = 16, ZRQV_SAMPLING_INTERVAL_50US = 17,
          ZRQV_SAMPLING_INTERVAL_62_5US = 18, ZRQV_SAMPLING_INTERVAL_80US = 19,
          ZRQV_SAMPLING_INTERVAL_100US = 20, ZRQV_SAMPLING_INTERVAL_125US = 21,
          ZRQV_SAMPLING_INTERVAL_160US = 22, ZRQV_SAMPLING_INTERVAL_200US = 23,
          ZRQV_SAMPLING_INTERVAL_250US = 24, ZRQV_SAMPLING_INTERVAL_320US = 25,
          ZRQV_SAMPLING_INTERVAL_400US = 26, ZRQV_SAMPLING_INTERVAL_500US = 27,
          ZRQV_SAMPLING_INTERVAL_625US = 28, ZRQV_SAMPLING_INTERVAL_800US = 29,
          ZRQV_SAMPLING_INTERVAL_1000US = 30);

/* The on/off switches: light source, laser decay, SYNC and RS-485 termination, statistics
 * software enable, NPN trigger-event count mode, manual analog output. */
ZRQV_ENUM(ZRQV_STATE, ZRQV_STATE_OFF = 0, ZRQV_STATE_ON = 1);

/* Sampling trigger method code; its meaning is the controller's, the SDK carries the byte. */
typedef int32_t ZRQV_TRIG_METHOD;

typedef struct ZRQV_ExposureSetting {
    int32_t mode;                 /* 0 manual, any other value automatic */
    double manualExposureTime;    /* microseconds, 0.1 to 1000 */
    double autoExposureTimeUpper; /* microseconds, 0.1 to 1000 */
    double manualLaserPower;      /* percent */
    double autoLaserPowerUpper;   /* percent, 0.5 to 100 */
    double autoLaserPowerLower;   /* percent, 0.5 to 100, not above the upper limit */
} ZRQV_ExposureSetting;

typedef struct ZRQV_TimeDomainSampleSetting {
    int32_t mode;          /* 0 none, 1 nearest neighbouring point, 2 average */
    uint16_t subSampleNum; /* sub-sampling factor */
} ZRQV_TimeDomainSampleSetting;

/* ---- Peaks and pixel window ---- */

/* Travels as three u16 in this order. */
typedef struct ZRQV_PeakDetection {
    int32_t heightThreshold;    /* 100 to 3000 */
    int32_t sharpnessThreshold; /* 100 to 5000 */
    int32_t minPeakSpacing;     /* pixels, 2 to 500 */
} ZRQV_PeakDetection;

ZRQV_ENUM(ZRQV_PEAK_SELECTION_MODE, ZRQV_PEAK_SELECT_BY_INDEX = 0, ZRQV_PEAK_SELECT_BY_WINDOW = 1,
          ZRQV_PEAK_SELECT_MAXIMUM = 2, ZRQV_PEAK_SELECT_LAST = 3);

/* Pixels 20 to 1023, start not above end; a window list holds 1 to 9 windows. */
typedef struct ZRQV_PeakSelectionWindow {
    int32_t startPixel;
    int32_t endPixel;
} ZRQV_PeakSelectionWindow;

/* An ROI the SDK writes lies on the 1024-pixel line: start <= 1023, start + count <= 1024. */
typedef struct ZRQV_ROISetting {
    uint16_t startPixel;
    uint16_t pixelCount;
} ZRQV_ROISetting;

/* 0 reads every pixel (high-resolution mode), 1 every second pixel (high-speed mode). */
ZRQV_ENUM(ZRQV_PIXEL_SUBSAMPLING, ZRQV_PIXEL_SUBSAMPLING_NONE = 0, ZRQV_PIXEL_SUBSAMPLING_HALF = 1);

typedef struct ZRQV_PixelSubSamplingSetting {
    ZRQV_PIXEL_SUBSAMPLING mode;
} ZRQV_PixelSubSamplingSetting;

/* Two bytes sent and read in this order; their meaning is the controller's. */
typedef struct ZRQV_PixelBinningSetting {
    uint8_t bytes[2];
} ZRQV_PixelBinningSetting;

/* The image that pixel frames carry. */
ZRQV_ENUM(ZRQV_PIXEL_OUTDATA_TYPE, ZRQV_PIXEL_RAW_IMAGE = 0, ZRQV_PIXEL_FILTERED_IMAGE = 1,
          ZRQV_PIXEL_SHARPNESS_IMAGE = 2);

/* Detector model code, 0 to 4, as the controller reports it. */
typedef int32_t ZRQV_CMOS_MODEL;

/* ---- Signal processing and output data ---- */

/* The measured quantities that have a map setting. */
ZRQV_ENUM(ZRQV_MAP_DATA_SRC, ZRQV_MAP_DISTANCE_1 = 0, ZRQV_MAP_DISTANCE_2 = 1,
          ZRQV_MAP_THICKNESS = 2);

/* Travels as slope x 2^20 and offset x 10^6, each a signed 32-bit value. */
typedef struct ZRQV_MapSetting {
    double slope;  /* magnitude 0.5 to 2 */
    double offset; /* -1000 to 1000 */
} ZRQV_MapSetting;

/* Width and cut-off codes, passed to the controller unchecked. */
typedef struct ZRQV_FilterSetting {
    int32_t medianWidth;        /* 0..6: widths 1, 3, 5, 9, 15, 31, 63 */
    int32_t frequencyFilter;    /* 0 none, 1 low-pass, 2 high-pass */
    int32_t cutOff;             /* 0..5: 0.01, 0.02, 0.04, 0.1, 0.2, 0.4 x sampling frequency */
    int32_t movingAverageWidth; /* 0..5: 1, 4, 16, 64, 256, 1024 samples */
} ZRQV_FilterSetting;

/* The controller keeps the mask complemented: the wire carries NOT mask AND 7. */
typedef struct ZRQV_InvalidDataHoldSetting {
    uint8_t mask; /* low three bits, one per kind of invalid measurement */
    uint16_t holdPoints;
} ZRQV_InvalidDataHoldSetting;

ZRQV_ENUM(ZRQV_STATISTIC_CHANNEL, ZRQV_STATISTIC_CHANNEL_1 = 0, ZRQV_STATISTIC_CHANNEL_2 = 1);

typedef struct ZRQV_StatisticSetting {
    int32_t dataSource;    /* 0 distance 1, 1 distance 2, 2 thickness */
    int32_t statisticType; /* 0 maximum, 1 minimum, 2 peak-to-peak */
} ZRQV_StatisticSetting;

/* Signs of the MATH combination: 0 plus, 1 minus. */
typedef struct ZRQV_MathSetting {
    int32_t sign1;
    int32_t sign2;
} ZRQV_MathSetting;

ZRQV_ENUM(ZRQV_INSTALL_MODE, ZRQV_INSTALL_VERTICAL = 0, ZRQV_INSTALL_REFLECTIVE = 1);

/* ---- Analog output, NPN and comparators ---- */

/* The 4-20 mA range travels as the byte 10, every other range as its own value. */
ZRQV_ENUM(ZRQV_ANALOG_OUT_RANGE, ZRQV_ANALOG_0_5V = 0, ZRQV_ANALOG_0_10V = 1, ZRQV_ANALOG_PM_5V = 2,
          ZRQV_ANALOG_PM_10V = 3, ZRQV_ANALOG_4_20MA = 4);

typedef struct ZRQV_AnalogOutputSetting {
    ZRQV_STATE enable;
    ZRQV_ANALOG_OUT_RANGE range;
    int32_t dataSource;    /* 0 distance 1, 1 distance 2, 2 thickness, 3/4 statistic 1/2 */
    double mapStart;       /* mm output as the range start; -2147.483648 to 2147.483647 */
    double mapEnd;         /* mm output as the range end; end - start must exceed 0.15 mm */
    int32_t invalidOutput; /* 0 range minimum, 1 range maximum while the value is invalid */
} ZRQV_AnalogOutputSetting;

/* Analog output chip code as the controller reports it; the SDK gives it no meaning. */
typedef int32_t ZRQV_ANALOG_OUTPUT_CHIP_MODEL;

ZRQV_ENUM(ZRQV_DIGITAL_CHANNEL, ZRQV_DIGITAL_CHANNEL_1 = 0, ZRQV_DIGITAL_CHANNEL_2 = 1);

ZRQV_ENUM(ZRQV_NPN_INPUT_FUNC, ZRQV_NPN_INPUT_UNUSED = 0, ZRQV_NPN_INPUT_LASER_ENABLE = 1,
          ZRQV_NPN_INPUT_TRIGGER = 2, ZRQV_NPN_INPUT_STATISTIC_ENABLE = 3);

typedef struct ZRQV_NPNTriggerSetting {
    int32_t mode;        /* 0 edge trigger, 1 level trigger */
    int32_t level;       /* 0 active low, 1 active high */
    uint16_t edgePoints; /* samples taken per edge trigger */
    int32_t filterWidth; /* 0..7: 0.1, 0.4, 1.6, 6.4, 25.6, 102.4, 409.6, 1638.4 us */
} ZRQV_NPNTriggerSetting;

ZRQV_ENUM(ZRQV_NPN_CHANNEL, ZRQV_NPN_CHANNEL_1 = 0, ZRQV_NPN_CHANNEL_2 = 1);

ZRQV_ENUM(ZRQV_NPN_OUTPUT_FUNC, ZRQV_NPN_OUTPUT_UNUSED = 0, ZRQV_NPN_OUTPUT_COMPARATOR = 1);

ZRQV_ENUM(ZRQV_COMPARER_CHANNEL, ZRQV_COMPARER_CHANNEL_1 = 0, ZRQV_COMPARER_CHANNEL_2 = 1);

typedef struct ZRQV_ComparerEnableControl {
    int32_t enableMode; /* 1 alarm below the lower limit, 2 above the upper limit, 3 both */
    int32_t polarity;   /* 0 normal, 1 reversed output */
} ZRQV_ComparerEnableControl;

typedef struct ZRQV_ComparerSetting {
    int32_t dataSource;     /* 0 distance 1, 1 distance 2, 2 thickness, 3/4 statistic 1/2 */
    double upperLimit;      /* -2147.483648 to 2147.483647 */
    double upperHysteresis; /* 0 to 2147 */
    double lowerLimit;      /* same bounds, not above the upper limit */
    double lowerHysteresis; /* 0 to 2147 */
} ZRQV_ComparerSetting;

/* Manual test of the I/O lines and LEDs. */
typedef struct ZRQV_IOLEDManualSetting {
    ZRQV_STATE manualControl; /* on: the bits below drive the lines */
    uint8_t ledBits;          /* bit 0 red LED, bit 1 green LED */
    uint8_t npnOutputBits;    /* bit 0 NPN output 1 (channel 0), bit 1 NPN output 2 (channel 1) */
} ZRQV_IOLEDManualSetting;

/* Key function fields, carried unchanged. */
typedef struct ZRQV_KeyFuncSetting {
    uint8_t first;
    uint8_t second;
} ZRQV_KeyFuncSetting;

/* Encoder input filter code, carried as a byte; its meaning is the controller's. */
typedef int32_t ZRQV_ENCODER_FILTER_WIDTH;

/* Encoder set-up; each field travels as one byte. */
typedef struct ZRQV_EncoderSetting {
    int32_t first;
    int32_t second;
    int32_t third;
} ZRQV_EncoderSetting;

/* Encoder trigger set-up: the first three fields travel as bytes, the fourth as a u16. */
typedef struct ZRQV_TriggerSetting {
    int32_t first;
    int32_t second;
    int32_t third;
    int32_t fourth;
} ZRQV_TriggerSetting;

/* ---- SYNC port ---- */

ZRQV_ENUM(ZRQV_SYNC_PORT_MODE, ZRQV_SYNC_PORT_UNUSED = 0, ZRQV_SYNC_PORT_TRIGGER_INPUT = 1,
          ZRQV_SYNC_PORT_SLAVE = 2, ZRQV_SYNC_PORT_HOST = 3);

/* What triggers acquisition. */
ZRQV_ENUM(ZRQV_SYNC_TRIG_SOURCE, ZRQV_SYNC_TRIG_INTERNAL = 0, ZRQV_SYNC_TRIG_SYNC_COUNTER = 1,
          ZRQV_SYNC_TRIG_NPN_INPUT = 2);

typedef struct ZRQV_SyncTriggerCountSetting {
    uint16_t downSampling; /* counted trigger pulses are thinned out by this factor */
    int32_t filterWidth;   /* 0..7: 0.1, 0.4, 1.6, 6.4, 25.6, 102.4, 409.6, 1638.4 us */
    int32_t validLevel;    /* 0 falling edge or low level, 1 rising edge or high level */
} ZRQV_SyncTriggerCountSetting;

/* The quantity a protocol host passes on. */
ZRQV_ENUM(ZRQV_SYNC_HOST_MEASURE_DATA_TYPE, ZRQV_SYNC_HOST_POSITION_1 = 0,
          ZRQV_SYNC_HOST_POSITION_2 = 1, ZRQV_SYNC_HOST_THICKNESS = 2);

/* Where a protocol slave takes its distance 2 from. */
ZRQV_ENUM(ZRQV_SYNC_SLAVE_DATA_CHOOSE, ZRQV_SYNC_SLAVE_OWN_DATA = 0, ZRQV_SYNC_SLAVE_HOST_DATA = 1);

/* ---- Communication ---- */

/* Octets in dotted order: octets[0] is the first, which is also the lowest byte of the address
 * when the record is read as a 32-bit address key. */
typedef struct ZRQV_IPAddr {
    uint8_t octets[4];
} ZRQV_IPAddr;

/* The wire order differs from the field order: address, subnet mask, gateway. */
typedef struct ZRQV_EthernetParam {
    ZRQV_IPAddr address;
    ZRQV_IPAddr gateway;
    ZRQV_IPAddr subnetMask;
} ZRQV_EthernetParam;

/* RS-485 baud rate code. */
ZRQV_ENUM(ZRQV_BAUD_RATE, ZRQV_BAUD_9600 = 0, ZRQV_BAUD_19200 = 1, ZRQV_BAUD_38400 = 2,
          ZRQV_BAUD_57600 = 3, ZRQV_BAUD_115200 = 4);

/* MAC address in transmission order, first byte first. */
typedef struct ZRQV_MACAddress {
    uint8_t bytes[6];
} ZRQV_MACAddress;

/* Where the controller takes its MAC address from; the written address counts only with source
 * 2, and takes effect when the controller restarts. */
ZRQV_ENUM(ZRQV_MAC_ADDR_SOURCE, ZRQV_MAC_FROM_DEVICE_ID = 0, ZRQV_MAC_FROM_SERIAL_NUMBER = 1,
          ZRQV_MAC_FROM_SETTING = 2);

/* ---- Identity and analog output trimming ---- */

/* Serial numbers are 19 bytes of text, zero-filled behind the text and not terminated when all
 * 19 are used; characters 1 and 2 are the sensor model as two hexadecimal digits. */
#define ZRQV_SERIAL_NUMBER_LENGTH 19

typedef struct ZRQV_SerialNumber {
    char text[ZRQV_SERIAL_NUMBER_LENGTH];
} ZRQV_SerialNumber;

/* Sensor model: serial-number characters 1 and 2 read as one hexadecimal number ("21" is 33). */
typedef int32_t ZRQV_SENSOR_MODEL;

/* Measuring range of a sensor model, in millimetres. */
typedef struct ZRQV_MeasureRange {
    double minimum;
    double maximum;
} ZRQV_MeasureRange;

/* Firmware version, most significant byte first; compared as a big-endian unsigned number. */
typedef struct ZRQV_VersionDetail {
    uint8_t version[4];
} ZRQV_VersionDetail;

typedef struct ZRQV_DeviceVersionInfo {
    int32_t hardwareVersion;
    uint8_t softwareVersion[4]; /* most significant first */
    uint8_t fpgaVersion[4];     /* most significant first */
    char serialNumber[ZRQV_SERIAL_NUMBER_LENGTH];
} ZRQV_DeviceVersionInfo;

/* Factory trimming of one analog output range. The codes pass through unchanged; the calibration
 * writes gain x 65535 (65535 is gain 1) and offset + 32767 (32767 is no offset). */
typedef struct KVAnalogCorrectionSetting {
    uint16_t gain;
    uint16_t offset;
} KVAnalogCorrectionSetting;

/* Raw output code driven while manual output is enabled. */
typedef struct KVAnalogManualSetting {
    ZRQV_STATE enable;
    uint16_t outputCode;
} KVAnalogManualSetting;

/* ---- Factory tables ---- */

/* The large tables travel in 8 packets; a value beyond the 32-bit range of its scaled form
 * (about +-2147.48 at scale 1,000,000) cannot be sent. */

/* Distance calibration table of one install mode: millimetres, entry k for detector pixel 2k;
 * sent x 1,000,000 as signed 32-bit. */
typedef struct ZRQV_SensorCalibrationTable {
    double values[512];
} ZRQV_SensorCalibrationTable;

/* One value per detector pixel; travels as unsigned 16-bit. */
typedef struct ZRQV_DarkCalibrationTable {
    int32_t values[1024];
} ZRQV_DarkCalibrationTable;

/* Spectrum multiplier coefficients, one per detector pixel; the low 16 bits travel. */
typedef struct ZRQV_SpectrumMulCoeff {
    int32_t values[1024];
} ZRQV_SpectrumMulCoeff;

/* Sent x 1,000,000 as signed 32-bit, so values stay within +-2147. */
typedef struct ZRQV_SpectrometerCalibrationTable {
    int32_t values[512];
} ZRQV_SpectrometerCalibrationTable;

/* One entry (0 to 15) of the refractive table. A read stores the length the controller sent,
 * which may exceed the 32 characters name holds. */
typedef struct ZRQV_RefractiveTable {
    char name[32]; /* zero-terminated when shorter than 32 */
    uint8_t nameLength;
    double coefficients[3]; /* sent x 1,000,000 as signed 32-bit */
} ZRQV_RefractiveTable;

/* One entry (0 to 15) of the PAS calibration table; sent x 1,000,000 as signed 32-bit. */
typedef struct ZRQV_PASCalibrationTable {
    double values[3];
} ZRQV_PASCalibrationTable;

/* ---- Firmware upgrade ---- */

/* Upgrade mode code, one byte on the wire; its meaning is the controller's. */
typedef int32_t ZRQV_FIRMWARE_UPGRADE_MODE;

#endif
