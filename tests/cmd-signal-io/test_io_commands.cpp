// Analog output, manual I/O, digital hold, keys, NPN, comparator and encoder commands against
// the simulator: payload layouts, refreshed cache fields, short and refused replies, and the
// argument checks with their order relative to the id check.

#include <cmath>
#include <limits>

#include "SdkCommandTest.h"

using namespace sdktest;

// One connected controller for every test.
class CommandTest : public SdkCommandTest {
  protected:
    // A fatal failure in startConnected() also ends SetUp, and GoogleTest then skips the test
    // body, so no case runs its commands against a device that never connected.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startConnected()); }
};

namespace {

// NaN makes every ordered comparison false, so a check written as "refuse if below or above" would
// let it through. The boundary table uses it to prove that the SDK's range checks refuse it as
// well.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Impl = ZRQVProtocolImpl;

// Builds a record whose other fields are all acceptable, so a refusal can only come from the two
// map ends. The parameter table overrides the data source and the invalid output afterwards, to
// get non-zero bytes there.
ZRQV_AnalogOutputSetting analog(double start, double end,
                                ZRQV_ANALOG_OUT_RANGE range = ZRQV_ANALOG_0_10V) {
    ZRQV_AnalogOutputSetting setting{};
    setting.enable = ZRQV_STATE_ON;
    setting.range = range;
    setting.dataSource = 0;
    setting.mapStart = start;
    setting.mapEnd = end;
    setting.invalidOutput = 0;
    return setting;
}

// The arguments follow the record's field order, where each limit is followed by its own
// hysteresis: (10.5, 0.25, -10.5, 0.5) means upper 10.5 with 0.25, then lower -10.5 with 0.5. The
// leading 0 is the data source.
ZRQV_ComparerSetting comparer(double upper, double upperHysteresis, double lower,
                              double lowerHysteresis) {
    return {0, upper, upperHysteresis, lower, lowerHysteresis};
}

// Builds the table while GoogleTest registers the tests, before any device exists, which is why
// each call is a lambda that gets the SDK and id later. A field left unset has a meaning: an empty
// readPayload expects a read without payload, a null cached skips the cache checks, and cachesEcho
// false says the setter caches its argument and not the echo. Each block has its own c, so no
// setting leaks from one case into the next.
std::vector<ParameterCase> parameterCases() {
    std::vector<ParameterCase> cases;
    {
        ParameterCase c;
        c.name = "analog output";
        c.code = 0x0B30;
        c.write = [](Impl& sdk, int id) {
            // The seventh decimal is there to tell cutting from rounding: 12.3456789 is 12345678.9
            // millionths, sent as 12345678 (0x00BC614E), while rounding would end in 0x4F. The
            // upper end, 500, is 500000000, or 0x1DCD6500.
            ZRQV_AnalogOutputSetting setting = analog(12.3456789, 500.0, ZRQV_ANALOG_4_20MA);
            setting.dataSource = 2;
            setting.invalidOutput = 1;
            return sdk.SetAnalogOutputSetting(id, 0, setting);
        };
        // The 4-20 mA range travels as 0x0A; the map ends in millionths, cut toward zero.
        c.writePayload =
            bytes({0x00, 0x01, 0x0A, 0x02, 0x00, 0xBC, 0x61, 0x4E, 0x1D, 0xCD, 0x65, 0x00, 0x01});
        c.read =
            reader<ZRQV_AnalogOutputSetting>([](Impl& sdk, int id, ZRQV_AnalogOutputSetting* out) {
                return sdk.GetAnalogOutputSetting(id, 0, out);
            });
        c.readPayload = bytes({0x00});
        // The start reads back as 12.345678, without the digit lost on the wire. The cache must
        // show the same right after the write, because it is filled from the echo and not from the
        // argument.
        c.written = "1 4 2 12.345678 500 1";
        c.shortReply = 10;  // the map end lacks two bytes; the invalid-data output is missing
        c.shortReplyValue = "1 4 2 12.345678 0 0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.analogOutputSetting);
        };
        c.cachesEcho = true;
        // Three bytes hold the index, the enable state and the range, so those two fields survive,
        // with 0x0A already turned back into 4, and the rest fall to 0.
        c.shortEcho = 3;
        c.shortEchoValue = "1 4 0 0 0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "digital hold time of channel 2";
        c.code = 0x0B41;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetDigitalHoldTime(id, ZRQV_DIGITAL_CHANNEL_2, 500);
        };
        // Channel 2 is 1 on the wire and also index 1 in the cached array. The time follows high
        // byte first: 500 is 0x01F4.
        c.writePayload = bytes({0x01, 0x01, 0xF4});
        c.read = reader<std::uint16_t>([](Impl& sdk, int id, std::uint16_t* out) {
            return sdk.GetDigitalHoldTime(id, ZRQV_DIGITAL_CHANNEL_2, out);
        });
        c.readPayload = bytes({0x01});
        c.written = "500";
        // Two bytes are the channel and half of the time. A half-received word must count as
        // missing and give 0, not 1 from the lone high byte.
        c.shortReply = 2;
        c.shortReplyValue = "0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.digitalHoldTime[1]);
        };
        c.cachesEcho = true;
        c.shortEcho = 3;  // a whole echo: the cache goes from the short read's 0 back to 500
        c.shortEchoValue = "500";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "NPN input function";
        c.code = 0x0B61;
        c.write = [](Impl& sdk, int id) { return sdk.SetNPNInputFunc(id, ZRQV_NPN_INPUT_TRIGGER); };
        c.writePayload = bytes({0x02});
        c.read = reader<ZRQV_NPN_INPUT_FUNC>([](Impl& sdk, int id, ZRQV_NPN_INPUT_FUNC* out) {
            return sdk.GetNPNInputFunc(id, out);
        });
        c.written = "2";
        c.shortReply = 0;
        // With no byte at all, this enum falls back to -1, not to 0 as the numeric fields do.
        c.shortReplyValue = "-1";
        c.cached = [](const ZRQV_DeviceConfig& config) { return describe(config.npnInputFunc); };
        // The echo length stays at its default of 0 bytes. Since this setter caches its argument,
        // the cache must still go from the -1 of the short read back to 2.
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "NPN trigger";
        c.code = 0x0B62;
        c.write = [](Impl& sdk, int id) {
            ZRQV_NPNTriggerSetting setting{};
            setting.mode = 1;
            setting.level = 1;
            setting.edgePoints = 300;
            setting.filterWidth = 5;
            return sdk.SetNPNTriggerSetting(id, setting);
        };
        // There is no channel byte here: mode, level, the 16-bit edge count (300 is 0x012C) and
        // the filter width make five bytes.
        c.writePayload = bytes({0x01, 0x01, 0x01, 0x2C, 0x05});
        c.read = reader<ZRQV_NPNTriggerSetting>([](Impl& sdk, int id, ZRQV_NPNTriggerSetting* out) {
            return sdk.GetNPNTriggerSetting(id, out);
        });
        c.written = "1 1 300 5";
        // Three bytes end in the middle of the edge count, so both it and the filter width read as
        // 0. The four-byte echo further down completes the count and loses only the width.
        c.shortReply = 3;
        c.shortReplyValue = "1 1 0 0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.npnTriggerSetting);
        };
        c.cachesEcho = true;
        c.shortEcho = 4;
        c.shortEchoValue = "1 1 300 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "NPN trigger event count mode";
        c.code = 0x0B63;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetNPNTriggerEventCountMode(id, ZRQV_STATE_ON);
        };
        c.writePayload = bytes({0x01});
        c.read = reader<ZRQV_STATE>([](Impl& sdk, int id, ZRQV_STATE* out) {
            return sdk.GetNPNTriggerEventCountMode(id, out);
        });
        c.written = "1";
        c.shortReply = 0;
        c.shortReplyValue = "-1";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.npnTriggerEventCountMode);
        };
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "NPN output of channel 2";
        c.code = 0x0B64;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetNPNOutputFunc(id, ZRQV_NPN_CHANNEL_2, ZRQV_NPN_OUTPUT_COMPARATOR);
        };
        c.writePayload = bytes({0x01, 0x01});
        c.read = reader<ZRQV_NPN_OUTPUT_FUNC>([](Impl& sdk, int id, ZRQV_NPN_OUTPUT_FUNC* out) {
            return sdk.GetNPNOutputFunc(id, ZRQV_NPN_CHANNEL_2, out);
        });
        c.readPayload = bytes({0x01});
        c.written = "1";
        c.shortReply = 1;
        // Only the channel echo is left, and the missing function reads as 0, unlike the NPN input
        // function, which gives -1. The two fallbacks differ, so a shared parser for them would
        // break one of the cases.
        c.shortReplyValue = "0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.npnOutputFunc[1]);
        };
        c.cachesEcho = true;
        c.shortEcho = 2;
        c.shortEchoValue = "1";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "comparator of channel 1";
        c.code = 0x0C50;
        c.write = [](Impl& sdk, int id) {
            // All four numbers differ, so swapped fields would show. In millionths they are
            // 10500000 (0x00A037A0), 250000 (0x0003D090), -10500000 (0xFF5FC860) and 500000
            // (0x0007A120). With the channel and source bytes in front, the frame has 18 bytes.
            ZRQV_ComparerSetting setting = comparer(10.5, 0.25, -10.5, 0.5);
            setting.dataSource = 3;
            return sdk.SetComparerSetting(id, ZRQV_COMPARER_CHANNEL_1, setting);
        };
        c.writePayload = bytes({0x00, 0x03, 0x00, 0xA0, 0x37, 0xA0, 0x00, 0x03, 0xD0, 0x90, 0xFF,
                                0x5F, 0xC8, 0x60, 0x00, 0x07, 0xA1, 0x20});
        c.read = reader<ZRQV_ComparerSetting>([](Impl& sdk, int id, ZRQV_ComparerSetting* out) {
            return sdk.GetComparerSetting(id, ZRQV_COMPARER_CHANNEL_1, out);
        });
        c.readPayload = bytes({0x00});
        c.written = "3 10.5 0.25 -10.5 0.5";
        // Six bytes are the channel, the source and the whole upper limit. The ten-byte echo below
        // adds one more four-byte value, the upper hysteresis, so both cuts fall exactly between
        // fields.
        c.shortReply = 6;
        c.shortReplyValue = "3 10.5 0 0 0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.comparerSetting[0]);
        };
        c.cachesEcho = true;
        c.shortEcho = 10;
        c.shortEchoValue = "3 10.5 0.25 0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "comparator enable of channel 2";
        c.code = 0x0C51;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetComparerEnable(id, ZRQV_COMPARER_CHANNEL_2, {3, 1});
        };
        c.writePayload = bytes({0x01, 0x03, 0x01});
        c.read = reader<ZRQV_ComparerEnableControl>(
            [](Impl& sdk, int id, ZRQV_ComparerEnableControl* out) {
                return sdk.GetComparerEnable(id, ZRQV_COMPARER_CHANNEL_2, out);
            });
        c.readPayload = bytes({0x01});
        c.written = "3 1";
        c.shortReply = 2;
        c.shortReplyValue = "3 0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.comparerEnable[1]);
        };
        c.cachesEcho = true;
        // Only the channel byte is echoed, so the setter still succeeds but the cache ends up as
        // "0 0" although 3 and 1 were sent.
        c.shortEcho = 1;
        c.shortEchoValue = "0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "manual I/O and LEDs";
        c.code = 0x0B3D;
        c.write = [](Impl& sdk, int id) {
            ZRQV_IOLEDManualSetting setting{};
            setting.manualControl = ZRQV_STATE_ON;
            setting.ledBits = 2;
            setting.npnOutputBits = 3;
            return sdk.SetIOLEDManualSetting(id, setting);
        };
        c.writePayload = bytes({0x01, 0x02, 0x03});
        c.read =
            reader<ZRQV_IOLEDManualSetting>([](Impl& sdk, int id, ZRQV_IOLEDManualSetting* out) {
                return sdk.GetIOLEDManualSetting(id, out);
            });
        // The empty read payload is what sets this frame apart from the three-byte write, since
        // code and flag are the same.
        c.readFlag = zrqv::kFlagWrite;  // this read travels with the write flag
        c.written = "1 2 3";
        c.shortReply = 1;
        c.shortReplyValue = "1 0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "key function";
        c.code = 0x0B50;
        c.write = [](Impl& sdk, int id) { return sdk.SetKeyFuncSetting(id, 0, {7, 9}); };
        c.writePayload = bytes({0x00, 0x07, 0x09});
        c.read = reader<ZRQV_KeyFuncSetting>([](Impl& sdk, int id, ZRQV_KeyFuncSetting* out) {
            return sdk.GetKeyFuncSetting(id, 0, out);
        });
        c.readPayload = "";  // the index is not sent
        c.written = "7 9";
        // One byte is enough to deliver the 7, so the reply starts with the first value and
        // carries no index, although the write does.
        c.shortReply = 1;
        c.shortReplyValue = "7 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "encoder filter width";
        c.code = 0x0B20;
        c.write = [](Impl& sdk, int id) { return sdk.SetEncoderFilterWidth(id, 1, 5); };
        c.writePayload = bytes({0x01, 0x05});
        c.read = reader<ZRQV_ENCODER_FILTER_WIDTH>(
            [](Impl& sdk, int id, ZRQV_ENCODER_FILTER_WIDTH* out) {
                return sdk.GetEncoderFilterWidth(id, 1, out);
            });
        c.readPayload = bytes({0x01});
        c.written = "5";
        c.shortReply = 0;
        c.shortReplyValue = "-1";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "encoder setting";
        c.code = 0x0B21;
        // The third field is a signed byte: -3 travels as 0xFD and must come back as -3, not 253.
        c.write = [](Impl& sdk, int id) { return sdk.SetEncoderSetting(id, {1, 2, -3}); };
        c.writePayload = bytes({0x01, 0x02, 0xFD});
        c.read = reader<ZRQV_EncoderSetting>([](Impl& sdk, int id, ZRQV_EncoderSetting* out) {
            return sdk.GetEncoderSetting(id, out);
        });
        c.written = "1 2 -3";
        c.shortReply = 2;
        c.shortReplyValue = "1 2 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "encoder counter enable";
        c.code = 0x0B22;
        c.write = [](Impl& sdk, int id) {
            return sdk.SetEncoderCounterEnable(id, 1, ZRQV_STATE_ON);
        };
        c.writePayload = bytes({0x01, 0x01});
        c.read = reader<ZRQV_STATE>([](Impl& sdk, int id, ZRQV_STATE* out) {
            return sdk.GetEncoderCounterEnable(id, 1, out);
        });
        c.readPayload = bytes({0x01});
        c.written = "1";
        c.shortReply = 0;
        c.shortReplyValue = "0";  // not -1 for this read
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "encoder position";
        c.code = 0x0B23;
        // A negative position checks the sign across all four bytes: -2 is 0xFFFFFFFE, high byte
        // first. The reply cut to three bytes must give 0 and not a number made from part of them.
        c.write = [](Impl& sdk, int id) { return sdk.SetEncoderPosition(id, 1, -2); };
        c.writePayload = bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFE});
        c.read = reader<std::int32_t>([](Impl& sdk, int id, std::int32_t* out) {
            return sdk.GetEncoderPosition(id, 1, out);
        });
        c.readPayload = bytes({0x01});
        c.written = "-2";
        c.shortReply = 3;
        c.shortReplyValue = "0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "trigger setting";
        c.code = 0x0B24;
        c.write = [](Impl& sdk, int id) { return sdk.SetTriggerSetting(id, 1, {1, 2, 3, 300}); };
        // The write has six bytes: the index, three single-byte fields and 300 as 0x012C. The
        // reply leaves out the index, so it is complete at five.
        c.writePayload = bytes({0x01, 0x01, 0x02, 0x03, 0x01, 0x2C});
        c.read = reader<ZRQV_TriggerSetting>([](Impl& sdk, int id, ZRQV_TriggerSetting* out) {
            return sdk.GetTriggerSetting(id, 1, out);
        });
        c.readPayload = bytes({0x01});
        c.written = "1 2 3 300";
        c.shortReply = 4;  // the 16-bit fourth field needs five bytes
        c.shortReplyValue = "1 2 3 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "Z phase position";
        c.code = 0x0B25;
        c.write = [](Impl& sdk, int id) { return sdk.SetZPhasePosition(id, 0, 123456); };
        // 123456 is 0x0001E240, again with the high byte first and after the index.
        c.writePayload = bytes({0x00, 0x00, 0x01, 0xE2, 0x40});
        c.read = reader<std::int32_t>(
            [](Impl& sdk, int id, std::int32_t* out) { return sdk.GetZPhasePosition(id, 0, out); });
        c.readPayload = bytes({0x00});
        c.written = "123456";
        c.shortReply = 2;
        c.shortReplyValue = "0";
        cases.push_back(c);
    }
    return cases;
}

// CommandTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class IoParameter : public CommandTest, public ::testing::WithParamInterface<ParameterCase> {};

// The steps of a case share one session and build on each other: the short reply leaves its
// fallback in the cache, so a refused call that wrongly touched the cache would show against it.
TEST_P(IoParameter, WriteReadShortAndRefusedRepliesKeepCacheAndController) {
    runParameterCase(GetParam());
}

// GoogleTest needs unique names made of letters, digits and underscores. caseName drops characters
// such as "/", so two case names must differ in more than those.
INSTANTIATE_TEST_SUITE_P(Io, IoParameter, ::testing::ValuesIn(parameterCases()),
                         caseName<ParameterCase>);

// ---- Argument checks ----

Call setAnalog(double start, double end, int index = 0) {
    // Captures by value, because the call runs long after setAnalog has returned. The table
    // brackets the span limits: 0.15 is 150000 millionths and refused, 0.150001 is 150001 and
    // sent. From -1000 to 1147.483647 is exactly 2147483647 and sent; one millionth more is
    // refused. For -2147 to 2147 each end fits 32 bits but the span, 4294000000, does not.
    return [=](Impl& sdk, int id) {
        return sdk.SetAnalogOutputSetting(id, index, analog(start, end));
    };
}
// The channel is an int so that the table can pass values outside the enum. Some entries break two
// rules at once, and the returned code shows which check ran first: (10, 2147.2, 20, 1) has both a
// lower limit above the upper and too large a hysteresis, and must report the limits. A hysteresis
// of 2147.2 fits the wire but not 0..2147, while 2147.5 already fails the wire range and gives the
// other code.
Call setComparer(int channel, ZRQV_ComparerSetting setting) {
    return [=](Impl& sdk, int id) {
        return sdk.SetComparerSetting(id, static_cast<ZRQV_COMPARER_CHANNEL>(channel), setting);
    };
}

