#pragma once
// The fixture of the SDK's command tests against the simulator: connected controllers, the
// frames they received (heartbeats left out), the "nothing else was sent" check, fault builders,
// the text form of records and the write / read-back / cache case runner.
//
// Values are compared as text ("1 -1.5"), so one table can hold parameters of every record
// type: a getter's output, the cached field and the expected value all render the same way.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ByteText.h"
#include "KVCtrlCmd.h"
#include "RecordText.h"
#include "SdkSimulatorTest.h"
#include "SdkTestAccess.h"
#include "ZRQVFactoryWriteGuard.h"
#include "zrqvsim/ControllerRecord.h"
#include "zrqvsim/Faults.h"
#include "zrqvsim/FrameLog.h"
#include "zrqvsim/Reply.h"

namespace sdktest {

using bytetext::bytes;
using bytetext::hex;

constexpr int kUnknownId = 77;
constexpr std::uint8_t kRead = zrqv::kFlagRead;
constexpr std::uint8_t kWrite = zrqv::kFlagWrite;
constexpr std::uint16_t kHeartbeatCode = 0x0A04;
// No command has this code: the controller refuses it, changing nothing, and its reply marks the
// end of what was sent before it.
constexpr std::uint16_t kBarrierCode = 0x0FFE;

// A request as the controller received it; frames compare by code, flag and payload.
struct Frame {
    std::uint16_t code = 0;
    std::uint8_t flag = 0;
    std::string payload;
    std::int32_t deviceId = 0;
    bool operator==(const Frame& other) const {
        return code == other.code && flag == other.flag && payload == other.payload;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X/%02X", frame.code, frame.flag);
    out << text;
    for (const char byte : frame.payload) {
        std::snprintf(text, sizeof text, " %02X", static_cast<unsigned char>(byte));
        out << text;
    }
    return out;
}

// ---- Faults ----------------------------------------------------------------------------------

// The request is ignored: no effect, no reply.
inline zrqvsim::CommandFault silence() {
    zrqvsim::CommandFault fault;
    fault.ignore = true;
    return fault;
}
inline zrqvsim::CommandFault replyStatus(std::uint8_t status) {
    zrqvsim::CommandFault fault;
    fault.status = status;
    return fault;
}
inline zrqvsim::CommandFault truncatedReply(std::size_t bytes) {
    zrqvsim::CommandFault fault;
    fault.truncateTo = bytes;
    return fault;
}
// One frame of a multi-frame reply (a packet of a pixel frame) is left out.
inline zrqvsim::CommandFault lostFrame(int index) {
    zrqvsim::CommandFault fault;
    fault.dropFrameIndex = index;
    return fault;
}
// The nth request (counting from 1) of a code gets no reply and has no effect: a lost packet.
inline zrqvsim::CommandFault lostRequest(int nth) {
    zrqvsim::CommandFault fault = silence();
    fault.skip = nth - 1;
    fault.times = 1;
    return fault;
}
// The fault for the next request only.
inline zrqvsim::CommandFault once(zrqvsim::CommandFault fault) {
    fault.times = 1;
    return fault;
}

// A factory write's payload: the value bytes, then the factory write guard.
inline std::string guarded(const std::string& payload) {
    return payload + factoryWriteGuard();
}

inline ZRQV_IPAddr ip(int a, int b, int c, int d) {
    return ZRQV_IPAddr{{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                        static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)}};
}

// A reply status and the result code it must give.
struct StatusCase {
    std::uint8_t status;
    ZRQV_ERRCODE result;
};
inline const std::vector<StatusCase>& refusedStatuses() {
    static const std::vector<StatusCase> statuses = {{0x12, PARAM_UNACCEPTED},
                                                     {0x01, FPGA_COMM_ERR},
                                                     {0x03, NO_ACCESS},
                                                     {0x04, DEVICE_IS_BUSY},
                                                     {0x05, UNKNOWN_ERROR}};
    return statuses;
}

// Byte for byte: a record nobody wrote keeps even its padding.
inline bool sameRecord(const ZRQV_DeviceConfig& a, const ZRQV_DeviceConfig& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The exposure setting a controller with this record reports (1/40 µs and 0.1 % on the wire).
inline ZRQV_ExposureSetting exposureOf(const zrqvsim::ControllerRecord& record) {
    return {record.exposureMode,
            record.manualExposure / 40.0,
            record.autoExposureUpper / 40.0,
            record.manualLaserPower / 10.0,
            record.laserPowerUpper / 10.0,
            record.laserPowerLower / 10.0};
}
inline bool sameExposure(const ZRQV_ExposureSetting& a, const ZRQV_ExposureSetting& b) {
    return a.mode == b.mode && a.manualExposureTime == b.manualExposureTime &&
           a.autoExposureTimeUpper == b.autoExposureTimeUpper &&
           a.manualLaserPower == b.manualLaserPower &&
           a.autoLaserPowerUpper == b.autoLaserPowerUpper &&
           a.autoLaserPowerLower == b.autoLaserPowerLower;
}

// ---- Time ------------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
// The SDK's windows end on a whole-millisecond clock, so they may close up to 1 ms early on a
// finer one.
constexpr int kClockSlackMs = 1;
inline int elapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// ---- Calls as table entries ------------------------------------------------------------------

using Call = std::function<ZRQV_ERRCODE(ZRQVProtocolImpl&, int id)>;

struct ReadResult {
    ZRQV_ERRCODE code = ZRQV_SUCCESS;
    std::string output;
    bool untouched = false;  // the output still holds the pattern it was filled with
};
using Reader = std::function<ReadResult(ZRQVProtocolImpl&, int id)>;
using CacheView = std::function<std::string(const ZRQV_DeviceConfig&)>;

// An output filled with this byte, so a getter that did not write it shows.
constexpr std::uint8_t kPattern = 0xA5;
template <typename Out>
Out patterned() {
    Out out;
    std::memset(static_cast<void*>(&out), kPattern, sizeof out);
    return out;
}

// A getter with one output: the output is filled with a pattern first, so a failed read shows
// whether it was written.
template <typename Out, typename Get>
Reader reader(Get get) {
    return [get](ZRQVProtocolImpl& sdk, int id) {
        Out out = patterned<Out>();
        const std::string pattern = describe(out);
        ReadResult result;
        result.code = get(sdk, id, &out);
        result.output = describe(out);
        result.untouched = result.output == pattern;
        return result;
    };
}

// A write and its read-back: the one frame the write sends, what the getter delivers afterwards
// and what the cache shows then (an empty cachedValue: the same text as value). A null cached
// view means the command caches nothing: the whole record must stay as it was.
using ReadText = std::function<ZRQV_ERRCODE(ZRQVProtocolImpl&, int id, std::string* out)>;
struct WriteReadCase {
    const char* name;
    Call write;
    Frame frame;
    ReadText read;
    std::string value;
    CacheView cached;
    std::string cachedValue = {};
    std::optional<Frame> readFrame = {};  // the one frame the read sends, when checked
};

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
    // An accepted call and the one frame it sends.
    BoundaryCase(std::string name, Call call, ZRQV_ERRCODE expected, Frame frame)
        : BoundaryCase(std::move(name), std::move(call), expected, expected == ZRQV_SUCCESS) {
        this->frame = std::move(frame);
    }

    std::string name;
    Call call;
    ZRQV_ERRCODE expected;
    bool sent;
    std::optional<ZRQV_ERRCODE> unknownIdCode;
    std::optional<Frame> frame;
};

inline std::ostream& operator<<(std::ostream& out, const BoundaryCase& c) {
    return out << c.name;
}

using RecordChange = std::function<void(zrqvsim::ControllerRecord&)>;

// A call's result and its output as text; a write renders as "".
using Outcome = std::pair<ZRQV_ERRCODE, std::string>;
using OutcomeCall = std::function<Outcome(ZRQVProtocolImpl&, int id)>;
inline OutcomeCall outcomeOf(OutcomeCall call) {
    return call;
}
inline OutcomeCall outcomeOf(ReadText read) {
    return [read](ZRQVProtocolImpl& sdk, int id) {
        std::string out;
        const ZRQV_ERRCODE code = read(sdk, id, &out);
        return Outcome{code, out};
    };
}
// A setter as a table call that renders what it cached.
inline OutcomeCall setterThenCache(Call write, CacheView cached) {
    return [write, cached](ZRQVProtocolImpl& sdk, int id) {
        const ZRQV_ERRCODE code = write(sdk, id);
        return Outcome{code, cached(sdk.GetDeviceConfig(id))};
    };
}

// A reply cut to `keep` payload bytes is no error: the call delivers `value`, and the cache
// shows `cachedValue` (a null cached view: the whole record stays as it was). prepare changes
// the controller's record first, when given.
struct ShortReplyCase {
    template <typename CallType>
    ShortReplyCase(std::string name, std::uint16_t code, std::uint8_t flag, std::size_t keep,
                   CallType call, std::string value, CacheView cached, std::string cachedValue)
        : ShortReplyCase(std::move(name), code, flag, keep, nullptr, std::move(call),
                         std::move(value), std::move(cached), std::move(cachedValue)) {}
    template <typename CallType>
    ShortReplyCase(std::string name, std::uint16_t code, std::uint8_t flag, std::size_t keep,
                   RecordChange prepare, CallType call, std::string value, CacheView cached,
                   std::string cachedValue)
        : name(std::move(name)),
          code(code),
          flag(flag),
          keep(keep),
          prepare(std::move(prepare)),
          call(outcomeOf(std::move(call))),
          value(std::move(value)),
          cached(std::move(cached)),
          cachedValue(std::move(cachedValue)) {}

