// The all-parameters block parser: a recorded controller block and a block with a distinct value
// in every item, each compared with the record it should give as one text a field a line (so a
// failure shows only the wrong fields), blocks cut short anywhere, and counted groups with
// surplus entries and with count 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KnownBlock.h"
#include "RecordText.h"
#include "ZRQVDeviceConfig.h"

namespace {

using sdktest::recordText;

// Gives the object bytes of a field, so that fields of different types can be compared as strings
// in one loop. The comparison is exact to the bit: a double -0.0 differs from 0.0, and padding
// counts when a whole struct is passed. The bytes are in the machine's own order, not in wire
// order.
template <typename T>
std::string bytesOf(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A record whose every byte is 0xA5, so a field the parser left alone is easy to tell apart from
// one it set to 0.
ZRQV_DeviceConfig sentinelConfig() {
    ZRQV_DeviceConfig config;
    // The memset fills any padding as well, which matters because whole structs such as
    // comparerSetting are later compared byte for byte with 0xA5. It requires the record to stay
    // trivially copyable.
    std::memset(&config, 0xA5, sizeof config);
    return config;
}

// Parses the first length bytes of block from a heap buffer of exactly that size, so the address
// sanitizer reports any read past the end of the block.
ZRQV_DeviceConfig parsePrefix(const std::string& block, std::size_t length,
                              ZRQV_DeviceConfig config = sentinelConfig()) {
    // Length 0 gives a valid zero-size array, so the empty block takes the same path as the
    // others. The length must not exceed block.size(), because the memcpy below reads that many
    // bytes from it.
    auto exact = std::make_unique<char[]>(length);
    std::memcpy(exact.get(), block.data(), length);
    // The result must be 0 at whatever length: a cut block is no error, its missing items read as
    // zeros or leave their fields alone. EXPECT is used because an ASSERT macro returns without a
    // value and does not compile in a function that returns a record.
    EXPECT_EQ(transBytes2Config(std::string_view(exact.get(), length), config), 0);
    return config;
}

// Both helpers take the start record by value, so the caller's copy stays as it was and can still
// be compared with the result.
ZRQV_DeviceConfig parseAll(const std::string& block, ZRQV_DeviceConfig config = sentinelConfig()) {
    return parsePrefix(block, block.size(), config);
}

// Copies text over the bytes of a char or byte array field, from its start.
template <typename Byte, std::size_t N>
void setBytes(Byte (&field)[N], const std::string& text) {
    // The shorter side decides: surplus text is dropped, and a short text leaves the end of the
    // field unchanged.
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Takes the whole fixed-size field and does not look for a terminator, since a serial number may
// fill all 19 bytes.
std::string serialText(const ZRQV_DeviceConfig& config) {
    return std::string(config.versionInfo.serialNumber, sizeof config.versionInfo.serialNumber);
}

// ---------------------------------------------------------------------------------------------
// The recorded block.

TEST(AllParametersBlock, RecordedBlockFieldByField) {
    const std::string block = knownBlock();
    // Guards the hex text itself. One lost digit leaves 477, of which bytesFromHex uses 476 and
    // gives 238 bytes; without this stop, a shifted block would show up as many wrong fields
    // below.
    ASSERT_EQ(block.size(), 239u);
    ZRQV_DeviceConfig zero{};
    // The block has no items for the fields set here. They get non-zero values because over an
    // all-zero record a stray write of 0 would go unnoticed.
    zero.cmosModel = static_cast<ZRQV_CMOS_MODEL>(3);
    zero.analogOutputChipModel = static_cast<ZRQV_ANALOG_OUTPUT_CHIP_MODEL>(2);
    zero.analogManualSetting.outputCode = 0x1234;
    zero.mapSetting[1] = {0.75, -4.0};
    const ZRQV_DeviceConfig c = parseAll(block, zero);

    // What the block carries over a record that held zero; the rest stays as it was: the
    // manual output code, the map of distance 2, the CMOS and the output chip models.
    ZRQV_DeviceConfig want = zero;
    want.versionInfo.hardwareVersion = 1;
    setBytes(want.versionInfo.softwareVersion, std::string("\x01\x01\x02\x0D", 4));
    // The explicit length is needed because the version holds zero bytes; without it the string
    // would end after the first 0x01. The serial number below likewise counts its two closing
    // zeros: 17 characters and 2 zeros fill the 19 bytes.
    setBytes(want.versionInfo.fpgaVersion, std::string("\x01\x00\x00\x01", 4));
    setBytes(want.versionInfo.serialNumber, std::string("Z2124010100000001\0\0", 19));
    want.uniqueId = 0x12345678;
    want.installMode = ZRQV_INSTALL_VERTICAL;
    want.ethernetParam.address = {{0x7F, 0, 0, 2}};
    want.ethernetParam.subnetMask = {{0xFF, 0, 0, 0}};
    want.ethernetParam.gateway = {{0x7F, 0, 0, 1}};
    want.baudRate = ZRQV_BAUD_115200;
    want.outputDataSelection = 0x0006;

    // The two map limits travel as signed millionths: 0xFFF0BDC0 is -1000000 and reads -1.0,
    // 0x000F4240 is 1000000 and reads 1.0.
    want.analogOutputSetting = {ZRQV_STATE_OFF, ZRQV_ANALOG_0_10V, 0, -1.0, 1.0, 0};
    want.analogManualSetting.enable = ZRQV_STATE_OFF;
    for (KVAnalogCorrectionSetting& correction : want.analogCorrection) {
        // Each pair is 7FFF FFFF on the wire, but the record lists the gain before the offset, so
        // the two values change places here.
        correction = {0xFFFF, 0x7FFF};
    }

    // The wire sends the sub-sample number first and the mode second, while the record has them
    // the other way round: 0001 00 becomes {0, 1}.
    want.timeDomainSampleSetting = {0, 1};
    want.syncPortResistanceEnable = ZRQV_STATE_OFF;
    want.syncPortMode = ZRQV_SYNC_PORT_UNUSED;
    want.syncTriggerCountSetting = {1, 0, 1};
    want.syncHostDataChoose = 1;
    // The wire byte is 0 for both ticks; the parser adds one.
    want.syncHostSampleTick = 1;
    want.syncLocalSampleTick = 1;
    want.digitalHoldTime[0] = 10;
    want.digitalHoldTime[1] = 10;

    want.mapSetting[0] = {1.0, 0.0};
    want.mapSetting[2] = {1.0, 0.0};
    want.temperatureCompensation = 0.0;
    want.filterSetting = {0, 0, 0, 0};
    want.invalidDataHoldSetting = {0, 0};  // the mask is wire byte 7, complemented

    want.statisticSetting[0] = {0, 0};
    want.statisticSoftwareEnable[0] = ZRQV_STATE_ON;
    want.statisticSetting[1] = {1, 1};
    want.statisticSoftwareEnable[1] = ZRQV_STATE_ON;
    for (int channel = 0; channel < 2; ++channel) {
        want.comparerSetting[channel] = {0, 1.0, 0.0, -1.0, 0.0};
        want.comparerEnable[channel] = {3, 0};
    }

    want.peakSelectionMode = ZRQV_PEAK_SELECT_MAXIMUM;
    want.peakDetection = {500, 500, 10};
    want.expectedPeakNum = 1;
    want.peakSelectionIndexCount = 1;
    want.peakSelectionIndex[0] = 1;
    want.peakSelectionWindowCount = 1;
    want.peakSelectionWindow[0] = {20, 1023};

    want.samplingInterval = ZRQV_SAMPLING_INTERVAL_32US;
    want.lightSourceState = ZRQV_STATE_ON;
    want.autoExposureTarget = 50.0;
    // Exposure times travel in fortieths and laser powers in tenths: 0x0FA0 is 4000 and reads
    // 100.0, 0x9C40 is 40000 and reads 1000.0, 0x03E8 is 1000 and reads 100.0, and 5 reads 0.5.
    want.exposureSetting = {1, 100.0, 1000.0, 100.0, 100.0, 0.5};
    for (int entry = 0; entry < 2; ++entry) {
        want.roiSetting[entry] = {0, 1024};
        want.pixelSubSamplingSetting[entry].mode = ZRQV_PIXEL_SUBSAMPLING_NONE;
    }
    want.pixelOutDataType = ZRQV_PIXEL_RAW_IMAGE;
    want.saturateThresh = 4000;
    want.modbusSlaveAddr = 1;
    want.npnInputFunc = ZRQV_NPN_INPUT_UNUSED;
    want.npnTriggerSetting = {0, 1, 1, 0};
    want.npnTriggerEventCountMode = ZRQV_STATE_OFF;
    want.npnOutputFunc[0] = ZRQV_NPN_OUTPUT_UNUSED;
    want.npnOutputFunc[1] = ZRQV_NPN_OUTPUT_UNUSED;
    want.syncTriggerSource = ZRQV_SYNC_TRIG_INTERNAL;
    want.rs485ResistanceEnable = ZRQV_STATE_OFF;
    want.syncHostMeasureDataType = ZRQV_SYNC_HOST_POSITION_1;
    want.syncSlaveDataChoose = ZRQV_SYNC_SLAVE_OWN_DATA;
    want.mathSetting = {0, 0};

    EXPECT_EQ(recordText(c), recordText(want));
}

// ---------------------------------------------------------------------------------------------
// A block with a distinct value in every item, built item by item. Each item remembers the field
// it fills, so a block cut short can be checked item by item.

using FieldBytes = std::function<std::string(const ZRQV_DeviceConfig&)>;

// Turns a member path into a function that fetches the field's bytes from a record. The lambda
// captures nothing, so the path may hold a constant index, as in npnOutputFunc[0], but no loop
// variable; entries picked in a loop write out their own capturing lambda.
#define FIELD(member) [](const ZRQV_DeviceConfig& c) { return bytesOf(c.member); }

// Holds what is needed to predict one field in a cut block. As end is exclusive, the item is
// complete when end <= cut. countItem is an index into TestBlock::items and not a pointer, because
// the vector moves its elements as it grows.
struct BlockItem {
    std::size_t end = 0;     // offset just past the item
    FieldBytes field;        // the field the item fills; empty for counts and skipped bytes
    std::string whenAbsent;  // the field's bytes when the item is beyond the block; empty: zeros
    bool keptWhenAbsent = false;  // the serial number is all or nothing
    int countItem = -1;           // the count that governs the item's group, -1 outside groups
};

// With these defaults no field is filled twice. The cut test depends on that, since it takes the
// expected bytes of an item from the fully parsed record; with two analog groups the first group's
// values would already be overwritten there. Each count travels in one byte, so 255 is the largest
// usable value.
struct GroupCounts {
    unsigned analogGroups = 1;
    unsigned correctionPairs = 5;
    unsigned holdTimes = 2;
    unsigned statistics = 2;
    unsigned comparators = 2;
    unsigned peakIndexes = 3;
    unsigned peakWindows = 2;
    unsigned regions = 2;
};

// Builds the wire bytes and the item list side by side: each adder appends its bytes first and
// then calls add, which records the new size as the item's end. Text appended directly to bytes
// gets no item, which suits trailing bytes that the parser should ignore.
class TestBlock {
  public:
    std::string bytes;
    std::vector<BlockItem> items;

    // Only byte items can name a whenAbsent value. For the wider items a missing value must leave
    // all-zero field bytes.
    void u8(std::uint8_t value, FieldBytes field = {}, std::string whenAbsent = {}) {
        bytes.push_back(static_cast<char>(value));
        add(std::move(field), std::move(whenAbsent));
    }
    void u16(std::uint16_t value, FieldBytes field = {}) {
        // High byte first, so 0x0206 goes out as 02 06.
        bytes.push_back(static_cast<char>(value >> 8));
        bytes.push_back(static_cast<char>(value));
        add(std::move(field), {});
    }
    void i32(std::int32_t value, FieldBytes field = {}) {
        // The shifts work on the unsigned bits, so the sign plays no part in them: -42 goes out as
        // FF FF FF D6.
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>(bits >> shift));
        }
        add(std::move(field), {});
    }
    // The length of the text is the length of the item, so callers must pass the full 19
    // characters to keep the later items in place. The flag is set after add, because items.back()
    // is the new item only then.
    void serialNumber(const std::string& text, FieldBytes field) {
        bytes += text;
        add(std::move(field), {});
        items.back().keptWhenAbsent = true;
    }
    // A count byte; the items added until endGroup belong to its group.
    void beginGroup(unsigned count, FieldBytes field = {}) {
        // The count is added before its index is pushed, so it belongs to the enclosing group and
        // not to its own. The correction-pair count thus refers to the analog-output count, and
        // the pairs refer to the correction-pair count.
        u8(static_cast<std::uint8_t>(count), std::move(field));
        groupStack_.push_back(static_cast<int>(items.size()) - 1);
    }
    // Each call must match an earlier beginGroup, since pop_back on an empty vector is undefined.
    void endGroup() { groupStack_.pop_back(); }

  private:
    void add(FieldBytes field, std::string whenAbsent) {
        BlockItem item;
        item.end = bytes.size();
        item.field = std::move(field);
        item.whenAbsent = std::move(whenAbsent);
        // The innermost open group governs the item.
        item.countItem = groupStack_.empty() ? -1 : groupStack_.back();
        items.push_back(std::move(item));
    }

    // Indexes in items of the counts whose groups are still open, innermost last.
    std::vector<int> groupStack_;
};

// Exactly 19 characters, the width of the field, so the record holds no terminator and a shift by
// a single byte is visible.
constexpr char kDistinctSerial[] = "Z2B4567890ABCDEFGHJ";

// Values inside counted groups depend on the entry number, so "the last one wins" shows.
TestBlock distinctBlock(const GroupCounts& counts = {}) {
    // The calls follow the wire order. Later tests use fixed offsets into the result, such as 53
    // for the analog-output count and 106 for the first slope, so adding, widening or moving an
    // item here means changing those offsets too.
    TestBlock b;
    // The two leading bytes fill no field; their values occur in no expected field at this place,
    // so a parser that read them as data would fail the comparison.
    b.u8(0xAB);
    b.u8(0xCD);
    b.i32(0x01020304, FIELD(versionInfo.hardwareVersion));
    for (int i = 0; i < 4; ++i) {
        // The lambda keeps its own copy of i, because the cut test calls it long after this loop
        // has ended.
        b.u8(0x11 + i,
             [i](const ZRQV_DeviceConfig& c) { return bytesOf(c.versionInfo.softwareVersion[i]); });
    }
    for (int i = 0; i < 4; ++i) {
        b.u8(0x21 + i,
             [i](const ZRQV_DeviceConfig& c) { return bytesOf(c.versionInfo.fpgaVersion[i]); });
    }
    b.serialNumber(kDistinctSerial, FIELD(versionInfo.serialNumber));
    b.i32(static_cast<std::int32_t>(0x89ABCDEF), FIELD(uniqueId));
    b.u8(1, FIELD(installMode));
    b.i32(static_cast<std::int32_t>(0xC0A8000A), FIELD(ethernetParam.address));  // 192.168.0.10
    b.i32(static_cast<std::int32_t>(0xFFFFFF00), FIELD(ethernetParam.subnetMask));
    b.i32(static_cast<std::int32_t>(0xC0A80001), FIELD(ethernetParam.gateway));  // 192.168.0.1
    b.u8(3, FIELD(baudRate));
    b.u16(0x0206, FIELD(outputDataSelection));

    b.beginGroup(counts.analogGroups);
    for (unsigned g = 0; g < counts.analogGroups; ++g) {
        b.u8(1 - g % 2, FIELD(analogOutputSetting.enable));
        // Wire byte 10 stands for the 4-20 mA range, whose record value is 4. Later groups send 3,
        // so the test with two groups can tell which one was kept.
        b.u8(g == 0 ? 10 : 3, FIELD(analogOutputSetting.range));
        b.u8(2 + g, FIELD(analogOutputSetting.dataSource));
        // Millionths again, moving by one unit with the group: -1500000 reads -1.5 in group 0, and
        // -2500000 reads -2.5 in group 1.
        b.i32(-1500000 - 1000000 * static_cast<int>(g), FIELD(analogOutputSetting.mapStart));
        b.i32(2500000 + 1000000 * static_cast<int>(g), FIELD(analogOutputSetting.mapEnd));
        b.u8(1 - g % 2, FIELD(analogOutputSetting.invalidOutput));
        b.u8(1 - g % 2, FIELD(analogManualSetting.enable));
        b.beginGroup(counts.correctionPairs);
        for (unsigned k = 0; k < counts.correctionPairs; ++k) {
            // The record has five correction entries, and pairs beyond the fifth go to the last
            // one. With six pairs, pair 5 is expected in entry 4, over pair 4.
            const unsigned entry = k < 4 ? k : 4;
            // The value carries both loop numbers: group 1, pair 0 sends 0x7F10 and group 0, pair
            // 5 sends 0x7F05. With 255 groups the gain below passes 0xFFFF and the cast wraps it,
            // which does no harm because that test does not compare it.
            b.u16(static_cast<std::uint16_t>(0x7F00 + 16 * g + k),
                  [entry](const ZRQV_DeviceConfig& c) {
                      return bytesOf(c.analogCorrection[entry].offset);
                  });
            b.u16(static_cast<std::uint16_t>(0xFF00 + 16 * g + k),
                  [entry](const ZRQV_DeviceConfig& c) {
                      return bytesOf(c.analogCorrection[entry].gain);
                  });
        }
        b.endGroup();
    }
    b.endGroup();

    // The sub-sample number has two different bytes, so swapped bytes or a swap with the mode that
    // follows would show.
    b.u16(0x0102, FIELD(timeDomainSampleSetting.subSampleNum));
    b.u8(2, FIELD(timeDomainSampleSetting.mode));
    b.u8(1, FIELD(syncPortResistanceEnable));
    b.u8(3, FIELD(syncPortMode));
    b.u16(0x0304, FIELD(syncTriggerCountSetting.downSampling));
    b.u8(5, FIELD(syncTriggerCountSetting.filterWidth));
    b.u8(1, FIELD(syncTriggerCountSetting.validLevel));
    b.u8(5, FIELD(syncHostDataChoose));
    // A missing tick reads 0 and is then raised by one like a tick that was sent, so the absent
    // field holds 1 and not 0. The sent 2 becomes 3.
    b.u8(2, FIELD(syncHostSampleTick), std::string(1, '\x01'));
    b.u8(3, FIELD(syncLocalSampleTick), std::string(1, '\x01'));
    b.beginGroup(counts.holdTimes);
    for (unsigned i = 0; i < counts.holdTimes; ++i) {
        // There are two channels; entry 2 and later ones are expected in channel 1.
        const unsigned entry = i < 1 ? i : 1;
        b.u16(static_cast<std::uint16_t>(0x0100 + i),
              [entry](const ZRQV_DeviceConfig& c) { return bytesOf(c.digitalHoldTime[entry]); });
    }
    b.endGroup();
    // A byte without a field between the hold times and the maps. The parser has to step over it,
    // or the first slope would begin with 0xEE.
    b.u8(0xEE);
    // Slopes have 20 fraction bits: 0x00180000 divided by 0x00100000 is 1.5, and 0xFFF80000 is
    // -524288 / 1048576 = -0.5. Offsets are millionths, so -2500000 reads -2.5. Only entries 0 and
    // 2 travel; entry 1 must keep what the record held.
    b.i32(0x00180000, FIELD(mapSetting[0].slope));
    b.i32(-2500000, FIELD(mapSetting[0].offset));
    b.i32(static_cast<std::int32_t>(0xFFF80000), FIELD(mapSetting[2].slope));
    b.i32(12345678, FIELD(mapSetting[2].offset));
    // This value is not scaled: -42 reads -42.0, unlike the offsets around it.
    b.i32(-42, FIELD(temperatureCompensation));
    b.u8(6, FIELD(filterSetting.medianWidth));
    b.u8(2, FIELD(filterSetting.frequencyFilter));
    b.u8(5, FIELD(filterSetting.cutOff));
    b.u8(4, FIELD(filterSetting.movingAverageWidth));
    // The wire carries the complement of the three mask bits, so 2 reads as 5. A missing byte
    // counts as 0, whose complement is 7, hence the value for the absent case.
    b.u8(2, FIELD(invalidDataHoldSetting.mask), std::string(1, '\x07'));
    b.u16(0x1234, FIELD(invalidDataHoldSetting.holdPoints));

    b.beginGroup(counts.statistics);
    for (unsigned i = 0; i < counts.statistics; ++i) {
        const unsigned e = i < 1 ? i : 1;
        // The remainders give each entry its own triple of source, type and enable: 2, 1, 1 for
        // entry 0, then 0, 2, 0 and 1, 0, 1 for a surplus third.
        b.u8((2 + i) % 3,
             [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.statisticSetting[e].dataSource); });
        b.u8((1 + i) % 3, [e](const ZRQV_DeviceConfig& c) {
            return bytesOf(c.statisticSetting[e].statisticType);
        });
        b.u8((1 + i) % 2,
             [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.statisticSoftwareEnable[e]); });
    }
    b.endGroup();

    b.beginGroup(counts.comparators);
    for (unsigned i = 0; i < counts.comparators; ++i) {
        const unsigned e = i < 1 ? i : 1;
        // n starts at 1 and marks the entry in each value: entry 0 sends source 4, limits 1.25 and
        // -1.75, hysteresis 0.01 and 0.02, mode 3 and polarity 1. In a group of 255 entries 5 - n
        // goes negative and the cast wraps it, to 6 for the last one.
        const int n = static_cast<int>(i) + 1;
        b.u8(static_cast<std::uint8_t>(5 - n),
             [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.comparerSetting[e].dataSource); });
        b.i32(1000000 * n + 250000,
              [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.comparerSetting[e].upperLimit); });
        b.i32(10000 * n, [e](const ZRQV_DeviceConfig& c) {
            return bytesOf(c.comparerSetting[e].upperHysteresis);
        });
        b.i32(-1000000 * n - 750000,
              [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.comparerSetting[e].lowerLimit); });
        b.i32(20000 * n, [e](const ZRQV_DeviceConfig& c) {
            return bytesOf(c.comparerSetting[e].lowerHysteresis);
        });
        b.u8(static_cast<std::uint8_t>(4 - n),
             [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.comparerEnable[e].enableMode); });
        b.u8(static_cast<std::uint8_t>(n % 2),
             [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.comparerEnable[e].polarity); });
    }
    b.endGroup();

    b.u8(1, FIELD(peakSelectionMode));
    b.u16(3000, FIELD(peakDetection.heightThreshold));
    b.u16(5000, FIELD(peakDetection.sharpnessThreshold));
    b.u16(500, FIELD(peakDetection.minPeakSpacing));
    b.u8(7, FIELD(expectedPeakNum));
    // The two peak counts are fields of the record themselves, so these count items name a field;
    // the other counts only steer the parser and are not kept.
    b.beginGroup(counts.peakIndexes, FIELD(peakSelectionIndexCount));
    for (unsigned k = 0; k < counts.peakIndexes; ++k) {
        // The list has nine entries, 0 to 8. The ninth index and all after it share entry 8, so
        // with twelve indexes it ends up holding 12.
        const unsigned e = k < 8 ? k : 8;
        b.u8(static_cast<std::uint8_t>(k + 1),
             [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.peakSelectionIndex[e]); });
    }
    b.endGroup();
    b.beginGroup(counts.peakWindows, FIELD(peakSelectionWindowCount));
    for (unsigned k = 0; k < counts.peakWindows; ++k) {
        const unsigned e = k < 8 ? k : 8;
        b.u16(static_cast<std::uint16_t>(20 + 100 * k), [e](const ZRQV_DeviceConfig& c) {
            return bytesOf(c.peakSelectionWindow[e].startPixel);
        });
        b.u16(static_cast<std::uint16_t>(60 + 100 * k), [e](const ZRQV_DeviceConfig& c) {
            return bytesOf(c.peakSelectionWindow[e].endPixel);
        });
    }
    b.endGroup();

    b.u8(11, FIELD(samplingInterval));
    b.u8(1, FIELD(lightSourceState));
    // Tenths, so 655 reads 65.5. The manual exposure time below is in fortieths, where 4 reads
    // 0.1, and the laser power 555 reads 55.5.
    b.u16(655, FIELD(autoExposureTarget));
    b.u8(1, FIELD(exposureSetting.mode));
    b.u16(4, FIELD(exposureSetting.manualExposureTime));
    b.u16(40000, FIELD(exposureSetting.autoExposureTimeUpper));
    b.u16(555, FIELD(exposureSetting.manualLaserPower));
    b.u16(1000, FIELD(exposureSetting.autoLaserPowerUpper));
    b.u16(5, FIELD(exposureSetting.autoLaserPowerLower));
    b.beginGroup(counts.regions);
    // One wire entry feeds two record arrays, the region and its sub-sampling mode. Entry 0 sends
    // 12, 512, 1, entry 1 sends 112, 511, 0, and a surplus third sends 212, 510, 1.
    for (unsigned i = 0; i < counts.regions; ++i) {
        const unsigned e = i < 1 ? i : 1;
        b.u16(static_cast<std::uint16_t>(12 + 100 * i),
              [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.roiSetting[e].startPixel); });
        b.u16(static_cast<std::uint16_t>(512 - i),
              [e](const ZRQV_DeviceConfig& c) { return bytesOf(c.roiSetting[e].pixelCount); });
        b.u8(static_cast<std::uint8_t>((i + 1) % 2), [e](const ZRQV_DeviceConfig& c) {
            return bytesOf(c.pixelSubSamplingSetting[e].mode);
        });
    }
    b.endGroup();
    b.u8(2, FIELD(pixelOutDataType));
    // Needs all 16 bits unsigned: read as a signed value, 0xABCD would be negative.
    b.u16(0xABCD, FIELD(saturateThresh));
    b.u8(247, FIELD(modbusSlaveAddr));
    b.u8(3, FIELD(npnInputFunc));
    b.u8(1, FIELD(npnTriggerSetting.mode));
    b.u8(1, FIELD(npnTriggerSetting.level));
    b.u16(0x0FFF, FIELD(npnTriggerSetting.edgePoints));
    b.u8(7, FIELD(npnTriggerSetting.filterWidth));
    b.u8(1, FIELD(npnTriggerEventCountMode));
    b.u8(1, FIELD(npnOutputFunc[0]));
    b.u8(0, FIELD(npnOutputFunc[1]));
    b.u8(2, FIELD(syncTriggerSource));
    b.u8(1, FIELD(rs485ResistanceEnable));
    b.u8(2, FIELD(syncHostMeasureDataType));
    b.u8(1, FIELD(syncSlaveDataChoose));
    b.u8(1, FIELD(mathSetting.sign1));
    b.u8(0xFF, FIELD(mathSetting.sign2));  // a signed byte: reads -1
    return b;
}