// Each entry gives the expected code, then whether a frame goes out, then the code for an unknown
// id. Without the last, a refused call must give the same code for an unknown id, which pins the
// argument check before the id check; a sent one must give DEVICE_NOT_EXIST. Adding an entry for a
// check made after the id lookup therefore needs the fifth value.
std::vector<BoundaryCase> boundaryCases() {
    return {
        // Analog output: wire range, then the span in millionths (> 150000, fits 32 bits).
        {"analog span 0.15", setAnalog(0, 0.15), INVALID_ARG},
        {"analog span 0.150001 is sent", setAnalog(0, 0.150001), ZRQV_SUCCESS, true},
        {"analog span of the largest 32-bit value is sent", setAnalog(-1000, 1147.483647),
         ZRQV_SUCCESS, true},
        {"analog span one past 32 bits", setAnalog(-1000, 1147.483648), INVALID_ARG},
        {"analog span -2147 to 2147", setAnalog(-2147, 2147), INVALID_ARG},
        {"analog end below start", setAnalog(5, 2), INVALID_ARG},
        {"analog start below the wire", setAnalog(-2147.483649, 0), INVALID_ARG},
        {"analog end above the wire", setAnalog(0, 2147.483648), INVALID_ARG},
        {"analog start NaN", setAnalog(kNaN, 5), INVALID_ARG},
        {"analog end NaN", setAnalog(0, kNaN), INVALID_ARG},
        // The index is tested after the id: an unknown id reports -6 first.
        {"analog write index 1", setAnalog(0, 10, 1), OUT_OF_VALID_RANGE, false, DEVICE_NOT_EXIST},
        {"analog read index 1",
         [](Impl& sdk, int id) {
             ZRQV_AnalogOutputSetting out{};
             return sdk.GetAnalogOutputSetting(id, 1, &out);
         },
         OUT_OF_VALID_RANGE, false, DEVICE_NOT_EXIST},
        // Comparator: channel, wire range, lower above upper, hysteresis 0..2147, in this order.
        {"comparator channel 2 comes before any other check",
         setComparer(2, comparer(3000, 1, 5000, 1)), OUT_OF_VALID_RANGE},
        {"comparator channel -1", setComparer(-1, comparer(10, 1, -10, 1)), OUT_OF_VALID_RANGE},
        {"comparator equal limits are sent", setComparer(0, comparer(10, 1, 10, 1)), ZRQV_SUCCESS,
         true},
        {"comparator lower above upper", setComparer(0, comparer(10, 1, 10.001, 1)),
         LOWER_GREATER_THAN_UPPER},
        {"comparator wire range before the order of the limits",
         setComparer(0, comparer(10, 1, 2147.483648, 1)), INVALID_ARG},
        {"comparator limit order before the hysteresis",
         setComparer(0, comparer(10, 2147.2, 20, 1)), LOWER_GREATER_THAN_UPPER},
        {"comparator upper below the wire", setComparer(0, comparer(-2147.483649, 1, -3000, 1)),
         INVALID_ARG},
        {"comparator upper hysteresis 2147.2", setComparer(0, comparer(10, 2147.2, -10, 1)),
         OUT_OF_VALID_RANGE},
        {"comparator upper hysteresis -0.5", setComparer(0, comparer(10, -0.5, -10, 1)),
         OUT_OF_VALID_RANGE},
        {"comparator upper hysteresis 2147.5", setComparer(0, comparer(10, 2147.5, -10, 1)),
         INVALID_ARG},
        {"comparator upper hysteresis NaN", setComparer(0, comparer(10, kNaN, -10, 1)),
         OUT_OF_VALID_RANGE},
        {"comparator hysteresis 2147 is sent", setComparer(0, comparer(10, 2147, -10, 2147)),
         ZRQV_SUCCESS, true},
        {"comparator lower hysteresis 2147.2", setComparer(0, comparer(10, 1, -10, 2147.2)),
         OUT_OF_VALID_RANGE},
        {"comparator lower hysteresis -0.5", setComparer(0, comparer(10, 1, -10, -0.5)),
         OUT_OF_VALID_RANGE},
        // Reads of a channel the cache does not hold.
        {"hold time read of channel 2",
         [](Impl& sdk, int id) {
             // The cached array has entries for channels 0 and 1 only, so 2 is the first value
             // that would index past its end. The getter must refuse it before sending, and before
             // it looks up the id.
             std::uint16_t out = 0;
             return sdk.GetDigitalHoldTime(id, static_cast<ZRQV_DIGITAL_CHANNEL>(2), &out);
         },
         OUT_OF_VALID_RANGE},
        {"hold time read of channel -1",
         [](Impl& sdk, int id) {
             std::uint16_t out = 0;
             // Covers the lower side: a check only against the channel count, made on a signed
             // value, would let -1 through.
             return sdk.GetDigitalHoldTime(id, static_cast<ZRQV_DIGITAL_CHANNEL>(-1), &out);
         },
         OUT_OF_VALID_RANGE},
        {"NPN output read of channel 2",
         [](Impl& sdk, int id) {
             ZRQV_NPN_OUTPUT_FUNC out{};
             return sdk.GetNPNOutputFunc(id, static_cast<ZRQV_NPN_CHANNEL>(2), &out);
         },
         OUT_OF_VALID_RANGE},
        {"comparator read of channel 2",
         [](Impl& sdk, int id) {
             ZRQV_ComparerSetting out{};
             return sdk.GetComparerSetting(id, static_cast<ZRQV_COMPARER_CHANNEL>(2), &out);
         },
         OUT_OF_VALID_RANGE},
        {"comparator enable read of channel 2",
         [](Impl& sdk, int id) {
             ZRQV_ComparerEnableControl out{};
             return sdk.GetComparerEnable(id, static_cast<ZRQV_COMPARER_CHANNEL>(2), &out);
         },
         OUT_OF_VALID_RANGE},
    };
}