    std::string name;
    std::uint16_t code;
    std::uint8_t flag;
    std::size_t keep;
    RecordChange prepare;
    OutcomeCall call;
    std::string value;
    CacheView cached;
    std::string cachedValue;
};

// A reply with a refusing status: the status's code, the output as it was before the call
// (untouchedOutput, the pattern it was filled with; "" for a write) and the cached view as it
// was.
struct RefusalCase {
    template <typename CallType>
    RefusalCase(std::string name, std::uint16_t code, std::uint8_t flag, std::uint8_t status,
                ZRQV_ERRCODE expected, CallType call, std::string untouchedOutput, CacheView cached)
        : name(std::move(name)),
          code(code),
          flag(flag),
          status(status),
          expected(expected),
          call(outcomeOf(std::move(call))),
          untouchedOutput(std::move(untouchedOutput)),
          cached(std::move(cached)) {}

    std::string name;
    std::uint16_t code;
    std::uint8_t flag;
    std::uint8_t status;
    ZRQV_ERRCODE expected;
    OutcomeCall call;
    std::string untouchedOutput;
    CacheView cached;
};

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

// ---- The fixture -----------------------------------------------------------------------------

class SdkCommandTest : public SdkSimulatorTest {
  protected:
    // One controller per configuration (one default controller for none); prepare changes the
    // first controller's record before the connection reads it into the cache. Every controller
    // is connected and its frame log emptied; id is the first one's device id.
    void startConnected(std::vector<zrqvsim::ControllerConfig> configs = {},
                        const std::function<void(zrqvsim::ControllerRecord&)>& prepare = {},
                        bool heartbeat = false) {
        SdkSessionOptions options;
        options.configs = configs;
        options.heartbeat = heartbeat;
        const int count = configs.empty() ? 1 : static_cast<int>(configs.size());
        ASSERT_NO_FATAL_FAILURE(startSession(count, options));
        if (prepare) {
            controller(0).updateRecord(prepare);
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_NO_FATAL_FAILURE(connectDevice(static_cast<std::size_t>(i)));
            controller(static_cast<std::size_t>(i)).clearFrameLog();
        }
        id = deviceId(0);
    }
    void startConnected(zrqvsim::ControllerConfig config,
                        const std::function<void(zrqvsim::ControllerRecord&)>& prepare = {}) {
        startConnected(std::vector<zrqvsim::ControllerConfig>{config}, prepare);
    }

