// Signal processing and output-data commands against the simulator: payload layouts, the
// refreshed cache fields, short replies, refused replies, argument checks before the id check,
// and the methods that send several commands.

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "SdkCommandTest.h"

using namespace sdktest;

// One connected controller for every test.
class CommandTest : public SdkCommandTest {
  protected:
    // ASSERT macros only return from the function they stand in, so a failed assertion inside
    // startConnected() would not stop SetUp by itself. The wrapper makes it a fatal failure here,
    // and GoogleTest then skips the test body instead of running it without a connection.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startConnected()); }
};
using Clock = std::chrono::steady_clock;

namespace {

// Every comparison with NaN is false, so a check written as "below minimum or above maximum" would
// let it through. The boundary rows use it to pin that NaN is refused like any other value outside
// the range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Impl = ZRQVProtocolImpl;

// Enable and reset of a statistic channel come back through two outputs.
Reader softwareEnableReset(ZRQV_STATISTIC_CHANNEL ch) {
    // The channel is captured by copy because the returned reader runs long after this function
    // has ended.
    return [ch](Impl& sdk, int id) {
        // 0x55 is neither ON nor OFF, so finding it in both outputs after the call shows that the
        // getter wrote to neither of them.
        ZRQV_STATE enable = static_cast<ZRQV_STATE>(0x55);
        ZRQV_STATE reset = static_cast<ZRQV_STATE>(0x55);
        ReadResult result;
        result.code = sdk.GetStatisticSoftwareEnableReset(id, ch, &enable, &reset);
        result.output = join(enable, reset);
        result.untouched = enable == 0x55 && reset == 0x55;
        return result;
    };
}

// Folds the two output records of the MATH channel getter into one ReadResult, so that the same
// table can drive it as the getters with a single output. The text is the first record's three
// values followed by the second's.
Reader mathChannel(int channel) {
    return [channel](Impl& sdk, int id) {
        // 55 marks a value that was not written. The untouched flag below holds only if all six
        // still carry it, so a table row must not use six times 55 as its written values.
        Impl::ZRQV_MathDataSetting first{55, 55, 55};
        Impl::ZRQV_MathDataSetting second{55, 55, 55};
        ReadResult result;
        result.code = sdk.GetMathChannelSetting(id, channel, &first, &second);
        result.output = describe(first) + " " + describe(second);
        result.untouched = result.output == "55 55 55 55 55 55";
        return result;
    };
}

// Builds one row per setting for SignalParameter. Multi-byte values travel with the high byte
// first. shortReply and shortEcho give the length in bytes to which a reply is cut, and the
// matching value is the text expected then: a field that arrived whole keeps its value, and one
// that lacks even a single byte takes its fallback.
std::vector<ParameterCase> parameterCases() {
    std::vector<ParameterCase> cases;
    {
        ParameterCase c;
        c.name = "map of distance 1";
        c.code = 0x0C00;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetMapSetting(id, ZRQV_MAP_DISTANCE_1, {1.0, -1.5});
        };
        // The payload is the source byte, then slope and offset as signed 32-bit numbers. The
        // slope is scaled by 2^20, so 1.0 becomes 0x00100000. The offset is scaled by 1,000,000,
        // so -1.5 becomes -1500000, which is 0xFFE91CA0.
        c.writePayload = bytes({0x00, 0x00, 0x10, 0x00, 0x00, 0xFF, 0xE9, 0x1C, 0xA0});
        c.read = reader<ZRQV_MapSetting>([](Impl& sdk, int id, ZRQV_MapSetting* out) {
            return sdk.GetMapSetting(id, ZRQV_MAP_DISTANCE_1, out);
        });
        c.readPayload = bytes({0x00});
        c.written = "1 -1.5";
        // Five bytes are the source byte and the complete slope, so the slope still reads 1 while
        // the offset falls back to 0.
        c.shortReply = 5;  // the offset is missing
        c.shortReplyValue = "1 0";
        c.cached = [](const ZRQV_DeviceConfig& config) { return describe(config.mapSetting[0]); };
        c.cachesEcho = true;
        // With one byte only the source has arrived, so both cached values become 0 although the
        // write asked for 1 and -1.5.
        c.shortEcho = 1;
        c.shortEchoValue = "0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "map of thickness";
        c.code = 0x0C00;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetMapSetting(id, ZRQV_MAP_THICKNESS, {-0.5, 1000.0});
        };
        // -0.5 times 2^20 is -524288, or 0xFFF80000. 1000 times 1,000,000 is 0x3B9ACA00, which
        // still fits a signed 32-bit number, so the largest permitted offset does not overflow.
        c.writePayload = bytes({0x02, 0xFF, 0xF8, 0x00, 0x00, 0x3B, 0x9A, 0xCA, 0x00});
        c.read = reader<ZRQV_MapSetting>([](Impl& sdk, int id, ZRQV_MapSetting* out) {
            return sdk.GetMapSetting(id, ZRQV_MAP_THICKNESS, out);
        });
        c.readPayload = bytes({0x02});
        c.written = "-0.5 1000";
        c.shortReply = 0;
        c.shortReplyValue = "0 0";
        // The cache index equals the source byte of the payload: 0 for distance 1, 1 for distance
        // 2 and 2 for thickness.
        c.cached = [](const ZRQV_DeviceConfig& config) { return describe(config.mapSetting[2]); };
        c.cachesEcho = true;
        c.shortEcho = 8;  // the offset lacks its last byte
        // Three of the offset's four bytes did arrive, yet the value is 0 and not a partly
        // assembled number.
        c.shortEchoValue = "-0.5 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "temperature compensation";
        c.code = 0x0C02;
        c.write = [](Impl& sdk, int id) { return sdk.SetTemperatureCompensation(id, 2.7); };
        c.writePayload = bytes({0x00, 0x00, 0x00, 0x02});  // the fraction is cut off
        c.read = reader<double>(
            [](Impl& sdk, int id, double* out) { return sdk.GetTemperatureCompensation(id, out); });
        // Reading back gives 2 and not 2.7, because the fraction is already gone when the value is
        // sent.
        c.written = "2";
        // The value takes four bytes, so three are not enough and the result is the fallback 0.
        c.shortReply = 3;
        c.shortReplyValue = "0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.temperatureCompensation);
        };
        c.cachesEcho = true;
        c.shortEcho = 0;
        c.shortEchoValue = "0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "filter";
        c.code = 0x0C20;
        c.write = [](Impl& sdk, int id) { return sdk.SetFilterSetting(id, 0, {3, 1, 2, 5}); };
        // The leading 0 is the filter index, followed by the four settings at one byte each.
        c.writePayload = bytes({0x00, 0x03, 0x01, 0x02, 0x05});
        c.read = reader<ZRQV_FilterSetting>([](Impl& sdk, int id, ZRQV_FilterSetting* out) {
            return sdk.GetFilterSetting(id, 0, out);
        });
        c.readPayload = bytes({0x00});
        c.written = "3 1 2 5";
        // The reply repeats the index first. Three bytes are therefore the index, 3 and 1, and the
        // last two settings fall back to 0.
        c.shortReply = 3;
        c.shortReplyValue = "3 1 0 0";
        c.cached = [](const ZRQV_DeviceConfig& config) { return describe(config.filterSetting); };
        c.cachesEcho = true;
        c.shortEcho = 2;
        c.shortEchoValue = "3 0 0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "invalid-data hold";
        c.code = 0x0C30;
        c.write = [](Impl& sdk, int id) {
            ZRQV_InvalidDataHoldSetting setting{};
            setting.mask = 5;
            setting.holdPoints = 100;
            return sdk.SetInvalidDataHoldSetting(id, setting);
        };
        // Only three mask bits are complemented: 5 is binary 101, which turns into 010, or 2. The
        // hold points follow as a 16-bit number, 100 being 0x0064.
        c.writePayload = bytes({0x02, 0x00, 0x64});  // the mask travels complemented
        c.read = reader<ZRQV_InvalidDataHoldSetting>(
            [](Impl& sdk, int id, ZRQV_InvalidDataHoldSetting* out) {
                return sdk.GetInvalidDataHoldSetting(id, out);
            });
        c.written = "5 100";
        c.shortReply = 0;
        // The fallback for the missing mask byte is a raw 0, and it still passes through the
        // complement, so an empty reply reads as mask 7 and not 0.
        c.shortReplyValue = "7 0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.invalidDataHoldSetting);
        };
        c.cachesEcho = true;
        // Two bytes are the mask and the high byte of the hold points. The mask 2 decodes to 5,
        // while the incomplete 16-bit number becomes 0.
        c.shortEcho = 2;
        c.shortEchoValue = "5 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "statistic channel 2";
        c.code = 0x0C40;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetStatisticSetting(id, ZRQV_STATISTIC_CHANNEL_2, {2, 1});
        };
        // Channel 2 travels as index 1, the same index the cache lambda below uses, and the two
        // settings follow.
        c.writePayload = bytes({0x01, 0x02, 0x01});
        c.read = reader<ZRQV_StatisticSetting>([](Impl& sdk, int id, ZRQV_StatisticSetting* out) {
            return sdk.GetStatisticSetting(id, ZRQV_STATISTIC_CHANNEL_2, out);
        });
        c.readPayload = bytes({0x01});
        c.written = "2 1";
        // One byte is only the channel index, so neither setting has arrived.
        c.shortReply = 1;
        c.shortReplyValue = "0 0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.statisticSetting[1]);
        };
        c.cachesEcho = true;
        c.shortEcho = 2;
        c.shortEchoValue = "2 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "MATH signs";
        // The MATH channel records further down use this same command code. The payloads differ:
        // two sign bytes here, against a channel byte and six values there.
        c.code = 0x0C80;
        c.write = [](Impl& sdk, int id) { return sdk.SetMathSetting(id, {1, 1}); };
        c.writePayload = bytes({0x01, 0x01});
        c.read = reader<ZRQV_MathSetting>(
            [](Impl& sdk, int id, ZRQV_MathSetting* out) { return sdk.GetMathSetting(id, out); });
        c.written = "1 1";
        c.shortReply = 1;
        c.shortReplyValue = "1 0";
        c.cached = [](const ZRQV_DeviceConfig& config) { return describe(config.mathSetting); };
        c.cachesEcho = true;
        c.shortEcho = 0;
        c.shortEchoValue = "0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "install mode";
        c.code = 0x0C14;
        c.write = [](Impl& sdk, int id) { return sdk.SetInstallMode(id, ZRQV_INSTALL_REFLECTIVE); };
        c.writePayload = bytes({0x01});
        c.read = reader<ZRQV_INSTALL_MODE>(
            [](Impl& sdk, int id, ZRQV_INSTALL_MODE* out) { return sdk.GetInstallMode(id, out); });
        c.written = "1";
        c.shortReply = 0;
        // For the mode a missing byte is reported as -1, which keeps it apart from a real mode
        // such as the 1 written here. The numeric settings above fall back to 0 instead.
        c.shortReplyValue = "-1";
        c.cached = [](const ZRQV_DeviceConfig& config) { return describe(config.installMode); };
        // cachesEcho stays unset here, so an empty echo has no expected cache text of its own: the
        // cache takes the mode that was passed in.
        c.shortEcho = 0;  // the argument is cached, not the echo
        cases.push_back(c);
    }
    {
        // This row sets no cached lambda, so it names no cache field to compare. The same holds
        // for the two rows after it.
        ParameterCase c;
        c.name = "sample number mode";
        c.code = 0x0D41;
        c.write = [](Impl& sdk, int id) { return sdk.SetSampleNumMode(id, ZRQV_STATE_ON); };
        c.writePayload = bytes({0x01});
        c.read = reader<ZRQV_STATE>(
            [](Impl& sdk, int id, ZRQV_STATE* out) { return sdk.GetSampleNumMode(id, out); });
        c.written = "1";
        c.shortReply = 0;
        c.shortReplyValue = "-1";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "statistic software enable and reset";
        c.code = 0x0C41;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetStatisticSoftwareEnableReset(id, ZRQV_STATISTIC_CHANNEL_1, ZRQV_STATE_ON,
                                                       ZRQV_STATE_ON);
        };
        // The order is channel, enable, reset. The read-then-write tests further down rely on the
        // same layout.
        c.writePayload = bytes({0x00, 0x01, 0x01});
        c.read = softwareEnableReset(ZRQV_STATISTIC_CHANNEL_1);
        c.readPayload = bytes({0x00});
        c.written = "1 1";
        // Two bytes are the channel and the enable, so enable reads 1 and the missing reset reads
        // 0, not -1 as for the sample number mode.
        c.shortReply = 2;
        c.shortReplyValue = "1 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "MATH channel records";
        c.code = 0x0C80;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetMathChannelSetting(id, 1, {1, 2, 3}, {4, 5, -6});
        };
        // The channel byte is followed by both records, one signed byte per value, so -6 is sent
        // as 0xFA.
        c.writePayload = bytes({0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFA});
        c.read = mathChannel(1);
        c.readPayload = bytes({0x01});
        c.written = "1 2 3 4 5 -6";
        // Unlike the replies that begin with an index, this one starts directly with the first
        // record: four bytes yield the four values 1 2 3 4, with no channel byte among them. The
        // values that are missing read as -1.
        c.shortReply = 4;  // the second record's last two values are missing
        c.shortReplyValue = "1 2 3 4 -1 -1";
        cases.push_back(c);
    }
    return cases;
}