TEST(AllParametersBlock, DistinctBlockFillsEachFieldFromItsOwnItem) {
    TestBlock b = distinctBlock();
    // Appended past the builder, so no item describes these two bytes.
    b.bytes += "\xDE\xAD";  // bytes after the MATH signs are ignored
    const ZRQV_DeviceConfig c = parseAll(b.bytes);

    // Over the sentinel record: the map of distance 2, the list entries past their counts, the
    // manual output code and the CMOS and output chip models have no item and keep the sentinel.
    ZRQV_DeviceConfig want = sentinelConfig();
    // Different bytes in each place make a wrong byte order visible, as do the unique id and the
    // addresses.
    want.versionInfo.hardwareVersion = 0x01020304;
    setBytes(want.versionInfo.softwareVersion, "\x11\x12\x13\x14");
    setBytes(want.versionInfo.fpgaVersion, "\x21\x22\x23\x24");
    setBytes(want.versionInfo.serialNumber, kDistinctSerial);
    want.uniqueId = static_cast<std::int32_t>(0x89ABCDEF);
    want.installMode = ZRQV_INSTALL_REFLECTIVE;
    want.ethernetParam.address = {{192, 168, 0, 10}};
    want.ethernetParam.subnetMask = {{255, 255, 255, 0}};
    want.ethernetParam.gateway = {{192, 168, 0, 1}};
    want.baudRate = ZRQV_BAUD_57600;
    want.outputDataSelection = 0x0206;

    // The range is wire byte 10.
    want.analogOutputSetting = {ZRQV_STATE_ON, ZRQV_ANALOG_4_20MA, 2, -1.5, 2.5, 1};
    want.analogManualSetting.enable = ZRQV_STATE_ON;
    for (int k = 0; k < 5; ++k) {
        // The offset travels first.
        want.analogCorrection[k] = {static_cast<std::uint16_t>(0xFF00 + k),
                                    static_cast<std::uint16_t>(0x7F00 + k)};
    }

    want.timeDomainSampleSetting = {2, 0x0102};
    want.syncPortResistanceEnable = ZRQV_STATE_ON;
    want.syncPortMode = ZRQV_SYNC_PORT_HOST;
    want.syncTriggerCountSetting = {0x0304, 5, 1};
    want.syncHostDataChoose = 5;
    want.syncHostSampleTick = 3;  // ticks travel zero-based
    want.syncLocalSampleTick = 4;
    want.digitalHoldTime[0] = 0x0100;
    want.digitalHoldTime[1] = 0x0101;

    want.mapSetting[0] = {1.5, -2.5};
    want.mapSetting[2] = {-0.5, 12.345678};
    want.temperatureCompensation = -42.0;
    want.filterSetting = {6, 2, 5, 4};
    want.invalidDataHoldSetting.mask = 5;  // NOT 2 AND 7
    want.invalidDataHoldSetting.holdPoints = 0x1234;

    want.statisticSetting[0] = {2, 1};
    want.statisticSoftwareEnable[0] = ZRQV_STATE_ON;
    want.statisticSetting[1] = {0, 2};
    want.statisticSoftwareEnable[1] = ZRQV_STATE_OFF;

    want.comparerSetting[0] = {4, 1.25, 0.01, -1.75, 0.02};
    want.comparerEnable[0] = {3, 1};
    want.comparerSetting[1] = {3, 2.25, 0.02, -2.75, 0.04};
    want.comparerEnable[1] = {2, 0};

    want.peakSelectionMode = ZRQV_PEAK_SELECT_BY_WINDOW;
    want.peakDetection = {3000, 5000, 500};
    want.expectedPeakNum = 7;
    want.peakSelectionIndexCount = 3;
    want.peakSelectionIndex[0] = 1;
    want.peakSelectionIndex[1] = 2;
    want.peakSelectionIndex[2] = 3;
    want.peakSelectionWindowCount = 2;
    want.peakSelectionWindow[0] = {20, 60};
    want.peakSelectionWindow[1] = {120, 160};

    want.samplingInterval = ZRQV_SAMPLING_INTERVAL_12_5US;
    want.lightSourceState = ZRQV_STATE_ON;
    want.autoExposureTarget = 65.5;
    want.exposureSetting = {1, 0.1, 1000.0, 55.5, 100.0, 0.5};
    want.roiSetting[0] = {12, 512};
    want.pixelSubSamplingSetting[0].mode = ZRQV_PIXEL_SUBSAMPLING_HALF;
    want.roiSetting[1] = {112, 511};
    want.pixelSubSamplingSetting[1].mode = ZRQV_PIXEL_SUBSAMPLING_NONE;
    want.pixelOutDataType = ZRQV_PIXEL_SHARPNESS_IMAGE;
    want.saturateThresh = 0xABCD;
    want.modbusSlaveAddr = 247;  // unsigned
    want.npnInputFunc = ZRQV_NPN_INPUT_STATISTIC_ENABLE;
    want.npnTriggerSetting = {1, 1, 0x0FFF, 7};
    want.npnTriggerEventCountMode = ZRQV_STATE_ON;
    want.npnOutputFunc[0] = ZRQV_NPN_OUTPUT_COMPARATOR;
    want.npnOutputFunc[1] = ZRQV_NPN_OUTPUT_UNUSED;
    want.syncTriggerSource = ZRQV_SYNC_TRIG_NPN_INPUT;
    want.rs485ResistanceEnable = ZRQV_STATE_ON;
    want.syncHostMeasureDataType = ZRQV_SYNC_HOST_THICKNESS;
    want.syncSlaveDataChoose = ZRQV_SYNC_SLAVE_HOST_DATA;
    want.mathSetting = {1, -1};  // the second sign is a signed byte

    EXPECT_EQ(recordText(c), recordText(want));
}

