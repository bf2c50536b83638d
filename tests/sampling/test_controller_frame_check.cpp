// What the program says of a linked controller's frame check, against a simulated controller,
// without the window: a line that damages every data frame of a stream while the heartbeat
// replies come whole is said failing once, and its check is said sound again once, when the
// stream comes whole again; the whole heartbeat replies between the damaged frames are no
// news either way.

#include <gtest/gtest.h>

#include <QObject>
#include <QVector>

#include <string>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "ControllerStateModel.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "zrqvsim/Faults.h"

namespace {

using Check = ControllerStateModel::FrameCheck;

// The judgements told, as the log says them: F a failing line, C a line that the check holds
// again.
std::string told(const QVector<Check>& said) {
    std::string text;
    for (const Check check : said) {
        text += check == Check::Failing ? 'F' : check == Check::Checked ? 'C' : '?';
    }
    return text;
}

constexpr int kWaitMs = 30000;
constexpr std::uint16_t kHeartbeat = 0x0A04;
// Heartbeat replies that came whole while the stream was damaged, each one a chance for the
// check to be said sound.
constexpr std::size_t kHeartbeatsWhileDamaged = 6;

class ControllerFrameCheck : public ConnectedControllersTest {
  protected:
    static void SetUpTestSuite() {
        // Timestamp and sample number.
        ASSERT_NO_FATAL_FAILURE(startConnected(controllersAt1kHz(1, 0x0003)));
    }

    void SetUp() override {
        session.setListedControllers(listedControllers());
        QObject::connect(&session.states(), &ControllerStateModel::frameCheckJudged, &session,
                         [this](int deviceId, Check check) {
                             if (deviceId == id(0)) {
                                 said.append(check);
                             }
                         });
    }
    void TearDown() override { quietControllers(); }

    ZRQVAcquisitionSession session;
    QVector<Check> said;  // what the operator is told, in order
};

TEST_F(ControllerFrameCheck, AStreamDamagedUnderWholeHeartbeatRepliesIsSaidFailingOnce) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    ASSERT_TRUE(waitUntil([&] { return sdk->frameCheck(id(0)) == Check::Checked; }, kWaitMs));
    ASSERT_EQ(sdk->SetDataOutputOn(id(0)), ZRQV_SUCCESS);

    zrqvsim::StreamFault damage;
    damage.damage = true;
    controller(0).setStreamFault(damage);
    ASSERT_TRUE(waitUntil([&] { return !said.isEmpty(); }, kWaitMs));
    EXPECT_EQ(said.first(), Check::Failing);
    controller(0).clearFrameLog();
    ASSERT_TRUE(waitUntil([&] { return framesOf(0, kHeartbeat).size() >= kHeartbeatsWhileDamaged; },
                          kWaitMs));
    EXPECT_EQ(told(said), "F");

    controller(0).setStreamFault(zrqvsim::StreamFault{});
    ASSERT_TRUE(waitUntil([&] { return said.size() >= 2; }, kWaitMs));
    EXPECT_EQ(told(said), "FC");
    // Whole from then on: nothing more to say.
    controller(0).clearFrameLog();
    ASSERT_TRUE(waitUntil([&] { return framesOf(0, kHeartbeat).size() >= 2; }, kWaitMs));
    EXPECT_EQ(told(said), "FC");
    EXPECT_EQ(sdk->SetDataOutputOff(id(0)), ZRQV_SUCCESS);
}

}  // namespace
