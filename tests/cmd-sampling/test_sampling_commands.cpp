// Sampling, exposure and light-source commands against a simulated controller: each write read
// back through its getter and the cached record, argument boundaries refused before anything is
// sent (whatever the id), refused replies that leave the cache alone, short replies and their
// fallbacks, and the command sequence of a sampling-interval change.

#include <cmath>
#include <limits>

#include "SdkCommandTest.h"
#include "ZRQVFactoryWriteGuard.h"
#include "ZRQVPayload.h"

namespace {

using namespace sdktest;

// Every ordered comparison with NaN is false, so a range check must accept what lies inside
// instead of rejecting what lies outside, or NaN slips through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Command codes as they appear in the frames. Reads and writes of one setting share a code and
// differ in the flag.
constexpr std::uint16_t kSamplingInterval = 0x0D00;
constexpr std::uint16_t kLightSource = 0x0D20;
constexpr std::uint16_t kAutoExposureTarget = 0x0D22;
constexpr std::uint16_t kExposure = 0x0D23;
constexpr std::uint16_t kLaserDecay = 0x0D24;
constexpr std::uint16_t kSaturateThresh = 0x0D3F;
constexpr std::uint16_t kTimeDomain = 0x0C70;
constexpr std::uint16_t kSyncHostData = 0x0B14;
constexpr std::uint16_t kROI = 0x0D30;

using Write = Call;
// Reads into an output preset to a marker and renders the output, read or not.
using Read = ReadText;
using CachedField = CacheView;

ZRQV_ExposureSetting exposure(int mode, double manualTime, double autoTimeUpper, double manualPower,
                              double powerUpper, double powerLower) {
    // The argument order is also the order in which the tests' text shows the fields: mode, manual
    // time, automatic upper time, manual power, upper power, lower power.
    return {mode, manualTime, autoTimeUpper, manualPower, powerUpper, powerLower};
}

// ---- The getters, each with a marker output ----

Read readInterval = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // The marker has to be a value that no tested reply produces, or an untouched output would
    // look like a read one. The other getters below follow the same rule with their own markers.
    ZRQV_SAMPLING_INTERVAL value = static_cast<ZRQV_SAMPLING_INTERVAL>(99);
    const ZRQV_ERRCODE rc = sdk.GetSamplingInterval(id, &value);
    *out = describe(static_cast<std::int32_t>(value));
    return rc;
};
Read readTrigger = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    ZRQV_TRIG_METHOD value = 99;
    const ZRQV_ERRCODE rc = sdk.GetTriggerMethod(id, &value);
    *out = describe(value);
    return rc;
};
Read readLight = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    ZRQV_STATE value = static_cast<ZRQV_STATE>(99);
    const ZRQV_ERRCODE rc = sdk.GetLightSourceState(id, &value);
    *out = describe(static_cast<std::int32_t>(value));
    return rc;
};
Read readTarget = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    double value = -99.0;
    const ZRQV_ERRCODE rc = sdk.GetAutoExposureTarget(id, &value);
    *out = describe(value);
    return rc;
};
Read readExposure = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // The marker mode 99 and the negative numbers differ from the fallbacks 0 and -1 0 0 0 0 0
    // that short replies give, so a skipped assignment shows up in the text.
    ZRQV_ExposureSetting value = exposure(99, -1, -1, -1, -1, -1);
    const ZRQV_ERRCODE rc = sdk.GetExposureSetting(id, &value);
    *out = describe(value);
    return rc;
};
Read readDecay = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    ZRQV_STATE value = static_cast<ZRQV_STATE>(99);
    const ZRQV_ERRCODE rc = sdk.GetLaserDecayState(id, &value);
    *out = describe(static_cast<std::int32_t>(value));
    return rc;
};
Read readThreshold = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    std::uint16_t value = 9999;
    const ZRQV_ERRCODE rc = sdk.GetSaturateThresh(id, &value);
    *out = describe(value);
    return rc;
};
Read readTimeDomain = [](ZRQVProtocolImpl& sdk, int id, std::string* out) {
    // The structure holds the mode first and the count second, whereas the frame carries the count
    // in two bytes and then the mode.
    ZRQV_TimeDomainSampleSetting value{99, 9999};
    const ZRQV_ERRCODE rc = sdk.GetTimeDomainSampleSetting(id, &value);
    *out = describe(value);
    return rc;
};