TEST(AllParametersBlock, EveryItemOfTheDistinctBlockIsChecked) {
    // Guards the cut test below: each field item of the block names its field.
    const TestBlock b = distinctBlock();
    std::size_t withField = 0;
    for (const BlockItem& item : b.items) {
        withField += item.field ? 1 : 0;
    }
    // Holds only if no bytes were added without an item. A gap there would put the cuts of the
    // next test out of step with the block.
    EXPECT_EQ(b.items.back().end, b.bytes.size());
    // The default counts give 123 items with a field; the lower bound leaves room for small
    // changes but catches a block that lost its fields.
    EXPECT_GT(withField, 100u);
}

// ---------------------------------------------------------------------------------------------
// Blocks cut short.

TEST(AllParametersBlock, CutAtEveryItemBoundaryGivesTheDefinedPartialRecord) {
    const TestBlock b = distinctBlock();
    const ZRQV_DeviceConfig sentinel = sentinelConfig();
    // Expected values come from two records: this full parse for items inside the cut, and the
    // sentinel for fields the parser must leave alone. Whether the full parse is right is settled
    // by the comparison with the distinct values above.
    const ZRQV_DeviceConfig full = parseAll(b.bytes);

    // A cut after one byte is left out on purpose: a lone byte is not skipped as a leading byte
    // but read as data, which has its own test below. Hence 2 is listed by hand and the loop takes
    // only later ends.
    std::vector<std::size_t> cuts{0, 2};
    for (const BlockItem& item : b.items) {
        if (item.end > 2) {
            cuts.push_back(item.end);
        }
    }
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("block of " + std::to_string(cut) + " bytes");
        const ZRQV_DeviceConfig partial = parsePrefix(b.bytes, cut);
        for (std::size_t i = 0; i < b.items.size(); ++i) {
            const BlockItem& item = b.items[i];
            if (!item.field) {
                continue;
            }
            SCOPED_TRACE("item ending at " + std::to_string(item.end));
            std::string expected;
            // A missing count reads 0, so its entries are not touched; a count that was read makes
            // the parser write all its entries, as zeros where data is lacking. The hold-time
            // count ends at 101: a cut there gives two hold times of 0, while a cut at 100 leaves
            // both at the sentinel.
            const bool groupRead = item.countItem < 0 || b.items[item.countItem].end <= cut;
            if (item.end <= cut) {
                expected = item.field(full);
            } else if (item.keptWhenAbsent || !groupRead) {
                expected = item.field(sentinel);
            } else if (!item.whenAbsent.empty()) {
                expected = item.whenAbsent;  // an absent item reads 0 before its conversion
            } else {
                // Only the size is taken from the full record. All-zero bytes also stand for 0.0,
                // so this covers the double fields.
                expected = std::string(item.field(full).size(), '\0');
            }
            // Stops at the first difference; the two traces name the cut and the item.
            ASSERT_EQ(item.field(partial), expected);
        }
    }
}

