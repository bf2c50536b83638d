// Peak detection, peak selection, binning and pixel-output commands against a simulated
// controller: writes read back through getter and cache, argument boundaries refused before
// anything is sent, refused and short replies, the delivery rules of the two list getters (never
// past nine entries, whatever count the controller reports), the ROI pixel limit query and the
// model defaults.

#include "SdkCommandTest.h"
#include "ZRQVPixelLimits.h"

namespace {

using namespace sdktest;

// One code serves both directions of a parameter, and the flag beside it tells a read from a
// write. The detected number is paired only with kRead in the tables below, since it has no setter
// there.
constexpr std::uint16_t kPeakMode = 0x0C60;
constexpr std::uint16_t kPeakDetection = 0x0C61;
constexpr std::uint16_t kExpectedPeaks = 0x0C62;
constexpr std::uint16_t kPeakIndex = 0x0C63;
constexpr std::uint16_t kPeakWindow = 0x0C64;
constexpr std::uint16_t kDetectedPeaks = 0x0C65;
constexpr std::uint16_t kPixelBinning = 0x0D31;
constexpr std::uint16_t kPixelOutType = 0x0E10;

using Write = Call;
using Read = ReadText;
using CachedField = CacheView;

// ---- The getters, each with a marker output ----

Read readMode = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // 99 stands for an output the getter never touched. It differs from the -1 that an empty reply
    // delivers, so the two outcomes give different texts.
    ZRQV_PEAK_SELECTION_MODE value = static_cast<ZRQV_PEAK_SELECTION_MODE>(99);
    const ZRQV_ERRCODE rc = sdk.GetPeakSelectionMode(id, &value);
    *out = describe(static_cast<std::int32_t>(value));
    return rc;
};
Read readDetection = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // An empty reply fills the record with zeros, so the marker must not be zero, or an untouched
    // output would look like a delivered one.
    ZRQV_PeakDetection value{-1, -1, -1};
    const ZRQV_ERRCODE rc = sdk.GetPeakDetection(id, &value);
    *out = describe(value);
    return rc;
};
Read readExpected = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // The marker is neither a number the setter accepts (1 to 9) nor the 255 that an empty reply
    // gives.
    int value = -99;
    const ZRQV_ERRCODE rc = sdk.GetExpectedPeakNum(id, &value);
    *out = describe(value);
    return rc;
};
// The list getters with room for nine; the marker shows what a failed call leaves (count 0).
Read readIndexes = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    int values[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The count has to be overwritten even by a failing call, because it decides how many entries
    // go into the text. A refused read therefore shows as "0:".
    int count = 99;
    const ZRQV_ERRCODE rc = sdk.GetPeakSelectionIndex(id, values, 9, &count);
    *out = listText(values, count);
    return rc;
};
Read readWindows = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    ZRQV_PeakSelectionWindow values[9];
    // Every entry starts as -1, so a zero in the text, as in "2: 20 0 0 0" for a cut reply, was
    // written by the getter and not left over from the array.
    for (auto& w : values) {
        w = {-1, -1};
    }
    int count = 99;
    const ZRQV_ERRCODE rc = sdk.GetPeakSelectionWindow(id, values, 9, &count);
    *out = listText(values, count);
    return rc;
};
Read readDetected = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // -1 would not do as a marker here: it is what an empty reply gives for this number.
    int value = -99;
    const ZRQV_ERRCODE rc = sdk.GetCurrentDetectedPeakNum(id, &value);
    *out = describe(value);
    return rc;
};
Read readBinning = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // The two bytes differ from each other, so a swapped or half-written pair shows. They also
    // differ from 255, which a missing byte becomes.
    ZRQV_PixelBinningSetting value{{0x11, 0x22}};
    const ZRQV_ERRCODE rc = sdk.GetPixelBinningSetting(id, &value);
    *out = describe(value);
    return rc;
};
Read readOutType = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    ZRQV_PIXEL_OUTDATA_TYPE value = static_cast<ZRQV_PIXEL_OUTDATA_TYPE>(99);
    const ZRQV_ERRCODE rc = sdk.GetPixelOutDataType(id, &value);
    *out = describe(static_cast<std::int32_t>(value));
    return rc;
};