// These views pick one field out of a cached record and render it as the getters do, so both texts
// can be compared. Trigger method and laser decay have no view; their cases pass nullptr.
CachedField cachedInterval = [](const ZRQV_DeviceConfig& c) {
    return describe(static_cast<std::int32_t>(c.samplingInterval));
};
CachedField cachedLight = [](const ZRQV_DeviceConfig& c) {
    return describe(static_cast<std::int32_t>(c.lightSourceState));
};
CachedField cachedTarget = [](const ZRQV_DeviceConfig& c) {
    return describe(c.autoExposureTarget);
};
CachedField cachedExposure = [](const ZRQV_DeviceConfig& c) { return describe(c.exposureSetting); };
CachedField cachedThreshold = [](const ZRQV_DeviceConfig& c) { return describe(c.saturateThresh); };
CachedField cachedTimeDomain = [](const ZRQV_DeviceConfig& c) {
    return describe(c.timeDomainSampleSetting);
};

// ---- Write, read back, cache ----

std::vector<WriteReadCase> parameterCases() {
    // Each row gives the write, the frame it must send, the getter, the text read back and the
    // cached field. Times are sent times 40, powers and percentages times 10, high byte first:
    // 12.3 becomes 492 = 01 EC, 50 becomes 500 = 01 F4, and 55.55 becomes 555 = 02 2B, which reads
    // back as 55.5. In each exposure mode the fields of the other mode are replaced by constants,
    // for example 1000 = 9C 40 for the unused time. A row added here also runs in the
    // refused-reply test.
    return {
        {"light source off",
         [](auto& s, int id) { return s.SetLightSourceState(id, ZRQV_STATE_OFF); },
         {kLightSource, kWrite, bytes({0x00})},
         readLight,
         "0",
         cachedLight},
        {"trigger method",
         [](auto& s, int id) { return s.SetTriggerMethod(id, 3); },
         {0x0D10, kWrite, bytes({0x03})},
         readTrigger,
         "3",
         nullptr},
        {"auto-exposure target in tenths, truncated",
         [](auto& s, int id) { return s.SetAutoExposureTarget(id, 55.55); },
         {kAutoExposureTarget, kWrite, bytes({0x02, 0x2B})},
         readTarget,
         "55.5",
         cachedTarget},
        {"manual exposure: automatic fields fixed",
         [](auto& s, int id) { return s.SetExposureSetting(id, exposure(0, 12.3, 5, 50, 7, 3)); },
         {kExposure, kWrite,
          bytes({0x00, 0x01, 0xEC, 0x9C, 0x40, 0x01, 0xF4, 0x03, 0xE8, 0x00, 0x05})},
         readExposure,
         "0 12.3 1000 50 100 0.5",
         cachedExposure},
        {"automatic exposure: manual fields fixed",
         [](auto& s, int id) { return s.SetExposureSetting(id, exposure(1, 0.5, 250, 3, 60, 50)); },
         {kExposure, kWrite,
          bytes({0x01, 0x9C, 0x40, 0x27, 0x10, 0x03, 0xE8, 0x02, 0x58, 0x01, 0xF4})},
         readExposure,
         "1 1000 250 100 60 50",
         cachedExposure},
        {"laser decay",
         [](auto& s, int id) { return s.SetLaserDecayState(id, ZRQV_STATE_ON); },
         {kLaserDecay, kWrite, bytes({0x01})},
         readDecay,
         "1",
         nullptr},
        {"saturation threshold with the factory guard",
         [](auto& s, int id) { return s.SetSaturateThresh(id, 3500); },
         {kSaturateThresh, kWrite, bytes({0x0D, 0xAC}) + factoryWriteGuard()},
         readThreshold,
         "3500",
         cachedThreshold},
        {"time-domain sub-sampling",
         [](auto& s, int id) {
             // Mode 2 with count 10 goes out as 00 0A 02.
             return s.SetTimeDomainSampleSetting(id, ZRQV_TimeDomainSampleSetting{2, 10});
         },
         {kTimeDomain, kWrite, bytes({0x00, 0x0A, 0x02})},
         readTimeDomain,
         "2 10",
         cachedTimeDomain},
    };
}

class SamplingCommandTest : public SdkCommandTest {};

