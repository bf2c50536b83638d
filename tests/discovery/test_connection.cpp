// Discovery and connection against simulated controllers on loopback: broadcast search, the
// address-list query, the frames of a connection in order, the firmware-version rules and the
// marker file, link off, and a search that must not reset connected devices.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ScopedWorkingDirectory.h"
#include "SdkCommandTest.h"
#include "SdkTestAccess.h"

namespace {

using namespace sdktest;
using Access = ZRQVProtocolImplTestAccess;
using Clock = std::chrono::steady_clock;
using Version = std::array<std::uint8_t, 4>;

constexpr std::uint8_t kRead = 0x00;
constexpr std::uint8_t kWrite = 0x10;

// The SDK's windows end on a whole-millisecond clock, so they may close up to 1 ms early on a
// finer one.
constexpr int kClockSlackMs = 1;

int elapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

zrqvsim::ControllerConfig withId(int id) {
    zrqvsim::ControllerConfig config;
    config.deviceId = id;
    return config;
}

zrqvsim::ControllerConfig withSoftware(Version software) {
    zrqvsim::ControllerConfig config;
    config.softwareVersion = software;
    return config;
}

// ---------------------------------------------------------------------------------------------
// Discovery

class DiscoveryTest : public SdkCommandTest {};

TEST_F(DiscoveryTest, BroadcastSearchListsTheSmallestIdsAscendingAfterTheWholeWindow) {
    SdkSessionOptions options;
    options.configs = {withId(30), withId(10), withId(20)};
    ASSERT_NO_FATAL_FAILURE(startSession(3, options));

    int ids[3] = {-5, -5, -5};
    int count = -5;
    const auto start = Clock::now();
    EXPECT_EQ(sdk().SearchForDevice(ids, 2, &count), ZRQV_SUCCESS);
    const int took = elapsedMs(start);

    EXPECT_EQ(count, 2);
    EXPECT_EQ(ids[0], 10);
    EXPECT_EQ(ids[1], 20);
    EXPECT_EQ(ids[2], -5) << "written past maxCount";
    // The waiter watches the broadcast route, which never answers.
    EXPECT_GE(took, 1000 - kClockSlackMs);
    EXPECT_LT(took, 3000);
    // All three are routed, the one left out of the list too.
    EXPECT_EQ(Access::route(sdk(), 30), session.addressKey(0));
    EXPECT_EQ(Access::route(sdk(), 10), session.addressKey(1));
    EXPECT_EQ(Access::route(sdk(), 20), session.addressKey(2));
    for (std::size_t i = 0; i < 3; ++i) {
        const auto logged = controller(i).waitForFrame(0x0A01, std::chrono::milliseconds(0));
        ASSERT_TRUE(logged.has_value());
        EXPECT_EQ(logged->arrival, zrqvsim::Arrival::Broadcast);
        EXPECT_EQ(logged->request.deviceId, -1);
    }
}

TEST_F(DiscoveryTest, SearchWithoutOutputsStillRoutesAndANegativeRoomListsNothing) {
    ASSERT_NO_FATAL_FAILURE(startSession(2));
    EXPECT_EQ(sdk().SearchForDevice(nullptr, 5, nullptr), ZRQV_SUCCESS);
    EXPECT_TRUE(sdk().containsDevice(1));
    EXPECT_TRUE(sdk().containsDevice(2));

    int ids[2] = {-5, -5};
    int count = -5;
    EXPECT_EQ(sdk().GetAddrFromDeviceTable(ids, -1, &count), ZRQV_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids[0], -5);
}

TEST_F(DiscoveryTest, SearchThatNobodyAnswersGivesCountZero) {
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    controller(0).setSilent(true);
    int ids[1] = {-5};
    int count = -5;
    EXPECT_EQ(sdk().SearchForDevice(ids, 1, &count), ZRQV_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(sdk().containsDevice(1));
}

TEST_F(DiscoveryTest, QueryGivesTheAnsweringIdAndMinusOneForASilentAddress) {
    ASSERT_NO_FATAL_FAILURE(startSession(2));
    controller(1).setSilent(true);
    const ZRQV_IPAddr addresses[2] = {session.controllerAddress(0), session.controllerAddress(1)};
    int ids[2] = {-5, -5};
    const auto start = Clock::now();
    EXPECT_EQ(sdk().QueryIDFromDevice(addresses, 2, ids), ZRQV_SUCCESS);
    const int took = elapsedMs(start);

    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], -1);
    // The silent address takes the whole discovery window; the answering one returns early.
    EXPECT_GE(took, 1000 - kClockSlackMs);
    EXPECT_LT(took, 3000);
    EXPECT_EQ(Access::route(sdk(), 1), session.addressKey(0));
    // A receiver that learned no id is not kept, and id -1 is routed to the broadcast again.
    EXPECT_EQ(Access::findReceiver(sdk(), session.addressKey(1)), nullptr);
    EXPECT_EQ(Access::route(sdk(), -1),
              SdkSimulatorSession::addressKeyOf(
                  SdkSimulatorSession::parseAddress(simulator().broadcastAddress())));
    // Each address was asked with id -1, unicast.
    const auto logged = controller(0).waitForFrame(0x0A01, std::chrono::milliseconds(0));
    ASSERT_TRUE(logged.has_value());
    EXPECT_EQ(logged->arrival, zrqvsim::Arrival::Unicast);
    EXPECT_EQ(logged->request.deviceId, -1);
}

