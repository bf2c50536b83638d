// What the factory self-check finds and what the factory report shows, from configuration
// records built here: one finding per deviation from the factory state, the bounds file, and the
// 101 report entries with their value texts.

#include <gtest/gtest.h>

#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "../utilities/QtTestPrinters.h"
#include "FactoryReport.h"
#include "FactorySelfCheck.h"
#include "WordDocument.h"

namespace {

// A controller as it should leave the factory (analog chip model 0).
SelfCheckInputs factoryState() {
    // Each call returns a new record, so a change made by one case cannot reach the next. Fields
    // not set below stay zero.
    SelfCheckInputs in;
    in.deviceId = 0x11300001;
    ZRQV_DeviceConfig& c = in.config;
    // Copies 16 characters into a field of 19 bytes; the remaining zero bytes end the text.
    std::memcpy(c.versionInfo.serialNumber, "C0126307005SSASS", 16);
    const std::uint8_t ip[4] = {192, 168, 0, 10};
    std::memcpy(c.ethernetParam.address.octets, ip, 4);
    c.lightSourceState = ZRQV_STATE_ON;
    c.cmosModel = 0;
    c.samplingInterval = static_cast<ZRQV_SAMPLING_INTERVAL>(15);
    // Entry 0 is the distance correction and entry 2 the thickness correction. Slope 1 and offset
    // 0 leave a measured value unchanged, and the check accepts nothing else.
    c.mapSetting[0] = {1.0, 0.0};
    c.mapSetting[2] = {1.0, 0.0};
    c.analogOutputChipModel = 0;
    for (int range = 0; range < 4; ++range) {
        // Lies inside the default bounds for chip 0, which are 54000 to 55000 for the slope and
        // 32000 to 39000 for the offset.
        c.analogCorrection[range] = {54500, 35000};
    }
    // The 4-20mA entry has its own rule: on chip 0 its offset must be exactly 32768, not within a
    // range.
    c.analogCorrection[4] = {65535, 32768};
    for (int i = 0; i < 512; ++i) {
        // Falls from 10.0 to 10.0 - 511 * 0.01 = 4.89, so the table is clearly not zero.
        in.table.values[i] = 10.0 - i * 0.01;
    }
    return in;
}

// The baseline for the cases below: a finding here would turn up in their lists as well.
TEST(FactorySelfCheck, AControllerInFactoryStateHasNoFinding) {
    EXPECT_TRUE(factorySelfCheckFindings(factoryState()).isEmpty());
}

// Changes a fresh factory record once per case and compares the complete list of findings. An
// additional finding or a different order fails as much as a missing one. An empty list marks a
// value that must pass.
TEST(FactorySelfCheck, EachDeviationGivesItsOwnFinding) {
    struct Case {
        const char* what;
        std::function<void(SelfCheckInputs&)> change;
        QStringList findings;
    };
    // NaN differs from every number, but a test of the form "distance from 1 greater than a
    // tolerance" is false for it and would let it through. The case below requires a finding.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"default unique id", [](auto& in) { in.deviceId = 2022001; }, {"设备唯一号未变更"}},
        {"no serial number",
         [](auto& in) { std::memset(in.config.versionInfo.serialNumber, 0, 19); },
         {"序列号为空"}},
        {"other address",
         [](auto& in) { in.config.ethernetParam.address.octets[3] = 11; },
         {"IP地址不为192.168.0.10"}},
        {"light off", [](auto& in) { in.config.lightSourceState = ZRQV_STATE_OFF; }, {"光源关闭"}},
        {"CMOS 4 at 32 us", [](auto& in) { in.config.cmosModel = 4; }, {"采样间隔不为125us"}},
        {"CMOS 2 at 125 us",
         [](auto& in) {
             // The expected interval depends on the CMOS model: 21, which is 125 us, passes for
             // model 2, while the next case shows the same value as a finding for model 0.
             in.config.cmosModel = 2;
             in.config.samplingInterval = static_cast<ZRQV_SAMPLING_INTERVAL>(21);
         },
         {}},
        {"CMOS 0 at 125 us",
         [](auto& in) { in.config.samplingInterval = static_cast<ZRQV_SAMPLING_INTERVAL>(21); },
         {"采样间隔不为32us"}},
        {"distance slope not a number",
         [nan](auto& in) { in.config.mapSetting[0].slope = nan; },
         {"距离修正映射斜率不为1"}},
        {"distance offset",
         [](auto& in) { in.config.mapSetting[0].offset = 0.001; },
         {"距离修正映射偏置不为0"}},
        {"thickness slope",
         [](auto& in) { in.config.mapSetting[2].slope = 0.999; },
         {"厚度修正映射斜率不为1"}},
        {"thickness offset",
         [](auto& in) { in.config.mapSetting[2].offset = -1; },
         {"厚度修正映射偏置不为0"}},
        {"time-domain sub-sampling",
         [](auto& in) { in.config.timeDomainSampleSetting.mode = 2; },
         {"时域数据抽样方式不为无抽样"}},
        {"external trigger",
         [](auto& in) { in.config.syncTriggerSource = ZRQV_SYNC_TRIG_NPN_INPUT; },
         {"采集触发源不为内部触发"}},
        {"chip 0, 4-20mA offset 32767",
         [](auto& in) { in.config.analogCorrection[4].offset = 32767; },
         {"模拟4-20mA修正偏置不为:32768"}},
        {"chip 0, 0-10 V slope and offset out of bounds",
         [](auto& in) {
             // 55001 is one above the slope bound and 31999 one below the offset bound. Slope and
             // offset are judged separately, and the slope finding comes first.
             in.config.analogCorrection[1] = {55001, 31999};
         },
         {"模拟0-10 V修正斜率为:55001,不在有效范围[54000,55000]内",
          "模拟0-10 V修正偏置为:31999,不在有效范围[32000,39000]内"}},
        {"chip 0, bounds are inclusive",
         [](auto& in) {
             // Both values sit exactly on a bound, the lower one for the slope and the upper one
             // for the offset.
             in.config.analogCorrection[2] = {54000, 39000};
         },
         {}},
        {"chip 1, +/-10 V offset 40000 passes",
         [](auto& in) {
             // Chip 1 is checked against other bounds, so entries 3 and 4 get values that suit it.
             // Entries 0 to 2 keep their chip 0 values and give no finding.
             in.config.analogOutputChipModel = 1;
             in.config.analogCorrection[3] = {62000, 40000};
             in.config.analogCorrection[4] = {45000, 45000};
         },
         {}},
        {"chip 1, +/-10 V offset 40001",
         [](auto& in) {
             in.config.analogOutputChipModel = 1;
             in.config.analogCorrection[3] = {62000, 40001};
             in.config.analogCorrection[4] = {45000, 45000};
         },
         {"模拟+/- 10 V修正偏置为:40001,不在有效范围[30000,40000]内"}},
        {"chip 2 has no analog check",
         [](auto& in) {
             in.config.analogOutputChipModel = 2;
             for (auto& words : in.config.analogCorrection) {
                 // Zeros would be out of bounds on chip 0, so the empty result shows that the
                 // analog check is skipped for chip 2.
                 words = {0, 0};
             }
         },
         {}},
        {"table within 1e-5 of zero",
         [](auto& in) {
             for (double& v : in.table.values) {
                 v = 0.0;
             }
             // The magnitude counts, not the sign: 0.9e-5 is below 1e-5, so one small negative
             // value among zeros still makes a zero table.
             in.table.values[100] = -0.9e-5;
         },
         {"标定表数据为0"}},
        {"table largest magnitude exactly 1e-5 passes",
         [](auto& in) {
             for (double& v : in.table.values) {
                 v = 0.0;
             }
             // The limit itself is accepted, so the comparison with 1e-5 must stay strict. Using
             // the last of the 512 entries also shows that the search reaches the end of the
             // table.
             in.table.values[511] = 1e-5;
         },
         {}},
        {"table download failed",
         [](auto& in) { in.tableDownloadResult = -1; },
         {"标定表读取失败：命令发送失败"}},
    };
    for (const Case& c : cases) {
        SelfCheckInputs in = factoryState();
        c.change(in);
        EXPECT_EQ(factorySelfCheckFindings(in), c.findings) << c.what;
    }
}