TEST_F(SamplingCommandTest, EachWriteReadsBackThroughItsGetterAndTheCachedRecord) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // All cases share one session, so each starts from the state the earlier ones left. The manual
    // and the automatic exposure rows both write the same setting in turn.
    for (const WriteReadCase& c : parameterCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(runWriteReadCase(c));
    }
}

TEST_F(SamplingCommandTest, GettersAcceptANullOutputAndStillRefreshTheCache) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The values change in the controller without the SDK taking part, so the cached record is out
    // of date until a getter fetches them.
    device().updateRecord([](zrqvsim::ControllerRecord& r) {
        r.lightSource = 1;
        r.saturationThreshold = 2345;
        r.autoExposureTarget = 456;
        r.timeDomainCount = 7;
        r.timeDomainMode = 1;
    });
    EXPECT_EQ(sdk().GetLightSourceState(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetSaturateThresh(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetAutoExposureTarget(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetTimeDomainSampleSetting(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetExposureSetting(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetSamplingInterval(id, nullptr), ZRQV_SUCCESS);
    // The copy is taken after all the getters, so each expectation below depends on its
    // null-output read having stored the reply.
    const ZRQV_DeviceConfig config = cache();
    EXPECT_EQ(config.lightSourceState, ZRQV_STATE_ON);
    EXPECT_EQ(config.saturateThresh, 2345);
    // The controller holds tenths, so 456 reads as 45.6. That number has no exact binary form,
    // hence the comparison with a tolerance.
    EXPECT_DOUBLE_EQ(config.autoExposureTarget, 45.6);
    EXPECT_EQ(describe(config.timeDomainSampleSetting), "1 7");
    // The exposure and the interval were not edited above, so these are the values the simulated
    // controller started with.
    EXPECT_EQ(describe(config.exposureSetting), "1 1000 28 100 100 0.5");
    EXPECT_EQ(config.samplingInterval, 15);
}

// ---- Argument boundaries ----

std::vector<BoundaryCase> boundaryCases() {
    // The helpers return closures that capture by value, because the closures are kept in the
    // table after the helper call has ended.
    auto target = [](double percent) {
        return
            [percent](ZRQVProtocolImpl& s, int id) { return s.SetAutoExposureTarget(id, percent); };
    };
    auto exposureWith = [](ZRQV_ExposureSetting setting) {
        return [setting](ZRQVProtocolImpl& s, int id) { return s.SetExposureSetting(id, setting); };
    };
    // Builds the frame expected in manual mode with a power of 100. Only the time varies: 10
    // becomes 400 = 01 90. The bytes after it are the fixed automatic time 1000, the power 100,
    // and the fixed power limits 100 and 0.5.
    auto manual = [](double time) {
        return bytes({0x00}) + encodeScaledDouble(time, 2, 40) +
               bytes({0x9C, 0x40, 0x03, 0xE8, 0x03, 0xE8, 0x00, 0x05});
    };
    // The arguments are already scaled: an upper time of 0.1 is passed as 4 (times 40), and a
    // power of 60 as 600 (times 10). The manual time and power in between are the constants 1000
    // and 100.
    auto automatic = [](int upperTimeX40, int upperX10, int lowerX10) {
        return bytes({0x01, 0x9C, 0x40}) + encodeScaledInt(upperTimeX40, 2, 1) +
               bytes({0x03, 0xE8}) + encodeScaledInt(upperX10, 2, 1) +
               encodeScaledInt(lowerX10, 2, 1);
    };
    // A refused row has no frame. The range is checked on the value as given, before scaling:
    // 90.01 would be truncated to 900, the same as a valid 90, and 1000.01 to 40000, the same as
    // 1000, yet both must be refused. The unchecked manual power of -10 becomes -100, which is FF
    // 9C in 16 bits. In automatic mode the lower power may equal the upper one but not exceed it.
    return {
        {"target 19.99", target(19.99), OUT_OF_VALID_RANGE},
        {"target 20", target(20), ZRQV_SUCCESS, {kAutoExposureTarget, kWrite, bytes({0x00, 0xC8})}},
        {"target 90", target(90), ZRQV_SUCCESS, {kAutoExposureTarget, kWrite, bytes({0x03, 0x84})}},
        {"target 90.01", target(90.01), OUT_OF_VALID_RANGE},
        {"target NaN", target(kNaN), OUT_OF_VALID_RANGE},
        {"target -inf", target(-std::numeric_limits<double>::infinity()), OUT_OF_VALID_RANGE},

        {"manual time 0.05", exposureWith(exposure(0, 0.05, 1, 100, 1, 1)), OUT_OF_VALID_RANGE},
        {"manual time 0.1",
         exposureWith(exposure(0, 0.1, 1, 100, 1, 1)),
         ZRQV_SUCCESS,
         {kExposure, kWrite, manual(0.1)}},
        {"manual time 1000",
         exposureWith(exposure(0, 1000, 1, 100, 1, 1)),
         ZRQV_SUCCESS,
         {kExposure, kWrite, manual(1000)}},
        {"manual time 1000.01", exposureWith(exposure(0, 1000.01, 1, 100, 1, 1)),
         OUT_OF_VALID_RANGE},
        {"manual time NaN", exposureWith(exposure(0, kNaN, 1, 100, 1, 1)), OUT_OF_VALID_RANGE},
        {"manual mode ignores broken automatic fields",
         exposureWith(exposure(0, 10, kNaN, 100, -5, 500)),
         ZRQV_SUCCESS,
         {kExposure, kWrite, manual(10)}},
        // The manual laser power has no range: a negative power wraps as a 16-bit value.
        {"manual power unchecked",
         exposureWith(exposure(0, 10, 1, -10, 1, 1)),
         ZRQV_SUCCESS,
         {kExposure, kWrite,
          bytes({0x00, 0x01, 0x90, 0x9C, 0x40, 0xFF, 0x9C, 0x03, 0xE8, 0x00, 0x05})}},

        {"automatic upper time 0.09", exposureWith(exposure(1, 1, 0.09, 1, 60, 50)),
         OUT_OF_VALID_RANGE},
        {"automatic upper time 0.1",
         exposureWith(exposure(1, 1, 0.1, 1, 60, 50)),
         ZRQV_SUCCESS,
         {kExposure, kWrite, automatic(4, 600, 500)}},
        {"automatic upper time 1000.5", exposureWith(exposure(1, 1, 1000.5, 1, 60, 50)),
         OUT_OF_VALID_RANGE},
        {"automatic lower power 0.4", exposureWith(exposure(1, 1, 100, 1, 60, 0.4)),
         OUT_OF_VALID_RANGE},
        {"automatic lower power 0.5 upper 100",
         exposureWith(exposure(1, 1, 100, 1, 100, 0.5)),
         ZRQV_SUCCESS,
         {kExposure, kWrite, automatic(4000, 1000, 5)}},
        {"automatic upper power 100.5", exposureWith(exposure(1, 1, 100, 1, 100.5, 50)),
         OUT_OF_VALID_RANGE},
        {"automatic upper power NaN", exposureWith(exposure(1, 1, 100, 1, kNaN, 50)),
         OUT_OF_VALID_RANGE},
        {"automatic lower above upper", exposureWith(exposure(1, 1, 100, 1, 50, 60)),
         LOWER_GREATER_THAN_UPPER},
        {"automatic lower equal to upper",
         exposureWith(exposure(1, 1, 100, 1, 50, 50)),
         ZRQV_SUCCESS,
         {kExposure, kWrite, automatic(4000, 500, 500)}},
        // Range checks come before the order check.
        {"automatic range before order", exposureWith(exposure(1, 1, 100, 1, 0.2, 60)),
         OUT_OF_VALID_RANGE},
        {"any non-zero mode is automatic", exposureWith(exposure(7, 0, 100, 1, 50, 60)),
         LOWER_GREATER_THAN_UPPER},
    };
}

TEST_F(SamplingCommandTest, ArgumentChecksComeBeforeTheIdCheckAndSendNothing) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Accepted rows really change the exposure and the target, so later rows run against the
    // altered state. The checks must depend on the arguments alone.
    for (const BoundaryCase& c : boundaryCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(runBoundaryCase(c));
    }
}

// ---- Refused replies ----

struct CommandCase {
    const char* name;
    // The code whose write reply is made to fail.
    std::uint16_t code;
    Write write;
    Read read;
    // Held apart from the write code so that the read can be failed by its own code. In the rows
    // built below the two are equal.
    std::uint16_t readCode;
};

std::vector<CommandCase> commandCases() {
    std::vector<CommandCase> cases;
    // The names are pointers to string literals, so they stay valid after the temporary table is
    // gone.
    for (const WriteReadCase& c : parameterCases()) {
        cases.push_back({c.name, c.frame.code, c.write, c.read, c.frame.code});
    }
    // A successful interval change can send further commands, so it does not fit the one-frame
    // rows of parameterCases(). Here its first write is refused, which makes it comparable with
    // the others.
    cases.push_back(
        {"sampling interval", kSamplingInterval,
         [](auto& s, int id) { return s.SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_20US); },
         readInterval, kSamplingInterval});
    return cases;
}

TEST_F(SamplingCommandTest, ARefusedReplyLeavesCacheAndOutputUntouched) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    std::size_t round = 0;
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.name);
        // The counter walks through the refused statuses and starts again at the end, which
        // spreads them over the commands instead of testing every pair.
        const StatusCase& status = refusedStatuses()[round++ % refusedStatuses().size()];
        // Taken afresh in each round and compared after both the write and the read, so a single
        // changed field points to the command at fault.
        const ZRQV_DeviceConfig before = cache();

        failNext(c.code, kWrite, status.status);
        EXPECT_EQ(c.write(sdk(), id), status.result);
        EXPECT_TRUE(sameRecord(cache(), before)) << "after the refused write";

        // The marker text is obtained from the reader itself: an unknown id makes the getter fail
        // without touching its output. No marker value has to be repeated here.
        std::string marker;
        c.read(sdk(), kUnknownId, &marker);  // the output as it is before any read
        failNext(c.readCode, kRead, status.status);
        std::string value;
        EXPECT_EQ(c.read(sdk(), id, &value), status.result);
        EXPECT_EQ(value, marker) << "the output of a refused read";
        EXPECT_TRUE(sameRecord(cache(), before)) << "after the refused read";
        // A fault left over from this round could hit the next command, and its frames would mix
        // with the next ones.
        device().clearFaults();
        clearFrames();
    }
}

