// A controller's output pace from its cached configuration, and the silence time the program
// judges it by: the sampling interval, times the time-domain sub-sampling count when that is on;
// silent after two periods and a quarter of the shortest silence time, never before two seconds.
// The program and the simulator take the interval from the SDK's one period table.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ControllerOutputPace.h"
#include "KVSharedConstants.h"
#include "SampleSilenceWatch.h"
#include "ZRQVDeviceConfig.h"
#include "zrqvsim/StreamGenerator.h"

namespace {

ZRQV_DeviceConfig configAt(int code, int mode, int count) {
    ZRQV_DeviceConfig config;
    std::memset(&config, 0, sizeof config);
    config.samplingInterval = static_cast<ZRQV_SAMPLING_INTERVAL>(code);
    config.timeDomainSampleSetting.mode = mode;
    config.timeDomainSampleSetting.subSampleNum = static_cast<std::uint16_t>(count);
    return config;
}

TEST(ControllerOutputPace, ThePeriodAndSilenceTimeFollowIntervalAndSubSampling) {
    const struct {
        const char* what;
        int code;
        int mode;
        int count;
        double periodUs;
        qint64 silenceMs;
    } cases[] = {
        {"shortest interval, no sub-sampling", 8, 0, 0, 6.25, 2000},
        {"longest interval, no sub-sampling", 30, 0, 0, 1000, 2000},
        {"mode 0 ignores the count", 30, 0, 3000, 1000, 2000},
        {"count 0 sends every sample", 30, 1, 0, 1000, 2000},
        {"count 1 sends every sample", 30, 2, 1, 1000, 2000},
        {"nearest point, one sample in 3 s", 30, 1, 3000, 3.0e6, 6500},
        {"averaging, one sample in 3 s", 30, 2, 3000, 3.0e6, 6500},
        {"a mode read as negative is on", 30, -1, 3000, 3.0e6, 6500},
        {"a tenth of a second keeps two seconds", 20, 1, 1000, 1.0e5, 2000},
        {"750 ms a sample: still two seconds", 20, 2, 7500, 7.5e5, 2000},
        {"slower than that: longer, whole milliseconds", 20, 2, 7501, 7.501e5, 2001},
        {"the shortest interval at the largest count", 8, 1, 65535, 409593.75, 2000},
        {"the slowest pace of a known code", 30, 1, 65535, 6.5535e7, 131570},
        {"a configuration never read: a second a sample", 0, 0, 0, 1.0e6, 2500},
        {"a code past the table, one sample in three", 31, 1, 3, 3.0e6, 6500},
        {"a code below the table, averaging 3000", 7, 2, 3000, 3.0e9, 6000500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZRQV_DeviceConfig config = configAt(c.code, c.mode, c.count);
        EXPECT_DOUBLE_EQ(ControllerOutputPace::periodUs(config), c.periodUs);
        EXPECT_EQ(SampleSilenceWatch::silenceMs(config), c.silenceMs);
    }
}

// Known codes, the codes either side of the table and codes no controller sends: the program
// judges a controller at the pace the simulator streams it, both from the SDK's one lookup.
TEST(ControllerOutputPace, TheProgramAndTheSimulatorTakeThePeriodFromTheOneTable) {
    const int codes[] = {8,
                         18,
                         30,
                         7,
                         31,
                         0,
                         -1,
                         255,
                         std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max()};
    const struct {
        int mode;
        int count;
        int sent;  // samples taken per sample sent
    } subSamplings[] = {{0, 3000, 1}, {1, 3, 3}, {2, 3, 3}, {1, 0, 1}};
    for (const int code : codes) {
        for (const auto& sub : subSamplings) {
            SCOPED_TRACE(testing::Message()
                         << "code " << code << ", mode " << sub.mode << ", count " << sub.count);
            const double periodUs = sub.sent * samplingIntervalUs(code);
            EXPECT_DOUBLE_EQ(ControllerOutputPace::periodUs(configAt(code, sub.mode, sub.count)),
                             periodUs);
            zrqvsim::StreamGenerator stream;
            stream.start(zrqvsim::StreamGenerator::Clock::now(), code, {},
                         zrqvsim::SubSampling::of(static_cast<std::uint8_t>(sub.mode),
                                                  static_cast<std::uint16_t>(sub.count)));
            EXPECT_DOUBLE_EQ(stream.outputPeriodUs(), periodUs);
        }
    }
}

TEST(ControllerOutputPace, TheLogNamesTheSilenceTimeInSecondsRoundedUpToATenth) {
    const struct {
        qint64 silenceMs;
        const char* text;
    } cases[] = {{2000, "2"}, {2001, "2.1"}, {2100, "2.1"}, {6500, "6.5"}, {131570, "131.6"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SampleSilenceWatch::secondsText(c.silenceMs), QString::fromLatin1(c.text))
            << c.silenceMs;
    }
}

}  // namespace
