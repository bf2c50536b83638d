// Pixel-window commands: pixel sub-sampling and ROI within the detector's pixel limits, and the
// detector model and version information the limits depend on.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "SdkCommandTest.h"

namespace {

using namespace sdktest;

// The interval is the controller's code, not microseconds: in these tests 8 stands for 6.25 µs and
// 10 for 10 µs. The other settings keep their defaults.
zrqvsim::ControllerConfig detector(int model, int interval) {
    zrqvsim::ControllerConfig config;
    config.cmosModel = model;
    config.samplingInterval = interval;
    return config;
}

class PixelWindowTest : public SdkCommandTest {
  protected:
    // The ROI writes the controller received since the log was cleared, as start and count.
    std::vector<std::pair<int, int>> roiWrites() {
        std::vector<std::pair<int, int>> writes;
        for (const zrqvsim::LoggedFrame& f : controller(0).frameLog()) {
            // Other commands and ROI requests with another flag, such as reads, are skipped, so an
            // empty result means that no ROI write went out.
            if (f.request.code == 0x0D30 && f.request.flag == 0x10) {
                const auto& p = f.request.payload;
                // Both numbers travel high byte first. The casts matter where char is signed: 0xE8
                // would otherwise be extended to -24 and spoil the sum. The payload 03 E8 00 18
                // gives {1000, 24}.
                writes.emplace_back(
                    (static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]),
                    (static_cast<unsigned char>(p[2]) << 8) | static_cast<unsigned char>(p[3]));
            }
        }
        return writes;
    }
};

