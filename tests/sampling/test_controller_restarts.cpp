// Restarts of a controller that has counted beyond half its sample counter, against simulated
// controllers, without the window: a restart during a run (with or without the silence the log
// pane names first) and one between two runs each reach the state model once and report no
// missing samples; the counter running over from 2^30 - 1 to 0 is neither, nor is a controller
// that comes back from a silence with its count going on. The controller next to one that
// restarts is never taken for one.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "ControllerStateModel.h"
#include "SampleGapWatch.h"
#include "SampleSilenceWatch.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

using RunMode = ZRQVAcquisitionSession::RunMode;

constexpr std::size_t kControllers = 2;
constexpr int kWaitMs = 30000;
// Beyond half the counter's range, where a restart to 0 once read as a step forward.
constexpr std::uint32_t kAboveHalf = (1u << 29) + 4;
// Rows of one controller that make a stretch of its stream: a third of a second at 1 kHz.
constexpr double kStretch = 300;

class ControllerRestarts : public ConnectedControllersTest {
  protected:
    static void SetUpTestSuite() {
        // Timestamp, sample number, position 1.
        AppSessionOptions options = controllersAt1kHz(kControllers, 0x0007);
        // No heartbeat: a controller that restarts holds no link, and the SDK keeps it listed
        // while the test waits for its silence.
        options.heartbeat = false;
        for (zrqvsim::ControllerConfig& config : options.configs) {
            config.firstSampleNumber = kAboveHalf;
        }
        ASSERT_NO_FATAL_FAILURE(startConnected(options));
    }

    void SetUp() override {
        currentDevice()->deviceIds = {id(0), id(1)};
        newSession();
    }
    void TearDown() override {
        endSession();
        currentDevice()->deviceIds.clear();
    }

    // A program that has seen nothing of the controllers yet.
    void newSession() {
        restarts.clear();
        missing.clear();
        silences.clear();
        streams.clear();
        session = std::make_unique<ZRQVAcquisitionSession>();
        QObject::connect(&session->states(), &ControllerStateModel::restarted, session.get(),
                         [this](int deviceId) { ++restarts[deviceId]; });
        QObject::connect(session.get(), &ZRQVAcquisitionSession::samplesMissing, session.get(),
                         [this](int deviceId, quint64 count) { missing[deviceId] += count; });
        QObject::connect(session.get(), &ZRQVAcquisitionSession::samplesStopped, session.get(),
                         [this](int deviceId) { ++silences[deviceId]; });
        QObject::connect(session.get(), &ZRQVAcquisitionSession::deviceBatchReady, session.get(),
                         [this](const ZRQVDataBatch& batch) { noteShown(batch); });
    }
    void endSession() {
        session->stopThreads(kWaitMs);
        session.reset();
        quietControllers();
    }

    // The shown rows of each controller since the run started or forget() was called.
    struct Stream {
        qint64 rows = 0;
        double first = -1;
        double last = -1;
        bool wrapped = false;  // a number below the first came
    };
    void noteShown(const ZRQVDataBatch& batch) {
        const QVector<double>& numbers = batch.column(1);
        if (numbers.isEmpty()) {
            return;
        }
        Stream& stream = streams[batch.deviceId];
        if (stream.rows == 0) {
            stream.first = numbers.first();
        }
        stream.rows += numbers.size();
        stream.last = numbers.last();
        stream.wrapped =
            stream.wrapped || *std::min_element(numbers.begin(), numbers.end()) < stream.first;
    }

    void startRun() {
        streams.clear();
        ASSERT_TRUE(session->start(RunMode::ListedDevices, {id(0), id(1)}).ok());
    }
    void stopRun() {
        EXPECT_TRUE(session->stop(RunMode::ListedDevices).ok());
        ASSERT_TRUE(session->stopThreads(kWaitMs));
        // What the last batches showed is judged now, not at the timer's next turn.
        session->watches().reportSampleGaps();
    }
    // Both controllers showed at least rows rows more than when asked.
    bool bothStreamed(qint64 rows) {
        const qint64 from0 = streams[id(0)].rows;
        const qint64 from1 = streams[id(1)].rows;
        return waitUntil(
            [&] {
                return streams[id(0)].rows >= from0 + rows && streams[id(1)].rows >= from1 + rows;
            },
            kWaitMs);
    }
    // The controller's count was just started again: its numbers are below kAboveHalf now.
    bool countsFromZero(std::size_t index) {
        return waitUntil(
            [&] {
                const Stream& stream = streams[id(index)];
                return stream.last >= 0 && stream.last < kStretch * 100;
            },
            kWaitMs);
    }

