#pragma once
// Shared by the signal, I/O and SYNC command tests: one connected simulated controller, the
// frames it received, and one table-driven scenario for a parameter's getter and setter.
//
// Values are compared as text ("1 -1.5"), so one table can hold parameters of every record type:
// the getter's output, the cached field and the expected value all render the same way.

#include <gtest/gtest.h>

#include "ByteText.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "KVCtrlCmd.h"
#include "SdkSimulatorTest.h"
#include "zrqvsim/Faults.h"
#include "zrqvsim/FrameLog.h"
#include "zrqvsim/Reply.h"

namespace cmdtest {

using bytetext::bytes;
using bytetext::hex;

// ---- Rendering of values ----

inline std::string describe(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}
inline std::string describe(std::int32_t value) {
    return std::to_string(value);
}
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
    return std::to_string(static_cast<std::int64_t>(value));
}

template <typename... Fields>
std::string join(const Fields&... fields) {
    std::string out;
    ((out += (out.empty() ? "" : " ") + describe(fields)), ...);
    return out;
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

// ---- Calls as table entries ----

using Call = std::function<ZRQV_ERRCODE(ZRQVProtocolImpl&, int id)>;

struct ReadResult {
    ZRQV_ERRCODE code = ZRQV_SUCCESS;
    std::string output;
    bool untouched = false;  // the output still holds the pattern it was filled with
};
using Reader = std::function<ReadResult(ZRQVProtocolImpl&, int id)>;
using CacheView = std::function<std::string(const ZRQV_DeviceConfig&)>;

// A getter with one output: the output is filled with a pattern first, so a failed read shows
// whether it was written.
template <typename Out, typename Get>
Reader reader(Get get) {
    return [get](ZRQVProtocolImpl& sdk, int id) {
        Out out;
        std::memset(static_cast<void*>(&out), 0xA5, sizeof out);
        const std::string pattern = describe(out);
        ReadResult result;
        result.code = get(sdk, id, &out);
        result.output = describe(out);
        result.untouched = result.output == pattern;
        return result;
    };
}

// One parameter's getter and setter against the simulator:
//  1. the write goes out as writePayload and the cache shows `written`;
//  2. the getter sends readPayload and delivers `written`, as does the cache;
//  3. a getter reply cut to shortReply bytes delivers and caches `shortReplyValue`;
//  4. a refused getter (status 2) gives -7 and writes neither the output nor the cache;
//  5. a refused write gives -7 and leaves the cache alone;
//  6. a write whose echo is cut to shortEcho bytes caches `shortEchoValue` (a setter that caches
//     its argument caches `written` whatever the echo).
struct ParameterCase {
    std::string name;
    std::uint16_t code = 0;
    Call write;
    std::string writePayload;
    Reader read;
    std::string readPayload;
    std::string written;
    std::size_t shortReply = 0;
    std::string shortReplyValue;
    CacheView cached;  // null: the parameter is not cached
    std::uint8_t readFlag = zrqv::kFlagRead;
    bool cachesEcho = false;
    std::size_t shortEcho = 0;
    std::string shortEchoValue;
};

inline std::ostream& operator<<(std::ostream& out, const ParameterCase& c) {
    return out << c.name;
}

// A call with a boundary argument: its code on a connected device, whether a command goes out,
// and its code for an id the SDK does not know (by default the same code when nothing goes out,
// because argument checks come before the id check, and -6 otherwise).
struct BoundaryCase {
    BoundaryCase(std::string name, Call call, ZRQV_ERRCODE expected, bool sent = false,
                 std::optional<ZRQV_ERRCODE> unknownIdCode = std::nullopt)
        : name(std::move(name)),
          call(std::move(call)),
          expected(expected),
          sent(sent),
          unknownIdCode(unknownIdCode) {}

    std::string name;
    Call call;
    ZRQV_ERRCODE expected;
    bool sent;
    std::optional<ZRQV_ERRCODE> unknownIdCode;
};

inline std::ostream& operator<<(std::ostream& out, const BoundaryCase& c) {
    return out << c.name;
}

// Test names from case names: letters, digits and underscores only.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name.push_back(c);
        } else if (c == '-') {
            name += "minus";
        } else if (c == ' ' || c == '.') {
            name.push_back('_');
        }
    }
    return name;
}

constexpr int kUnknownId = 77;

// ---- The fixture ----

class CommandTest : public SdkSimulatorTest {
  protected:
    void SetUp() override {
        SdkSessionOptions options;
        options.heartbeat = false;  // keeps the frame logs to the commands under test
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        id = deviceId(0);
        controller(0).clearFrameLog();
    }

    ZRQV_DeviceConfig cache() { return sdk().GetDeviceConfig(id); }

