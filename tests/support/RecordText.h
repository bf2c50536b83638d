/*
 * Turns records into text through a set of describe() overloads built up in layers: numbers and
 * enums first, then join(), which strings such fields together, then the structs, then helpers for
 * lists, byte blocks and arrays. The overload is chosen at compile time from the field's type, and
 * recordText() at the end calls them field by field. Everything works on its arguments and returns
 * a new string, so no state is shared. The order of declarations matters, because the templates
 * find only the overloads declared above them.
 */
#pragma once
// Records as text: describe() gives a value or a record field as a short line ("1.5 -2.5"), and
// recordText() the whole controller record one field a line, so two records compared as texts
// show only the fields that differ.

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "ZRQVDeviceConfig.h"
#include "ZRQVProtocolImpl.h"

namespace sdktest {

// Nine significant digits hide rounding noise but also any difference beyond them. Trailing zeros
// are dropped: 1.5 gives "1.5", 2500000 gives "2500000", and 1e9 switches to "1e+09".
inline std::string describe(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}
// The integer overloads match their types exactly. A 64-bit integer would convert equally well to
// several of them, so passing one does not compile until it has an overload of its own.
inline std::string describe(std::int32_t value) {
    return std::to_string(value);
}
inline std::string describe(std::uint32_t value) {
    return std::to_string(value);
}
// std::to_string has no byte version, so the value is promoted to int and 65 prints as "65", not
// as the letter A.
inline std::string describe(std::uint8_t value) {
    return std::to_string(value);
}
inline std::string describe(std::uint16_t value) {
    return std::to_string(value);
}
inline std::string describe(std::int16_t value) {
    return std::to_string(value);
}
template <typename Enum>
requires std::is_enum_v<Enum> std::string describe(Enum value) {
    // The cast makes scoped enums printable too, and 64 bits hold negative as well as unsigned
    // 32-bit values unchanged. An enum shows its number, not its name.
    return std::to_string(static_cast<std::int64_t>(value));
}

template <typename... Fields>
std::string join(const Fields&... fields) {
    // The fold runs left to right and puts a blank before each field except the first, which it
    // recognises by out still being empty: join(1.5, -2.5) builds "1.5", then "1.5 -2.5". Fields
    // must be numbers or enums, since the struct overloads are declared further down and are not
    // found from here.
    std::string out;
    ((out += (out.empty() ? "" : " ") + describe(fields)), ...);
    return out;
}

inline std::string describe(const ZRQV_IPAddr& a) {
    // octets[0] is the leftmost number, the same order in which loopback::parseAddress fills the
    // record.
    return std::to_string(a.octets[0]) + "." + std::to_string(a.octets[1]) + "." +
           std::to_string(a.octets[2]) + "." + std::to_string(a.octets[3]);
}
// Address / gateway / mask, in the record's field order.
inline std::string describe(const ZRQV_EthernetParam& p) {
    return describe(p.address) + " gw " + describe(p.gateway) + " mask " + describe(p.subnetMask);
}
// Here and in the overloads below, only the members passed to join() reach the text. A member
// added to a struct must be added to its overload too, or a difference in it goes unnoticed.
inline std::string describe(const ZRQV_ExposureSetting& v) {
    return join(v.mode, v.manualExposureTime, v.autoExposureTimeUpper, v.manualLaserPower,
                v.autoLaserPowerUpper, v.autoLaserPowerLower);
}
inline std::string describe(const ZRQV_TimeDomainSampleSetting& v) {
    return join(v.mode, v.subSampleNum);
}
inline std::string describe(const ZRQV_PeakDetection& v) {
    return join(v.heightThreshold, v.sharpnessThreshold, v.minPeakSpacing);
}
inline std::string describe(const ZRQV_PeakSelectionWindow& v) {
    return join(v.startPixel, v.endPixel);
}
inline std::string describe(const ZRQV_ROISetting& v) {
    return join(v.startPixel, v.pixelCount);
}
inline std::string describe(const ZRQV_PixelBinningSetting& v) {
    return join(v.bytes[0], v.bytes[1]);
}
inline std::string describe(const ZRQV_MapSetting& v) {
    return join(v.slope, v.offset);
}
inline std::string describe(const ZRQV_FilterSetting& v) {
    return join(v.medianWidth, v.frequencyFilter, v.cutOff, v.movingAverageWidth);
}
inline std::string describe(const ZRQV_InvalidDataHoldSetting& v) {
    return join(v.mask, v.holdPoints);
}
inline std::string describe(const ZRQV_StatisticSetting& v) {
    return join(v.dataSource, v.statisticType);
}
inline std::string describe(const ZRQV_MathSetting& v) {
    return join(v.sign1, v.sign2);
}
// This struct is nested in ZRQVProtocolImpl, so the class's full header is needed here; a forward
// declaration would not do.
inline std::string describe(const ZRQVProtocolImpl::ZRQV_MathDataSetting& v) {
    return join(v.value1, v.value2, v.value3);
}
inline std::string describe(const ZRQV_AnalogOutputSetting& v) {
    return join(v.enable, v.range, v.dataSource, v.mapStart, v.mapEnd, v.invalidOutput);
}
inline std::string describe(const ZRQV_ComparerSetting& v) {
    return join(v.dataSource, v.upperLimit, v.upperHysteresis, v.lowerLimit, v.lowerHysteresis);
}
inline std::string describe(const ZRQV_ComparerEnableControl& v) {
    return join(v.enableMode, v.polarity);
}
inline std::string describe(const ZRQV_NPNTriggerSetting& v) {
    return join(v.mode, v.level, v.edgePoints, v.filterWidth);
}
inline std::string describe(const ZRQV_IOLEDManualSetting& v) {
    return join(v.manualControl, v.ledBits, v.npnOutputBits);
}
inline std::string describe(const ZRQV_KeyFuncSetting& v) {
    return join(v.first, v.second);
}
inline std::string describe(const ZRQV_EncoderSetting& v) {
    return join(v.first, v.second, v.third);
}
inline std::string describe(const ZRQV_TriggerSetting& v) {
    return join(v.first, v.second, v.third, v.fourth);
}
inline std::string describe(const ZRQV_SyncTriggerCountSetting& v) {
    return join(v.downSampling, v.filterWidth, v.validLevel);
}

// A list as "count: a b c"; entries past the count are not shown.
template <typename Entry>
std::string listText(const Entry* entries, int count) {
    // The count is not checked against the array, so the caller must pass one that fits; zero or
    // less reads no entry. Entries are not set apart from their own fields: the windows {20, 500}
    // and {510, 1000} give "2: 20 500 510 1000".
    std::string out = std::to_string(count) + ":";
    for (int i = 0; i < count; ++i) {
        out += " " + describe(entries[i]);
    }
    return out;
}

inline std::string describe(const KVAnalogManualSetting& v) {
    return join(v.enable, v.outputCode);
}
inline std::string describe(const KVAnalogCorrectionSetting& v) {
    return join(v.gain, v.offset);
}
inline std::string describe(const ZRQV_PixelSubSamplingSetting& v) {
    return describe(v.mode);
}
// Bytes as two hex digits each.
inline std::string hexBytes(const void* data, std::size_t size) {
    // The blank goes before each byte but the first, so unlike bytetext::hex the text has no
    // trailing blank: 9, 1, 2, 13 gives "09 01 02 0D". Reading as unsigned char keeps bytes from
    // 0x80 up at two digits, which with the blank and the terminator exactly fill digits.
    std::string out;
    char digits[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%s%02X", i == 0 ? "" : " ",
                      static_cast<const unsigned char*>(data)[i]);
        out += digits;
    }
    return out;
}
// sizeof covers each whole field, so bytes after the end of a shorter serial text show up as well.
// The members must stay arrays; for a pointer, sizeof would give the pointer's size.
inline std::string describe(const ZRQV_DeviceVersionInfo& v) {
    return describe(v.hardwareVersion) + " software " +
           hexBytes(v.softwareVersion, sizeof v.softwareVersion) + " fpga " +
           hexBytes(v.fpgaVersion, sizeof v.fpgaVersion) + " serial " +
           hexBytes(v.serialNumber, sizeof v.serialNumber);
}

