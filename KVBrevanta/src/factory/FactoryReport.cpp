/*
 * Translates a device configuration record into the list of bookmark names and value texts that
 * fills the report. factoryReportEntries walks the record in a fixed order; coded fields pass
 * through lookUp and one of the constant tables, while plain numbers and reals are formatted
 * directly. The small text functions below also stand alone, and analogRangeName supplies the
 * self-check with its range names. The tables are constant and nothing else is kept between calls,
 * so the result depends on the arguments and on what the called helpers return.
 */
#include "FactoryReport.h"

#include <QStringList>

#include <map>

#include "KVSerialNumberScheme.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"

namespace {

using TextTable = std::map<int, const char*>;

// A code without a table row prints "UNKNOWN" instead of failing, so a record with unexpected
// values still gives a complete report. The rows are narrow string literals holding Chinese text,
// hence the conversion from UTF-8.
QString lookUp(const TextTable& table, int value) {
    const auto found = table.find(value);
    return QString::fromUtf8(found != table.end() ? found->second : "UNKNOWN");
}

// The keys in these tables are the raw codes stored in the record, not positions in a list. A row
// must keep its number when rows are added or reordered, or the report would describe a different
// setting.
const TextTable kState{{0, "关闭"}, {1, "开启"}};
const TextTable kDataSource{{0, "距离1"}, {1, "距离2"}, {2, "厚度"}, {3, "统计1"}, {4, "统计2"}};
// Shorter than kDataSource, whose codes 3 and 4 name the two statistic channels. As the source of
// a statistic those two codes print "UNKNOWN".
const TextTable kStatisticSource{{0, "距离1"}, {1, "距离2"}, {2, "厚度"}};
const TextTable kStatisticType{{0, "最大值"}, {1, "最小值"}, {2, "峰峰值"}};
const TextTable kSyncFilterWidth{{0, "0.1us"},  {1, "0.4us"},   {2, "1.6us"},   {3, "6.4us"},
                                 {4, "25.6us"}, {5, "102.4us"}, {6, "409.6us"}, {7, "1638.4us"}};
// Same widths as kSyncFilterWidth, but with the unit in capitals. Sharing one table would change
// the printed text of one of the two bookmarks.
const TextTable kNpnFilterWidth{{0, "0.1US"},  {1, "0.4US"},   {2, "1.6US"},   {3, "6.4US"},
                                {4, "25.6US"}, {5, "102.4US"}, {6, "409.6US"}, {7, "1638.4US"}};
const TextTable kPixelSubSampling{{0, "无抽样，高分辨率模式"}, {1, "1/2抽样，高速模式"}};
const TextTable kPeakSelectionMode{{0, "编号"}, {1, "窗模式"}, {2, "最大值"}, {3, "最后一个峰"}};
const TextTable kMedianWidth{{0, "1"},  {1, "3"},  {2, "5"}, {3, "9"},
                             {4, "15"}, {5, "31"}, {6, "63"}};
const TextTable kFrequencyFilter{{0, "无滤波"}, {1, "低通滤波"}, {2, "高通滤波"}};
const TextTable kCutOff{{0, "0.01FS"}, {1, "0.02FS"}, {2, "0.04FS"},
                        {3, "0.1FS"},  {4, "0.2FS"},  {5, "0.4FS"}};
const TextTable kMovingAverageWidth{{0, "1"},  {1, "4"},   {2, "16"},
                                    {3, "64"}, {4, "256"}, {5, "1024"}};
const TextTable kTimeDomainMode{{0, "不抽样"}, {1, "最近点抽样"}, {2, "平均抽样"}};
const TextTable kBaudRate{{0, "9600"}, {1, "19200"}, {2, "38400"}, {3, "57600"}, {4, "115200"}};
const TextTable kSyncTriggerSource{{0, "内部触发"}, {1, "SYNC高速计数"}, {2, "NPN输入"}};
const TextTable kSyncPortMode{
    {0, "不使用"}, {1, "用户触发输入"}, {2, "作为协议从机"}, {3, "作为协议主机"}};
const TextTable kSyncValidLevel{{0, "低电平或下降沿触发"}, {1, "高电平或上升沿触发"}};
const TextTable kNpnInputFunction{{0, "不使用"}, {1, "激光使能"}, {2, "触发"}, {3, "统计使能"}};
const TextTable kNpnOutputFunction{{0, "不使用"}, {1, "作为比较器输出"}};
const TextTable kNpnTriggerMode{{0, "边沿触发模式"}, {1, "电平触发模式"}};
const TextTable kNpnTriggerLevel{{0, "低电平有效"}, {1, "高电平有效"}};
const TextTable kInvalidOutput{{0, "输出最小值"}, {1, "输出最大值"}};
const TextTable kComparerEnable{{1, "超下限使能"}, {2, "超上限使能"}, {3, "超上限超下限均使能"}};
const TextTable kComparerPolarity{{0, "正向"}, {1, "反向"}};
const TextTable kInstallMode{{0, "垂直安装"}, {1, "反射安装"}};

QString address(const ZRQV_IPAddr& ip) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ip.octets[0])
        .arg(ip.octets[1])
        .arg(ip.octets[2])
        .arg(ip.octets[3]);
}

