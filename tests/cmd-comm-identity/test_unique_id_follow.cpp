// A unique-id write to a linked controller gives the controller a new device id, under which it
// answers from then on: the SDK follows it (receiver, route, cached configuration) and keeps
// the link, while frames from the same address that name yet another id still rename nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "SdkCommandTest.h"
#include "SdkTestAccess.h"
#include "zrqvsim/ReplyFrame.h"

namespace {

using namespace sdktest;
using Access = ZRQVProtocolImplTestAccess;

constexpr std::int32_t kNewId = 258;
constexpr int kForeignId = 77;

class UniqueIdFollowTest : public SdkCommandTest {
  protected:
    // Heartbeats the controller received under an id, from the start of its log.
    std::size_t heartbeatsUnder(std::int32_t deviceId) {
        std::size_t count = 0;
        for (const zrqvsim::LoggedFrame& logged : device().frameLog()) {
            count += logged.request.code == kHeartbeatCode && logged.request.deviceId == deviceId;
        }
        return count;
    }
};

TEST_F(UniqueIdFollowTest, LinkedControllerKeepsItsLinkAndHeartbeatUnderTheNewId) {
    ASSERT_NO_FATAL_FAILURE(startConnected({}, {}, /*heartbeat=*/true));
    const int oldId = id;
    const int key = *Access::route(sdk(), oldId);
    std::uint16_t mask = 0;
    ASSERT_EQ(sdk().GetOutputDataSelection(oldId, &mask), ZRQV_SUCCESS);

    ASSERT_EQ(sdk().SetDeviceUniqueID(oldId, kNewId), ZRQV_SUCCESS);
    // The controller itself answers under the id it was given.
    EXPECT_EQ(device().deviceId(), kNewId);

    // The receiver and its route went over to the new id; the old id leads nowhere.
    const auto receiver = Access::findReceiver(sdk(), key);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->deviceId(), kNewId);
    EXPECT_EQ(Access::route(sdk(), kNewId), key);
    EXPECT_FALSE(Access::route(sdk(), oldId).has_value());
    EXPECT_TRUE(sdk().isConnected(kNewId));
    EXPECT_FALSE(sdk().isConnected(oldId));
    EXPECT_EQ(sdk().GetOutputDataSelection(oldId, &mask), DEVICE_NOT_EXIST);
    // The cached configuration came along.
    EXPECT_EQ(sdk().GetDeviceConfig(kNewId).outputDataSelection,
              sdk().GetDeviceConfig(oldId).outputDataSelection);

    // Commands reach the controller under the new id.
    std::uint16_t read = 0;
    EXPECT_EQ(sdk().GetOutputDataSelection(kNewId, &read), ZRQV_SUCCESS);
    EXPECT_EQ(read, mask);
    EXPECT_EQ(sdk().SetOutputDataSelection(kNewId, static_cast<std::uint16_t>(mask | 1)),
              ZRQV_SUCCESS);

    // Four heartbeats under the new id span more than the three silent periods after which a
    // link whose heartbeat goes unanswered is given up: the link is still on.
    ASSERT_TRUE(
        SdkSimulatorSession::waitUntil([&] { return heartbeatsUnder(kNewId) >= 4; }, 10000));
    EXPECT_TRUE(sdk().isConnected(kNewId));
    EXPECT_EQ(heartbeatsUnder(oldId), 0u) << "heartbeats still went out under the old id";
    EXPECT_TRUE(device().linkOn());

    // A frame from the controller's address naming another id renames nothing while linked.
    ASSERT_TRUE(device().sendRaw(zrqvsim::ReplyFrame::build(
        kForeignId, 0x0A01, 0, std::string("FORGED") + std::string(1, '\0'))));
    // Its reply comes after the forged frame, so the forged one has been parsed by then.
    EXPECT_EQ(sdk().GetOutputDataSelection(kNewId, &read), ZRQV_SUCCESS);
    EXPECT_EQ(receiver->deviceId(), kNewId);
    EXPECT_FALSE(Access::route(sdk(), kForeignId).has_value());
    int ids[4] = {};
    int count = 0;
    sdk().SearchForDevice(ids, 4, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], kNewId);
    EXPECT_TRUE(sdk().isConnected(kNewId));
}

TEST_F(UniqueIdFollowTest, RefusedWriteLeavesTheIdAsItWas) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    zrqvsim::CommandFault refusal;
    refusal.refuse = true;
    device().setFault(0x0002, refusal);
    EXPECT_NE(sdk().SetDeviceUniqueID(id, kNewId), ZRQV_SUCCESS);
    EXPECT_TRUE(sdk().isConnected(id));
    EXPECT_FALSE(Access::route(sdk(), kNewId).has_value());
    std::uint16_t mask = 0;
    EXPECT_EQ(sdk().GetOutputDataSelection(id, &mask), ZRQV_SUCCESS);
}

}  // namespace