class SignalParameter : public CommandTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(SignalParameter, WriteReadShortAndRefusedRepliesKeepCacheAndController) {
    // A row is therefore all that a new setting of this kind needs. Its expectations have to be
    // complete, because the test body adds none.
    runParameterCase(GetParam());
}

// GoogleTest accepts only distinct test names made of letters, digits and underscores, so each
// row's name must still differ from the others once caseName has turned it into a test name.
INSTANTIATE_TEST_SUITE_P(Signal, SignalParameter, ::testing::ValuesIn(parameterCases()),
                         caseName<ParameterCase>);

// ---- Commands answered by status only ----

struct StatusCommandCase {
    std::string name;
    // Takes the SDK and the device id as arguments, so one row can be run with the connected id as
    // well as with an unknown one.
    Call call;
    std::uint16_t code = 0;
    // Holds raw bytes, zeros included, and is empty for a command that sends no data.
    std::string payload;
};

// GoogleTest prints a parameter through this operator when a test fails. Without it, the report
// would show the object's raw bytes.
std::ostream& operator<<(std::ostream& out, const StatusCommandCase& c) {
    return out << c.name;
}

// The rows are filled by position as name, call, code and payload, so the order of the struct's
// fields must not change without changing the rows too.
std::vector<StatusCommandCase> statusCommandCases() {
    return {
        {"clear zero",
         [](Impl& sdk, int id) { return sdk.ClearZero(id, ZRQV_MAP_DISTANCE_2, ZRQV_STATE_ON); },
         0x0C01, bytes({0x01, 0x01})},
        {"dark calibration", [](Impl& sdk, int id) { return sdk.DarkCalibration(id); }, 0x0C03, ""},
        {"calibration table selection",
         [](Impl& sdk, int id) { return sdk.SelectCalibrationTableIdx(id, 2, 3); }, 0x0C10,
         bytes({0x02, 0x03})},
        {"refractive table selection",
         [](Impl& sdk, int id) { return sdk.SelectRefractiveTableIdx(id, 1, 4); }, 0x0C12,
         bytes({0x01, 0x04})},
        {"reset time stamp", [](Impl& sdk, int id) { return sdk.ResetTimeStamp(id); }, 0x0D40, ""},
        {"reset sampling number", [](Impl& sdk, int id) { return sdk.ResetSamplingNumber(id); },
         0x0D42, ""},
    };
}