// Version bytes as the record holds them, byte 0 shown first.
quint32 versionWord(const std::uint8_t (&bytes)[4]) {
    // Each byte is widened before the shift; otherwise it would be promoted to signed int, and a
    // byte of 128 or more shifted by 24 would reach the sign bit. Bytes 1, 2, 3, 4 give
    // 0x04030201.
    return quint32(bytes[0]) | (quint32(bytes[1]) << 8) | (quint32(bytes[2]) << 16) |
           (quint32(bytes[3]) << 24);
}

}  // namespace

// Trailing zeros are dropped and large values switch to an exponent: 2.50 prints as 2.5 and
// 1234567 as 1.23457e+06.
QString reportReal(double value) {
    return QString::number(value, 'g', 6);
}

// The pointer must lead to at least count values, as nothing here can check it. A count of 0 gives
// an empty string.
QString calibrationValuesText(const double* values, int count) {
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        texts.append(reportReal(values[i]));
    }
    return texts.join(u',');
}

// The "SN" fallback belongs to this function alone. The report's device_serial_number entry reads
// the record directly and stays empty when there is no serial number.
QString serialNumberText(const ZRQV_DeviceConfig& config) {
    const QString text = serialNumberFromRecord(config.versionInfo.serialNumber);
    return text.isEmpty() ? QStringLiteral("SN") : text;
}

// The table is built on the first call and then reused. The index is the same one that
// analogRangeWindow and the analogCorrection array use, so the three must stay in step.
QString analogRangeName(int range) {
    static const TextTable names{
        {0, "0-5 V"}, {1, "0-10 V"}, {2, "+/- 5 V"}, {3, "+/- 10 V"}, {4, "4-20mA"}};
    return lookUp(names, range);
}

// Bit i selects name i, so mask 0x0005 yields the first and third names. The loop also stops at
// the end of the name list, which keeps a set bit without a name from reading past it. A mask of 0
// gives an empty string.
QString selectedOutputDataNames(quint16 mask) {
    const QStringList names = outputDataFieldNames();
    QStringList selected;
    for (int i = 0; i < 16 && i < names.size(); ++i) {
        if ((mask >> i) & 1u) {
            selected.append(names.at(i));
        }
    }
    return selected.join(u',');
}

// The cases are added in the order bit 0, bit 2, bit 1, which is not the numeric bit order. Mask
// 0x05 therefore lists the saturated peak first and the unexpected peak second.
QString invalidSceneText(quint8 mask) {
    QString text = QStringLiteral("忽略的无效数据场景：");
    if (mask == 0) {
        return text + QStringLiteral("无");
    }
    if (mask & 0x01) {
        text += QStringLiteral("峰饱和 ");
    }
    if (mask & 0x04) {
        text += QStringLiteral("不是预期的峰数据 ");
    }
    if (mask & 0x02) {
        text += QStringLiteral("未检测到有效峰");
    }
    return text;
}