// Fixes the order of the findings at both ends, with the id first and the calibration table last.
// The exact number between them is left open, so adding a check does not break this test.
TEST(FactorySelfCheck, TheDefaultIdIsTheFirstFindingOfAnUntouchedController) {
    SelfCheckInputs in;  // everything zero
    in.deviceId = kDefaultUniqueId;
    const QStringList findings = factorySelfCheckFindings(in);
    // Also guards first() and last(), which must not be called on an empty list.
    ASSERT_GE(findings.size(), 5);
    EXPECT_EQ(findings.first(), QStringLiteral("设备唯一号未变更"));
    EXPECT_EQ(findings.last(), QStringLiteral("标定表数据为0"));
}

class BoundsFile : public ::testing::Test {
  protected:
    // Writes the file and returns its path. The local QFile closes on return, so the content is on
    // disk before a QSettings opens it. EXPECT is used because ASSERT cannot be used in a function
    // that returns a value.
    QString write(const QByteArray& content) {
        const QString path = folder.filePath(QStringLiteral("factory_param_restricted.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(BoundsFile, ValuesCountWithTheirLowSixteenBitsAndBadOnesFallBackWithAMessage) {
    // Covers the four outcomes for a key: too large for 16 bits, not a number, empty, and valid.
    // The bad entries take the default and add a message each, in the order of the keys.
    QSettings settings(write("analogSlopeLowerBound=70000\nanalogSlopeUpperBound=abc\n"
                             "analogOffsetLowerBound=\nanalogOffsetUpperBound=40000\n"),
                       QSettings::IniFormat);
    QStringList problems;
    const AnalogCorrectionBounds bounds = readAnalogCorrectionBounds(settings, &problems);
    // 70000 - 65536 = 4464: the value wraps instead of being refused, and no message is given.
    EXPECT_EQ(bounds.slopeLower, 4464);
    EXPECT_EQ(bounds.slopeUpper, 55000);
    EXPECT_EQ(bounds.offsetLower, 32000);
    EXPECT_EQ(bounds.offsetUpper, 40000);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("analogSlopeUpperBound")));
    EXPECT_TRUE(problems[0].contains(QStringLiteral("abc")));
    EXPECT_TRUE(problems[1].contains(QStringLiteral("analogOffsetLowerBound")));

    // The check uses them and names the bad entries among its findings.
    SelfCheckInputs in = factoryState();
    // Passes only with the bounds from the file: 5000 lies in [4464,55000] and 39500 in
    // [32000,40000], while the defaults would refuse both. The two findings below are therefore
    // the messages about the file itself.
    in.config.analogCorrection[0] = {5000, 39500};
    // Only a pointer is stored, so the settings object has to outlive the check.
    in.bounds = &settings;
    const QStringList findings = factorySelfCheckFindings(in);
    ASSERT_EQ(findings.size(), 2);
    EXPECT_EQ(findings[0], problems[0]);
    EXPECT_EQ(findings[1], problems[1]);
}

TEST_F(BoundsFile, AMissingFileOrKeyGivesTheDefaultsSilently) {
    QSettings missing(folder.filePath(QStringLiteral("none.ini")), QSettings::IniFormat);
    QStringList problems;
    AnalogCorrectionBounds bounds = readAnalogCorrectionBounds(missing, &problems);
    EXPECT_EQ(bounds.slopeLower, 54000);
    EXPECT_EQ(bounds.offsetUpper, 39000);
    EXPECT_TRUE(problems.isEmpty());

    // The file exists but has none of the four keys. Both reads add to the same list, so its being
    // empty at the end covers both.
    QSettings partial(write("[other]\nx=1\n"), QSettings::IniFormat);
    bounds = readAnalogCorrectionBounds(partial, &problems);
    EXPECT_EQ(bounds.slopeUpper, 55000);
    EXPECT_TRUE(problems.isEmpty());
}

TEST_F(BoundsFile, BinaryGarbageNeverCrashesTheCheck) {
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so 256 consecutive steps produce each byte value once and the 4096 bytes
        // hold each of them 16 times. The sequence is fixed, which makes a failure repeatable.
        garbage.append(static_cast<char>((i * 131 + 7) % 256));
    }
    QSettings settings(write(garbage), QSettings::IniFormat);
    SelfCheckInputs in = factoryState();
    in.bounds = &settings;
    QStringList problems;
    readAnalogCorrectionBounds(settings, &problems);
    const QStringList findings = factorySelfCheckFindings(in);
    // Whether the bytes happen to form a key is left open; the record itself is in factory state
    // and must add nothing.
    EXPECT_EQ(findings, problems);  // only what the file itself caused
}