TEST_F(SamplingCommandTest, AMissingReplyTimesOutAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const ZRQV_DeviceConfig before = cache();
    // No repeat count and no flag are given, so the same fault swallows the reply to the write and
    // then to the read. The interval test at the end limits its fault to one write.
    zrqvsim::CommandFault drop;
    drop.drop = true;
    device().setFault(kExposure, drop);
    // The zero automatic fields are out of range but ignored in manual mode. The call therefore
    // passes the argument checks and reaches the wire, where the timeout can happen.
    EXPECT_EQ(sdk().SetExposureSetting(id, exposure(0, 10, 0, 10, 0, 0)), TIMEOUT);
    // Each field has its own value, so any single overwritten field would show in the text.
    ZRQV_ExposureSetting out = exposure(42, 1, 2, 3, 4, 5);
    EXPECT_EQ(sdk().GetExposureSetting(id, &out), TIMEOUT);
    EXPECT_EQ(describe(out), "42 1 2 3 4 5");
    EXPECT_TRUE(sameRecord(cache(), before));
}

// ---- Short replies ----

std::vector<ShortReplyCase> shortReplyCases() {
    // Returns an edit for the controller's record, so that a row can choose the count and mode
    // which are then cut short.
    auto timeDomain = [](std::uint16_t count, std::uint8_t mode) {
        return [count, mode](zrqvsim::ControllerRecord& r) {
            r.timeDomainCount = count;
            r.timeDomainMode = mode;
        };
    };
    auto exposureRecord = [](zrqvsim::ControllerRecord& r) {
        r.exposureMode = 0xFF;  // -1 as a signed byte
        // Times are stored times 40, so 400 reads as 10 and 800 as 20.
        r.manualExposure = 400;
        r.autoExposureUpper = 800;
    };
    // A row names the command, the flag, the number of reply bytes kept, an optional record edit,
    // the reader with its expected text, and the cached field with its text. A two-byte field that
    // arrives in half counts as missing: four exposure bytes hold the mode, the time 01 90 and
    // half of the upper time, giving -1 10 0 0 0 0. A lone time-domain byte is the mode, so count
    // 0x0105 yields mode 1; with two bytes it is the count 261 and the mode falls back to 0.
    return {
        {"empty interval", kSamplingInterval, kRead, 0, nullptr, readInterval, "-1", cachedInterval,
         "-1"},
        {"empty trigger method", 0x0D10, kRead, 0, nullptr, readTrigger, "-1", nullptr, ""},
        {"empty light source", kLightSource, kRead, 0, nullptr, readLight, "-1", cachedLight, "-1"},
        {"one byte of the target", kAutoExposureTarget, kRead, 1, nullptr, readTarget, "0",
         cachedTarget, "0"},
        {"empty exposure", kExposure, kRead, 0, nullptr, readExposure, "0 0 0 0 0 0",
         cachedExposure, "0 0 0 0 0 0"},
        {"exposure mode and half a time", kExposure, kRead, 2, exposureRecord, readExposure,
         "-1 0 0 0 0 0", cachedExposure, "-1 0 0 0 0 0"},
        {"exposure cut after the manual time", kExposure, kRead, 4, exposureRecord, readExposure,
         "-1 10 0 0 0 0", cachedExposure, "-1 10 0 0 0 0"},
        {"empty laser decay", kLaserDecay, kRead, 0, nullptr, readDecay, "0", nullptr, ""},
        {"one byte of the threshold", kSaturateThresh, kRead, 1, nullptr, readThreshold, "0",
         cachedThreshold, "0"},
        {"time domain 00 0A 02", kTimeDomain, kRead, 3, timeDomain(10, 2), readTimeDomain, "2 10",
         cachedTimeDomain, "2 10"},
        {"time domain single byte is the mode", kTimeDomain, kRead, 1, timeDomain(0x0105, 2),
         readTimeDomain, "1 0", cachedTimeDomain, "1 0"},
        {"time domain count without mode", kTimeDomain, kRead, 2, timeDomain(0x0105, 2),
         readTimeDomain, "0 261", cachedTimeDomain, "0 261"},
        {"empty time domain", kTimeDomain, kRead, 0, nullptr, readTimeDomain, "0 0",
         cachedTimeDomain, "0 0"},
        {"target echo of one byte", kAutoExposureTarget, kWrite, 1, nullptr,
         setterThenCache([](auto& s, int id) { return s.SetAutoExposureTarget(id, 70); },
                         cachedTarget),
         "0", cachedTarget, "0"},
        {"exposure echo cut after the manual time", kExposure, kWrite, 3, nullptr,
         setterThenCache(
             [](auto& s, int id) { return s.SetExposureSetting(id, exposure(0, 20, 0, 30, 0, 0)); },
             cachedExposure),
         "0 20 0 0 0 0", cachedExposure, "0 20 0 0 0 0"},
        {"empty threshold echo", kSaturateThresh, kWrite, 0, nullptr,
         setterThenCache([](auto& s, int id) { return s.SetSaturateThresh(id, 1000); },
                         cachedThreshold),
         "0", cachedThreshold, "0"},
        {"time-domain echo of one byte", kTimeDomain, kWrite, 1, nullptr,
         setterThenCache(
             [](auto& s, int id) {
                 // The full payload is 02 03 01. An echo cut to its first byte is read as mode 2,
                 // although mode 1 was requested, which shows that the cache is filled from the
                 // echo and not from the argument.
                 return s.SetTimeDomainSampleSetting(id, ZRQV_TimeDomainSampleSetting{1, 0x0203});
             },
             cachedTimeDomain),
         "2 0", cachedTimeDomain, "2 0"},
    };
}