// Every entry is appended whatever its value, so the length and order of the list are the same for
// each record; an empty value still occupies its place. The bookmark strings are the link to the
// template and must match it exactly. The record is only read.
QVector<WordBookmarkEntry> factoryReportEntries(const ZRQV_DeviceConfig& c,
                                                const FactoryReportInputs& in) {
    QVector<WordBookmarkEntry> e;
    // All text entries go through this lambda, which sets the last field to 0; the picture entry
    // at the end carries 1 there. It holds e by reference, so it may be used only while the list
    // is alive.
    auto text = [&e](const char* bookmark, const QString& value) {
        e.append(WordBookmarkEntry{QString::fromLatin1(bookmark), value, 0});
    };
    // The qint64 parameter takes the device id and the record's smaller integer fields alike, and
    // a byte-sized field is printed as a number rather than as a character. An id left at its
    // default prints as -1.
    auto number = [&text](const char* bookmark, qint64 value) {
        text(bookmark, QString::number(value));
    };
    auto real = [&text](const char* bookmark, double value) { text(bookmark, reportReal(value)); };

    text("report_create_date", in.createdAt);
    text("factory_inspector", in.inspector);
    number("device_unique_id", in.deviceUniqueId);
    text("device_serial_number", serialNumberFromRecord(c.versionInfo.serialNumber));
    text("hardware_version", versionToString(versionWord(c.versionInfo.fpgaVersion)));
    const auto& software = c.versionInfo.softwareVersion;
    text("firmware_version", QStringLiteral("%1.%2.%3.%4")
                                 .arg(software[0])
                                 .arg(software[1])
                                 .arg(software[2])
                                 .arg(software[3]));
    number("cmos_model", c.cmosModel);

    // Only element 0 of the region and sub-sampling arrays is reported.
    number("roi_start_pixel", c.roiSetting[0].startPixel);
    number("roi_pixel_num", c.roiSetting[0].pixelCount);
    text("pixel_sub_sampling", lookUp(kPixelSubSampling, c.pixelSubSamplingSetting[0].mode));

    text("light_source_state", lookUp(kState, c.lightSourceState));
    real("exposure_target", c.autoExposureTarget);
    text("exposure_control_mode", lookUp(kState, c.exposureSetting.mode));
    real("manual_exp_time", c.exposureSetting.manualExposureTime);
    real("auto_exp_time_upper", c.exposureSetting.autoExposureTimeUpper);
    real("manual_intensity", c.exposureSetting.manualLaserPower);
    real("auto_intensity_upper", c.exposureSetting.autoLaserPowerUpper);
    real("auto_intensity_lower", c.exposureSetting.autoLaserPowerLower);

    text("peak_selection_mode", lookUp(kPeakSelectionMode, c.peakSelectionMode));
    number("expected_peak_num", c.expectedPeakNum);
    // Array index 0 fills the peak1 bookmarks and index 1 the peak2 bookmarks; the stored peak
    // index itself is printed without any shift.
    number("peak1_idx", c.peakSelectionIndex[0]);
    number("peak1_window_start", c.peakSelectionWindow[0].startPixel);
    number("peak1_window_end", c.peakSelectionWindow[0].endPixel);
    number("peak2_idx", c.peakSelectionIndex[1]);
    number("peak2_window_start", c.peakSelectionWindow[1].startPixel);
    number("peak2_window_end", c.peakSelectionWindow[1].endPixel);
    number("peak_height", c.peakDetection.heightThreshold);
    number("peak_sharpness", c.peakDetection.sharpnessThreshold);
    number("peak_min_space", c.peakDetection.minPeakSpacing);

    // The record holds a code, not a time: the self-check pairs code 15 with 32us and code 21 with
    // 125us.
    text("sampling_interval", samplingIntervalCodeText(c.samplingInterval));
    // The stored width is a code as well, so 3 prints as a width of 9.
    text("median_filter_width", lookUp(kMedianWidth, c.filterSetting.medianWidth));
    text("freq_filter", lookUp(kFrequencyFilter, c.filterSetting.frequencyFilter));
    text("cutoff_freq", lookUp(kCutOff, c.filterSetting.cutOff));
    text("move_mean_filter_width", lookUp(kMovingAverageWidth, c.filterSetting.movingAverageWidth));
    number("warning_hold_points", c.invalidDataHoldSetting.holdPoints);
    text("warning_ignore_mask", invalidSceneText(c.invalidDataHoldSetting.mask));

    // Element 0 of mapSetting is the distance mapping and element 2 the thickness mapping, as in
    // the self-check. Element 1 is not reported.
    real("dist_correction_slope", c.mapSetting[0].slope);
    real("dist_correction_offset", c.mapSetting[0].offset);
    real("thickness_correction_slope", c.mapSetting[2].slope);
    real("thickness_correction_offset", c.mapSetting[2].offset);

    for (int ch = 0; ch < 2; ++ch) {
        const QByteArray suffix = QByteArray::number(ch + 1);
        // Channels count from 0 in the record and from 1 in the bookmark names, so ch 0 fills
        // statistic_enable_ch1. The joined name is a temporary that lives until the statement
        // ends, which is enough because text() converts it into a QString during the call.
        text(("statistic_enable_ch" + suffix).constData(),
             lookUp(kState, c.statisticSoftwareEnable[ch]));
        text(("statistic_data_src_ch" + suffix).constData(),
             lookUp(kStatisticSource, c.statisticSetting[ch].dataSource));
        text(("statistic_type_ch" + suffix).constData(),
             lookUp(kStatisticType, c.statisticSetting[ch].statisticType));
    }

    text("time_domain_subsampling_mode", lookUp(kTimeDomainMode, c.timeDomainSampleSetting.mode));
    // The mask keeps the low 16 bits, so the printed number lies in 0..65535 whatever the sign of
    // the field.
    number("time_domain_subsampling_num", c.timeDomainSampleSetting.subSampleNum & 0xFFFF);

    text("ip_addr", address(c.ethernetParam.address));
    text("subnet_mask", address(c.ethernetParam.subnetMask));
    text("gateway", address(c.ethernetParam.gateway));
    number("slave_addr", c.modbusSlaveAddr);
    text("baud_rate", lookUp(kBaudRate, c.baudRate));

    text("sync_trig_source", lookUp(kSyncTriggerSource, c.syncTriggerSource));
    text("sync_resistance_enable", lookUp(kState, c.syncPortResistanceEnable));
    text("sync_port_mode", lookUp(kSyncPortMode, c.syncPortMode));
    number("sync_downsample_factor", c.syncTriggerCountSetting.downSampling);
    text("sync_filter_width", lookUp(kSyncFilterWidth, c.syncTriggerCountSetting.filterWidth));
    text("sync_valid_level", lookUp(kSyncValidLevel, c.syncTriggerCountSetting.validLevel));

    text("npn_input_function", lookUp(kNpnInputFunction, c.npnInputFunc));
    text("npn_output_function_ch1", lookUp(kNpnOutputFunction, c.npnOutputFunc[0]));
    text("npn_output_function_ch2", lookUp(kNpnOutputFunction, c.npnOutputFunc[1]));
    text("npn_trig_mode", lookUp(kNpnTriggerMode, c.npnTriggerSetting.mode));
    text("npn_trig_level", lookUp(kNpnTriggerLevel, c.npnTriggerSetting.level));
    number("npn_trig_edge_points", c.npnTriggerSetting.edgePoints);
    text("npn_filter_width", lookUp(kNpnFilterWidth, c.npnTriggerSetting.filterWidth));

    const ZRQV_AnalogOutputSetting& analog = c.analogOutputSetting;
    text("analog_output_enable", lookUp(kState, analog.enable));
    text("analog_output_range", analogRangeName(analog.range));
    text("analog_data_src", lookUp(kDataSource, analog.dataSource));
    real("analog_map_start", analog.mapStart);
    real("analog_map_end", analog.mapEnd);
    text("analog_invalid_output", lookUp(kInvalidOutput, analog.invalidOutput));

    number("digital_hold_time_ch1", c.digitalHoldTime[0]);
    number("digital_hold_time_ch2", c.digitalHoldTime[1]);

    for (int ch = 0; ch < 2; ++ch) {
        // This suffix already contains "_ch", unlike the one in the statistics loop, so the base
        // names below must end before it: "comparer_upper" becomes comparer_upper_ch1.
        const QByteArray suffix = "_ch" + QByteArray::number(ch + 1);
        const ZRQV_ComparerSetting& comparer = c.comparerSetting[ch];
        text(("comparer_data_src" + suffix).constData(), lookUp(kDataSource, comparer.dataSource));
        real(("comparer_upper" + suffix).constData(), comparer.upperLimit);
        real(("comparer_upper_hys" + suffix).constData(), comparer.upperHysteresis);
        real(("comparer_lower" + suffix).constData(), comparer.lowerLimit);
        real(("comparer_lower_hys" + suffix).constData(), comparer.lowerHysteresis);
        // Enable mode and polarity come from comparerEnable, a separate array from the
        // comparerSetting element that holds the limits; both are indexed by the same channel.
        text(("comparer_enable" + suffix).constData(),
             lookUp(kComparerEnable, c.comparerEnable[ch].enableMode));
        text(("comparer_polar" + suffix).constData(),
             lookUp(kComparerPolarity, c.comparerEnable[ch].polarity));
    }

    text("install_mode", lookUp(kInstallMode, c.installMode));
    number("saturate_thresh", c.saturateThresh);
    // The bookmarks do not follow index order: 1 is 0-10 V, 0 is 0-5 V, 3 is +/- 10 V and 2 is +/-
    // 5 V. The 4-20mA words at index 4 have no entry in this list.
    number("analog_slope_0to10v", c.analogCorrection[1].gain);
    number("analog_offset_0to10v", c.analogCorrection[1].offset);
    number("analog_slope_0to5v", c.analogCorrection[0].gain);
    number("analog_offset_0to5v", c.analogCorrection[0].offset);
    number("analog_slope_neg10to10v", c.analogCorrection[3].gain);
    number("analog_offset_neg10to10v", c.analogCorrection[3].offset);
    number("analog_slope_neg5to5v", c.analogCorrection[2].gain);
    number("analog_offset_neg5to5v", c.analogCorrection[2].offset);

    text("output_data_selection", selectedOutputDataNames(c.outputDataSelection));
    text("calibration_data", in.calibrationText);
    // Built directly because the text lambda would mark it 0. It is added even when the picture
    // path is empty, and it must stay last.
    e.append(WordBookmarkEntry{QStringLiteral("calibration_data_image"), in.picturePath, 1});
    return e;
}