class SignalStatusCommand : public CommandTest,
                            public ::testing::WithParamInterface<StatusCommandCase> {};

TEST_P(SignalStatusCommand, SendsItsFrameAndReportsTheReplyStatus) {
    const StatusCommandCase& c = GetParam();
    ASSERT_EQ(c.call(sdk(), id), ZRQV_SUCCESS);
    // The log is read before the refused call below, so the count of one proves that a single call
    // sends a single frame.
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 1u);
    expectFrame(seen[0], c.code, zrqv::kFlagWrite, c.payload);

    // The refusal is tied to this code and to the write flag. It has to be armed after the first
    // call, which would otherwise use it up.
    refuseNext(c.code, zrqv::kFlagWrite);
    EXPECT_EQ(c.call(sdk(), id), PARAM_UNACCEPTED);
    EXPECT_EQ(c.call(sdk(), kUnknownId), DEVICE_NOT_EXIST);
}

INSTANTIATE_TEST_SUITE_P(Signal, SignalStatusCommand, ::testing::ValuesIn(statusCommandCases()),
                         caseName<StatusCommandCase>);

// ---- Argument checks ----

Call map(ZRQV_MAP_DATA_SRC src, double slope, double offset) {
    // Slope and offset are captured by copy, because the row runs the call after this function has
    // returned.
    return [=](Impl& sdk, int id) { return sdk.SetMapSetting(id, src, {slope, offset}); };
}
Call temperature(double value) {
    return [=](Impl& sdk, int id) { return sdk.SetTemperatureCompensation(id, value); };
}