TEST(BindLocalAddressTest, RoutesBroadcastToTheDirectedBroadcastOfTheLocalAddress) {
    ZRQVProtocolImpl sdk;  // the port stays closed: nothing is sent anywhere
    sdk.BindLocalAddress(SdkSimulatorSession::parseAddress("192.168.1.37"));
    EXPECT_EQ(Access::route(sdk, -1), SdkSimulatorSession::addressKeyOf(
                                          SdkSimulatorSession::parseAddress("192.168.1.255")));
    sdk.BindLocalAddress(SdkSimulatorSession::parseAddress("0.0.0.0"));
    EXPECT_EQ(Access::route(sdk, -1), -1);
}

// ---------------------------------------------------------------------------------------------
// Connection

class ConnectionTest : public SdkCommandTest {
  protected:
    // Routes controller 0 and forgets the query's frames, so the log holds the connection only.
    int routeFirstController() {
        const ZRQV_IPAddr address = session.controllerAddress(0);
        int id = -1;
        sdk().QueryIDFromDevice(&address, 1, &id);
        sdk().printData(id) = false;
        controller(0).clearFrameLog();
        return id;
    }
};

TEST_F(ConnectionTest, SendsItsFramesInOrder) {
    struct Case {
        const char* name;
        bool heartbeat;
        int interval;
        std::vector<Frame> expected;
    };
    const std::vector<Frame> common = {
        {0x0A01, kRead, {}}, {0x0A02, kWrite, bytes({1})}, {0x0010, kRead, {}},
        {0x0D32, kRead, {}}, {0x0D30, kRead, {}},          {0x0D00, kRead, {}},
        {0x0000, kRead, {}}, {0x0003, kRead, {}},          {0x0B3C, kRead, {}},
        {0x0D32, kRead, {}}, {0x0D32, kWrite, bytes({0})},
    };
    auto expect = [&](bool heartbeat, std::vector<Frame> tail) {
        std::vector<Frame> frames = common;
        frames[1].payload = bytes({heartbeat ? 1 : 0});
        frames.insert(frames.end(), tail.begin(), tail.end());
        return frames;
    };
    const std::vector<Case> cases = {
        {"heartbeat on, 32 us: the whole line fits", true, 15,
         expect(true, {{0x0D30, kRead, {}}, {0x0D30, kWrite, bytes({0, 0, 4, 0})}})},
        {"heartbeat off", false, 15,
         expect(false, {{0x0D30, kRead, {}}, {0x0D30, kWrite, bytes({0, 0, 4, 0})}})},
        // At 6.25 µs without sub-sampling the detector reads 102 pixels: the ROI is shortened
        // when the sub-sampling is written back, then written back itself.
        {"6.25 us shortens the ROI", true, 8,
         expect(true, {{0x0D30, kWrite, bytes({0, 0, 0, 102})},
                       {0x0D30, kRead, {}},
                       {0x0D30, kWrite, bytes({0, 0, 0, 102})}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdkSessionOptions options;
        options.heartbeat = c.heartbeat;
        zrqvsim::ControllerConfig config;
        config.samplingInterval = c.interval;
        options.configs = {config};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        const int id = routeFirstController();
        ASSERT_EQ(sdk().SetConnectionOn(id), ZRQV_SUCCESS);
        EXPECT_EQ(frames(0), c.expected);
        EXPECT_TRUE(sdk().isConnected(id));
        EXPECT_TRUE(controller(0).linkOn());
        EXPECT_EQ(controller(0).heartbeatSwitch(), c.heartbeat ? 1 : 0);

        const ZRQV_DeviceConfig config1 = sdk().GetDeviceConfig(id);
        const zrqvsim::ControllerRecord record = controller(0).record();
        EXPECT_EQ(config1.cmosModel, record.cmosModel);
        EXPECT_EQ(config1.analogOutputChipModel, record.analogChipModel);
        EXPECT_EQ(config1.samplingInterval, c.interval);
        EXPECT_EQ(config1.roiSetting[0].pixelCount, record.rois[0].count);
        session.stop();
    }
}

TEST_F(ConnectionTest, FirmwareVersionDecidesWhetherTheLinkStaysOn) {
    struct Case {
        Version software;
        ZRQV_ERRCODE result;
        Version firmware;
        bool macAddress;
    };
    const Case cases[] = {
        // The first software byte is not part of the firmware version.
        {{9, 0, 1, 2}, ZRQV_SUCCESS, {0, 0, 1, 2}, false},
        {{1, 1, 2, 13}, ZRQV_SUCCESS, {0, 1, 2, 13}, false},
        // Any build of the newest supported version.
        {{1, 1, 2, 18}, ZRQV_SUCCESS, {0, 1, 2, 18}, false},
        {{1, 1, 2, 19}, ZRQV_SUCCESS, {0, 1, 2, 19}, true},
        {{1, 1, 2, 200}, ZRQV_SUCCESS, {0, 1, 2, 200}, true},
        {{1, 1, 3, 0}, FIRMWARE_NOT_SUPPORTED, {0, 1, 3, 0}, true},
        {{1, 2, 0, 0}, FIRMWARE_NOT_SUPPORTED, {0, 2, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "software " << int(c.software[0]) << "." << int(c.software[1]) << "."
                     << int(c.software[2]) << "." << int(c.software[3]));
        SdkSessionOptions options;
        options.configs = {withSoftware(c.software)};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        const int id = routeFirstController();
        EXPECT_EQ(sdk().SetConnectionOn(id), c.result);
        const ZRQV_VersionDetail firmware = sdk().GetFirmwareVersion(id);
        EXPECT_EQ(Version(std::to_array(firmware.version)), c.firmware);
        EXPECT_EQ(sdk().versionSupportMacAddrSetting(id), c.macAddress);
        EXPECT_EQ(sdk().versionSupportBranchVersion(id), c.macAddress);
        const bool supported = c.result == ZRQV_SUCCESS;
        EXPECT_EQ(sdk().isConnected(id), supported);
        // The parameters read before the test stay in the cache.
        const ZRQV_DeviceConfig config = sdk().GetDeviceConfig(id);
        EXPECT_EQ(Version(std::to_array(config.versionInfo.softwareVersion)), c.software);
        EXPECT_NE(config.uniqueId, 0);
        // Below 0.1.0.7 the detector model is not even asked for.
        const bool modelAsked = supported && c.firmware >= Version{0, 1, 0, 7};
        EXPECT_EQ(controller(0).countFrames(0x0003), modelAsked ? 1u : 0u);
        if (!supported) {
            EXPECT_EQ(sdk().GetAllDeviceParam(id), DEVICE_NOT_CONNECTED);
        }
        session.stop();
    }
}

TEST_F(ConnectionTest, MarkerFileReadAsTheNumberZeroSwitchesTheFirmwareCheckOff) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        ZRQV_ERRCODE result;
    };
    const Case cases[] = {
        {"no file", nullptr, FIRMWARE_NOT_SUPPORTED},
        {"0", "0", ZRQV_SUCCESS},
        {"  -0x", "  -0x", ZRQV_SUCCESS},
        {"text", "off", ZRQV_SUCCESS},
        {"1", "1", FIRMWARE_NOT_SUPPORTED},
        {"empty", "", FIRMWARE_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWorkingDirectory directory;
        ASSERT_TRUE(directory.isValid());
        if (c.text != nullptr) {
            ScopedWorkingDirectory::writeFile("zqrv-fm-check.txt", c.text);
        }
        SdkSessionOptions options;
        options.configs = {withSoftware({1, 1, 3, 0})};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));  // the SDK reads the file here
        const int id = routeFirstController();
        EXPECT_EQ(sdk().SetConnectionOn(id), c.result);
        EXPECT_EQ(sdk().isConnected(id), c.result == ZRQV_SUCCESS);
        session.stop();
    }
}

TEST_F(ConnectionTest, VersionThatCannotBeReadReportsWhyAndIsNotSupported) {
    // A version that was never read is no version to accept; the caller learns what went wrong
    // (-15: the controller did not answer; a refusal's own code), not "firmware unsupported",
    // which is kept for a version that was read.
    struct Case {
        const char* name;
        zrqvsim::CommandFault fault;
        ZRQV_ERRCODE expected;
    };
    const Case cases[] = {
        {"silent", sdktest::silence(), TIMEOUT},
        {"busy", sdktest::replyStatus(0x04), DEVICE_IS_BUSY},
    };
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    const int id = routeFirstController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller(0).clearFaults();
        controller(0).setFault(0x0000, c.fault);
        EXPECT_EQ(sdk().SetConnectionOn(id), c.expected);
        EXPECT_FALSE(sdk().isConnected(id));
        EXPECT_EQ(Version(std::to_array(sdk().GetFirmwareVersion(id).version)),
                  (Version{0, 0, 0, 0}));
    }

    // With the check switched off the device connects all the same.
    controller(0).clearFaults();
    controller(0).setFault(0x0000, sdktest::silence());
    sdk().setFirmwareCheckState(false);
    EXPECT_EQ(sdk().SetConnectionOn(id), ZRQV_SUCCESS);
}

