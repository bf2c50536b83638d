/*
 * Decodes a controller's binary configuration block into a ZRQV_DeviceConfig record. One cursor is
 * handed by reference through a fixed chain of section readers, each starting at the byte where
 * the previous one stopped, so the order of the reads is itself the description of the block's
 * layout. Small helpers turn raw integers into physical units, enums and array slots. Adding,
 * dropping or reordering a single read moves every field behind it, both in that section and in
 * the later ones.
 */
#include "ZRQVDeviceConfig.h"

#include <algorithm>
#include <type_traits>

#include "ZRQVPayloadReader.h"

// A member that owns memory, such as a std::string, would stop the build here.
static_assert(std::is_trivially_copyable_v<ZRQV_DeviceConfig>,
              "the cached record is copied by value and compared byte-wise");

namespace {

// The block's two leading bytes carry nothing the record holds.
constexpr std::size_t kBlockStart = 2;

// Map offsets, analog map limits and comparator values travel in millionths.
double fromMillionths(std::int32_t raw) {
    // The divisor is a double, so the fraction survives: a raw 2500000 gives 2.5 and a raw -1
    // gives -0.000001.
    return raw / 1e6;
}

// Map slopes travel as fixed point with 20 fractional bits.
double fromSlopeFixedPoint(std::int32_t raw) {
    // The divisor is 2 to the power of 20, so a raw 1048576 is a slope of 1.0 and 1572864 is 1.5.
    return raw / 1048576.0;
}

// The 4-20 mA range travels as 10, not as its own code 4.
ZRQV_ANALOG_OUT_RANGE rangeFromWire(std::int32_t code) {
    // Only 10 is translated; every other code passes through with its number unchanged.
    return static_cast<ZRQV_ANALOG_OUT_RANGE>(code == 10 ? ZRQV_ANALOG_4_20MA : code);
}

// The number is kept as sent and not compared with the enumerators, so code that switches on such
// a field needs a default branch.
template <typename Enum>
Enum enumFrom(std::int32_t code) {
    return static_cast<Enum>(code);
}

// Entry written by the i-th record of a counted group: surplus records overwrite the last entry.
template <typename T, std::size_t N>
T& entryOf(T (&entries)[N], std::size_t i) {
    // With nine entries, indexes 0 to 8 map to themselves and 11 maps to 8. Clamping the slot
    // rather than ending the loop lets the caller go on reading surplus records, which keeps the
    // cursor in step with the fields that follow.
    return entries[std::min(i, N - 1)];
}

// These fields have no count in front of them, so they are read unconditionally and in this exact
// order.
void readIdentityAndNetwork(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    readVersionLayout(cursor, config.versionInfo);
    config.uniqueId = cursor.i32();
    config.installMode = enumFrom<ZRQV_INSTALL_MODE>(cursor.signedByte());
    // The block orders the addresses differently from the record.
    config.ethernetParam.address = cursor.ipAddress();
    config.ethernetParam.subnetMask = cursor.ipAddress();
    config.ethernetParam.gateway = cursor.ipAddress();
    config.baudRate = enumFrom<ZRQV_BAUD_RATE>(cursor.signedByte());
    config.outputDataSelection = cursor.u16();
}

// Every group describes analog output 0, so the last group present wins.
void readAnalogOutputs(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    // A count of zero leaves the output setting, the manual switch and the corrections as the
    // caller passed them in.
    const unsigned groups = cursor.unsignedByte();
    for (unsigned group = 0; group < groups; ++group) {
        ZRQV_AnalogOutputSetting& output = config.analogOutputSetting;
        output.enable = enumFrom<ZRQV_STATE>(cursor.signedByte());
        output.range = rangeFromWire(cursor.signedByte());
        output.dataSource = cursor.signedByte();
        output.mapStart = fromMillionths(cursor.i32());
        output.mapEnd = fromMillionths(cursor.i32());
        output.invalidOutput = cursor.signedByte();
        // The manual output code is not in the block, only its switch.
        config.analogManualSetting.enable = enumFrom<ZRQV_STATE>(cursor.signedByte());
        // Pair numbering restarts at 0 in every group, so a later group overwrites the corrections
        // of an earlier one. If it brings fewer pairs, the remaining entries keep the earlier
        // group's values.
        const unsigned pairs = cursor.unsignedByte();
        for (unsigned pair = 0; pair < pairs; ++pair) {
            // Offset first: the reverse of the correction command's own payload.
            KVAnalogCorrectionSetting& correction = entryOf(config.analogCorrection, pair);
            correction.offset = cursor.u16();
            correction.gain = cursor.u16();
        }
    }
}

// Fixed sync fields come first, then a counted list of hold times, whose count has to be read even
// when it is zero.
void readSyncAndHoldTimes(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    config.timeDomainSampleSetting.subSampleNum = cursor.u16();
    config.timeDomainSampleSetting.mode = cursor.signedByte();
    config.syncPortResistanceEnable = enumFrom<ZRQV_STATE>(cursor.signedByte());
    config.syncPortMode = enumFrom<ZRQV_SYNC_PORT_MODE>(cursor.signedByte());
    config.syncTriggerCountSetting.downSampling = cursor.u16();
    config.syncTriggerCountSetting.filterWidth = cursor.signedByte();
    config.syncTriggerCountSetting.validLevel = cursor.signedByte();
    config.syncHostDataChoose = cursor.unsignedByte();
    // The ticks travel zero-based.
    config.syncHostSampleTick = static_cast<std::uint8_t>(cursor.unsignedByte() + 1);
    // A byte of 0 becomes tick 1 and 7 becomes 8. The sum is computed as an int and then narrowed
    // to eight bits, so 255 ends up as 0.
    config.syncLocalSampleTick = static_cast<std::uint8_t>(cursor.unsignedByte() + 1);
    const unsigned holdTimes = cursor.unsignedByte();
    for (unsigned channel = 0; channel < holdTimes; ++channel) {
        // Hold times are stored by position; channels beyond the sent count keep their previous
        // value.
        entryOf(config.digitalHoldTime, channel) = cursor.u16();
    }
}

// The hold mask is inverted and then cut to its three low bits: a byte of 5 is stored as 2, and a
// byte of 0 as 7. Without the cut, the inversion would also set the upper bits.
void readSignalProcessing(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    cursor.unsignedByte();  // meaning unknown, skipped
    // Distance 2 has no map entry in the block.
    for (const int source : {ZRQV_MAP_DISTANCE_1, ZRQV_MAP_THICKNESS}) {
        // The source constant doubles as the index into mapSetting, so the entry for distance 2 is
        // left untouched. Slope and offset use different scales and must not share a conversion.
        config.mapSetting[source].slope = fromSlopeFixedPoint(cursor.i32());
        config.mapSetting[source].offset = fromMillionths(cursor.i32());
    }
    config.temperatureCompensation = cursor.i32();
    ZRQV_FilterSetting& filter = config.filterSetting;
    filter.medianWidth = cursor.signedByte();
    filter.frequencyFilter = cursor.signedByte();
    filter.cutOff = cursor.signedByte();
    filter.movingAverageWidth = cursor.signedByte();
    // The controller keeps the mask complemented.
    config.invalidDataHoldSetting.mask = static_cast<std::uint8_t>(~cursor.unsignedByte() & 7);
    config.invalidDataHoldSetting.holdPoints = cursor.u16();

    const unsigned statistics = cursor.unsignedByte();
    for (unsigned i = 0; i < statistics; ++i) {
        ZRQV_StatisticSetting& statistic = entryOf(config.statisticSetting, i);
        statistic.dataSource = cursor.signedByte();
        statistic.statisticType = cursor.signedByte();
        // The switch arrives inside the statistic's record but lives in a parallel array. Both
        // slots are clamped by their own array's length, so the two arrays should stay equally
        // long for the indexes to match.
        entryOf(config.statisticSoftwareEnable, i) = enumFrom<ZRQV_STATE>(cursor.signedByte());
    }
}

// Each record is split over two arrays, limits in one and enable mode with polarity in the other,
// joined by the same index.
void readComparators(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    const unsigned comparators = cursor.unsignedByte();
    for (unsigned i = 0; i < comparators; ++i) {
        ZRQV_ComparerSetting& comparer = entryOf(config.comparerSetting, i);
        comparer.dataSource = cursor.signedByte();
        comparer.upperLimit = fromMillionths(cursor.i32());
        // Hysteresis uses the same millionths scale as the limits, so a raw 500 is 0.0005.
        comparer.upperHysteresis = fromMillionths(cursor.i32());
        comparer.lowerLimit = fromMillionths(cursor.i32());
        comparer.lowerHysteresis = fromMillionths(cursor.i32());
        ZRQV_ComparerEnableControl& enable = entryOf(config.comparerEnable, i);
        enable.enableMode = cursor.signedByte();
        enable.polarity = cursor.signedByte();
    }
}

// Both lists are read to their full sent length. With a count of 12, the first eight items fill
// entries 0 to 7 and the ninth to twelfth all land in entry 8, where the twelfth remains. Code
// that walks a list by its stored count must therefore stop at nine itself.
void readPeaks(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    config.peakSelectionMode = enumFrom<ZRQV_PEAK_SELECTION_MODE>(cursor.signedByte());
    config.peakDetection.heightThreshold = cursor.u16();
    config.peakDetection.sharpnessThreshold = cursor.u16();
    config.peakDetection.minPeakSpacing = cursor.u16();
    config.expectedPeakNum = cursor.unsignedByte();

    // The counts are kept as sent even above nine; the lists themselves hold nine entries.
    config.peakSelectionIndexCount = cursor.unsignedByte();
    for (unsigned k = 0; k < config.peakSelectionIndexCount; ++k) {
        entryOf(config.peakSelectionIndex, k) = cursor.unsignedByte();
    }
    config.peakSelectionWindowCount = cursor.unsignedByte();
    for (unsigned k = 0; k < config.peakSelectionWindowCount; ++k) {
        ZRQV_PeakSelectionWindow& window = entryOf(config.peakSelectionWindow, k);
        window.startPixel = cursor.u16();
        window.endPixel = cursor.u16();
    }
}

// Scaled values are divided by floating-point constants, which keeps the fraction: a raw 405 in
// tenths becomes 40.5.
void readAcquisition(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    config.samplingInterval = enumFrom<ZRQV_SAMPLING_INTERVAL>(cursor.signedByte());
    config.lightSourceState = enumFrom<ZRQV_STATE>(cursor.signedByte());
    // Percentages travel in tenths, exposure times in units of 25 ns.
    config.autoExposureTarget = cursor.u16() / 10.0;
    ZRQV_ExposureSetting& exposure = config.exposureSetting;
    exposure.mode = cursor.signedByte();
    // Forty units of 25 ns make one microsecond, so a raw 100 is stored as 2.5.
    exposure.manualExposureTime = cursor.u16() / 40.0;
    exposure.autoExposureTimeUpper = cursor.u16() / 40.0;
    exposure.manualLaserPower = cursor.u16() / 10.0;
    exposure.autoLaserPowerUpper = cursor.u16() / 10.0;
    exposure.autoLaserPowerLower = cursor.u16() / 10.0;

    // Each region record carries its window and its subsampling mode together; they are stored in
    // two arrays under the same index.
    const unsigned regions = cursor.unsignedByte();
    for (unsigned i = 0; i < regions; ++i) {
        ZRQV_ROISetting& roi = entryOf(config.roiSetting, i);
        roi.startPixel = cursor.u16();
        roi.pixelCount = cursor.u16();
        entryOf(config.pixelSubSamplingSetting, i).mode =
            enumFrom<ZRQV_PIXEL_SUBSAMPLING>(cursor.signedByte());
    }
    config.pixelOutDataType = enumFrom<ZRQV_PIXEL_OUTDATA_TYPE>(cursor.signedByte());
    config.saturateThresh = cursor.u16();
}

void readInputsOutputsAndMath(ZRQVPayloadReader& cursor, ZRQV_DeviceConfig& config) {
    config.modbusSlaveAddr = cursor.unsignedByte();
    config.npnInputFunc = enumFrom<ZRQV_NPN_INPUT_FUNC>(cursor.signedByte());
    ZRQV_NPNTriggerSetting& trigger = config.npnTriggerSetting;
    trigger.mode = cursor.signedByte();
    trigger.level = cursor.signedByte();
    trigger.edgePoints = cursor.u16();
    trigger.filterWidth = cursor.signedByte();
    config.npnTriggerEventCountMode = enumFrom<ZRQV_STATE>(cursor.signedByte());
    // No count precedes these bytes: the length of the record's array decides how many are read.
    // Resizing npnOutputFunc would thus shift the sync, RS485 and MATH fields behind it.
    for (ZRQV_NPN_OUTPUT_FUNC& function : config.npnOutputFunc) {
        function = enumFrom<ZRQV_NPN_OUTPUT_FUNC>(cursor.signedByte());
    }
    config.syncTriggerSource = enumFrom<ZRQV_SYNC_TRIG_SOURCE>(cursor.signedByte());
    config.rs485ResistanceEnable = enumFrom<ZRQV_STATE>(cursor.signedByte());
    // Host measure type before slave choice: the reverse of the record's order.
    config.syncHostMeasureDataType =
        enumFrom<ZRQV_SYNC_HOST_MEASURE_DATA_TYPE>(cursor.signedByte());
    config.syncSlaveDataChoose = enumFrom<ZRQV_SYNC_SLAVE_DATA_CHOOSE>(cursor.signedByte());
    config.mathSetting.sign1 = cursor.signedByte();
    config.mathSetting.sign2 = cursor.signedByte();
    // Anything after the MATH signs is ignored.
}

}  // namespace

// The record is filled in place and not reset first, so list entries the block does not mention
// keep what the caller had in them. The start offset is 0 for a block under two bytes, so it never
// lies past the end; fields cut short are left to the reader's SkipShortField rule. The return
// value is 0 whatever the block's length.
int transBytes2Config(std::string_view block, ZRQV_DeviceConfig& config) {
    ZRQVPayloadReader cursor(block, block.size() < kBlockStart ? 0 : kBlockStart,
                             ZRQVPayloadReader::Rule::SkipShortField);
    readIdentityAndNetwork(cursor, config);
    readAnalogOutputs(cursor, config);
    readSyncAndHoldTimes(cursor, config);
    readSignalProcessing(cursor, config);
    readComparators(cursor, config);
    readPeaks(cursor, config);
    readAcquisition(cursor, config);
    readInputsOutputsAndMath(cursor, config);
    return 0;
}