// Returns the content of the first entry with this bookmark. A missing bookmark is recorded as a
// failure before the empty string is returned, so it cannot pass for an entry whose text is really
// empty, such as calibration_data.
QString entry(const QVector<WordBookmarkEntry>& entries, const char* bookmark) {
    for (const WordBookmarkEntry& e : entries) {
        if (e.bookmark == QLatin1String(bookmark)) {
            return e.content;
        }
    }
    ADD_FAILURE() << "no entry " << bookmark;
    return {};
}

// Keeps the code and the template in step: a bookmark added to or removed from either one alone
// fails here.
TEST(FactoryReportEntries, OneEntryPerTemplateBookmarkEndingWithThePicture) {
    const FactoryReportInputs inputs{"2026-03-07 10:00:00", "张工", 5, "1,2", "./pic/x.png"};
    const QVector<WordBookmarkEntry> entries = factoryReportEntries(ZRQV_DeviceConfig{}, inputs);
    ASSERT_EQ(entries.size(), 101);
    EXPECT_EQ(entries.last().bookmark, QStringLiteral("calibration_data_image"));
    EXPECT_NE(entries.last().isPicture, 0);
    QSet<QString> names;
    for (int i = 0; i + 1 < entries.size(); ++i) {
        EXPECT_EQ(entries[i].isPicture, 0) << entries[i].bookmark.toStdString();
        // The set ignores order but also drops duplicates, so a name used twice in place of
        // another leaves a template bookmark unmatched in the final comparison.
        names.insert(entries[i].bookmark);
    }
    names.insert(entries.last().bookmark);
    QString error;
    const auto document = WordDocument::open(QStringLiteral(FACTORY_TEMPLATE), &error);
    ASSERT_TRUE(document) << error.toStdString();
    const QStringList templateNames = document->bookmarkNames();
    EXPECT_EQ(templateNames.size(), 101);
    EXPECT_EQ(names, QSet<QString>(templateNames.begin(), templateNames.end()));
}