// The cached views turn a field of the configuration record into the same text form as the getters
// above, so a table row can state both expectations as plain strings.
CachedField cachedMode = [](const ZRQV_DeviceConfig& c) {
    return describe(static_cast<std::int32_t>(c.peakSelectionMode));
};
CachedField cachedDetection = [](const ZRQV_DeviceConfig& c) { return describe(c.peakDetection); };
CachedField cachedExpected = [](const ZRQV_DeviceConfig& c) { return describe(c.expectedPeakNum); };
// The cached lists with their raw count byte; at most the nine stored entries are shown.
CachedField cachedIndexes = [](const ZRQV_DeviceConfig& c) {
    // The count before the bar is the stored one and may exceed the array: after a reply reporting
    // twelve entries the text starts "12|9:". Without the cap, the list would be read past its
    // nine slots.
    return std::to_string(c.peakSelectionIndexCount) + "|" +
           listText(c.peakSelectionIndex, std::min<int>(c.peakSelectionIndexCount, 9));
};
CachedField cachedWindows = [](const ZRQV_DeviceConfig& c) {
    return std::to_string(c.peakSelectionWindowCount) + "|" +
           listText(c.peakSelectionWindow, std::min<int>(c.peakSelectionWindowCount, 9));
};
CachedField cachedOutType = [](const ZRQV_DeviceConfig& c) {
    return describe(static_cast<std::int32_t>(c.pixelOutDataType));
};

// ---- Write, read back, cache ----

std::vector<WriteReadCase> parameterCases() {
    // These arrays are static because the row lambdas capture nothing and run after this function
    // has returned. Values above one byte go out high byte first: window (20, 1023) becomes 00 14
    // 03 FF, after a leading count byte.
    static const int indexes[] = {3, 1};
    static const ZRQV_PeakSelectionWindow windows[] = {{20, 1023}, {100, 200}};
    return {
        {"selection mode by window",
         [](auto& s, int id) { return s.SetPeakSelectionMode(id, ZRQV_PEAK_SELECT_BY_WINDOW); },
         {kPeakMode, kWrite, bytes({0x01})},
         readMode,
         "1",
         cachedMode,
         "1"},
        {"detection at the upper bounds",
         [](auto& s, int id) {
             // The highest values the setter accepts; boundaryCases refuses 3001, 5001 and 501. On
             // the wire 3000 is 0B B8, 5000 is 13 88 and 500 is 01 F4.
             return s.SetPeakDetection(id, ZRQV_PeakDetection{3000, 5000, 500});
         },
         {kPeakDetection, kWrite, bytes({0x0B, 0xB8, 0x13, 0x88, 0x01, 0xF4})},
         readDetection,
         "3000 5000 500",
         cachedDetection,
         "3000 5000 500"},
        {"expected number",
         [](auto& s, int id) { return s.SetExpectedPeakNum(id, 9); },
         {kExpectedPeaks, kWrite, bytes({0x09})},
         readExpected,
         "9",
         cachedExpected,
         "9"},
        {"index list",
         [](auto& s, int id) { return s.SetPeakSelectionIndex(id, indexes, 2); },
         {kPeakIndex, kWrite, bytes({0x02, 0x03, 0x01})},
         readIndexes,
         "2: 3 1",
         cachedIndexes,
         "2|2: 3 1"},
        {"window list",
         [](auto& s, int id) { return s.SetPeakSelectionWindow(id, windows, 2); },
         {kPeakWindow, kWrite, bytes({0x02, 0x00, 0x14, 0x03, 0xFF, 0x00, 0x64, 0x00, 0xC8})},
         readWindows,
         "2: 20 1023 100 200",
         cachedWindows,
         "2|2: 20 1023 100 200"},
        {"binning bytes",
         [](auto& s, int id) {
             // Each byte is sent as given. The row has no cached view, so only the frame and the
             // getter speak for this setting.
             return s.SetPixelBinningSetting(id, ZRQV_PixelBinningSetting{{3, 4}});
         },
         {kPixelBinning, kWrite, bytes({0x03, 0x04})},
         readBinning,
         "3 4",
         nullptr,
         ""},
        {"pixel output type",
         [](auto& s, int id) { return s.SetPixelOutDataType(id, ZRQV_PIXEL_SHARPNESS_IMAGE); },
         {kPixelOutType, kWrite, bytes({0x02})},
         readOutType,
         "2",
         cachedOutType,
         "2"},
    };
}