    zrqvsim::SimController& device(std::size_t index = 0) { return controller(index); }
    ZRQV_DeviceConfig cache() { return sdk().GetDeviceConfig(id); }
    void clearFrames(std::size_t index = 0) { controller(index).clearFrameLog(); }

    // What the controller received since the log was cleared, heartbeats left out. An exchange
    // with the barrier code goes out first, so every frame sent before it has arrived.
    std::vector<Frame> frames(std::size_t index = 0) {
        std::string reply;
        ZRQVProtocolImplTestAccess::cmdData(sdk(), deviceId(index), kBarrierCode, kRead, {}, reply);
        std::vector<Frame> out;
        for (const zrqvsim::LoggedFrame& logged : controller(index).frameLog()) {
            const zrqvsim::Request& r = logged.request;
            if (r.code != kHeartbeatCode && r.code != kBarrierCode) {
                out.push_back({r.code, r.flag, r.payload, r.deviceId});
            }
        }
        return out;
    }
    // The frames of one command code, in order, and as logged (with their arrival times).
    std::vector<Frame> framesOf(std::uint16_t code, std::size_t index = 0) {
        std::vector<Frame> out;
        for (const Frame& frame : frames(index)) {
            if (frame.code == code) {
                out.push_back(frame);
            }
        }
        return out;
    }
    std::vector<zrqvsim::LoggedFrame> loggedOf(std::uint16_t code, std::size_t index = 0) {
        std::vector<zrqvsim::LoggedFrame> out;
        for (const zrqvsim::LoggedFrame& logged : controller(index).frameLog()) {
            if (logged.request.code == code) {
                out.push_back(logged);
            }
        }
        return out;
    }
    // The one frame sent since the log was cleared; fails the test unless exactly one was sent.
    Frame onlyFrame(std::size_t index = 0) {
        const std::vector<Frame> sent = frames(index);
        EXPECT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
        return sent.empty() ? Frame{} : sent.front();
    }
    // Nothing reached the controller since the log was cleared.
    void expectNothingSent(std::size_t index = 0) {
        EXPECT_EQ(frames(index), std::vector<Frame>{}) << "frames went out";
        clearFrames(index);
    }
    void expectFrame(const Frame& frame, std::uint16_t code, std::uint8_t flag,
                     const std::string& payload) {
        EXPECT_EQ(frame.code, code);
        EXPECT_EQ(frame.flag, flag);
        EXPECT_EQ(hex(frame.payload), hex(payload));
    }
    void expectFrame(const zrqvsim::Request& request, std::uint16_t code, std::uint8_t flag,
                     const std::string& payload) {
        expectFrame(Frame{request.code, request.flag, request.payload, request.deviceId}, code,
                    flag, payload);
    }

