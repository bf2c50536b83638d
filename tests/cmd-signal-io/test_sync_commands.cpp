// SYNC port commands against the simulator: payloads, refreshed cache fields, short and refused
// replies, the tick checks, and how the host data mask is held to the sampling interval.

#include "SdkCommandTest.h"

using namespace sdktest;

// One connected controller for every test.
class CommandTest : public SdkCommandTest {
  protected:
    // A fatal failure while connecting ends SetUp, and GoogleTest then skips the test body, so no
    // test runs without its controller.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startConnected()); }
};

namespace {

using Impl = ZRQVProtocolImpl;

// A one-byte enumeration whose argument is cached and whose empty reply reads -1.
template <typename Enum>
ParameterCase byteParameter(std::string name, std::uint16_t code,
                            ZRQV_ERRCODE (Impl::*set)(int, Enum),
                            ZRQV_ERRCODE (Impl::*get)(int, Enum*), Enum value,
                            Enum ZRQV_DeviceConfig::*field) {
    // The one value serves three expectations: the argument of the write, the single payload byte
    // and the text the read must give. The read flag and the echo fields are not set here, so they
    // keep the defaults of ParameterCase.
    ParameterCase c;
    c.name = std::move(name);
    c.code = code;
    c.write = [set, value](Impl& sdk, int id) { return (sdk.*set)(id, value); };
    c.writePayload = std::string(1, static_cast<char>(value));
    c.read = reader<Enum>([get](Impl& sdk, int id, Enum* out) { return (sdk.*get)(id, out); });
    c.written = describe(value);
    c.shortReply = 0;
    c.shortReplyValue = "-1";
    // The member pointer lets one lambda read whichever config field the caller names. It is
    // captured by value because the lambda is used long after this function has returned.
    c.cached = [field](const ZRQV_DeviceConfig& config) { return describe(config.*field); };
    return c;
}

// Five commands fit byteParameter. The other four are built by hand because they carry a struct, a
// bit mask or a tick count, each with its own expected text for a reply that ends early.
std::vector<ParameterCase> parameterCases() {
    std::vector<ParameterCase> cases;
    cases.push_back(byteParameter("port termination", 0x0B10, &Impl::SetSyncPortResistanceEnable,
                                  &Impl::GetSyncPortResistanceEnable, ZRQV_STATE_ON,
                                  &ZRQV_DeviceConfig::syncPortResistanceEnable));
    cases.push_back(byteParameter("port mode", 0x0B11, &Impl::SetSyncPortMode,
                                  &Impl::GetSyncPortMode, ZRQV_SYNC_PORT_HOST,
                                  &ZRQV_DeviceConfig::syncPortMode));
    cases.push_back(byteParameter("trigger source", 0x0B12, &Impl::SetSyncTriggerSource,
                                  &Impl::GetSyncTriggerSource, ZRQV_SYNC_TRIG_NPN_INPUT,
                                  &ZRQV_DeviceConfig::syncTriggerSource));
    cases.push_back(byteParameter("slave data choice", 0x0C81, &Impl::SetSyncSlaveDataChoose,
                                  &Impl::GetSyncSlaveDataChoose, ZRQV_SYNC_SLAVE_HOST_DATA,
                                  &ZRQV_DeviceConfig::syncSlaveDataChoose));
    cases.push_back(byteParameter("host measure data type", 0x0C82,
                                  &Impl::SetSyncHostMeasureDataType,
                                  &Impl::GetSyncHostMeasureDataType, ZRQV_SYNC_HOST_THICKNESS,
                                  &ZRQV_DeviceConfig::syncHostMeasureDataType));
    {
        ParameterCase c;
        c.name = "trigger count";
        c.code = 0x0B13;
        c.write = [](Impl& sdk, int id) {
            ZRQV_SyncTriggerCountSetting setting{};
            setting.downSampling = 1000;
            setting.filterWidth = 3;
            setting.validLevel = 1;
            return sdk.SetSyncTriggerCountSetting(id, setting);
        };
        // 1000 is 0x03E8, so the factor travels high byte first as 03 E8; the width 3 and the
        // level 1 follow as one byte each.
        c.writePayload = bytes({0x03, 0xE8, 0x03, 0x01});
        c.read = reader<ZRQV_SyncTriggerCountSetting>(
            [](Impl& sdk, int id, ZRQV_SyncTriggerCountSetting* out) {
                return sdk.GetSyncTriggerCountSetting(id, out);
            });
        c.written = "1000 3 1";
        // Two bytes hold just the factor, so the read gives 1000 and the two absent fields read as
        // 0.
        c.shortReply = 2;
        c.shortReplyValue = "1000 0 0";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.syncTriggerCountSetting);
        };
        c.cachesEcho = true;
        c.shortEcho = 1;  // the factor lacks its second byte
        // The single echoed byte is 03. The factor must then be cached as 0, not as the 768 that a
        // lone high byte would make.
        c.shortEchoValue = "0 0 0";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "host data choice";
        c.code = 0x0B14;
        // 0x05 has two bits set, which stays within the limit the setter applies, so this case
        // tests the transfer and not the refusal.
        c.write = [](Impl& sdk, int id) { return sdk.SetSyncHostDataChoose(id, 0x05); };
        c.writePayload = bytes({0x05});
        c.read = reader<std::uint8_t>([](Impl& sdk, int id, std::uint8_t* out) {
            return sdk.GetSyncHostDataChoose(id, out);
        });
        c.written = "5";
        c.shortReply = 0;
        // An absent byte reads as 255, the unsigned form of the -1 that the enumeration cases
        // expect.
        c.shortReplyValue = "255";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.syncHostDataChoose);
        };
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "host sample tick";
        c.code = 0x0B15;
        c.write = [](Impl& sdk, int id) { return sdk.SetSyncHostSampleTick(id, 4); };
        c.writePayload = bytes({0x03});  // ticks travel minus 1
        c.read = reader<std::uint8_t>([](Impl& sdk, int id, std::uint8_t* out) {
            return sdk.GetSyncHostSampleTick(id, out);
        });
        c.readFlag = zrqv::kFlagWrite;  // this read travels with the write flag
        c.written = "4";
        c.shortReply = 0;
        // An empty reply reads as tick 1, the same result as a received byte of 0, since the wire
        // value is one less than the tick.
        c.shortReplyValue = "1";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.syncHostSampleTick);
        };
        c.cachesEcho = true;
        c.shortEcho = 0;
        c.shortEchoValue = "1";
        cases.push_back(c);
    }
    {
        ParameterCase c;
        c.name = "local sample tick";
        c.code = 0x0B16;
        c.write = [](Impl& sdk, int id) { return sdk.SetSyncLocalSampleTick(id, 2); };
        // Tick 2 travels as 1, by the same minus 1 rule as the host tick. Unlike the host tick,
        // this case leaves readFlag at its default.
        c.writePayload = bytes({0x01});
        c.read = reader<std::uint8_t>([](Impl& sdk, int id, std::uint8_t* out) {
            return sdk.GetSyncLocalSampleTick(id, out);
        });
        c.written = "2";
        c.shortReply = 0;
        c.shortReplyValue = "1";
        c.cached = [](const ZRQV_DeviceConfig& config) {
            return describe(config.syncLocalSampleTick);
        };
        c.cachesEcho = true;
        c.shortEcho = 0;
        c.shortEchoValue = "1";
        cases.push_back(c);
    }
    return cases;
}