TEST_F(PixelWindowTest, RoiSetterChecksTheDetectorAndTheLimitBeforeSending) {
    struct Case {
        const char* name;
        int model;
        int interval;
        ZRQV_ROISetting roi;
        ZRQV_ERRCODE result;
    };
    // The pairs of cases sit on either side of a limit. 924 + 100 ends exactly at the 1024-pixel
    // line, while 925 + 100 is one past it. At code 8 without sub-sampling the limit is 102
    // pixels, so 103 is the first count above it.
    const Case cases[] = {
        {"half-pixel detector, start not 0", 1, 15, {10, 500}, HARDWARE_NOT_SUPPORTED},
        {"half-pixel detector, start 0", 1, 15, {0, 500}, ZRQV_SUCCESS},
        {"fewer than 100 pixels", 0, 15, {0, 99}, OUT_OF_VALID_RANGE},
        {"100 pixels at 6.25 us", 0, 8, {924, 100}, ZRQV_SUCCESS},
        {"past the line end", 0, 8, {925, 100}, OUT_OF_VALID_RANGE},
        {"above the limit at 6.25 us", 0, 8, {0, 103}, OUT_OF_VALID_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Model and interval are fixed when the controller starts, so each case needs its own
        // session. The wrapper is needed because a fatal assertion inside a helper ends just that
        // helper, not the test.
        ASSERT_NO_FATAL_FAILURE(startConnected(detector(c.model, c.interval)));
        EXPECT_EQ(sdk().SetROISetting(id, c.roi), c.result);
        const auto writes = roiWrites();
        if (c.result == ZRQV_SUCCESS) {
            // Exactly one write is expected, which also relies on ROI writes made while connecting
            // being out of the log by now.
            ASSERT_EQ(writes.size(), 1u);
            // The braces turn the fields into int without allowing a narrowing conversion, so that
            // the pair has the same type as the logged one.
            EXPECT_EQ(writes[0], std::make_pair(int{c.roi.startPixel}, int{c.roi.pixelCount}));
            EXPECT_EQ(sdk().GetDeviceConfig(id).roiSetting[0].pixelCount, c.roi.pixelCount);
        } else {
            EXPECT_TRUE(writes.empty());
        }
        // The session has to end here so that the next case can start with a different detector.
        session.stop();
    }
}

TEST_F(PixelWindowTest, UncheckedRoiSetterStillKeepsTheRoiOnTheLine) {
    ASSERT_NO_FATAL_FAILURE(startConnected(detector(0, 8)));
    // A start of 1024 is one past the last pixel and is refused even with a count of 0. In the
    // next call 1000 + 25 = 1025 overruns the line by one.
    EXPECT_EQ(sdk().SetROISettingNotCheck(id, {1024, 0}), OUT_OF_VALID_RANGE);
    EXPECT_EQ(sdk().SetROISettingNotCheck(id, {1000, 25}), OUT_OF_VALID_RANGE);
    // Refused before the device is looked at.
    EXPECT_EQ(sdk().SetROISettingNotCheck(77, {1000, 25}), OUT_OF_VALID_RANGE);
    // This has to come before the accepted writes, which would otherwise be in the same log.
    EXPECT_TRUE(roiWrites().empty());
    EXPECT_EQ(sdk().SetROISettingNotCheck(id, {1000, 24}), ZRQV_SUCCESS);
    // A count of 0 passes here, although the checked setter refuses anything below 100 pixels.
    EXPECT_EQ(sdk().SetROISettingNotCheck(id, {0, 0}), ZRQV_SUCCESS);
    EXPECT_EQ(roiWrites(), (std::vector<std::pair<int, int>>{{1000, 24}, {0, 0}}));
    // The zero timeout looks at what is already logged. The frame expected is the first of the two
    // writes, {1000, 24}.
    const auto logged = controller(0).waitForFrame(0x0D30, std::chrono::milliseconds(0));
    ASSERT_TRUE(logged.has_value());
    EXPECT_EQ(logged->request.payload, bytes({0x03, 0xE8, 0x00, 0x18}));
}

TEST_F(PixelWindowTest, RestrictShortensTheRoiOnlyWhenItExceedsTheLimit) {
    ASSERT_NO_FATAL_FAILURE(startConnected(detector(0, 15)));
    // This ROI fills the line from pixel 100 to its end, so it is longer than the limit tested
    // next. The log is then cleared to leave just the writes made by the restriction.
    ASSERT_EQ(sdk().SetROISettingNotCheck(id, {100, 924}), ZRQV_SUCCESS);
    controller(0).clearFrameLog();
    // 10 µs with sub-sampling: 504 pixels; the start stays.
    EXPECT_EQ(
        sdk().RestrictROISetting(id, ZRQV_SAMPLING_INTERVAL_10US, ZRQV_PIXEL_SUBSAMPLING_HALF),
        ZRQV_SUCCESS);
    EXPECT_EQ(roiWrites(), (std::vector<std::pair<int, int>>{{100, 504}}));
    controller(0).clearFrameLog();
    // Repeating the call finds 504 pixels against a limit of 504, so no second write may follow.
    EXPECT_EQ(
        sdk().RestrictROISetting(id, ZRQV_SAMPLING_INTERVAL_10US, ZRQV_PIXEL_SUBSAMPLING_HALF),
        ZRQV_SUCCESS);
    EXPECT_TRUE(roiWrites().empty());
    // Near the line end the count is bounded by the pixels left.
    ASSERT_EQ(sdk().SetROISettingNotCheck(id, {900, 124}), ZRQV_SUCCESS);
    controller(0).clearFrameLog();
    EXPECT_EQ(
        sdk().RestrictROISetting(id, ZRQV_SAMPLING_INTERVAL_6_25US, ZRQV_PIXEL_SUBSAMPLING_NONE),
        ZRQV_SUCCESS);
    // From pixel 900 there are 124 pixels left, but the limit at this interval is 102, so the
    // smaller number wins.
    EXPECT_EQ(roiWrites(), (std::vector<std::pair<int, int>>{{900, 102}}));
}

TEST_F(PixelWindowTest, RestrictRefusesACombinationTheDetectorCannotRun) {
    ASSERT_NO_FATAL_FAILURE(startConnected(detector(2, 21)));
    // An impossible combination is reported as a range error here, whereas the sub-sampling setter
    // answers HARDWARE_NOT_SUPPORTED.
    EXPECT_EQ(
        sdk().RestrictROISetting(id, ZRQV_SAMPLING_INTERVAL_6_25US, ZRQV_PIXEL_SUBSAMPLING_HALF),
        OUT_OF_VALID_RANGE);
    EXPECT_TRUE(roiWrites().empty());
}

TEST_F(PixelWindowTest, SubSamplingSetterRefusesWhatTheDetectorCannotDo) {
    struct Case {
        int model;
        int interval;
        int mode;
    };
    // Models 1, 2 and 4 refuse mode 0, and model 3 refuses mode 1. The intervals are just the ones
    // the sessions start with.
    for (const Case c : {Case{1, 15, 0}, Case{2, 21, 0}, Case{4, 21, 0}, Case{3, 15, 1}}) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", mode " << c.mode);
        ASSERT_NO_FATAL_FAILURE(startConnected(detector(c.model, c.interval)));
        EXPECT_EQ(
            sdk().SetPixelSubSamplingSetting(id, {static_cast<ZRQV_PIXEL_SUBSAMPLING>(c.mode)}),
            HARDWARE_NOT_SUPPORTED);
        EXPECT_EQ(controller(0).countFrames(0x0D32), 0u);
        session.stop();
    }
}