TEST_F(SamplingCommandTest, AShortReplyIsNoErrorAndItsMissingFieldsTakeTheirFallback) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The cases share one session, so every row has to set or name what its expected text depends
    // on.
    for (const ShortReplyCase& c : shortReplyCases()) {
        runShortReplyCase(c);
    }
}

// ---- Sampling interval: refusals and the command sequence ----

zrqvsim::ControllerConfig model(int cmosModel, std::uint16_t outputMask = 0x0007) {
    // Each set bit of the output mask is one output type: 0x0007 means three types, 0x001F five
    // and 0x003F six. The number of types decides whether an interval is accepted.
    zrqvsim::ControllerConfig config;
    config.cmosModel = cmosModel;
    config.outputMask = outputMask;
    return config;
}

auto roiOf(std::uint16_t start, std::uint16_t count) {
    // Passed to startConnected() to give the controller its first ROI. The values are captured
    // because the edit runs after this function has returned.
    return [start, count](zrqvsim::ControllerRecord& r) {
        r.rois[0].start = start;
        r.rois[0].count = count;
    };
}

TEST_F(SamplingCommandTest, IntervalChangeWritesIntervalThenSyncSelectionThenShortenedROI) {
    // The ROI covers the whole line, so it must exceed the limit of the new interval and force the
    // third write.
    ASSERT_NO_FATAL_FAILURE(startConnected(model(0), roiOf(0, 1024)));
    ASSERT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_20US), ZRQV_SUCCESS);
    // SYNC host mask 1 at code 13 (three types allowed) grows to 7.
    EXPECT_EQ(frames(), (std::vector<Frame>{{kSamplingInterval, kWrite, bytes({13})},
                                            {kSyncHostData, kWrite, bytes({0x07})},
                                            {kROI, kWrite, bytes({0x00, 0x00, 0x02, 0x8C})}}));
    // All three steps must reach the cache. The limit at 20 µs is 652 pixels = 02 8C, so the count
    // drops from 1024 to 652 while the start stays 0.
    const ZRQV_DeviceConfig config = cache();
    EXPECT_EQ(config.samplingInterval, 13);
    EXPECT_EQ(config.syncHostDataChoose, 0x07);
    EXPECT_EQ(describe(config.roiSetting[0]), "0 652");
    // The controller's own record is checked too, since a correct cache alone would not prove that
    // the writes were applied.
    const zrqvsim::ControllerRecord record = device().record();
    EXPECT_EQ(record.samplingInterval, 13);
    EXPECT_EQ(record.rois[0].count, 652);
    ZRQV_SAMPLING_INTERVAL read{};
    EXPECT_EQ(sdk().GetSamplingInterval(id, &read), ZRQV_SUCCESS);
    EXPECT_EQ(read, 13);
}

