// Runs of the acquisition session against simulated controllers, without the window: the session
// switches the outputs, owns the thread and feeds the recording's files and the save tables. Every
// row a controller streamed between its output-on and its output-off reaches its file and its
// save table once, in order. A controller that restarted between two runs gets its time stamp
// back.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "ControllerRecovery.h"
#include "OutputSelectionWrites.h"
#include "RecordingFiles.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"

namespace {

using RunMode = ZRQVAcquisitionSession::RunMode;
using Outcome = ZRQVAcquisitionSession::RunResult::Outcome;

constexpr std::size_t kControllers = 2;

// The recorded files' sample numbers sit in the second field of a row (after the timestamp).
constexpr int kNumberField = 1;

// Timestamp, sample number, position 1.
constexpr std::uint16_t kWithTimeStamp = 0x0007;
// What a controller starts with when it stored no other outputs: no time stamp.
constexpr std::uint16_t kStoredOutputs = 0x0006;
constexpr std::uint16_t kCmdOutputDataSelection = 0x0E00;
constexpr int kWrite = 0x10;

class AcquisitionRuns : public ConnectedControllersTest {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(startConnected(controllersAt1kHz(kControllers, kWithTimeStamp)));
    }

    void SetUp() override {
        currentDevice()->currentDeviceId = id(0);
        currentDevice()->deviceIds = {id(0), id(1)};
        session.setListedControllers(listedControllers());
        // The display draws what the session hands to it, as the window's redraw does.
        QObject::connect(&session, &ZRQVAcquisitionSession::singleBatchReady, &session,
                         [this] { session.run().setRedrawPending(false); });
        QObject::connect(&session, &ZRQVAcquisitionSession::runStarting, &session,
                         [this](RunMode mode) { starts.push_back(mode); });
    }
    void TearDown() override {
        session.stopThreads(10000);
        quietControllers();
        currentDevice()->currentDeviceId = -1;
        currentDevice()->deviceIds.clear();
    }

    // Stops the run as the switch does, and waits until the thread has made its last read.
    void stopRun(RunMode outputs) {
        const ZRQVAcquisitionSession::RunResult stopped = session.stop(outputs);
        EXPECT_TRUE(stopped.ok());
        EXPECT_TRUE(stopped.outputOffFailures.isEmpty());
        EXPECT_FALSE(session.isRunning());
        ASSERT_TRUE(session.stopThreads(10000));
    }

    // Every sample the controller streamed since it had streamed before samples, once and in
    // order.
    static void expectEveryRow(const std::vector<double>& numbers, std::size_t index,
                               std::uint64_t before) {
        const std::uint64_t streamed = simulator().controller(index).streamStats().samples - before;
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.size(), streamed) << "controller " << index;
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "controller " << index << " at " << i;
        }
    }

    ZRQVAcquisitionSession session;
    std::vector<RunMode> starts;
};

TEST_F(AcquisitionRuns, ASingleDeviceRunRecordsAndKeepsEveryRowItsControllerStreamed) {
    RecordingFiles recorded({0});
    session.run().setSingleDeviceRecorder(recorded.recorder());
    session.run().startSingleDeviceRun();
    const std::uint64_t before = simulator().controller(0).streamStats().samples;

    const ZRQVAcquisitionSession::RunResult started = session.start(RunMode::SingleDevice, {id(0)});
    ASSERT_TRUE(started.ok());
    EXPECT_TRUE(session.isRunning());
    EXPECT_EQ(session.run().runMode(), RunMode::SingleDevice);
    EXPECT_EQ(starts, std::vector<RunMode>{RunMode::SingleDevice});
    ASSERT_TRUE(waitUntil([&] { return recorded.rowsWritten(0) >= 500; }, 20000));
    stopRun(RunMode::SingleDevice);
    EXPECT_FALSE(simulator().controller(0).streaming());
    EXPECT_FALSE(simulator().controller(1).streaming()) << "the other controller was not started";

    recorded.close();
    const std::vector<double> numbers = recorded.field(0, kNumberField);
    expectEveryRow(numbers, 0, before);
    EXPECT_EQ(session.run().singleDeviceTable().rowCount(), numbers.size());
}