// Beyond the return value tested in parsePrefix, this relies on the address sanitizer. Unlike the
// cuts above, most of these lengths end inside an item, where a wrong bounds check would read too
// far.
TEST(AllParametersBlock, EveryPrefixParsesWithoutReadingPastTheEnd) {
    const std::string blocks[] = {knownBlock(), distinctBlock().bytes};
    for (const std::string& block : blocks) {
        for (std::size_t length = 0; length <= block.size(); ++length) {
            parsePrefix(block, length);
        }
    }
}

TEST(AllParametersBlock, EmptyBlockKeepsSerialNumberAndGroupsAndZeroesTheRest) {
    const ZRQV_DeviceConfig c = parsePrefix(std::string(), 0);
    EXPECT_EQ(serialText(c), std::string(19, '\xA5'));
    // The counts are missing and read 0, so these group fields must still hold 0xA5 in every byte.
    EXPECT_EQ(bytesOf(c.analogOutputSetting), std::string(sizeof c.analogOutputSetting, '\xA5'));
    EXPECT_EQ(bytesOf(c.analogCorrection), std::string(sizeof c.analogCorrection, '\xA5'));
    EXPECT_EQ(bytesOf(c.digitalHoldTime), std::string(sizeof c.digitalHoldTime, '\xA5'));
    EXPECT_EQ(bytesOf(c.statisticSetting), std::string(sizeof c.statisticSetting, '\xA5'));
    EXPECT_EQ(bytesOf(c.comparerSetting), std::string(sizeof c.comparerSetting, '\xA5'));
    EXPECT_EQ(bytesOf(c.peakSelectionIndex), std::string(sizeof c.peakSelectionIndex, '\xA5'));
    EXPECT_EQ(bytesOf(c.roiSetting), std::string(sizeof c.roiSetting, '\xA5'));
    EXPECT_EQ(c.versionInfo.hardwareVersion, 0);
    EXPECT_EQ(c.uniqueId, 0);
    EXPECT_EQ(c.peakSelectionIndexCount, 0);
    EXPECT_EQ(c.samplingInterval, 0);
    EXPECT_DOUBLE_EQ(c.exposureSetting.manualExposureTime, 0.0);
    EXPECT_EQ(c.mathSetting.sign2, 0);
    // An absent item reads 0 before its conversion.
    EXPECT_EQ(c.syncHostSampleTick, 1);
    EXPECT_EQ(c.invalidDataHoldSetting.mask, 7);
}