TEST_F(SamplingCommandTest, IntervalChangeLeavesAFittingROIAlone) {
    ASSERT_NO_FATAL_FAILURE(startConnected(model(0), roiOf(100, 600)));
    ASSERT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_20US), ZRQV_SUCCESS);
    // 600 pixels are below the limit of 652, so the sequence ends after the SYNC selection.
    // Comparing the whole list also rules out an extra ROI write with unchanged values.
    EXPECT_EQ(frames(), (std::vector<Frame>{{kSamplingInterval, kWrite, bytes({13})},
                                            {kSyncHostData, kWrite, bytes({0x07})}}));
    EXPECT_EQ(describe(cache().roiSetting[0]), "100 600");
}

TEST_F(SamplingCommandTest, IntervalRefusedForTooManyOutputTypesSendsNothing) {
    // Six output types at 6.25 µs (five allowed).
    ASSERT_NO_FATAL_FAILURE(startConnected(model(0, 0x003F)));
    // The refusal must come before the interval write, because the sequence does not undo what it
    // has already sent.
    EXPECT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_6_25US), TOO_MANY_TYPES_OF_DATA);
    ASSERT_NO_FATAL_FAILURE(expectNothingSent());
    EXPECT_EQ(cache().samplingInterval, 15);
    // Unknown ids see an all-zero record, pass both refusals and meet the id check.
    EXPECT_EQ(sdk().SetSamplingInterval(kUnknownId, ZRQV_SAMPLING_INTERVAL_6_25US),
              DEVICE_NOT_EXIST);
    ASSERT_NO_FATAL_FAILURE(expectNothingSent());
}