TEST_F(PixelWindowTest, SubSamplingWriteShortensTheRoiToTheNewLimit) {
    ASSERT_NO_FATAL_FAILURE(startConnected(detector(0, 10)));
    // Connected at 10 µs without sub-sampling: the ROI was cut to 252 pixels.
    ASSERT_EQ(sdk().GetDeviceConfig(id).roiSetting[0].pixelCount, 252);
    // Sub-sampling raises the limit: nothing to shorten.
    EXPECT_EQ(sdk().SetPixelSubSamplingSetting(id, {ZRQV_PIXEL_SUBSAMPLING_HALF}), ZRQV_SUCCESS);
    // The limit goes from 252 to 504 pixels, and the ROI of 252 already fits.
    EXPECT_TRUE(roiWrites().empty());
    EXPECT_EQ(sdk().GetDeviceConfig(id).pixelSubSamplingSetting[0].mode, 1);
    // The checked setter takes 504 pixels because the new mode is in force; without it the limit
    // would still be 252.
    ASSERT_EQ(sdk().SetROISetting(id, {0, 504}), ZRQV_SUCCESS);
    controller(0).clearFrameLog();
    EXPECT_EQ(sdk().SetPixelSubSamplingSetting(id, {ZRQV_PIXEL_SUBSAMPLING_NONE}), ZRQV_SUCCESS);
    EXPECT_EQ(controller(0).countFrames(0x0D32), 1u);
    // Turning sub-sampling off halves the limit again, so the setter has to follow its mode write
    // with a cut from 504 to 252.
    EXPECT_EQ(roiWrites(), (std::vector<std::pair<int, int>>{{0, 252}}));
}

TEST_F(PixelWindowTest, ShortRepliesReadAsTheirFallbacks) {
    ASSERT_NO_FATAL_FAILURE(startConnected(detector(0, 15)));
    controller(0).setFault(0x0D32, sdktest::truncatedReply(0), 0x00);
    // The outputs in this test start at 7, so a fallback of 0 or -1 can be told from an output
    // that was left untouched.
    ZRQV_PixelSubSamplingSetting subSampling{static_cast<ZRQV_PIXEL_SUBSAMPLING>(7)};
    EXPECT_EQ(sdk().GetPixelSubSamplingSetting(id, &subSampling), ZRQV_SUCCESS);
    EXPECT_EQ(subSampling.mode, 0);
    controller(0).setFault(0x0003, sdktest::truncatedReply(0), 0x00);
    ZRQV_CMOS_MODEL model = 7;
    EXPECT_EQ(sdk().GetCMOSModel(id, &model), ZRQV_SUCCESS);
    EXPECT_EQ(model, -1);
    controller(0).setFault(0x0B3C, sdktest::truncatedReply(0), 0x00);
    ZRQV_ANALOG_OUTPUT_CHIP_MODEL chip = 7;
    EXPECT_EQ(sdk().GetAnalogOutputChipModel(id, &chip), ZRQV_SUCCESS);
    EXPECT_EQ(chip, -1);
    // The fallback reaches the cached record as well as the caller's output.
    EXPECT_EQ(sdk().GetDeviceConfig(id).analogOutputChipModel, -1);
}