TEST(AllParametersBlock, OneByteBlockIsReadFromItsFirstByte) {
    const ZRQV_DeviceConfig c = parsePrefix(std::string(1, '\x42'), 1);
    // Four bytes do not fit into a block of one, so the hardware version reads 0 and the cursor
    // stays at the start. The next item that fits is the first software-version byte, which takes
    // 0x42.
    EXPECT_EQ(c.versionInfo.hardwareVersion, 0);
    EXPECT_EQ(c.versionInfo.softwareVersion[0], 0x42);
    EXPECT_EQ(c.versionInfo.softwareVersion[1], 0);
    EXPECT_EQ(c.versionInfo.fpgaVersion[0], 0);
    EXPECT_EQ(c.uniqueId, 0);
    EXPECT_EQ(c.outputDataSelection, 0);
}

TEST(AllParametersBlock, CutInsideU16LeavesItZeroAndTheNextByteItemTakesTheLeftover) {
    // The output-data mask 0x0206 sits at offsets 51-52, the analog-output count at 53.
    const TestBlock b = distinctBlock();
    ZRQV_DeviceConfig start = sentinelConfig();
    const ZRQV_DeviceConfig c = parsePrefix(b.bytes, 52, start);
    EXPECT_EQ(c.outputDataSelection, 0);
    // The count took the byte 0x02: two groups, each read as zeros, and no correction pairs.
    EXPECT_EQ(c.analogOutputSetting.enable, ZRQV_STATE_OFF);
    EXPECT_EQ(c.analogOutputSetting.range, ZRQV_ANALOG_0_5V);
    EXPECT_DOUBLE_EQ(c.analogOutputSetting.mapEnd, 0.0);
    EXPECT_EQ(c.analogManualSetting.enable, ZRQV_STATE_OFF);
    EXPECT_EQ(bytesOf(c.analogCorrection), bytesOf(start.analogCorrection));
}