TEST_F(SamplingCommandTest, IntervalWithFiveOutputTypesAtTheShortestIntervalProceeds) {
    ASSERT_NO_FATAL_FAILURE(startConnected(model(0, 0x001F), roiOf(0, 1024)));
    ASSERT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_6_25US), ZRQV_SUCCESS);
    // Code 8 is 6.25 µs. The SYNC selection is written as 1 here, not 7 as at 20 µs, and the ROI
    // is cut to 0x66 = 102 pixels.
    EXPECT_EQ(frames(), (std::vector<Frame>{{kSamplingInterval, kWrite, bytes({8})},
                                            {kSyncHostData, kWrite, bytes({0x01})},
                                            {kROI, kWrite, bytes({0x00, 0x00, 0x00, 0x66})}}));
    EXPECT_EQ(cache().samplingInterval, 8);
}

TEST_F(SamplingCommandTest, IntervalTheDetectorCannotRunIsRefusedAndSendsNothing) {
    // Model 2 with sub-sampling on cannot run 62.5 µs.
    ASSERT_NO_FATAL_FAILURE(startConnected(model(2)));
    // The refusal below depends on sub-sampling being on, so the test stops here if connecting did
    // not leave this model in that mode.
    ASSERT_EQ(cache().pixelSubSamplingSetting[0].mode, 1);
    EXPECT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_62_5US), HARDWARE_NOT_SUPPORTED);
    ASSERT_NO_FATAL_FAILURE(expectNothingSent());
    EXPECT_EQ(cache().samplingInterval, 21);
    // The neighbouring 50 µs is allowed for this model.
    EXPECT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_50US), ZRQV_SUCCESS);
    // Code 17 shows that the earlier refusal left the session usable.
    EXPECT_EQ(cache().samplingInterval, 17);
}

