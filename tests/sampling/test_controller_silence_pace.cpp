// A run's controller is judged silent against its own pace, against simulated controllers,
// without the window: one whose time-domain sub-sampling sends a sample every 3 s is never named
// silent while it keeps that pace (nor checked and switched on again after each sample), while a
// controller of the same run that stops streaming still is.

#include <gtest/gtest.h>

#include <QObject>

#include <cstdint>
#include <map>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

using RunMode = ZRQVAcquisitionSession::RunMode;

constexpr std::size_t kControllers = 2;
constexpr int kWaitMs = 60000;
// 1 ms x 3000, nearest point: one sample every 3 s.
constexpr ZRQV_TimeDomainSampleSetting kEvery3s{1, 3000};
constexpr ZRQV_TimeDomainSampleSetting kEverySample{0, 1};

class ControllerSilencePace : public ConnectedControllersTest {
  protected:
    static void SetUpTestSuite() {
        // Timestamp, sample number, position 1.
        ASSERT_NO_FATAL_FAILURE(startConnected(controllersAt1kHz(kControllers, 0x0007)));
    }

    void SetUp() override {
        currentDevice()->deviceIds = {id(0), id(1)};
        session.setListedControllers(listedControllers());
        QObject::connect(&session, &ZRQVAcquisitionSession::samplesStopped, &session,
                         [this](int deviceId) { ++silences[deviceId]; });
        QObject::connect(
            &session, &ZRQVAcquisitionSession::deviceBatchReady, &session,
            [this](const ZRQVDataBatch& batch) { rows[batch.deviceId] += batch.rowCount(); });
    }
    void TearDown() override {
        session.stopThreads(kWaitMs);
        sdkInstance()->SetTimeDomainSampleSetting(id(0), kEverySample);
        quietControllers();
        currentDevice()->deviceIds.clear();
    }

    ZRQVAcquisitionSession session;
    std::map<int, int> silences;
    std::map<int, qint64> rows;
};

TEST_F(ControllerSilencePace, AControllerSendingASampleEvery3sIsNotSilentWhileOneThatStopsIs) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    ASSERT_EQ(sdk->SetTimeDomainSampleSetting(id(0), kEvery3s), ZRQV_SUCCESS);
    ASSERT_TRUE(session.start(RunMode::ListedDevices, {id(0), id(1)}).ok());
    ASSERT_TRUE(waitUntil([&] { return rows[id(1)] >= 100; }, kWaitMs));
    // Controller 1 stops streaming beneath the run; it still answers.
    ASSERT_EQ(sdk->SetDataOutputOff(id(1)), ZRQV_SUCCESS);

    // Three samples of controller 0: nine seconds, quiet three at a time, longer each time than
    // the two seconds after which controller 1 is named.
    ASSERT_TRUE(waitUntil([&] { return rows[id(0)] >= 3 && silences[id(1)] > 0; }, kWaitMs))
        << rows[id(0)] << " samples of the slow controller, controller 1 named " << silences[id(1)]
        << " times";
    EXPECT_TRUE(session.stop(RunMode::ListedDevices).ok());
    ASSERT_TRUE(session.stopThreads(kWaitMs));

    EXPECT_EQ(silences[id(0)], 0) << "a controller keeping its pace was named silent";
    // Not the full rate: the stream came at the pace its sub-sampling asks.
    EXPECT_LT(rows[id(0)], 100);
}

}  // namespace