    // The next reply to this command (flag: read, write or FaultPlan::kAnyFlag) goes wrong once.
    void failNext(std::uint16_t code, int flag, std::uint8_t status) {
        controller(0).setFault(code, once(replyStatus(status)), flag);
    }
    void refuseNext(std::uint16_t code, int flag) { failNext(code, flag, zrqvsim::kStatusRefused); }
    void truncateNext(std::uint16_t code, int flag, std::size_t bytes) {
        controller(0).setFault(code, once(truncatedReply(bytes)), flag);
    }

    // The write sends exactly its frame and the cache shows the value (or nothing changes); the
    // read-back sends exactly its frame (when given) and delivers and caches the value.
    void runWriteReadCase(const WriteReadCase& c) {
        const std::string cachedValue = c.cachedValue.empty() ? c.value : c.cachedValue;
        clearFrames();
        const ZRQV_DeviceConfig before = cache();
        ASSERT_EQ(c.write(sdk(), id), ZRQV_SUCCESS);
        EXPECT_EQ(frames(), std::vector<Frame>{c.frame});
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), cachedValue) << "cache after the write";
        } else {
            EXPECT_TRUE(sameRecord(cache(), before)) << "a write that caches nothing";
        }
        clearFrames();
        std::string value;
        ASSERT_EQ(c.read(sdk(), id, &value), ZRQV_SUCCESS);
        EXPECT_EQ(value, c.value);
        if (c.readFrame) {
            EXPECT_EQ(frames(), std::vector<Frame>{*c.readFrame});
        }
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), cachedValue) << "cache after the read";
        } else {
            EXPECT_TRUE(sameRecord(cache(), before)) << "a read that caches nothing";
        }
        clearFrames();
    }

    void runParameterCase(const ParameterCase& c) {
        // 1 and 2: write and read back.
        const Reader reader = c.read;
        const WriteReadCase writeRead{
            c.name.c_str(),
            c.write,
            Frame{c.code, zrqv::kFlagWrite, c.writePayload},
            [reader](ZRQVProtocolImpl& sdk, int device, std::string* out) {
                const ReadResult result = reader(sdk, device);
                *out = result.output;
                return result.code;
            },
            c.written,
            c.cached,
            {},
            Frame{c.code, c.readFlag, c.readPayload}};
        ASSERT_NO_FATAL_FAILURE(runWriteReadCase(writeRead));
        ReadResult read;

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

    void runShortReplyCase(const ShortReplyCase& c) {
        SCOPED_TRACE(c.name);
        if (c.prepare) {
            controller(0).updateRecord(c.prepare);
        }
        const ZRQV_DeviceConfig before = cache();
        truncateNext(c.code, c.flag, c.keep);
        const auto [code, output] = c.call(sdk(), id);
        controller(0).clearFault(c.code, c.flag);
        EXPECT_EQ(code, ZRQV_SUCCESS);
        EXPECT_EQ(output, c.value);
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), c.cachedValue) << "cache after the short reply";
        } else {
            EXPECT_TRUE(sameRecord(cache(), before)) << "a command that caches nothing";
        }
    }

    void runRefusalCase(const RefusalCase& c) {
        SCOPED_TRACE(c.name);
        const ZRQV_DeviceConfig before = cache();
        failNext(c.code, c.flag, c.status);
        const auto [code, output] = c.call(sdk(), id);
        controller(0).clearFault(c.code, c.flag);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(output, c.untouchedOutput) << "the output of a refused call";
        if (c.cached) {
            EXPECT_EQ(c.cached(cache()), c.cached(before)) << "cache after the refusal";
        } else {
            EXPECT_TRUE(sameRecord(cache(), before)) << "a command that caches nothing";
        }
    }

    void runBoundaryCase(const BoundaryCase& c) {
        clearFrames();
        EXPECT_EQ(c.call(sdk(), id), c.expected);
        if (c.sent && c.frame) {
            EXPECT_EQ(frames(), std::vector<Frame>{*c.frame});
        } else if (c.sent) {
            EXPECT_FALSE(frames().empty()) << "nothing was sent";
        } else {
            ASSERT_NO_FATAL_FAILURE(expectNothingSent());
        }

        clearFrames();
        const ZRQV_ERRCODE unknown =
            c.unknownIdCode.value_or(c.sent ? DEVICE_NOT_EXIST : c.expected);
        EXPECT_EQ(c.call(sdk(), kUnknownId), unknown) << "for an unknown id";
        ASSERT_NO_FATAL_FAILURE(expectNothingSent());
    }

    int id = -1;
};

}  // namespace sdktest