TEST_F(AcquisitionRuns, AListedDevicesRunRecordsAndKeepsEveryRowOfEachController) {
    RecordingFiles recorded({id(0), id(1)});
    session.run().setDeviceRecorder(recorded.recorder());
    std::uint64_t before[kControllers];
    for (std::size_t i = 0; i < kControllers; ++i) {
        before[i] = simulator().controller(i).streamStats().samples;
    }

    const ZRQVAcquisitionSession::RunResult started =
        session.start(RunMode::ListedDevices, {id(0), -1, id(1)});
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(session.run().runMode(), RunMode::ListedDevices);
    EXPECT_EQ(starts, std::vector<RunMode>{RunMode::ListedDevices});
    ASSERT_TRUE(waitUntil(
        [&] { return recorded.rowsWritten(id(0)) >= 500 && recorded.rowsWritten(id(1)) >= 500; },
        20000));
    stopRun(RunMode::ListedDevices);
    recorded.close();

    const QHash<int, ZRQVSaveTable> tables = session.run().deviceTables();
    for (std::size_t i = 0; i < kControllers; ++i) {
        EXPECT_FALSE(simulator().controller(i).streaming()) << i;
        const std::vector<double> numbers = recorded.field(id(i), kNumberField);
        expectEveryRow(numbers, i, before[i]);
        EXPECT_EQ(tables.value(id(i)).rowCount(), numbers.size()) << i;
    }
}

// The connection list may change while a run is on (a controller lost and found again, a
// search): the stop switches off the controllers the run started with, not the list of the
// moment.
TEST_F(AcquisitionRuns, AListedDevicesRunStopsTheControllersItStartedWhateverTheListBecame) {
    RecordingFiles recorded({id(0), id(1)});
    session.run().setDeviceRecorder(recorded.recorder());
    ASSERT_TRUE(session.start(RunMode::ListedDevices, {id(0), id(1)}).ok());
    ASSERT_TRUE(waitUntil(
        [&] { return recorded.rowsWritten(id(0)) >= 100 && recorded.rowsWritten(id(1)) >= 100; },
        20000));
    currentDevice()->deviceIds = {id(0)};
    stopRun(RunMode::ListedDevices);
    for (std::size_t i = 0; i < kControllers; ++i) {
        EXPECT_FALSE(simulator().controller(i).streaming()) << i;
    }
}

// A start that a controller refuses changes nothing: the ones it switched on stop again, no
// thread runs, the last run's save tables stay, and the caller learns which controller refused
// and why. Output-on goes out without waiting for the controller's answer, so the refusal here is
// the SDK's, for an id it does not know.
TEST_F(AcquisitionRuns, ARefusedStartLeavesEveryControllerAndTheSessionAsTheyWere) {
    constexpr int kUnknownId = 4711;
    RecordingFiles recorded({id(1)});
    session.run().setDeviceRecorder(recorded.recorder());
    ASSERT_TRUE(session.start(RunMode::ListedDevices, {id(1)}).ok());
    ASSERT_TRUE(waitUntil([&] { return recorded.rowsWritten(id(1)) >= 100; }, 20000));
    stopRun(RunMode::ListedDevices);
    const quint64 kept = session.run().deviceTables().value(id(1)).rowCount();
    ASSERT_GT(kept, 0u);
    starts.clear();

    const ZRQVAcquisitionSession::RunResult listed =
        session.start(RunMode::ListedDevices, {id(0), kUnknownId, id(1)});
    EXPECT_EQ(listed.outcome, Outcome::Refused);
    EXPECT_EQ(listed.mode, RunMode::ListedDevices);
    EXPECT_EQ(listed.deviceId, kUnknownId);
    EXPECT_NE(listed.code, ZRQV_SUCCESS);
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(session.run().deviceTables().value(id(1)).rowCount(), kept);
    ASSERT_TRUE(waitUntil([] { return !simulator().controller(0).streaming(); }, 5000))
        << "the controller this start switched on was not switched off again";
    EXPECT_FALSE(simulator().controller(1).streaming()) << "switched on after the refusal";

    // The single device's selection cannot be read: no reason to guess it.
    const ZRQVAcquisitionSession::RunResult single =
        session.start(RunMode::SingleDevice, {kUnknownId});
    EXPECT_EQ(single.outcome, Outcome::SelectionUnread);
    EXPECT_EQ(single.deviceId, kUnknownId);
    EXPECT_NE(single.code, ZRQV_SUCCESS);
    EXPECT_FALSE(session.isRunning());

    const ZRQVAcquisitionSession::RunResult none = session.start(RunMode::ListedDevices, {});
    EXPECT_EQ(none.outcome, Outcome::NoDevices);
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(starts.empty());
}