TEST(AllParametersBlock, ShortSerialNumberKeepsTheOldOneButLaterItemsStillRead) {
    // The block ends one byte short of the whole serial number: the 19-byte item does not fit,
    // so the cursor stays and the 4-byte unique id takes the first serial bytes.
    const TestBlock b = distinctBlock();
    // The serial number starts at offset 14 and 18 of its 19 bytes are present.
    const ZRQV_DeviceConfig c = parsePrefix(b.bytes, 14 + 18);
    EXPECT_EQ(serialText(c), std::string(19, '\xA5'));
    EXPECT_EQ(c.uniqueId, 0x5A32 << 16 | 0x4234);  // "Z2B4"
}

// ---------------------------------------------------------------------------------------------
// Counted groups.

struct GroupCase {
    // Shown as the trace of a failure, so it should say what the counts provoke.
    const char* name;
    GroupCounts counts;
    std::function<void(const ZRQV_DeviceConfig&)> check;
};

std::string sentinelBytes(std::size_t size) {
    return std::string(size, '\xA5');
}

// Built at the first call and kept for the whole run, so the returned reference stays valid.
// Counts that a case does not name keep their defaults from GroupCounts, and named ones must
// follow the order in which that struct declares them.
const std::vector<GroupCase>& groupCases() {
    static const std::vector<GroupCase> cases = {
        {"second analog group wins",
         {.analogGroups = 2, .correctionPairs = 1},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.analogOutputSetting.enable, ZRQV_STATE_OFF);
             EXPECT_EQ(c.analogOutputSetting.range, ZRQV_ANALOG_PM_10V);
             EXPECT_EQ(c.analogOutputSetting.dataSource, 3);
             EXPECT_DOUBLE_EQ(c.analogOutputSetting.mapStart, -2.5);
             EXPECT_DOUBLE_EQ(c.analogOutputSetting.mapEnd, 3.5);
             EXPECT_EQ(c.analogOutputSetting.invalidOutput, 0);
             EXPECT_EQ(c.analogManualSetting.enable, ZRQV_STATE_OFF);
             // Group 1 wrote its only pair, 0x7F00 + 16, over that of group 0. Entry 1 got no pair
             // from either group and keeps the sentinel in its two 16-bit values.
             EXPECT_EQ(c.analogCorrection[0].offset, 0x7F10);
             EXPECT_EQ(c.analogCorrection[0].gain, 0xFF10);
             EXPECT_EQ(bytesOf(c.analogCorrection[1]), sentinelBytes(4));
         }},
        {"sixth correction pair lands in the entry of range 4",
         {.correctionPairs = 6},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.analogCorrection[3].offset, 0x7F03);
             // Pair 5 has replaced 0x7F04 of pair 4, while entry 3 before it is unchanged.
             EXPECT_EQ(c.analogCorrection[4].offset, 0x7F05);
             EXPECT_EQ(c.analogCorrection[4].gain, 0xFF05);
         }},
        {"no analog group",
         {.analogGroups = 0},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(bytesOf(c.analogOutputSetting), sentinelBytes(sizeof c.analogOutputSetting));
             EXPECT_EQ(bytesOf(c.analogManualSetting), sentinelBytes(sizeof c.analogManualSetting));
             EXPECT_EQ(bytesOf(c.analogCorrection), sentinelBytes(sizeof c.analogCorrection));
         }},
        {"no correction pairs",
         {.correctionPairs = 0},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.analogOutputSetting.range, ZRQV_ANALOG_4_20MA);
             EXPECT_EQ(bytesOf(c.analogCorrection), sentinelBytes(sizeof c.analogCorrection));
         }},
        {"surplus hold times overwrite channel 1",
         {.holdTimes = 3},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.digitalHoldTime[0], 0x0100);
             // The third hold time, 0x0100 + 2, replaced the second.
             EXPECT_EQ(c.digitalHoldTime[1], 0x0102);
         }},
        {"no hold times",
         {.holdTimes = 0},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(bytesOf(c.digitalHoldTime), sentinelBytes(sizeof c.digitalHoldTime));
             EXPECT_EQ(c.invalidDataHoldSetting.holdPoints, 0x1234);  // later items still line up
         }},
        {"surplus statistics overwrite channel 1",
         {.statistics = 3},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.statisticSetting[0].dataSource, 2);
             // Values of the third entry: (2 + 2) % 3 = 1 for the source, (1 + 2) % 3 = 0 for the
             // type.
             EXPECT_EQ(c.statisticSetting[1].dataSource, 1);
             EXPECT_EQ(c.statisticSetting[1].statisticType, 0);
             EXPECT_EQ(c.statisticSoftwareEnable[1], ZRQV_STATE_ON);
         }},
        {"no statistics",
         {.statistics = 0},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(bytesOf(c.statisticSetting), sentinelBytes(sizeof c.statisticSetting));
             EXPECT_EQ(bytesOf(c.statisticSoftwareEnable),
                       sentinelBytes(sizeof c.statisticSoftwareEnable));
             // The group that follows still starts at its own count byte.
             EXPECT_EQ(c.comparerSetting[1].dataSource, 3);
         }},
        {"surplus comparators overwrite channel 1",
         {.comparators = 3},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.comparerSetting[0].dataSource, 4);
             EXPECT_EQ(c.comparerSetting[1].dataSource, 2);
             EXPECT_DOUBLE_EQ(c.comparerSetting[1].upperLimit, 3.25);
             EXPECT_EQ(c.comparerEnable[1].enableMode, 1);
             EXPECT_EQ(c.comparerEnable[1].polarity, 1);
         }},
        {"no comparators",
         {.comparators = 0},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(bytesOf(c.comparerSetting), sentinelBytes(sizeof c.comparerSetting));
             EXPECT_EQ(bytesOf(c.comparerEnable), sentinelBytes(sizeof c.comparerEnable));
             EXPECT_EQ(c.peakDetection.sharpnessThreshold, 5000);
         }},
        {"twelve peak indexes: count kept, the last nine entries bounded",
         {.peakIndexes = 12, .peakWindows = 12},
         [](const ZRQV_DeviceConfig& c) {
             // The record keeps the count as it was sent, 12, although the list holds nine
             // entries. Code that loops up to this count has to limit it to the size of the list
             // itself.
             EXPECT_EQ(c.peakSelectionIndexCount, 12);
             EXPECT_EQ(c.peakSelectionIndex[7], 8);
             EXPECT_EQ(c.peakSelectionIndex[8], 12);
             EXPECT_EQ(c.peakSelectionWindowCount, 12);
             EXPECT_EQ(c.peakSelectionWindow[7].startPixel, 720);
             // Window 11 is the last one written to entry 8: 20 + 100 * 11 = 1120.
             EXPECT_EQ(c.peakSelectionWindow[8].startPixel, 1120);
             EXPECT_EQ(c.peakSelectionWindow[8].endPixel, 1160);
             EXPECT_EQ(c.samplingInterval, ZRQV_SAMPLING_INTERVAL_12_5US);
         }},
        {"no peak indexes or windows",
         {.peakIndexes = 0, .peakWindows = 0},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.peakSelectionIndexCount, 0);
             EXPECT_EQ(bytesOf(c.peakSelectionIndex), sentinelBytes(sizeof c.peakSelectionIndex));
             EXPECT_EQ(c.peakSelectionWindowCount, 0);
             EXPECT_EQ(bytesOf(c.peakSelectionWindow), sentinelBytes(sizeof c.peakSelectionWindow));
         }},
        {"surplus regions overwrite entry 1",
         {.regions = 3},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(c.roiSetting[0].startPixel, 12);
             EXPECT_EQ(c.roiSetting[1].startPixel, 212);
             // The third region has 512 - 2 = 510 pixels, and its mode 1 returns to half
             // sub-sampling after the 0 of the second.
             EXPECT_EQ(c.roiSetting[1].pixelCount, 510);
             EXPECT_EQ(c.pixelSubSamplingSetting[1].mode, ZRQV_PIXEL_SUBSAMPLING_HALF);
         }},
        {"no regions",
         {.regions = 0},
         [](const ZRQV_DeviceConfig& c) {
             EXPECT_EQ(bytesOf(c.roiSetting), sentinelBytes(sizeof c.roiSetting));
             EXPECT_EQ(bytesOf(c.pixelSubSamplingSetting),
                       sentinelBytes(sizeof c.pixelSubSamplingSetting));
             EXPECT_EQ(c.saturateThresh, 0xABCD);
         }},
    };
    return cases;
}