class SyncParameter : public CommandTest, public ::testing::WithParamInterface<ParameterCase> {};

// Each entry of parameterCases becomes a test of its own with a fresh fixture, so a cache value
// left by one command cannot satisfy the check of another.
TEST_P(SyncParameter, WriteReadShortAndRefusedRepliesKeepCacheAndController) {
    runParameterCase(GetParam());
}

// The case list is built while GoogleTest registers tests, before a controller exists. That is why
// a case stores callables taking the SDK and the id instead of results. The names that caseName
// yields must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Sync, SyncParameter, ::testing::ValuesIn(parameterCases()),
                         caseName<ParameterCase>);

// ---- Argument checks ----

Call hostTick(std::uint8_t ticks) {
    // Just the tick is bound here, by value; the SDK and the id arrive when the case runs.
    return [=](Impl& sdk, int id) { return sdk.SetSyncHostSampleTick(id, ticks); };
}
Call localTick(std::uint8_t tick) {
    return [=](Impl& sdk, int id) { return sdk.SetSyncLocalSampleTick(id, tick); };
}
Call hostMask(std::uint8_t mask) {
    return [=](Impl& sdk, int id) { return sdk.SetSyncHostDataChoose(id, mask); };
}

// A row names the call, its result and whether a frame must go out; rows without the last field
// expect silence. Ticks 1 to 4 are valid. Tick 0 has to be refused before encoding, because minus
// 1 would wrap to 255 in a byte. For the mask the number of set bits counts, so 0x0F is refused
// with four and 0x07 passes with three.
std::vector<BoundaryCase> boundaryCases() {
    return {
        {"host tick 0", hostTick(0), OUT_OF_VALID_RANGE},
        {"host tick 1 is sent", hostTick(1), ZRQV_SUCCESS, true},
        {"host tick 4 is sent", hostTick(4), ZRQV_SUCCESS, true},
        {"host tick 5", hostTick(5), OUT_OF_VALID_RANGE},
        {"host tick 255", hostTick(255), OUT_OF_VALID_RANGE},
        {"local tick 0", localTick(0), OUT_OF_VALID_RANGE},
        {"local tick 1 is sent", localTick(1), ZRQV_SUCCESS, true},
        {"local tick 5", localTick(5), OUT_OF_VALID_RANGE},
        // Interval 15 (and an id without a cached record) allows three host data types.
        {"host mask of four bits", hostMask(0x0F), TOO_MANY_SYNC_TYPES_OF_DATA},
        {"host mask of eight bits", hostMask(0xFF), TOO_MANY_SYNC_TYPES_OF_DATA},
        {"host mask of three bits is sent", hostMask(0x07), ZRQV_SUCCESS, true},
        {"host mask of two bits is sent", hostMask(0x03), ZRQV_SUCCESS, true},
    };
}