// Rows with a trailing true expect the value to be accepted and sent, the others expect a refusal.
// Together they fix the limits: a slope's magnitude must lie from 0.5 to 2, an offset from -1000
// to 1000 and a temperature from -5 to 5, with the limits themselves included. The gap around
// slope 0 is why 0, 0.4999 and -0.4999 are refused.
std::vector<BoundaryCase> boundaryCases() {
    const auto d1 = ZRQV_MAP_DISTANCE_1;
    return {
        {"slope 2 is sent", map(d1, 2.0, 0), ZRQV_SUCCESS, true},
        {"slope -0.5 is sent", map(d1, -0.5, 0), ZRQV_SUCCESS, true},
        {"slope -2 is sent", map(d1, -2.0, 0), ZRQV_SUCCESS, true},
        {"slope 2.0001", map(d1, 2.0001, 0), OUT_OF_VALID_RANGE},
        {"slope 0.4999", map(d1, 0.4999, 0), OUT_OF_VALID_RANGE},
        {"slope -0.4999", map(d1, -0.4999, 0), OUT_OF_VALID_RANGE},
        {"slope 0", map(d1, 0.0, 0), OUT_OF_VALID_RANGE},
        {"slope NaN", map(d1, kNaN, 0), OUT_OF_VALID_RANGE},
        {"offset 1000 is sent", map(d1, 1.0, 1000.0), ZRQV_SUCCESS, true},
        {"offset -1000 is sent", map(d1, 1.0, -1000.0), ZRQV_SUCCESS, true},
        {"offset 1000.001", map(d1, 1.0, 1000.001), OUT_OF_VALID_RANGE},
        {"offset -1000.001", map(d1, 1.0, -1000.001), OUT_OF_VALID_RANGE},
        {"offset NaN", map(d1, 1.0, kNaN), OUT_OF_VALID_RANGE},
        // The cache holds maps for sources 0 to 2 only.
        {"map source 3", map(static_cast<ZRQV_MAP_DATA_SRC>(3), 1.0, 0), OUT_OF_VALID_RANGE},
        {"map source -1", map(static_cast<ZRQV_MAP_DATA_SRC>(-1), 1.0, 0), OUT_OF_VALID_RANGE},
        {"map read of source 3",
         [](Impl& sdk, int id) {
             // A valid output is passed so that the source number is the only thing left to
             // refuse.
             ZRQV_MapSetting out{};
             return sdk.GetMapSetting(id, static_cast<ZRQV_MAP_DATA_SRC>(3), &out);
         },
         OUT_OF_VALID_RANGE},
        {"temperature 5 is sent", temperature(5.0), ZRQV_SUCCESS, true},
        {"temperature -5 is sent", temperature(-5.0), ZRQV_SUCCESS, true},
        {"temperature 5.01", temperature(5.01), OUT_OF_VALID_RANGE},
        {"temperature -5.01", temperature(-5.01), OUT_OF_VALID_RANGE},
        {"temperature NaN", temperature(kNaN), OUT_OF_VALID_RANGE},
        {"filter write index 1",
         [](Impl& sdk, int id) {
             // Index 0 is the only one accepted, as the filter row of the parameter table shows,
             // so 1 and -1 are the nearest values on either side.
             return sdk.SetFilterSetting(id, 1, {0, 0, 0, 0});
         },
         OUT_OF_VALID_RANGE},
        {"filter write index -1",
         [](Impl& sdk, int id) {
             return sdk.SetFilterSetting(id, -1, {0, 0, 0, 0});
         },
         OUT_OF_VALID_RANGE},
        {"filter read index 1",
         [](Impl& sdk, int id) {
             ZRQV_FilterSetting out{};
             return sdk.GetFilterSetting(id, 1, &out);
         },
         OUT_OF_VALID_RANGE},
        // The cache holds two statistic channels.
        {"statistic write channel 2",
         [](Impl& sdk, int id) {
             // Channels count from 0, so 2 is the first value past the two valid ones.
             return sdk.SetStatisticSetting(id, static_cast<ZRQV_STATISTIC_CHANNEL>(2), {0, 0});
         },
         OUT_OF_VALID_RANGE},
        {"statistic read channel 2",
         [](Impl& sdk, int id) {
             ZRQV_StatisticSetting out{};
             return sdk.GetStatisticSetting(id, static_cast<ZRQV_STATISTIC_CHANNEL>(2), &out);
         },
         OUT_OF_VALID_RANGE},
    };
}