class IoBoundary : public CommandTest, public ::testing::WithParamInterface<BoundaryCase> {};

// Entries marked as sent check the other side of each limit: the nearest accepted value must reach
// the controller, so a check that became too strict fails here too.
TEST_P(IoBoundary, RefusedValuesSendNothing) {
    runBoundaryCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Io, IoBoundary, ::testing::ValuesIn(boundaryCases()),
                         caseName<BoundaryCase>);

// ---- Single cases ----

using IoCommands = CommandTest;

// The setters pass on a channel that the getters refuse. The echo then names channel 2, and
// storing it would write past the two cached entries, so it has to be dropped while the call still
// reports success.
TEST_F(IoCommands, WritesOfAThirdChannelAreSentButNotCached) {
    // This is a copy, so the writes below cannot change it.
    const ZRQV_DeviceConfig before = cache();
    EXPECT_EQ(sdk().SetDigitalHoldTime(id, static_cast<ZRQV_DIGITAL_CHANNEL>(2), 700),
              ZRQV_SUCCESS);
    EXPECT_EQ(
        sdk().SetNPNOutputFunc(id, static_cast<ZRQV_NPN_CHANNEL>(2), ZRQV_NPN_OUTPUT_COMPARATOR),
        ZRQV_SUCCESS);
    EXPECT_EQ(sdk().SetComparerEnable(id, static_cast<ZRQV_COMPARER_CHANNEL>(2), {3, 1}),
              ZRQV_SUCCESS);
    // The log is not cleared in this test, so the exact count also shows that each setter sends a
    // single frame.
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 3u);
    // 700 is 0x02BC, so the first 0x02 is the channel and the second is the high byte of the time.
    expectFrame(seen[0], 0x0B41, zrqv::kFlagWrite, bytes({0x02, 0x02, 0xBC}));
    expectFrame(seen[1], 0x0B64, zrqv::kFlagWrite, bytes({0x02, 0x01}));
    expectFrame(seen[2], 0x0C51, zrqv::kFlagWrite, bytes({0x02, 0x03, 0x01}));

    const ZRQV_DeviceConfig after = cache();
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(after.digitalHoldTime[ch], before.digitalHoldTime[ch]);
        EXPECT_EQ(after.npnOutputFunc[ch], before.npnOutputFunc[ch]);
        // Comparing the rendered text covers both fields of the record at once.
        EXPECT_EQ(describe(after.comparerEnable[ch]), describe(before.comparerEnable[ch]));
    }
}