// The threads call into the session, which owns them: a session that goes while a run is on
// ends its threads first and takes them with it, whatever object tree they were placed in.
TEST_F(AcquisitionRuns, ASessionEndedDuringARunStopsItsThreadsFirst) {
    QObject owner;
    auto ending = std::make_unique<ZRQVAcquisitionSession>(&owner);
    ZRQVSingleDataSampleThrd* thread = ending->run().dataThread();
    QPointer<ZRQVSingleDataSampleThrd> dataThread = thread;
    QPointer<ZRQVFrameSampleThrd> frameThread = ending->run().frameThread();
    EXPECT_EQ(thread->parent(), &owner);
    EXPECT_EQ(owner.findChild<ZRQVFrameSampleThrd*>(), frameThread.data());
    RecordingFiles recorded({id(0)});
    ending->run().setDeviceRecorder(recorded.recorder());
    ASSERT_TRUE(ending->start(RunMode::ListedDevices, {id(0)}).ok());
    ASSERT_TRUE(waitUntil([&] { return recorded.rowsWritten(id(0)) >= 100; }, 20000));
    ending->run().startFrames();
    EXPECT_TRUE(ending->run().framesRunning());

    ending.reset();
    EXPECT_TRUE(dataThread.isNull()) << "the session's thread outlived it";
    EXPECT_TRUE(frameThread.isNull());
    EXPECT_TRUE(owner.children().isEmpty());
    sdkInstance()->SetDataOutputOff(id(0));
}