class SignalBoundary : public CommandTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(SignalBoundary, RefusedValuesSendNothingWhateverTheId) {
    runBoundaryCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signal, SignalBoundary, ::testing::ValuesIn(boundaryCases()),
                         caseName<BoundaryCase>);

// ---- Single cases ----

using SignalCommands = CommandTest;

TEST_F(SignalCommands, TemperatureCompensationCutsTheFractionTowardZero) {
    ASSERT_EQ(sdk().SetTemperatureCompensation(id, -0.5), ZRQV_SUCCESS);
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 1u);
    // -0.5 is sent as 0. Rounding down would have given -1, which is four bytes of 0xFF, so this
    // value tells the two conversions apart.
    EXPECT_EQ(hex(seen[0].payload), hex(bytes({0, 0, 0, 0})));
    EXPECT_EQ(cache().temperatureCompensation, 0.0);
}

TEST_F(SignalCommands, GettersWithoutAnOutputStillRefreshTheCache) {
    // The records are changed on the controller after the connection is made, so the SDK learns
    // the new values only through the reads below.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& record) {
        // The record holds raw wire numbers: 0x00180000 divided by 2^20 is 1.5, and 2500000
        // divided by 1,000,000 is 2.5.
        record.maps[1] = {0x00180000, 2500000};  // slope 1.5, offset 2.5
        record.installMode = 1;
        record.outputMask = 0x0107;
        record.mathSign2 = 1;
    });
    EXPECT_EQ(sdk().GetMapSetting(id, ZRQV_MAP_DISTANCE_2, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetInstallMode(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetOutputDataSelection(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetMathSetting(id, nullptr), ZRQV_SUCCESS);
    // The copy is taken after all four reads, so it shows what each of them left in the cache.
    const ZRQV_DeviceConfig config = cache();
    EXPECT_EQ(describe(config.mapSetting[1]), "1.5 2.5");
    EXPECT_EQ(config.installMode, 1);
    EXPECT_EQ(config.outputDataSelection, 0x0107);
    EXPECT_EQ(describe(config.mathSetting), "0 1");
}

TEST_F(SignalCommands, WarningWordIsTheSecondHalfOfAFourByteReply) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& record) {
        record.warningWord = static_cast<std::int16_t>(0x8001);
    });
    std::int16_t warning = 0;
    ASSERT_EQ(sdk().GetWarningInfo(id, &warning), ZRQV_SUCCESS);
    // 0x8001 read as a signed 16-bit number is -32768 + 1.
    EXPECT_EQ(warning, -32767);

    // Three bytes leave the second half one byte short. The call still succeeds but delivers 0,
    // and since the variable held -32767 before, the 0 must have been written by this call.
    truncateNext(0x0E20, zrqv::kFlagRead, 3);
    ASSERT_EQ(sdk().GetWarningInfo(id, &warning), ZRQV_SUCCESS);
    EXPECT_EQ(warning, 0);

    // A fresh marker value shows that a refused read leaves the caller's variable alone, unlike
    // the short reply above, which overwrites it.
    warning = 123;
    refuseNext(0x0E20, zrqv::kFlagRead);
    EXPECT_EQ(sdk().GetWarningInfo(id, &warning), PARAM_UNACCEPTED);
    EXPECT_EQ(warning, 123);
}