    std::unique_ptr<ZRQVAcquisitionSession> session;
    std::map<int, Stream> streams;
    std::map<int, int> restarts;
    std::map<int, quint64> missing;
    std::map<int, int> silences;
};

TEST_F(ControllerRestarts, ARestartFromBeyondHalfTheCountIsOneRestartAndNoGap) {
    enum class When { DuringTheRun, AfterItsSilence, BetweenTwoRuns };
    const struct {
        const char* what;
        When when;
    } cases[] = {
        {"during the run, before any silence", When::DuringTheRun},
        {"during the run, after its silence was named", When::AfterItsSilence},
        {"between two runs", When::BetweenTwoRuns},
    };
    ZRQVProtocolImpl* sdk = sdkInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh program, and controllers that counted beyond half the range.
        endSession();
        newSession();
        for (std::size_t i = 0; i < kControllers; ++i) {
            simulator().controller(i).setNextSampleNumber(kAboveHalf);
        }

        ASSERT_NO_FATAL_FAILURE(startRun());
        ASSERT_TRUE(bothStreamed(kStretch));
        ASSERT_GE(streams[id(0)].first, kAboveHalf);
        simulator().controller(0).restart();
        if (c.when == When::BetweenTwoRuns) {
            ASSERT_NO_FATAL_FAILURE(stopRun());
            ASSERT_NO_FATAL_FAILURE(startRun());
        } else {
            if (c.when == When::AfterItsSilence) {
                ASSERT_TRUE(waitUntil([&] { return silences[id(0)] > 0; }, kWaitMs));
            }
            // It comes back streaming while the run goes on, as one that stored its output on
            // would: switched on again beneath the run.
            sdk->SetDataOutputOff(id(0));
            ASSERT_EQ(sdk->SetDataOutputOn(id(0)), ZRQV_SUCCESS);
        }
        ASSERT_TRUE(countsFromZero(0)) << streams[id(0)].last;
        ASSERT_TRUE(waitUntil([&] { return restarts[id(0)] > 0; }, kWaitMs));
        // Report periods beyond the one that told of it.
        ASSERT_TRUE(bothStreamed(2 * kStretch));
        ASSERT_NO_FATAL_FAILURE(stopRun());

        EXPECT_EQ(restarts[id(0)], 1);
        EXPECT_EQ(restarts[id(1)], 0);
        EXPECT_EQ(missing[id(0)], 0u);
        EXPECT_EQ(missing[id(1)], 0u);
        EXPECT_EQ(session->states().controller(id(0)).restarts, 1u);
    }
}

// A silent controller keeps sampling, as one whose link dropped for a while: when it speaks
// again its count goes on. The samples it sent meanwhile are missing; it did not restart.
TEST_F(ControllerRestarts, AControllerBackFromASilenceWithItsCountGoingOnDidNotRestart) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    ASSERT_TRUE(bothStreamed(kStretch));
    simulator().controller(1).setSilent(true);
    ASSERT_TRUE(waitUntil([&] { return silences[id(1)] > 0; }, kWaitMs));
    const double lastBefore = streams[id(1)].last;
    simulator().controller(1).setSilent(false);
    ASSERT_TRUE(bothStreamed(2 * kStretch));
    ASSERT_NO_FATAL_FAILURE(stopRun());

    EXPECT_GT(streams[id(1)].last, lastBefore);
    EXPECT_EQ(restarts[id(1)], 0);
    EXPECT_GT(missing[id(1)], 0u);
    EXPECT_EQ(session->states().controller(id(1)).restarts, 0u);
    EXPECT_EQ(restarts[id(0)], 0);
    EXPECT_EQ(missing[id(0)], 0u);
}

TEST_F(ControllerRestarts, TheCounterRunningOverIsNeitherARestartNorAGap) {
    const std::uint32_t nearTop = SampleGapWatch::kNumberModulus - kStretch;
    for (std::size_t i = 0; i < kControllers; ++i) {
        simulator().controller(i).setNextSampleNumber(nearTop);
    }
    ASSERT_NO_FATAL_FAILURE(startRun());
    // Over the top and a stretch beyond it.
    const bool over = waitUntil(
        [&] {
            for (std::size_t i = 0; i < kControllers; ++i) {
                const Stream& stream = streams[id(i)];
                if (!stream.wrapped || stream.last < kStretch) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs);
    session->watches().reportSampleGaps();
    ASSERT_NO_FATAL_FAILURE(stopRun());
    ASSERT_TRUE(over);
    for (std::size_t i = 0; i < kControllers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(streams[id(i)].first, nearTop);
        EXPECT_EQ(restarts[id(i)], 0);
        EXPECT_EQ(missing[id(i)], 0u);
    }
}

}  // namespace