TEST_F(PixelWindowTest, RoiReplyOfThreeBytesGivesTheStartOnly) {
    ASSERT_NO_FATAL_FAILURE(startConnected(detector(0, 15)));
    ASSERT_EQ(sdk().SetROISettingNotCheck(id, {300, 500}), ZRQV_SUCCESS);
    // The full reply would be 01 2C 01 F4. Three bytes keep the start, 0x012C = 300, and half of
    // the count, which must read as 0 and not as a number built from the lone byte.
    controller(0).setFault(0x0D30, sdktest::truncatedReply(3), 0x00);
    ZRQV_ROISetting roi{};
    EXPECT_EQ(sdk().GetROISetting(id, &roi), ZRQV_SUCCESS);
    EXPECT_EQ(roi.startPixel, 300);
    EXPECT_EQ(roi.pixelCount, 0);
}

TEST_F(PixelWindowTest, DetectorModelIsAskedForFromFirmware_0_1_0_7) {
    struct Case {
        std::array<std::uint8_t, 4> software;
        ZRQV_ERRCODE result;
    };
    for (const Case c :
         {Case{{1, 1, 0, 6}, FIRMWARE_NOT_SUPPORTED}, Case{{1, 1, 0, 7}, ZRQV_SUCCESS}}) {
        SCOPED_TRACE(int(c.software[3]));
        zrqvsim::ControllerConfig config = detector(2, 21);
        config.softwareVersion = c.software;
        ASSERT_NO_FATAL_FAILURE(startConnected(config));
        ZRQV_CMOS_MODEL model = 7;
        EXPECT_EQ(sdk().GetCMOSModel(id, &model), c.result);
        // A refusal leaves the preset 7 in place, and the request is not sent at all.
        EXPECT_EQ(model, c.result == ZRQV_SUCCESS ? 2 : 7);
        EXPECT_EQ(controller(0).countFrames(0x0003), c.result == ZRQV_SUCCESS ? 1u : 0u);
        // With the older firmware the cached model stays 0 although the simulated detector is
        // model 2.
        EXPECT_EQ(sdk().GetDeviceConfig(id).cmosModel, c.result == ZRQV_SUCCESS ? 2 : 0);
        session.stop();
    }
}

TEST_F(PixelWindowTest, VersionReplyReplacesTheSerialNumberOnlyWhenItIsWhole) {
    ASSERT_NO_FATAL_FAILURE(startConnected(detector(0, 15)));
    const std::string serial = controller(0).record().serialText();
    // The record changes after connecting, so the cached serial number and the one in the
    // controller now differ.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.hardwareVersion = 0x0A0B0C0D;
        r.setSerialText("Z219999");
    });
    // Twelve bytes are enough for the hardware version but not for the whole serial number, so the
    // serial number from connecting must survive.
    controller(0).setFault(0x0000, sdktest::truncatedReply(12), 0x00);
    ZRQV_DeviceVersionInfo info{};
    EXPECT_EQ(sdk().GetDeviceVersionInfo(id, &info), ZRQV_SUCCESS);
    EXPECT_EQ(info.hardwareVersion, 0x0A0B0C0D);
    EXPECT_EQ(std::string(info.serialNumber), serial);
    controller(0).clearFaults();
    // With no output to fill, the cached record is where the new serial number shows.
    EXPECT_EQ(sdk().GetDeviceVersionInfo(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(std::string(sdk().GetDeviceConfig(id).versionInfo.serialNumber), "Z219999");
}

}  // namespace