TEST_F(SignalCommands, MathChannelReadSkipsANullRecord) {
    ASSERT_EQ(sdk().SetMathChannelSetting(id, 0, {1, 0, 1}, {0, 1, 1}), ZRQV_SUCCESS);
    // The nines differ from every value written above, so a second record left unfilled because
    // the first pointer is null would show up.
    Impl::ZRQV_MathDataSetting second{9, 9, 9};
    ASSERT_EQ(sdk().GetMathChannelSetting(id, 0, nullptr, &second), ZRQV_SUCCESS);
    EXPECT_EQ(describe(second), "0 1 1");
}

TEST_F(SignalCommands, ResetZeroSwitchesZeroingOffThenOnAfterFiftyMilliseconds) {
    ASSERT_EQ(sdk().ResetZero(id, ZRQV_MAP_THICKNESS), ZRQV_SUCCESS);
    // The full log is used here instead of frames(), because the pause between the two requests
    // can only be measured from the logged times.
    const auto log = controller(0).frameLog();
    ASSERT_EQ(log.size(), 2u);
    expectFrame(log[0].request, 0x0C01, zrqv::kFlagWrite, bytes({0x02, 0x00}));
    expectFrame(log[1].request, 0x0C01, zrqv::kFlagWrite, bytes({0x02, 0x01}));
    EXPECT_GE(log[1].time - log[0].time, std::chrono::milliseconds(50));
    EXPECT_EQ(controller(0).record().zeroing[2], 1) << "zeroing stays switched on";
}

TEST_F(SignalCommands, ResetZeroStopsWhenZeroingOffIsRefused) {
    refuseNext(0x0C01, zrqv::kFlagWrite);
    EXPECT_EQ(sdk().ResetZero(id, ZRQV_MAP_DISTANCE_1), PARAM_UNACCEPTED);
    const auto seen = frames();
    // A single frame carrying the value 0 shows that the switch-on step is skipped once switching
    // off has failed.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(hex(seen[0].payload), hex(bytes({0x00, 0x00})));
}

TEST_F(SignalCommands, ResetZeroReportsARefusedSecondStep) {
    // The first reply is accepted; the refusal is armed once the first request has been
    // answered (the controller logs and answers under one lock), so it hits the second.
    std::thread refuseSecond([&] {
        // The refusal has to be armed during the pause of at least 50 ms between the two steps.
        // Armed before the call it would hit the first step, and armed after the pause it would
        // come too late for the second.
        controller(0).waitForFrame(0x0C01, std::chrono::milliseconds(2000));
        refuseNext(0x0C01, zrqv::kFlagWrite);
    });
    const ZRQV_ERRCODE result = sdk().ResetZero(id, ZRQV_MAP_DISTANCE_1);
    // The join comes before any check. An ASSERT that returned while the thread was still joinable
    // would end the whole program through std::terminate, and the thread also uses this fixture by
    // reference.
    refuseSecond.join();
    EXPECT_EQ(result, PARAM_UNACCEPTED);
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(hex(seen[1].payload), hex(bytes({0x00, 0x01})));
}

TEST_F(SignalCommands, DarkCalibrationWaitsLongerAndTheNextCommandHasTheNormalWindow) {
    zrqvsim::CommandFault slow;
    slow.times = 1;
    slow.delayMs = 1000;  // far beyond the 300 ms window of other commands
    // The delay applies to one write of this code only, so it cannot affect the install mode read
    // further down.
    controller(0).setFault(0x0C03, slow, zrqv::kFlagWrite);
    const auto start = Clock::now();
    EXPECT_EQ(sdk().DarkCalibration(id), ZRQV_SUCCESS);
    // The lower limit proves that the call really waited for the late reply and did not report
    // success early.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));

    // With no reply at all, the next command runs until its window closes, which makes the length
    // of that window measurable.
    controller(0).setSilent(true);
    const auto silentStart = Clock::now();
    EXPECT_EQ(sdk().GetInstallMode(id, nullptr), TIMEOUT);
    const auto waited = Clock::now() - silentStart;
    // The window runs on a millisecond clock, so it may end up to 1 ms before 300 ms of
    // finer time have passed.
    EXPECT_GE(waited, std::chrono::milliseconds(299));
    // 900 ms leaves room for a slow machine above the normal 300 ms, yet stays well below the
    // roughly three seconds that dark calibration waits.
    EXPECT_LT(waited, std::chrono::milliseconds(900)) << "the long window stayed in force";
    controller(0).setSilent(false);
}