class PeakCommandTest : public SdkCommandTest {};

// All rows share one connection and run on whatever the earlier rows left behind. That works
// because each row writes a different parameter and expects only its own value back.
TEST_F(PeakCommandTest, EachWriteReadsBackThroughItsGetterAndTheCachedRecord) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    for (const WriteReadCase& c : parameterCases()) {
        SCOPED_TRACE(c.name);
        // A fatal failure inside a helper returns only from that helper; the wrapper makes it end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(runWriteReadCase(c));
    }
}

TEST_F(PeakCommandTest, TheDetectedNumberIsReadButNeverCached) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The number detected is what the spectrum shows (the simulated one has two peaks over the
    // threshold), whatever number was expected.
    ASSERT_EQ(sdk().SetExpectedPeakNum(id, 4), ZRQV_SUCCESS);
    // Taken after the write above, which itself changes the cached expected number. An earlier
    // snapshot would differ from the cache for that reason alone.
    const ZRQV_DeviceConfig before = cache();
    std::string value;
    EXPECT_EQ(readDetected(sdk(), id, &value), ZRQV_SUCCESS);
    // Expecting four and finding two keeps the values apart, so a getter that answered with the
    // expected number would fail here.
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(sameRecord(cache(), before));
    // Only the last frame is compared, as the write of the expected number went out before it.
    EXPECT_EQ(frames().back(), (Frame{kDetectedPeaks, kRead, {}}));
}

// ---- Argument boundaries ----

Write detection(int height, int sharpness, int spacing) {
    // The values are captured by copy, because the table calls the function after this helper has
    // returned.
    return [=](ZRQVProtocolImpl& s, int id) {
        return s.SetPeakDetection(id, ZRQV_PeakDetection{height, sharpness, spacing});
    };
}
// The count is separate from the list so that a row can pass one that does not match, such as {1}
// with count 0. Keep at least count entries in the list, since the setter gets only a bare pointer
// and cannot know its length.
Write indexList(std::vector<int> list, int count) {
    return [list, count](ZRQVProtocolImpl& s, int id) {
        return s.SetPeakSelectionIndex(id, list.data(), count);
    };
}
Write windowList(std::vector<ZRQV_PeakSelectionWindow> list, int count) {
    return [list, count](ZRQVProtocolImpl& s, int id) {
        return s.SetPeakSelectionWindow(id, list.data(), count);
    };
}
// The two rows using this fix the order of checks: count 0 is reported as out of range even with a
// null list, so the count is looked at before the pointer.
Write nullIndexList(int count) {
    return [count](ZRQVProtocolImpl& s, int id) {
        return s.SetPeakSelectionIndex(id, nullptr, count);
    };
}
Write expected(int number) {
    return [number](ZRQVProtocolImpl& s, int id) { return s.SetExpectedPeakNum(id, number); };
}