// A check reads the controller's whole configuration and writes its outputs back with the time
// stamp only where it is missing; a refusal comes back with its code, a controller the SDK does
// not know is read in vain and touched no further. The recovery's own thread does the same and
// reports there.
TEST_F(AcquisitionRuns, ACheckWritesTheTimeStampBackOnlyWhereItIsMissing) {
    const std::size_t index = 1;
    zrqvsim::SimController& controller = simulator().controller(index);
    OutputSelectionWrites writes(*sdkInstance());
    const auto check = [&](int deviceId) {
        return ControllerRecovery::check(
            *sdkInstance(), writes,
            {{deviceId}, std::nullopt, ControllerRecovery::Cause::Restart, 0}, {});
    };
    const auto writesSent = [&] {
        std::size_t count = 0;
        for (const zrqvsim::LoggedFrame& frame : controller.frameLog()) {
            count += frame.request.code == kCmdOutputDataSelection && frame.request.flag == kWrite;
        }
        return count;
    };
    const struct {
        const char* what;
        std::uint16_t outputs;
        bool refuseWrite;
        bool wasOff;
        bool failed;
        std::uint16_t outputsAfter;
        std::size_t writes;
    } cases[] = {
        {"the time stamp is on", kWithTimeStamp, false, false, false, kWithTimeStamp, 0},
        {"the time stamp is off", kStoredOutputs, false, true, false, kWithTimeStamp, 1},
        {"the time stamp is off and the write refused", kStoredOutputs, true, true, true,
         kStoredOutputs, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller.clearFaults();
        controller.updateRecord([&](zrqvsim::ControllerRecord& r) { r.outputMask = c.outputs; });
        if (c.refuseWrite) {
            zrqvsim::CommandFault refuse;
            refuse.refuse = true;
            controller.setFault(kCmdOutputDataSelection, refuse, kWrite);
        }
        controller.clearFrameLog();
        const ControllerRecovery::Report report = check(id(index));
        ASSERT_EQ(report.controllers.size(), 1u);
        const ControllerRecovery::ControllerFinding& found = report.controllers[0];
        EXPECT_EQ(found.deviceId, id(index));
        EXPECT_EQ(found.readCode, ZRQV_SUCCESS);
        EXPECT_EQ(found.timestampWasOff, c.wasOff);
        EXPECT_EQ(found.timestampCode != ZRQV_SUCCESS, c.failed) << found.timestampCode;
        EXPECT_EQ(controller.record().outputMask, c.outputsAfter);
        EXPECT_EQ(writesSent(), c.writes);
    }
    controller.clearFaults();

    // What a restarted controller runs and the SDK's cached copy did not know is known
    // afterwards: the labels of samples without a time stamp count by its interval, and the
    // pages show what it holds.
    const int interval = controller.record().samplingInterval;
    controller.updateRecord([](zrqvsim::ControllerRecord& r) {
        r.samplingInterval = 29;
        r.mathSign1 = 1;
    });
    ASSERT_NE(sdkInstance()->GetDeviceConfig(id(index)).samplingInterval, 29);
    const ControllerRecovery::Report changed = check(id(index));
    ASSERT_EQ(changed.controllers.size(), 1u);
    EXPECT_TRUE(changed.controllers[0].configurationChanged);
    EXPECT_EQ(sdkInstance()->GetDeviceConfig(id(index)).samplingInterval, 29);
    EXPECT_EQ(sdkInstance()->GetDeviceConfig(id(index)).mathSetting.sign1, 1);
    controller.updateRecord([&](zrqvsim::ControllerRecord& r) {
        r.samplingInterval = interval;
        r.mathSign1 = 0;
    });
    ASSERT_EQ(check(id(index)).controllers.at(0).readCode, ZRQV_SUCCESS);
    const ControllerRecovery::Report same = check(id(index));
    EXPECT_FALSE(same.controllers.at(0).configurationChanged) << "nothing changed since";

    constexpr int kUnlinkedId = 4711;
    const ControllerRecovery::Report unknown = check(kUnlinkedId);
    ASSERT_EQ(unknown.controllers.size(), 1u);
    EXPECT_NE(unknown.controllers[0].readCode, ZRQV_SUCCESS);
    EXPECT_FALSE(unknown.controllers[0].timestampWasOff);

    // On the recovery's thread, for a controller without its time stamp.
    controller.updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    std::mutex lock;
    std::vector<ControllerRecovery::Report> reports;
    ControllerRecovery recovery(*sdkInstance(), writes,
                                [&](const ControllerRecovery::Report& report) {
                                    std::lock_guard<std::mutex> guard(lock);
                                    reports.push_back(report);
                                });
    EXPECT_EQ(
        recovery.request({{kUnlinkedId}, std::nullopt, ControllerRecovery::Cause::Restart, 0}),
        ControllerRecovery::Requested::Queued);
    EXPECT_EQ(recovery.request({{id(index)}, std::nullopt, ControllerRecovery::Cause::Restart, 0}),
              ControllerRecovery::Requested::Queued);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return reports.size() == 2;
        },
        10000));
    EXPECT_TRUE(recovery.cancel(10000));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(reports[0].controllers.size(), 1u);
    EXPECT_NE(reports[0].controllers[0].readCode, ZRQV_SUCCESS)
        << "a controller the SDK does not know";
    ASSERT_EQ(reports[1].controllers.size(), 1u);
    EXPECT_EQ(reports[1].controllers[0].deviceId, id(index));
    EXPECT_TRUE(reports[1].controllers[0].timestampWasOff);
    EXPECT_EQ(reports[1].controllers[0].timestampCode, ZRQV_SUCCESS);
    EXPECT_EQ(controller.record().outputMask, kWithTimeStamp);
}