    // The command frames the controller received since the log was last cleared.
    std::vector<zrqvsim::Request> frames() {
        std::vector<zrqvsim::Request> out;
        for (const zrqvsim::LoggedFrame& frame : controller(0).frameLog()) {
            if (frame.request.code != 0x0A04) {  // heartbeat
                out.push_back(frame.request);
            }
        }
        return out;
    }

    // Nothing reached the controller since the log was cleared: a marker read sent now must be
    // the first frame it sees.
    void expectNothingSent() {
        ZRQV_STATE mode = ZRQV_STATE_OFF;
        ASSERT_EQ(sdk().GetSampleNumMode(id, &mode), ZRQV_SUCCESS);
        const std::vector<zrqvsim::Request> seen = frames();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().code, 0x0D41) << "a frame went out before the marker";
        EXPECT_EQ(seen.size(), 1u);
    }

    void expectFrame(const zrqvsim::Request& frame, std::uint16_t code, std::uint8_t flag,
                     const std::string& payload) {
        EXPECT_EQ(frame.code, code);
        EXPECT_EQ(frame.flag, flag);
        EXPECT_EQ(hex(frame.payload), hex(payload));
    }

    // The next reply to this command (flag: read, write or FaultPlan::kAnyFlag) goes wrong once.
    void refuseNext(std::uint16_t code, int flag) {
        zrqvsim::CommandFault fault;
        fault.times = 1;
        fault.status = zrqvsim::kStatusRefused;
        controller(0).setFault(code, fault, flag);
    }
    void truncateNext(std::uint16_t code, int flag, std::size_t bytes) {
        zrqvsim::CommandFault fault;
        fault.times = 1;
        fault.truncateTo = bytes;
        controller(0).setFault(code, fault, flag);
    }

    void runParameterCase(const ParameterCase& c) {
        // 1. Write.
        controller(0).clearFrameLog();
        ASSERT_EQ(c.write(sdk(), id), ZRQV_SUCCESS);
        std::vector<zrqvsim::Request> seen = frames();
        ASSERT_EQ(seen.size(), 1u);
        expectFrame(seen[0], c.code, zrqv::kFlagWrite, c.writePayload);
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), c.written) << "cache after the write";
        }

        // 2. Read back.
        controller(0).clearFrameLog();
        ReadResult read = c.read(sdk(), id);
        ASSERT_EQ(read.code, ZRQV_SUCCESS);
        EXPECT_EQ(read.output, c.written);
        seen = frames();
        ASSERT_EQ(seen.size(), 1u);
        expectFrame(seen[0], c.code, c.readFlag, c.readPayload);
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), c.written) << "cache after the read";
        }

        // 3. Short reply: the fallback is delivered and cached.
        truncateNext(c.code, c.readFlag, c.shortReply);
        read = c.read(sdk(), id);
        ASSERT_EQ(read.code, ZRQV_SUCCESS);
        EXPECT_EQ(read.output, c.shortReplyValue) << "reply cut to " << c.shortReply << " bytes";
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), c.shortReplyValue) << "cache after a short reply";
        }

        // 4. Refused read: neither output nor cache change (the controller still holds the
        // written value, so a wrongly cached reply would show).
        refuseNext(c.code, c.readFlag);
        read = c.read(sdk(), id);
        EXPECT_EQ(read.code, PARAM_UNACCEPTED);
        EXPECT_TRUE(read.untouched) << "output written on a refused read: " << read.output;
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), c.shortReplyValue) << "cache after a refused read";
        }

        // 5. Refused write.
        refuseNext(c.code, zrqv::kFlagWrite);
        EXPECT_EQ(c.write(sdk(), id), PARAM_UNACCEPTED);
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), c.shortReplyValue) << "cache after a refused write";
        }

        // 6. Short echo.
        if (c.cached) {
            truncateNext(c.code, zrqv::kFlagWrite, c.shortEcho);
            ASSERT_EQ(c.write(sdk(), id), ZRQV_SUCCESS);
            EXPECT_EQ(c.cached(cache()), c.cachesEcho ? c.shortEchoValue : c.written)
                << "cache after an echo cut to " << c.shortEcho << " bytes";
        }
    }

    void runBoundaryCase(const BoundaryCase& c) {
        controller(0).clearFrameLog();
        EXPECT_EQ(c.call(sdk(), id), c.expected);
        if (c.sent) {
            EXPECT_FALSE(frames().empty()) << "nothing was sent";
        } else {
            ASSERT_NO_FATAL_FAILURE(expectNothingSent());
        }

        controller(0).clearFrameLog();
        const ZRQV_ERRCODE unknown =
            c.unknownIdCode.value_or(c.sent ? DEVICE_NOT_EXIST : c.expected);
        EXPECT_EQ(c.call(sdk(), kUnknownId), unknown) << "for an unknown id";
        ASSERT_NO_FATAL_FAILURE(expectNothingSent());
    }

    int id = 0;
};

}  // namespace cmdtest