// Rows that expect an error carry no frame; rows that succeed carry the exact frame. Limits are
// probed from both sides, for example height 99 and 100. The row with -255 matters because its low
// byte is 0x01: a range check made after narrowing to one byte would accept it as 1.
std::vector<BoundaryCase> boundaryCases() {
    const std::vector<int> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A window valid in itself, so rows that use it are refused for their count or for another
    // window. Within one window the range is checked before the order: (10, 5) breaks both rules
    // and gives OUT_OF_VALID_RANGE, while (30, 25) breaks only the order. Equal ends are accepted.
    const ZRQV_PeakSelectionWindow ok{20, 40};
    return {
        {"height 99", detection(99, 100, 2), OUT_OF_VALID_RANGE},
        {"lowest thresholds",
         detection(100, 100, 2),
         ZRQV_SUCCESS,
         {kPeakDetection, kWrite, bytes({0x00, 0x64, 0x00, 0x64, 0x00, 0x02})}},
        {"height 3001", detection(3001, 100, 2), OUT_OF_VALID_RANGE},
        {"sharpness 99", detection(100, 99, 2), OUT_OF_VALID_RANGE},
        {"sharpness 5001", detection(100, 5001, 2), OUT_OF_VALID_RANGE},
        {"spacing 1", detection(100, 100, 1), OUT_OF_VALID_RANGE},
        {"spacing 501", detection(100, 100, 501), OUT_OF_VALID_RANGE},

        {"expected 0", expected(0), OUT_OF_VALID_RANGE},
        {"expected 1", expected(1), ZRQV_SUCCESS, {kExpectedPeaks, kWrite, bytes({0x01})}},
        {"expected 10", expected(10), OUT_OF_VALID_RANGE},
        {"expected -255", expected(-255), OUT_OF_VALID_RANGE},

        {"index count 0", indexList({1}, 0), OUT_OF_VALID_RANGE},
        {"index count 10", indexList({1, 2, 3, 4, 5, 6, 7, 8, 9, 1}, 10), OUT_OF_VALID_RANGE},
        {"index 10 after a good one", indexList({1, 10}, 2), OUT_OF_VALID_RANGE},
        {"index 0", indexList({0}, 1), OUT_OF_VALID_RANGE},
        {"null index list", nullIndexList(1), INVALID_ARG},
        {"null index list with count 0", nullIndexList(0), OUT_OF_VALID_RANGE},
        {"nine indexes",
         indexList(nine, 9),
         ZRQV_SUCCESS,
         {kPeakIndex, kWrite, bytes({9, 1, 2, 3, 4, 5, 6, 7, 8, 9})}},
        {"indexes 1 and 2",
         indexList({1, 2}, 2),
         ZRQV_SUCCESS,
         {kPeakIndex, kWrite, bytes({0x02, 0x01, 0x02})}},

        {"window count 0", windowList({ok}, 0), OUT_OF_VALID_RANGE},
        {"window count 10", windowList(std::vector<ZRQV_PeakSelectionWindow>(10, ok), 10),
         OUT_OF_VALID_RANGE},
        {"null window list",
         [](ZRQVProtocolImpl& s, int id) { return s.SetPeakSelectionWindow(id, nullptr, 1); },
         INVALID_ARG},
        // Window by window: the first window's order error comes before the second's range.
        {"(30,25) then (10,40)", windowList({{30, 25}, {10, 40}}, 2), LOWER_GREATER_THAN_UPPER},
        {"(20,40) then (10,40)", windowList({ok, {10, 40}}, 2), OUT_OF_VALID_RANGE},
        {"start 19", windowList({{19, 40}}, 1), OUT_OF_VALID_RANGE},
        {"end 1024", windowList({{20, 1024}}, 1), OUT_OF_VALID_RANGE},
        {"start below range and above end", windowList({{10, 5}}, 1), OUT_OF_VALID_RANGE},
        {"window (20,1023)",
         windowList({{20, 1023}}, 1),
         ZRQV_SUCCESS,
         {kPeakWindow, kWrite, bytes({0x01, 0x00, 0x14, 0x03, 0xFF})}},
        {"window of one pixel",
         windowList({{500, 500}}, 1),
         ZRQV_SUCCESS,
         {kPeakWindow, kWrite, bytes({0x01, 0x01, 0xF4, 0x01, 0xF4})}},
    };
}

TEST_F(PeakCommandTest, ArgumentChecksComeBeforeTheIdCheckAndSendNothing) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Accepted rows change the controller's settings between the refused ones. This does not
    // disturb the table, as each expected result depends on the arguments alone.
    for (const BoundaryCase& c : boundaryCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(runBoundaryCase(c));
    }
}

// ---- Refused replies ----