TEST_F(SignalCommands, DarkCalibrationGivesUpAfterItsLongWindow) {
    zrqvsim::CommandFault tooSlow;
    tooSlow.times = 1;
    // The reply comes 500 ms after the window of about 3000 ms has closed, so the call must end in
    // a timeout.
    tooSlow.delayMs = 3500;
    controller(0).setFault(0x0C03, tooSlow, zrqv::kFlagWrite);
    const auto start = Clock::now();
    EXPECT_EQ(sdk().DarkCalibration(id), TIMEOUT);
    // The limit is 1 ms below 3000 for the same clock reason as in the previous test.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2999));
}

// ---- Read-then-write methods ----

TEST_F(SignalCommands, SoftwareEnableKeepsTheResetAsRead) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& record) {
        // The starting values are chosen so that both mistakes show: losing the reset that was
        // read would send 01 01 00, and failing to apply the new enable would send 01 00 01.
        record.statistics[1].softwareEnable = 0;
        record.statistics[1].reset = 1;
    });
    ASSERT_EQ(sdk().SetStatisticSoftwareEnable(id, ZRQV_STATISTIC_CHANNEL_2, ZRQV_STATE_ON),
              ZRQV_SUCCESS);
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 2u);
    // One command carries both flags, so changing only one of them needs a read first to learn the
    // other.
    expectFrame(seen[0], 0x0C41, zrqv::kFlagRead, bytes({0x01}));
    expectFrame(seen[1], 0x0C41, zrqv::kFlagWrite, bytes({0x01, 0x01, 0x01}));

    ZRQV_STATE enable = ZRQV_STATE_OFF;
    ASSERT_EQ(sdk().GetStatisticSoftwareEnable(id, ZRQV_STATISTIC_CHANNEL_2, &enable),
              ZRQV_SUCCESS);
    EXPECT_EQ(enable, ZRQV_STATE_ON);
    EXPECT_EQ(sdk().SetStatisticSoftwareEnable(kUnknownId, ZRQV_STATISTIC_CHANNEL_2, ZRQV_STATE_ON),
              DEVICE_NOT_EXIST);
}

TEST_F(SignalCommands, SoftwareResetKeepsTheEnableAsRead) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& record) {
        // With enable on and reset off, the expected write 00 01 01 proves that the enable was
        // carried over and that only the reset was raised.
        record.statistics[0].softwareEnable = 1;
        record.statistics[0].reset = 0;
    });
    ASSERT_EQ(sdk().SetStatisticSoftwareReset(id, ZRQV_STATISTIC_CHANNEL_1), ZRQV_SUCCESS);
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 2u);
    expectFrame(seen[0], 0x0C41, zrqv::kFlagRead, bytes({0x00}));
    expectFrame(seen[1], 0x0C41, zrqv::kFlagWrite, bytes({0x00, 0x01, 0x01}));
}

TEST_F(SignalCommands, SoftwareEnableAndResetWriteNothingWhenTheReadFails) {
    refuseNext(0x0C41, zrqv::kFlagRead);
    EXPECT_EQ(sdk().SetStatisticSoftwareEnable(id, ZRQV_STATISTIC_CHANNEL_1, ZRQV_STATE_ON),
              PARAM_UNACCEPTED);
    // Each refusal covers one reply, so it is armed again for the second method.
    refuseNext(0x0C41, zrqv::kFlagRead);
    EXPECT_EQ(sdk().SetStatisticSoftwareReset(id, ZRQV_STATISTIC_CHANNEL_1), PARAM_UNACCEPTED);
    const auto seen = frames();
    // Two calls and two frames, both of them reads: neither method goes on to write with a flag it
    // could not read.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].flag, zrqv::kFlagRead);
    EXPECT_EQ(seen[1].flag, zrqv::kFlagRead);
}

TEST_F(SignalCommands, SoftwareResetReportsARefusedWrite) {
    // Only writes are refused, so the read succeeds and the error has to come from the second
    // frame.
    refuseNext(0x0C41, zrqv::kFlagWrite);
    EXPECT_EQ(sdk().SetStatisticSoftwareReset(id, ZRQV_STATISTIC_CHANNEL_2), PARAM_UNACCEPTED);
    EXPECT_EQ(frames().size(), 2u);
}