TEST(AllParametersBlock, CountedGroupsWithSurplusEntriesAndWithCountZero) {
    for (const GroupCase& groupCase : groupCases()) {
        SCOPED_TRACE(groupCase.name);
        // Each case starts from a fresh sentinel record, so nothing carries over from the case
        // before.
        const ZRQV_DeviceConfig c = parseAll(distinctBlock(groupCase.counts).bytes);
        groupCase.check(c);
        // Whatever the counts, everything after the groups stays in step.
        EXPECT_EQ(c.modbusSlaveAddr, 247);
        // The last byte of the block, so one byte too many or too few in whichever group would
        // change it.
        EXPECT_EQ(c.mathSetting.sign2, -1);
    }
}

TEST(AllParametersBlock, LargestCountsStayInsideTheRecord) {
    GroupCounts most;
    // 255 is the most a count byte can carry. The analog part alone then takes 255 groups of 14 +
    // 255 * 4 bytes, 263670 in all, while the record has room for one group and five pairs.
    most.analogGroups = most.correctionPairs = most.holdTimes = most.statistics = 255;
    most.comparators = most.peakIndexes = most.peakWindows = most.regions = 255;
    const TestBlock b = distinctBlock(most);
    const ZRQV_DeviceConfig c = parseAll(b.bytes);
    EXPECT_EQ(c.peakSelectionIndexCount, 255);
    // Index 254 sends 255 and is the last of the 247 values written to entry 8.
    EXPECT_EQ(c.peakSelectionIndex[8], 255);
    EXPECT_EQ(c.peakSelectionWindowCount, 255);
    EXPECT_EQ(c.mathSetting.sign2, -1);
    // Neighbours of the bounded lists are not overrun.
    EXPECT_EQ(bytesOf(c.cmosModel), "\xA5\xA5\xA5\xA5");
}