TEST_F(PeakCommandTest, ARefusedReplyLeavesCacheAndOutputUntouched) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // A local copy, so that a read-only row can be added for this test.
    std::vector<WriteReadCase> cases = parameterCases();
    // The null write makes the loop skip the write half for this row, and the refused read is
    // still checked.
    cases.push_back(
        {"detected number", nullptr, {kDetectedPeaks, kRead, {}}, readDetected, "", nullptr, ""});
    std::size_t round = 0;
    for (const WriteReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The statuses are handed out in turn and wrap around at the end of the list, which
        // spreads them over the rows without running every pair. A row uses the same status for
        // its write and its read.
        const StatusCase& status = refusedStatuses()[round++ % refusedStatuses().size()];
        // Taken anew for each row, before either refusal, so both comparisons below are made
        // against the same state.
        const ZRQV_DeviceConfig before = cache();
        if (c.write) {
            failNext(c.frame.code, kWrite, status.status);
            EXPECT_EQ(c.write(sdk(), id), status.result);
            EXPECT_TRUE(sameRecord(cache(), before)) << "after the refused write";
        }
        std::string marker;
        // An unknown id makes the getter fail before any reply, and its text then shows what a
        // failed call leaves: "99" for the mode, "0:" for the lists. The result code is ignored
        // because only this text is wanted.
        c.read(sdk(), kUnknownId, &marker);
        failNext(c.frame.code, kRead, status.status);
        std::string value;
        EXPECT_EQ(c.read(sdk(), id, &value), status.result);
        EXPECT_EQ(value, marker) << "the output of a refused read";
        EXPECT_TRUE(sameRecord(cache(), before)) << "after the refused read";
        // A fault that a row did not use up would otherwise strike a later row.
        device().clearFaults();
    }
}

// ---- Short replies ----

std::vector<ShortReplyCase> shortReplyCases() {
    // The simulator starts with indexes {1, 2}, windows (20,1000) twice, detection 100 200 5.
    return {
        {"empty mode", kPeakMode, kRead, 0, readMode, "-1", cachedMode, "-1"},
        {"empty detection", kPeakDetection, kRead, 0, readDetection, "0 0 0", cachedDetection,
         "0 0 0"},
        {"detection cut in the sharpness", kPeakDetection, kRead, 3, readDetection, "100 0 0",
         cachedDetection, "100 0 0"},
        {"empty expected number", kExpectedPeaks, kRead, 0, readExpected, "255", cachedExpected,
         "255"},
        {"empty index list", kPeakIndex, kRead, 0, readIndexes, "0:", cachedIndexes, "0|0:"},
        {"index list missing its last index", kPeakIndex, kRead, 2, readIndexes, "2: 1 0",
         cachedIndexes, "2|2: 1 0"},
        {"window list cut inside the first end", kPeakWindow, kRead, 4, readWindows, "2: 20 0 0 0",
         cachedWindows, "2|2: 20 0 0 0"},
        {"empty detected number", kDetectedPeaks, kRead, 0, readDetected, "-1", nullptr, ""},
        {"one binning byte", kPixelBinning, kRead, 1, readBinning, "0 255", nullptr, ""},
        {"no binning byte", kPixelBinning, kRead, 0, readBinning, "255 255", nullptr, ""},
        {"empty pixel output type", kPixelOutType, kRead, 0, readOutType, "-1", cachedOutType,
         "-1"},
        {"detection echo cut", kPeakDetection, kWrite, 2,
         setterThenCache(detection(300, 400, 10), cachedDetection), "300 0 0", cachedDetection,
         "300 0 0"},
        {"empty index echo", kPeakIndex, kWrite, 0,
         setterThenCache(indexList({4, 5}, 2), cachedIndexes), "0|0:", cachedIndexes, "0|0:"},
        {"window echo without its last end", kPeakWindow, kWrite, 7,
         setterThenCache(windowList({{30, 40}, {50, 60}}, 2), cachedWindows), "2|2: 30 40 50 0",
         cachedWindows, "2|2: 30 40 50 0"},
    };
}

// The cut sizes count payload bytes. Three bytes of detection 100 200 5 are 00 64 00: the height
// is whole, the sharpness has only half its bytes, so it becomes 0, as does the spacing. Seven
// bytes of the window echo hold the count, 30, 40 and 50, and leave the last end at 0. The
// fallback differs by field: 0 for thresholds and list entries, 255 for the expected number and
// binning bytes, -1 for the modes and the detected number.
TEST_F(PeakCommandTest, AShortReplyIsNoErrorAndItsMissingFieldsTakeTheirFallback) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Row order matters. The reads come first, while the controller still holds its starting
    // values; the three rows that write new ones are last.
    for (const ShortReplyCase& c : shortReplyCases()) {
        runShortReplyCase(c);
    }
}