// Every entry of a field array, each on its own line as "name[i]: value".
template <typename Entry, std::size_t N>
std::string arrayLines(const char* name, const Entry (&entries)[N]) {
    // N is deduced from the array itself, so the lines follow a change of its size, and a bare
    // pointer is refused by the compiler. This template has to stay below the describe() overloads
    // of the entry types it is used with.
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        out += std::string(name) + "[" + std::to_string(i) + "]: " + describe(entries[i]) + "\n";
    }
    return out;
}

// The whole record, one field (or array entry) a line, in the record's order; list entries past
// their count are shown too, so a parser that wrote past a count shows.
inline std::string recordText(const ZRQV_DeviceConfig& c) {
    std::string out;
    // Captures out by reference, so its lines and those of arrayLines() land in the same string in
    // call order.
    const auto line = [&out](const char* name, const std::string& value) {
        out += std::string(name) + ": " + value + "\n";
    };
    line("versionInfo", describe(c.versionInfo));
    // Numbers print in decimal whatever their usual notation: a uniqueId of 0x12345678 shows as
    // 305419896.
    line("uniqueId", describe(c.uniqueId));
    line("installMode", describe(c.installMode));
    line("ethernetParam", describe(c.ethernetParam));
    line("baudRate", describe(c.baudRate));
    line("outputDataSelection", describe(c.outputDataSelection));
    line("analogManualSetting", describe(c.analogManualSetting));
    line("analogOutputSetting", describe(c.analogOutputSetting));
    out += arrayLines("analogCorrection", c.analogCorrection);
    line("timeDomainSampleSetting", describe(c.timeDomainSampleSetting));
    line("syncHostDataChoose", describe(c.syncHostDataChoose));
    line("syncPortResistanceEnable", describe(c.syncPortResistanceEnable));
    line("syncPortMode", describe(c.syncPortMode));
    line("syncTriggerCountSetting", describe(c.syncTriggerCountSetting));
    line("syncHostSampleTick", describe(c.syncHostSampleTick));
    line("syncLocalSampleTick", describe(c.syncLocalSampleTick));
    out += arrayLines("digitalHoldTime", c.digitalHoldTime);
    out += arrayLines("mapSetting", c.mapSetting);
    line("temperatureCompensation", describe(c.temperatureCompensation));
    line("filterSetting", describe(c.filterSetting));
    line("invalidDataHoldSetting", describe(c.invalidDataHoldSetting));
    out += arrayLines("statisticSetting", c.statisticSetting);
    out += arrayLines("statisticSoftwareEnable", c.statisticSoftwareEnable);
    // Limits and enable state are separate arrays in the record, so one comparer's values are
    // spread over two lines with the same index.
    out += arrayLines("comparerSetting", c.comparerSetting);
    out += arrayLines("comparerEnable", c.comparerEnable);
    line("peakSelectionMode", describe(c.peakSelectionMode));
    line("peakDetection", describe(c.peakDetection));
    line("expectedPeakNum", describe(c.expectedPeakNum));
    // The count has a line of its own and does not limit the array lines after it. Two records
    // with equal counts still differ in text if their unused entries differ, so both need the same
    // starting contents before they are filled.
    line("peakSelectionIndexCount", describe(c.peakSelectionIndexCount));
    out += arrayLines("peakSelectionIndex", c.peakSelectionIndex);
    line("peakSelectionWindowCount", describe(c.peakSelectionWindowCount));
    out += arrayLines("peakSelectionWindow", c.peakSelectionWindow);
    line("samplingInterval", describe(c.samplingInterval));
    line("lightSourceState", describe(c.lightSourceState));
    line("autoExposureTarget", describe(c.autoExposureTarget));
    line("exposureSetting", describe(c.exposureSetting));
    out += arrayLines("roiSetting", c.roiSetting);
    out += arrayLines("pixelSubSamplingSetting", c.pixelSubSamplingSetting);
    line("pixelOutDataType", describe(c.pixelOutDataType));
    line("saturateThresh", describe(c.saturateThresh));
    line("modbusSlaveAddr", describe(c.modbusSlaveAddr));
    line("npnTriggerSetting", describe(c.npnTriggerSetting));
    line("npnInputFunc", describe(c.npnInputFunc));
    line("npnTriggerEventCountMode", describe(c.npnTriggerEventCountMode));
    out += arrayLines("npnOutputFunc", c.npnOutputFunc);
    line("syncTriggerSource", describe(c.syncTriggerSource));
    line("cmosModel", describe(c.cmosModel));
    line("analogOutputChipModel", describe(c.analogOutputChipModel));
    line("rs485ResistanceEnable", describe(c.rs485ResistanceEnable));
    line("syncSlaveDataChoose", describe(c.syncSlaveDataChoose));
    line("syncHostMeasureDataType", describe(c.syncHostMeasureDataType));
    line("mathSetting", describe(c.mathSetting));
    // Each line ends with a newline, the last one included, so an expected text written by hand
    // must end with one too.
    return out;
}

}  // namespace sdktest