// The setter sends 0x0A for this range, so the byte 4 is placed straight into the controller's
// record. Both bytes must read as ZRQV_ANALOG_4_20MA, in the output and in the cache.
TEST_F(IoCommands, AnalogRangeByteFourReadsAsFourToo) {
    controller(0).updateRecord(
        [](zrqvsim::ControllerRecord& record) { record.analogOutput.rangeByte = 4; });
    ZRQV_AnalogOutputSetting out{};
    ASSERT_EQ(sdk().GetAnalogOutputSetting(id, 0, &out), ZRQV_SUCCESS);
    EXPECT_EQ(out.range, ZRQV_ANALOG_4_20MA);
    EXPECT_EQ(cache().analogOutputSetting.range, ZRQV_ANALOG_4_20MA);
}

TEST_F(IoCommands, AnalogMapStartBelowZeroIsCutTowardZero) {
    // -0.5 is -500000 millionths, 0xFFF85EE0 in two's complement. It sits at offset 4, after the
    // index, enable, range and source bytes.
    ASSERT_EQ(sdk().SetAnalogOutputSetting(id, 0, analog(-0.5, 10)), ZRQV_SUCCESS);
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 1u);
    // Must stay fatal and come first, because substr throws if its offset lies past the end and
    // the index below needs a third byte.
    ASSERT_EQ(seen[0].payload.size(), 13u);
    EXPECT_EQ(hex(seen[0].payload.substr(4, 4)), hex(bytes({0xFF, 0xF8, 0x5E, 0xE0})));
    EXPECT_EQ(seen[0].payload[2], 0x01) << "ranges other than 4 travel as themselves";
}

TEST_F(IoCommands, HoldTimeReadDeliversTheWordAfterTheChannelEcho) {
    // Setting the record directly leaves the cache without the 500, so only the read can put it
    // there. The reply is 00 01 F4; a parser that started at the channel echo would deliver
    // 0x0001, which is 1.
    controller(0).updateRecord(
        [](zrqvsim::ControllerRecord& record) { record.holdTimes[0] = 500; });
    std::uint16_t milliseconds = 0;
    ASSERT_EQ(sdk().GetDigitalHoldTime(id, ZRQV_DIGITAL_CHANNEL_1, &milliseconds), ZRQV_SUCCESS);
    EXPECT_EQ(milliseconds, 500);
    EXPECT_EQ(cache().digitalHoldTime[0], 500);
}

}  // namespace