TEST(FactoryReportEntries, ValuesFollowTheRecordAndTheReportTexts) {
    ZRQV_DeviceConfig c{};
    // With all 19 bytes used there is no terminating zero, so the reader has to stop at the field
    // size.
    std::memcpy(c.versionInfo.serialNumber, "P2B25C31999RUTDSxyz", 19);  // all 19 bytes used
    const std::uint8_t software[4] = {1, 1, 2, 13};
    // The two versions are formatted differently: 0x1A appears as "1a" in the hardware version,
    // while 13 stays "13" in the firmware version.
    const std::uint8_t fpga[4] = {1, 0, 0x1A, 2};
    std::memcpy(c.versionInfo.softwareVersion, software, 4);
    std::memcpy(c.versionInfo.fpgaVersion, fpga, 4);
    for (int range = 0; range < 5; ++range) {
        // Each range gets its own numbers, so an entry that reads the wrong index shows a wrong
        // value: range 2, for example, must give 30002 for the offset.
        c.analogCorrection[range] = {static_cast<std::uint16_t>(60000 + range),
                                     static_cast<std::uint16_t>(30000 + range)};
    }
    // 0 has no name among the enable modes and must come out as UNKNOWN, not as an empty cell.
    c.comparerEnable[0].enableMode = 0;
    c.comparerEnable[1].enableMode = 3;
    // Sets bits 0 and 4, which give 时间戳 and 厚度.
    c.outputDataSelection = 0x0011;
    c.invalidDataHoldSetting.mask = 0x03;
    c.samplingInterval = static_cast<ZRQV_SAMPLING_INTERVAL>(30);
    // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06, while
    // -0.000125 is still written without an exponent.
    c.exposureSetting.manualExposureTime = 1234567.0;
    c.mapSetting[2] = {0.5, -0.000125};
    const std::uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(c.ethernetParam.subnetMask.octets, mask, 4);
    c.timeDomainSampleSetting.subSampleNum = 65535;

    const auto e = factoryReportEntries(c, FactoryReportInputs{});
    EXPECT_EQ(entry(e, "device_serial_number"), QStringLiteral("P2B25C31999RUTDSxyz"));
    EXPECT_EQ(entry(e, "firmware_version"), QStringLiteral("1.1.2.13"));
    EXPECT_EQ(entry(e, "hardware_version"), QStringLiteral("1.0.1a.2"));
    EXPECT_EQ(entry(e, "analog_slope_0to5v"), QStringLiteral("60000"));
    EXPECT_EQ(entry(e, "analog_slope_0to10v"), QStringLiteral("60001"));
    EXPECT_EQ(entry(e, "analog_offset_neg5to5v"), QStringLiteral("30002"));
    EXPECT_EQ(entry(e, "analog_offset_neg10to10v"), QStringLiteral("30003"));
    EXPECT_EQ(entry(e, "comparer_enable_ch1"), QStringLiteral("UNKNOWN"));
    EXPECT_EQ(entry(e, "comparer_enable_ch2"), QStringLiteral("超上限超下限均使能"));
    EXPECT_EQ(entry(e, "output_data_selection"), QStringLiteral("时间戳,厚度"));
    EXPECT_EQ(entry(e, "warning_ignore_mask"),
              QStringLiteral("忽略的无效数据场景：峰饱和 未检测到有效峰"));
    EXPECT_EQ(entry(e, "sampling_interval"), QStringLiteral("1MS"));
    EXPECT_EQ(entry(e, "manual_exp_time"), QStringLiteral("1.23457e+06"));
    EXPECT_EQ(entry(e, "thickness_correction_slope"), QStringLiteral("0.5"));
    EXPECT_EQ(entry(e, "thickness_correction_offset"), QStringLiteral("-0.000125"));
    EXPECT_EQ(entry(e, "subnet_mask"), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(entry(e, "time_domain_subsampling_num"), QStringLiteral("65535"));
    // From here on the values come from fields left at zero, and the calibration text is empty
    // because the inputs carry none.
    EXPECT_EQ(entry(e, "cmos_model"), QStringLiteral("0"));
    EXPECT_EQ(entry(e, "pixel_sub_sampling"), QStringLiteral("无抽样，高分辨率模式"));
    EXPECT_EQ(entry(e, "install_mode"), QStringLiteral("垂直安装"));
    EXPECT_EQ(entry(e, "calibration_data"), QString());
    EXPECT_EQ(serialNumberText(c), QStringLiteral("P2B25C31999RUTDSxyz"));
    // A record without a serial number yields "SN", not an empty text.
    EXPECT_EQ(serialNumberText(ZRQV_DeviceConfig{}), QStringLiteral("SN"));
}

TEST(FactoryReportTexts, MasksAndRanges) {
    EXPECT_EQ(invalidSceneText(0), QStringLiteral("忽略的无效数据场景：无"));
    // The names do not follow bit order: 0x03 gives the first and last of these three, so the
    // middle one belongs to bit 2.
    EXPECT_EQ(invalidSceneText(0x07),
              QStringLiteral("忽略的无效数据场景：峰饱和 不是预期的峰数据 未检测到有效峰"));
    EXPECT_EQ(selectedOutputDataNames(0), QString());
    EXPECT_EQ(selectedOutputDataNames(0xC000), QString());  // no channel names for bits 14, 15
    // 0x2001 sets bits 0 and 13; the names are joined by a comma without a space.
    EXPECT_EQ(selectedOutputDataNames(0x2001), QStringLiteral("时间戳,温度"));
    EXPECT_EQ(analogRangeName(3), QStringLiteral("+/- 10 V"));
    // The ranges are numbered 0 to 4, so 5 is the first index past the end.
    EXPECT_EQ(analogRangeName(5), QStringLiteral("UNKNOWN"));
    const double values[3] = {0.5, 12.345678, 1e-7};
    // Six significant digits again: 12.345678 is rounded to 12.3457, and 1e-7 gets a two-digit
    // exponent.
    EXPECT_EQ(calibrationValuesText(values, 3), QStringLiteral("0.5,12.3457,1e-07"));
}

}  // namespace