// ---- List delivery ----

TEST_F(PeakCommandTest, ListGettersDeliverNoMoreThanRoomCountAndNineStoredEntries) {
    // The controller reports twelve entries in each list, more than the nine the cache stores.
    ASSERT_NO_FATAL_FAILURE(
        startConnected(zrqvsim::ControllerConfig{}, [](zrqvsim::ControllerRecord& r) {
            // Set directly in the controller's record, because the setter refuses both a count
            // above nine and an index of 10 or more.
            r.peakIndexes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            r.peakWindows.clear();
            for (std::uint16_t i = 1; i <= 12; ++i) {
                // Window i is (100 + i, 200 + i), so the numbers of a delivered window tell which
                // entry it was.
                r.peakWindows.push_back(
                    {static_cast<std::uint16_t>(100 + i), static_cast<std::uint16_t>(200 + i)});
            }
        }));

    // Room for twenty: nine at most, the last slot holding the last entry reported.
    std::vector<int> indexes(20, -1);
    int count = -1;
    ASSERT_EQ(sdk().GetPeakSelectionIndex(id, indexes.data(), 20, &count), ZRQV_SUCCESS);
    EXPECT_EQ(listText(indexes.data(), count), "9: 1 2 3 4 5 6 7 8 12");
    // The tenth slot lies inside the caller's room but past the nine stored entries, so it must
    // keep its marker.
    EXPECT_EQ(indexes[9], -1);
    // The cache keeps the count as reported, not the nine delivered. Code that walks the cached
    // list must cap it first.
    EXPECT_EQ(cache().peakSelectionIndexCount, 12);

    std::vector<ZRQV_PeakSelectionWindow> windows(20, ZRQV_PeakSelectionWindow{-1, -1});
    ASSERT_EQ(sdk().GetPeakSelectionWindow(id, windows.data(), 20, &count), ZRQV_SUCCESS);
    EXPECT_EQ(count, 9);
    // 112 and 212 belong to the twelfth window: the ninth slot ends up with the last entry
    // reported, as in the index list.
    EXPECT_EQ(describe(windows[8]), "112 212");
    EXPECT_EQ(describe(windows[9]), "-1 -1");
    EXPECT_EQ(cache().peakSelectionWindowCount, 12);

    // Room for one, none, or a negative room: the count follows the room.
    struct Room {
        // The room passed to the getter, and beside it the text expected for the delivered list.
        int max;
        const char* indexes;
    };
    for (const Room& room : {Room{1, "1: 1"}, Room{0, "0:"}, Room{-3, "0:"}}) {
        SCOPED_TRACE(room.max);
        std::vector<int> out(9, -1);
        // The delivered count is the smallest of the room, the reported count and nine, and never
        // below zero: a room of 1 gives 1, a room of -3 gives 0.
        ASSERT_EQ(sdk().GetPeakSelectionIndex(id, out.data(), room.max, &count), ZRQV_SUCCESS);
        EXPECT_EQ(listText(out.data(), count), room.indexes);
        EXPECT_EQ(out[1], -1) << "nothing written past the room";
    }

    // Null list or null count: the command still runs and caches.
    device().updateRecord([](zrqvsim::ControllerRecord& r) { r.peakIndexes = {7, 8}; });
    // The controller now reports two entries, so a count of 2 has to come from this read and not
    // from the twelve cached earlier.
    ASSERT_EQ(sdk().GetPeakSelectionIndex(id, nullptr, 9, &count), ZRQV_SUCCESS);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(sdk().GetPeakSelectionIndex(id, indexes.data(), 9, nullptr), ZRQV_SUCCESS);
    // The slot held 1 from the first read, so 7 shows that the list is filled even when no count
    // is asked for.
    EXPECT_EQ(indexes[0], 7);
    // Neither call had both outputs, yet the cached count went from 12 to 2 and the list was
    // replaced.
    EXPECT_EQ(cachedIndexes(cache()), "2|2: 7 8");
}