TEST(AllParametersBlock, CountBeyondTheDataReadsZeroEntriesWithoutOverrun) {
    // A block that ends right after an analog-output count of 255.
    std::string block = distinctBlock().bytes.substr(0, 53);
    block.push_back('\xFF');
    const ZRQV_DeviceConfig c = parseAll(block);
    EXPECT_EQ(c.analogOutputSetting.range, ZRQV_ANALOG_0_5V);
    EXPECT_DOUBLE_EQ(c.analogOutputSetting.mapStart, 0.0);
    // Each of the 255 groups reads its pair count as 0 too, so no correction is written, not even
    // with zeros.
    EXPECT_EQ(bytesOf(c.analogCorrection), sentinelBytes(sizeof c.analogCorrection));
    EXPECT_EQ(c.outputDataSelection, 0x0206);
}

// ---------------------------------------------------------------------------------------------
// Conversions of single items.

TEST(AllParametersBlock, ItemConversions) {
    const TestBlock reference = distinctBlock();
    struct Case {
        const char* name;
        std::size_t offset;  // of the item in the distinct block
        // Replacement bytes as they travel. Values with zero bytes need an explicit length,
        // because a plain literal would end at the first zero and replace fewer bytes or none.
        std::string wire;
        std::function<void(const ZRQV_DeviceConfig&)> check;
    };
    // Offsets in the distinct block with the default counts.
    constexpr std::size_t kRange = 55, kHostTick = 98, kInvalidMask = 130, kSlope0 = 106;
    const Case cases[] = {
        {"range byte 10 is 4-20 mA", kRange, "\x0A",
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.analogOutputSetting.range, 4); }},
        {"range byte 4 is also 4-20 mA", kRange, "\x04",
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.analogOutputSetting.range, 4); }},
        {"other range bytes keep their value", kRange, "\x07",
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.analogOutputSetting.range, 7); }},
        {"tick byte 0 is tick 1", kHostTick, std::string(1, '\0'),
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.syncHostSampleTick, 1); }},
        {"invalid mask byte 0 is 7", kInvalidMask, std::string(1, '\0'),
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.invalidDataHoldSetting.mask, 7); }},
        {"invalid mask byte FF is 0", kInvalidMask, "\xFF",
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.invalidDataHoldSetting.mask, 0); }},
        {"slope 0x00100000 is 1.0", kSlope0, std::string("\x00\x10\x00\x00", 4),
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.mapSetting[0].slope, 1.0); }},
        {"offset 1000000 is 1.0", kSlope0 + 4, std::string("\x00\x0F\x42\x40", 4),
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.mapSetting[0].offset, 1.0); }},
        {"most negative slope", kSlope0, std::string("\x80\x00\x00\x00", 4),
         [](const ZRQV_DeviceConfig& c) { EXPECT_EQ(c.mapSetting[0].slope, -2048.0); }},
    };
    // The offsets above point at the items they name.
    ASSERT_EQ(reference.bytes[kRange], '\x0A');
    // These stops matter when distinctBlock or its default counts change: without them a case
    // would patch some other item and blame the conversion.
    ASSERT_EQ(reference.bytes[kHostTick], '\x02');
    ASSERT_EQ(reference.bytes[kInvalidMask], '\x02');
    ASSERT_EQ(reference.bytes.substr(kSlope0, 4), std::string("\x00\x18\x00\x00", 4));
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string block = reference.bytes;
        // Replaces as many bytes as it inserts, so the other items keep their offsets.
        block.replace(testCase.offset, testCase.wire.size(), testCase.wire);
        testCase.check(parseAll(block));
    }
}

TEST(AllParametersBlock, ParserNeverClearsTheRecordFirst) {
    // Starts from zeros and not from the sentinel, with marked values in fields that no item
    // fills. A parser that reset the record before reading would turn these back to 0.
    ZRQV_DeviceConfig start{};
    start.cmosModel = 4;
    start.analogOutputChipModel = -7;
    start.mapSetting[1] = {2.0, 3.0};
    start.analogManualSetting.outputCode = 999;
    const ZRQV_DeviceConfig c = parseAll(knownBlock(), start);
    EXPECT_EQ(c.cmosModel, 4);
    EXPECT_EQ(c.analogOutputChipModel, -7);
    EXPECT_DOUBLE_EQ(c.mapSetting[1].slope, 2.0);
    EXPECT_DOUBLE_EQ(c.mapSetting[1].offset, 3.0);
    EXPECT_EQ(c.analogManualSetting.outputCode, 999);
}

}  // namespace