class SyncBoundary : public CommandTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(SyncBoundary, RefusedValuesSendNothing) {
    runBoundaryCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncBoundary, ::testing::ValuesIn(boundaryCases()),
                         caseName<BoundaryCase>);

// ---- The host data mask and the sampling interval ----

class SyncMaskTest : public CommandTest {
  protected:
    // The interval the SDK decides on is the cached one; the controller is set to it and read.
    void cacheInterval(int code) {
        // This changes the controller's side alone. The SDK's cached interval follows with the
        // read below, which is made for that effect and so passes no output pointer.
        controller(0).updateRecord([code](zrqvsim::ControllerRecord& record) {
            record.samplingInterval = static_cast<std::uint8_t>(code);
        });
        ASSERT_EQ(sdk().GetSamplingInterval(id, nullptr), ZRQV_SUCCESS);
        ASSERT_EQ(cache().samplingInterval, code);
        // Drops the frames of the preparation, so that a later count of one frame means the
        // command under test.
        controller(0).clearFrameLog();
    }
    void cacheMask(std::uint8_t mask) {
        // The unrestricted setter is needed because some starting masks, such as 0xF0 with four
        // bits, would be refused by the checked one.
        ASSERT_EQ(sdk().SetSyncHostDataChooseNoRestrict(id, mask), ZRQV_SUCCESS);
        ASSERT_EQ(cache().syncHostDataChoose, mask);
        controller(0).clearFrameLog();
    }
};

struct MaskLimitCase {
    std::uint8_t mask;
    int interval;
    bool accepted;
};

// The rows close in on the steps of the limit: one type at interval 8, two at 10, three from 13.
// Three types are still refused at 12 and accepted at 13. Mask 0x0B has a gap between its bits,
// which shows that bits are counted and their positions do not matter.
TEST_F(SyncMaskTest, HostMaskIsLimitedByTheCachedInterval) {
    const MaskLimitCase cases[] = {
        {0x07, 9, false}, {0x07, 10, false}, {0x07, 12, false}, {0x07, 13, true},
        {0x03, 8, false}, {0x03, 10, true},  {0x01, 8, true},   {0x0B, 30, true},
    };
    for (const MaskLimitCase& c : cases) {
        // The mask is cast to int because a stream would print a one-byte integer as a character.
        SCOPED_TRACE(testing::Message() << "mask " << int(c.mask) << " at interval " << c.interval);
        ASSERT_NO_FATAL_FAILURE(cacheInterval(c.interval));
        if (c.accepted) {
            EXPECT_EQ(sdk().SetSyncHostDataChoose(id, c.mask), ZRQV_SUCCESS);
            const auto seen = frames();
            ASSERT_EQ(seen.size(), 1u);
            expectFrame(seen[0], 0x0B14, zrqv::kFlagWrite, std::string(1, char(c.mask)));
            EXPECT_EQ(cache().syncHostDataChoose, c.mask);
        } else {
            EXPECT_EQ(sdk().SetSyncHostDataChoose(id, c.mask), TOO_MANY_SYNC_TYPES_OF_DATA);
            ASSERT_NO_FATAL_FAILURE(expectNothingSent());
        }
    }
}