TEST_F(PeakCommandTest, ListGettersReportCountZeroWhenTheyFail) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    int indexes[9];
    ZRQV_PeakSelectionWindow windows[9];
    // A starting value other than zero, so that the zero found below must have been written by the
    // failing call.
    int count = 5;
    EXPECT_EQ(sdk().GetPeakSelectionIndex(kUnknownId, indexes, 9, &count), DEVICE_NOT_EXIST);
    EXPECT_EQ(count, 0);
    // Set again because the first call left zero, with which the second check would pass whatever
    // the getter did.
    count = 5;
    EXPECT_EQ(sdk().GetPeakSelectionWindow(kUnknownId, windows, 9, &count), DEVICE_NOT_EXIST);
    EXPECT_EQ(count, 0);
    // The unknown id is turned down inside the SDK, before a request goes out.
    ASSERT_NO_FATAL_FAILURE(expectNothingSent());
}

// ---- ROI pixel limit and model defaults ----

auto intervalAndROI(int interval, std::uint16_t start, std::uint16_t count, int subSampling) {
    // Captured by copy, as the function is kept in the case table and run later. Only the first
    // ROI is changed; the record's other fields keep their values.
    return [=](zrqvsim::ControllerRecord& r) {
        r.samplingInterval = static_cast<std::uint8_t>(interval);
        r.rois[0] = {start, count, static_cast<std::uint8_t>(subSampling)};
    };
}

// The table itself is tested with the pixel limits; here: that the cached model, interval,
// sub-sampling and ROI start are what it is looked up with.
TEST_F(PeakCommandTest, PixelLimitFollowsTheCachedModelIntervalSubSamplingAndROIStart) {
    // One controller to set up and the limit expected for it: the model goes in through the
    // configuration, the rest through the prepared record.
    struct LimitCase {
        const char* name;
        int model;
        std::function<void(zrqvsim::ControllerRecord&)> prepare;
        int limit;
    };
    // In the first row 950 + 74 is 1024, so the limit is exactly what remains from the start pixel
    // to the end of the 1024 pixels.
    const std::vector<LimitCase> cases = {
        {"model 0 at 6.25 us from pixel 950", 0, intervalAndROI(8, 950, 74, 0), 74},
        {"model 0 at 10 us with sub-sampling", 0, intervalAndROI(10, 0, 504, 1), 504},
        {"model 2 without sub-sampling", 2, intervalAndROI(21, 0, 1024, 0), -1},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        zrqvsim::ControllerConfig config;
        config.cmosModel = c.model;
        // Each row needs a session of its own, because the model is part of the configuration the
        // controller is started with.
        ASSERT_NO_FATAL_FAILURE(startConnected(config, c.prepare));
        EXPECT_EQ(sdk().getRestrictPixelNum(id), c.limit);
        // The limit came from cached values alone, without asking the controller.
        ASSERT_NO_FATAL_FAILURE(expectNothingSent());
        // Ends this row's session, so that the next startConnected begins with a new controller
        // and not on top of this one.
        session.stop();
    }
    // Without a session's cache: an id the SDK never saw sets no limit.
    ASSERT_NO_FATAL_FAILURE(startConnected());
    EXPECT_EQ(sdk().getRestrictPixelNum(kUnknownId), 1024);
}

// No fixture and no controller: both functions depend on the model number alone.
TEST(DetectorModelDefaults, IntervalAndSubSamplingPerModel) {
    struct Defaults {
        int model;
        int interval;
        int subSampling;
    };
    // Model 1 shows that the two defaults are independent: it has sub-sampling on but keeps
    // interval 15. The numbers 5 and -1, on either side of 0 to 4, give the same pair as model 0.
    for (const Defaults& d :
         {Defaults{0, 15, 0}, Defaults{1, 15, 1}, Defaults{2, 21, 1}, Defaults{3, 15, 0},
          Defaults{4, 21, 1}, Defaults{5, 15, 0}, Defaults{-1, 15, 0}}) {
        SCOPED_TRACE(d.model);
        EXPECT_EQ(defaultSamplingInterval(d.model), d.interval);
        EXPECT_EQ(defaultPixelSubSampling(d.model), d.subSampling);
    }
}

}  // namespace