TEST_F(ConnectionTest, UnknownIdIsRefusedWithoutSendingAnything) {
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    EXPECT_EQ(sdk().SetConnectionOn(77), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().SetConnectionOff(77), DEVICE_NOT_EXIST);
    EXPECT_FALSE(sdk().isConnected(77));
    EXPECT_TRUE(controller(0).frameLog().empty());

    // Known but never connected.
    const int id = routeFirstController();
    EXPECT_EQ(sdk().SetConnectionOff(id), DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(controller(0).frameLog().empty());
}

TEST_F(ConnectionTest, RefusedOrUnansweredLinkOnLeavesTheDeviceUnconnected) {
    struct Case {
        const char* name;
        zrqvsim::CommandFault fault;
        ZRQV_ERRCODE result;
    };
    const Case cases[] = {
        {"refused", sdktest::replyStatus(0x12), PARAM_UNACCEPTED},
        {"no reply", sdktest::silence(), TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startSession(1));
        controller(0).setFault(0x0A02, c.fault);
        const int id = routeFirstController();
        EXPECT_EQ(sdk().SetConnectionOn(id), c.result);
        EXPECT_FALSE(sdk().isConnected(id));
        EXPECT_EQ(controller(0).countFrames(0x0010), 0u) << "parameters read without a link";
        session.stop();
    }
}

TEST_F(ConnectionTest, LinkOffEndsTheLinkAndLaterCommandsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    ASSERT_NO_FATAL_FAILURE(connectDevice(0));
    const int id = deviceId(0);
    EXPECT_EQ(sdk().SetConnectionOff(id), ZRQV_SUCCESS);
    EXPECT_FALSE(sdk().isConnected(id));
    EXPECT_FALSE(controller(0).linkOn());
    controller(0).clearFrameLog();
    EXPECT_EQ(sdk().GetAllDeviceParam(id), DEVICE_NOT_CONNECTED);
    EXPECT_EQ(sdk().SetConnectionOff(id), DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(frames(0).empty());
}

// A read of a linked controller waiting for the command lock while the link-off holds it does
// not follow the link-off out: the link it was asked for has ended.
TEST_F(ConnectionTest, ALinkOffEndsTheReadsWaitingBehindIt) {
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    ASSERT_NO_FATAL_FAILURE(connectDevice(0));
    const int id = deviceId(0);
    zrqvsim::CommandFault slow;
    slow.delayMs = 200;
    controller(0).setFault(0x0D32, slow);  // the whole read's second step answers late
    controller(0).clearFrameLog();
    ZRQV_ERRCODE read = ZRQV_SUCCESS;
    std::thread reader([&] { read = sdk().GetAllDeviceParam(id); });
    ASSERT_TRUE(controller(0).waitForFrame(0x0D32, std::chrono::milliseconds(5000)).has_value());
    EXPECT_EQ(sdk().SetConnectionOff(id), ZRQV_SUCCESS);
    reader.join();
    controller(0).clearFaults();

    // Whichever took the lock first, nothing of the read comes after the link-off; when a step
    // was left, the read says the link ended.
    const std::vector<zrqvsim::LoggedFrame> log = controller(0).frameLog();
    const auto linkOff = std::find_if(log.begin(), log.end(), [](const zrqvsim::LoggedFrame& f) {
        return f.request.code == 0x0A03;
    });
    ASSERT_NE(linkOff, log.end());
    for (auto after = linkOff + 1; after != log.end(); ++after) {
        ADD_FAILURE() << "0x" << std::hex << after->request.code << " after the link-off";
    }
    const bool readWhole = std::any_of(log.begin(), linkOff, [](const zrqvsim::LoggedFrame& f) {
        return f.request.code == 0x0D00;
    });
    EXPECT_EQ(read, readWhole ? ZRQV_SUCCESS : DEVICE_NOT_CONNECTED);
}

TEST_F(ConnectionTest, LinkOffClearsTheFlagsEvenWithoutAReply) {
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    ASSERT_NO_FATAL_FAILURE(connectDevice(0));
    const int id = deviceId(0);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    controller(0).setFault(0x0A03, sdktest::silence());
    EXPECT_EQ(sdk().SetConnectionOff(id), TIMEOUT);
    EXPECT_FALSE(sdk().isConnected(id));
    EXPECT_FALSE(sdk().isAcquireData(id));
}

TEST_F(ConnectionTest, ManuallyAddedDeviceIsRoutedWithTheGivenLinkState) {
    ASSERT_NO_FATAL_FAILURE(startSession(1));
    EXPECT_TRUE(sdk().addDeviceManually(1, session.addressKey(0), true));
    EXPECT_TRUE(sdk().isConnected(1));
    ZRQV_DeviceVersionInfo info{};
    EXPECT_EQ(sdk().GetDeviceVersionInfo(1, &info), ZRQV_SUCCESS);
    EXPECT_EQ(info.hardwareVersion, controller(0).record().hardwareVersion);

    EXPECT_TRUE(sdk().addDeviceManually(1, session.addressKey(0), false));
    EXPECT_FALSE(sdk().isConnected(1));
    EXPECT_EQ(sdk().GetDeviceVersionInfo(1, &info), DEVICE_NOT_CONNECTED);
}

// A search resets devices that are left over from someone else (heartbeat switch off), but a
// device this SDK object connected keeps its link and its stream.
TEST_F(ConnectionTest, SearchDoesNotResetADeviceThisObjectConnected) {
    SdkSessionOptions options;
    options.heartbeat = false;
    zrqvsim::ControllerConfig slow;
    slow.samplingInterval = 30;  // 1 ms: a modest stream
    options.configs = {slow, slow};
    ASSERT_NO_FATAL_FAILURE(startSession(2, options));
    ASSERT_NO_FATAL_FAILURE(connectDevice(0));
    const int id = deviceId(0);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([&] { return controller(0).streaming(); }, 2000));
    controller(0).clearFrameLog();

    const std::vector<int> found = session.search();
    EXPECT_EQ(found, (std::vector<int>{1, 2}));

    for (const Frame& frame : frames(0)) {
        EXPECT_NE(frame.code, 0x0E03) << "data output of the connected device switched off";
        EXPECT_NE(frame.code, 0x0A03) << "link of the connected device switched off";
    }
    EXPECT_TRUE(sdk().isConnected(id));
    EXPECT_TRUE(sdk().isAcquireData(id));
    EXPECT_TRUE(controller(0).streaming());
    EXPECT_TRUE(controller(0).linkOn());
    int stored = 0;
    EXPECT_TRUE(SdkSimulatorSession::waitUntil(
        [&] { return sdk().RingBufferDataSize(id, &stored) == ZRQV_SUCCESS && stored > 0; }, 2000));
    // The stranger was reset: data output off, then link off.
    EXPECT_GE(controller(1).countFrames(0x0E03), 1u);
    EXPECT_GE(controller(1).countFrames(0x0A03), 1u);
}

}  // namespace