struct MiddleFailure {
    const char* name;
    // The step of the sequence whose write gets a refusing status.
    std::uint16_t failingCode;
    ZRQV_ERRCODE result;
    // The codes expected on the wire, up to and including the failing one. Anything after it would
    // mean that the sequence went on past an error.
    std::vector<std::uint16_t> codesSent;
    // The interval code in the cache afterwards: 15, the old one, if the interval write itself
    // failed, and 13 once it was accepted.
    int cachedInterval;
};

TEST_F(SamplingCommandTest, AFailureInTheSequenceIsReturnedAndEarlierWritesStay) {
    const std::vector<MiddleFailure> cases = {
        {"interval refused", kSamplingInterval, PARAM_UNACCEPTED, {kSamplingInterval}, 15},
        {"SYNC selection refused",
         kSyncHostData,
         PARAM_UNACCEPTED,
         {kSamplingInterval, kSyncHostData},
         13},
        {"ROI refused", kROI, PARAM_UNACCEPTED, {kSamplingInterval, kSyncHostData, kROI}, 13},
    };
    for (const MiddleFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh session per case is needed because an accepted interval write stays in force
        // when a later step fails.
        ASSERT_NO_FATAL_FAILURE(startConnected(model(0), roiOf(0, 1024)));
        const ZRQV_DeviceConfig before = cache();
        failNext(c.failingCode, kWrite, 0x12);
        EXPECT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_20US), c.result);
        std::vector<std::uint16_t> sent;
        for (const Frame& frame : frames()) {
            sent.push_back(frame.code);
        }
        // Just the codes are compared here; the payloads are covered by the successful sequence
        // above.
        EXPECT_EQ(sent, c.codesSent);
        const ZRQV_DeviceConfig after = cache();
        EXPECT_EQ(after.samplingInterval, c.cachedInterval);
        // The failing step caches nothing of its own.
        if (c.failingCode == kSyncHostData) {
            EXPECT_EQ(after.syncHostDataChoose, before.syncHostDataChoose);
        }
        // The ROI step is the last one and is either not reached or refused in these cases, so the
        // cached ROI keeps its full width throughout.
        EXPECT_EQ(describe(after.roiSetting[0]), "0 1024");
        session.stop();
    }
}

TEST_F(SamplingCommandTest, IntervalWriteWithoutReplyTimesOutAndSendsNoFollowUp) {
    ASSERT_NO_FATAL_FAILURE(startConnected(model(0), roiOf(0, 1024)));
    zrqvsim::CommandFault drop;
    drop.drop = true;
    // One reply is swallowed, and just for the write. If the write were sent again, the second
    // attempt would succeed and the test would not see a timeout.
    drop.times = 1;
    device().setFault(kSamplingInterval, drop, kWrite);
    EXPECT_EQ(sdk().SetSamplingInterval(id, ZRQV_SAMPLING_INTERVAL_20US), TIMEOUT);
    // The controller did receive the command, but without a reply neither the follow-up writes nor
    // the cached interval may change.
    EXPECT_EQ(frames(), (std::vector<Frame>{{kSamplingInterval, kWrite, bytes({13})}}));
    EXPECT_EQ(cache().samplingInterval, 15);
}

}  // namespace