// A controller that restarts comes back without its link and its stream, with the outputs it
// stored. The next run's first samples count from 0 again: the session switches the controller's
// time stamp on again and says so once, and its next batches carry it again. The other
// controller, whose count goes on, keeps its outputs.
TEST_F(AcquisitionRuns, AControllerThatRestartedBetweenTwoRunsGetsItsTimeStampBack) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    // Controller 0 stores outputs without the time stamp and streams with it.
    ASSERT_EQ(sdk->SetOutputDataSelection(id(0), kStoredOutputs), ZRQV_SUCCESS);
    ASSERT_EQ(sdk->SetAllDeviceParam(id(0)), ZRQV_SUCCESS);
    ASSERT_EQ(sdk->SetOutputDataSelection(id(0), kWithTimeStamp), ZRQV_SUCCESS);

    // The controllers a check found restarted with their time stamp off, and the write's result.
    std::vector<std::pair<int, int>> restored;
    QObject::connect(
        &session, &ZRQVAcquisitionSession::setUpChecked, &session,
        [&](const ControllerRecovery::Report& report) {
            for (const ControllerRecovery::ControllerFinding& found : report.controllers) {
                if (found.restarted && found.timestampWasOff) {
                    restored.push_back({found.deviceId, found.timestampCode});
                }
            }
        });
    // Per controller: whether each batch shown carried time stamps, in order.
    std::map<int, std::vector<bool>> stamped;
    QObject::connect(&session, &ZRQVAcquisitionSession::deviceBatchReady, &session,
                     [&](const ZRQVDataBatch& batch) {
                         stamped[batch.deviceId].push_back(!batch.column(0).isEmpty());
                     });
    RecordingFiles recorded({id(0), id(1)});
    session.run().setDeviceRecorder(recorded.recorder());

    ASSERT_TRUE(session.start(RunMode::ListedDevices, {id(0), id(1)}).ok());
    ASSERT_TRUE(waitUntil(
        [&] { return recorded.rowsWritten(id(0)) >= 300 && recorded.rowsWritten(id(1)) >= 300; },
        20000));
    stopRun(RunMode::ListedDevices);

    simulator().controller(0).restart();
    ASSERT_EQ(simulator().controller(0).record().outputMask, kStoredOutputs);
    stamped.clear();
    ASSERT_TRUE(session.start(RunMode::ListedDevices, {id(0), id(1)}).ok());
    // Batches without the time stamp first, then with it again.
    const bool back = waitUntil(
        [&] {
            const std::vector<bool>& first = stamped[id(0)];
            return !restored.empty() && !first.empty() && !first.front() && first.back();
        },
        20000);
    stopRun(RunMode::ListedDevices);
    EXPECT_TRUE(back);
    EXPECT_EQ(restored, (std::vector<std::pair<int, int>>{{id(0), ZRQV_SUCCESS}}));
    EXPECT_EQ(simulator().controller(0).record().outputMask, kWithTimeStamp);
    EXPECT_EQ(simulator().controller(1).record().outputMask, kWithTimeStamp);
    ASSERT_FALSE(stamped[id(1)].empty());
    EXPECT_EQ(std::count(stamped[id(1)].begin(), stamped[id(1)].end(), false), 0);

    // What later cases find stored.
    ASSERT_EQ(sdk->SetAllDeviceParam(id(0)), ZRQV_SUCCESS);
}

}  // namespace
