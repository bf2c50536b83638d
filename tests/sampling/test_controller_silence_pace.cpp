// A run's controller is judged silent against its own pace, against simulated controllers,
// without the window: one whose time-domain sub-sampling sends a sample every 3 s is never named
// silent while it keeps that pace (nor checked and switched on again after each sample), while a
// controller of the same run that stops streaming still is. A controller at an interval code the
// period table does not know streams at the period the table gives such a code, and is judged at
// that same pace.

#include <gtest/gtest.h>

#include <QObject>

#include <cstdint>
#include <map>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "ControllerOutputPace.h"
#include "KVSharedConstants.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

using RunMode = ZRQVAcquisitionSession::RunMode;

constexpr std::size_t kControllers = 3;
constexpr int kWaitMs = 60000;
// 1 ms x 3000, nearest point: one sample every 3 s.
constexpr ZRQV_TimeDomainSampleSetting kEvery3s{1, 3000};
constexpr ZRQV_TimeDomainSampleSetting kEverySample{0, 1};
// Controller 2 runs at an interval code outside the period table.
constexpr std::size_t kUnknownCodeController = 2;
constexpr int kUnknownCode = 31;
constexpr ZRQV_TimeDomainSampleSetting kEveryThird{1, 3};
constexpr std::uint16_t kDataOutputOn = 0x0E02;

class ControllerSilencePace : public ConnectedControllersTest {
  protected:
    static void SetUpTestSuite() {
        // Timestamp, sample number, position 1.
        AppSessionOptions options = controllersAt1kHz(kControllers, 0x0007);
        options.configs[kUnknownCodeController].samplingInterval = kUnknownCode;
        ASSERT_NO_FATAL_FAILURE(startConnected(options));
    }

    void SetUp() override {
        currentDevice()->deviceIds = {id(0), id(1)};
        session.setListedControllers(listedControllers());
        QObject::connect(&session, &ZRQVAcquisitionSession::samplesStopped, &session,
                         [this](int deviceId) { ++silences[deviceId]; });
        QObject::connect(&session, &ZRQVAcquisitionSession::deviceBatchReady, &session,
                         [this](const ZRQVDataBatch& batch) {
                             rows[batch.deviceId] += batch.rowCount();
                             stamps[batch.deviceId] += batch.column(0);
                         });
    }
    void TearDown() override {
        session.stopThreads(kWaitMs);
        sdkInstance()->SetTimeDomainSampleSetting(id(0), kEverySample);
        sdkInstance()->SetTimeDomainSampleSetting(id(kUnknownCodeController), kEverySample);
        quietControllers();
        currentDevice()->deviceIds.clear();
    }

    ZRQVAcquisitionSession session;
    std::map<int, int> silences;
    std::map<int, qint64> rows;
    std::map<int, QVector<double>> stamps;  // time stamps, microseconds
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

TEST_F(ControllerSilencePace, AControllerAtAnUnknownIntervalCodeIsJudgedAtThePaceItStreams) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int slow = id(kUnknownCodeController);
    ASSERT_EQ(sdk->SetTimeDomainSampleSetting(slow, kEveryThird), ZRQV_SUCCESS);
    const ZRQV_DeviceConfig config = sdk->GetDeviceConfig(slow);
    ASSERT_EQ(static_cast<int>(config.samplingInterval), kUnknownCode);
    // The pace the program judges by is the table's period of the code, three samples taken
    // for one sent.
    const double periodUs = ControllerOutputPace::periodUs(config);
    EXPECT_DOUBLE_EQ(periodUs, 3 * samplingIntervalUs(kUnknownCode));
    const std::size_t switchedOnBefore = framesOf(kUnknownCodeController, kDataOutputOn).size();

    ASSERT_TRUE(session.start(RunMode::ListedDevices, {slow, id(1)}).ok());
    ASSERT_TRUE(waitUntil([&] { return rows[id(1)] >= 100; }, kWaitMs));
    // Controller 1 stops streaming beneath the run: the watch is awake.
    ASSERT_EQ(sdk->SetDataOutputOff(id(1)), ZRQV_SUCCESS);
    // Four samples: three gaps, each longer than the two seconds after which controller 1 is
    // named.
    ASSERT_TRUE(waitUntil([&] { return rows[slow] >= 4 && silences[id(1)] > 0; }, kWaitMs))
        << rows[slow] << " samples of the controller at code " << kUnknownCode
        << ", controller 1 named " << silences[id(1)] << " times";
    EXPECT_TRUE(session.stop(RunMode::ListedDevices).ok());
    ASSERT_TRUE(session.stopThreads(kWaitMs));

    EXPECT_EQ(silences[slow], 0) << "a controller keeping its pace was named silent";
    // Switched on once by the start, never again by a check of a silence.
    EXPECT_EQ(framesOf(kUnknownCodeController, kDataOutputOn).size(), switchedOnBefore + 1);
    // The controller stamps its samples the period the program judges it by apart.
    const QVector<double>& stamp = stamps[slow];
    ASSERT_GE(stamp.size(), 4);
    for (int i = 1; i < stamp.size(); ++i) {
        EXPECT_DOUBLE_EQ(stamp[i] - stamp[i - 1], periodUs) << "sample " << i;
    }
}

}  // namespace