// The starting mask, the interval code handed to the call, and the mask expected on the wire, in
// the cache and in the controller.
struct FitCase {
    std::uint8_t cachedMask;
    ZRQV_SAMPLING_INTERVAL code;
    std::uint8_t written;
};

TEST_F(SyncMaskTest, RestrictFitsTheMaskToExactlyTheLimitAndAlwaysWrites) {
    // The limit comes from the code passed in, not from the cached interval. 0xA0 has bits 5 and
    // 7; with room for one type, bit 7 goes and 0x20 stays. 0x81 has bits 0 and 7; with room for
    // three, the lowest free bit, 1, is added and gives 0x83. An empty mask is filled too, so 0x00
    // becomes 0x01.
    const FitCase cases[] = {
        {0x07, ZRQV_SAMPLING_INTERVAL_6_25US, 0x01},  // highest bits dropped
        {0xA0, ZRQV_SAMPLING_INTERVAL_6_25US, 0x20},
        {0x06, ZRQV_SAMPLING_INTERVAL_10US, 0x06},  // unchanged, still written
        {0x04, ZRQV_SAMPLING_INTERVAL_20US, 0x07},  // lowest free bits added
        {0x00, ZRQV_SAMPLING_INTERVAL_8US, 0x01},
        {0xF0, ZRQV_SAMPLING_INTERVAL_16US, 0x30},
        {0x81, ZRQV_SAMPLING_INTERVAL_1000US, 0x83},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << int(c.cachedMask) << " for code " << c.code);
        ASSERT_NO_FATAL_FAILURE(cacheMask(c.cachedMask));
        EXPECT_EQ(sdk().RestrictSyncDataTypes(id, c.code), ZRQV_SUCCESS);
        const auto seen = frames();
        ASSERT_EQ(seen.size(), 1u);
        expectFrame(seen[0], 0x0B14, zrqv::kFlagWrite, std::string(1, char(c.written)));
        EXPECT_EQ(cache().syncHostDataChoose, c.written);
        // The simulator's own record is compared as well, so a cache updated without the
        // controller taking the value would fail.
        EXPECT_EQ(controller(0).record().syncHostMask, c.written);
    }
}

TEST_F(SyncMaskTest, RefusedRestrictKeepsTheOldMaskCached) {
    ASSERT_NO_FATAL_FAILURE(cacheMask(0x07));
    // The refusal is armed after the mask is set up, so that it meets the write made by the
    // restriction. Accepted, that write would have turned 0x07 into 0x01; refused, it must leave
    // 0x07 in the cache.
    refuseNext(0x0B14, zrqv::kFlagWrite);
    EXPECT_EQ(sdk().RestrictSyncDataTypes(id, ZRQV_SAMPLING_INTERVAL_6_25US), PARAM_UNACCEPTED);
    EXPECT_EQ(cache().syncHostDataChoose, 0x07);
    EXPECT_EQ(sdk().RestrictSyncDataTypes(kUnknownId, ZRQV_SAMPLING_INTERVAL_6_25US),
              DEVICE_NOT_EXIST);
}

TEST_F(SyncMaskTest, ResetTriggerCounterSendsAnEmptyWrite) {
    ASSERT_EQ(sdk().ResetSyncPortTriggerCounter(id), ZRQV_SUCCESS);
    const auto seen = frames();
    ASSERT_EQ(seen.size(), 1u);
    expectFrame(seen[0], 0x0B17, zrqv::kFlagWrite, "");
    // The second reset meets a refusal and must return it to the caller. The frames checked above
    // were copied before this call, so it does not disturb them.
    refuseNext(0x0B17, zrqv::kFlagWrite);
    EXPECT_EQ(sdk().ResetSyncPortTriggerCounter(id), PARAM_UNACCEPTED);
}

}  // namespace