TEST_F(SignalCommands, OutputSelectionReadsTheIntervalFirstAndRefusesTooManyTypes) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& record) {
        record.samplingInterval = 8;
        record.outputMask = 0x0003;
    });
    // 0x003F has six bits set and 0x001F below has five. At interval 8 the first is refused and
    // the second accepted, so the limit there is five types.
    EXPECT_EQ(sdk().SetOutputDataSelection(id, 0x003F), TOO_MANY_TYPES_OF_DATA);
    auto seen = frames();
    // The one frame is the interval read. The limit depends on the controller's current interval,
    // so the mask can be judged only after that reply, and a refused mask is never sent.
    ASSERT_EQ(seen.size(), 1u);
    expectFrame(seen[0], 0x0D00, zrqv::kFlagRead, "");
    EXPECT_EQ(cache().samplingInterval, 8) << "the interval read refreshes the cache";
    EXPECT_EQ(cache().outputDataSelection, 0x0006) << "the refused mask is not cached";

    // Clearing the log lets the next count cover the second call alone.
    controller(0).clearFrameLog();
    ASSERT_EQ(sdk().SetOutputDataSelection(id, 0x001F), ZRQV_SUCCESS);
    seen = frames();
    ASSERT_EQ(seen.size(), 2u);
    expectFrame(seen[0], 0x0D00, zrqv::kFlagRead, "");
    expectFrame(seen[1], 0x0E00, zrqv::kFlagWrite, bytes({0x00, 0x1F}));
    EXPECT_EQ(cache().outputDataSelection, 0x001F);
    std::uint16_t mask = 0;
    ASSERT_EQ(sdk().GetOutputDataSelection(id, &mask), ZRQV_SUCCESS);
    EXPECT_EQ(mask, 0x001F);
}

TEST_F(SignalCommands, OutputSelectionTakesEveryChannelAtLongIntervals) {
    controller(0).updateRecord(
        [](zrqvsim::ControllerRecord& record) { record.samplingInterval = 13; });
    // 0x3FFF sets 14 bits, far more than the five accepted at interval 8, so its success here
    // comes from the longer interval.
    ASSERT_EQ(sdk().SetOutputDataSelection(id, 0x3FFF), ZRQV_SUCCESS);
    EXPECT_EQ(cache().outputDataSelection, 0x3FFF);
    EXPECT_EQ(controller(0).record().outputMask, 0x3FFF);
}

TEST_F(SignalCommands, OutputSelectionReturnsTheIntervalReadsFailureBeforeTheLimit) {
    refuseNext(0x0D00, zrqv::kFlagRead);
    // All 16 bits are set, yet the result is the failed read's error and not
    // TOO_MANY_TYPES_OF_DATA, because without an interval there is no limit to compare with.
    EXPECT_EQ(sdk().SetOutputDataSelection(id, 0xFFFF), PARAM_UNACCEPTED);
    EXPECT_EQ(frames().size(), 1u) << "no output-data write after a failed interval read";

    controller(0).clearFrameLog();
    // An unknown id is likewise reported ahead of the mask, and here not even the interval read
    // goes out.
    EXPECT_EQ(sdk().SetOutputDataSelection(kUnknownId, 0xFFFF), DEVICE_NOT_EXIST);
    ASSERT_NO_FATAL_FAILURE(expectNothingSent());
}

TEST_F(SignalCommands, OutputSelectionCachesTheEchoOnlyWhenAccepted) {
    // Puts a known mask in the cache, so that the refused write after it can be seen to leave it
    // alone.
    ASSERT_EQ(sdk().SetOutputDataSelection(id, 0x0007), ZRQV_SUCCESS);
    refuseNext(0x0E00, zrqv::kFlagWrite);
    EXPECT_EQ(sdk().SetOutputDataSelection(id, 0x000F), PARAM_UNACCEPTED);
    EXPECT_EQ(cache().outputDataSelection, 0x0007);

    // One byte of the 16-bit echo is not enough. The write still counts as accepted, but the cache
    // becomes 0 and not 0x000F, which shows that it is filled from the echo and not from the
    // argument.
    truncateNext(0x0E00, zrqv::kFlagWrite, 1);
    ASSERT_EQ(sdk().SetOutputDataSelection(id, 0x000F), ZRQV_SUCCESS);
    EXPECT_EQ(cache().outputDataSelection, 0) << "a short echo caches its fallback";

    truncateNext(0x0E00, zrqv::kFlagRead, 1);
    // Starting from 0xFFFF shows that the short read overwrites the output with 0 and does not
    // leave it as it was.
    std::uint16_t mask = 0xFFFF;
    ASSERT_EQ(sdk().GetOutputDataSelection(id, &mask), ZRQV_SUCCESS);
    EXPECT_EQ(mask, 0);
}

}  // namespace
