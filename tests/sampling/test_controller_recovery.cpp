// What the program does for a controller that restarted, without the window: the recovery reads
// its configuration again and sets again what the program had set (the time stamp; on the MATH
// page's pair the SYNC set-up, the signs and offset, the anti-interference ticks), on its own
// thread; the controller's values are not live meanwhile. A selection the GUI thread writes while
// a check is on its way is never overwritten, and a cancelled check neither goes on nor reports,
// nor does a check asked for after the cancel run until the session allows checks again. A check
// of a run sends nothing once its run ended, whichever exchange it was in; every setting it could
// not set again is reported as such, and only what differs beyond them counts as lost; the
// thickness record it writes back keeps a slope written meanwhile.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QObject>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "ControllerRecovery.h"
#include "MapSettingWrites.h"
#include "OutputSelectionWrites.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::size_t kControllers = 2;
constexpr std::uint16_t kCmdAllParameters = 0x0010;
constexpr std::uint16_t kCmdHeartbeat = 0x0A04;
constexpr std::uint16_t kCmdOutputDataSelection = 0x0E00;
constexpr std::uint16_t kCmdSyncPortMode = 0x0B11;
constexpr std::uint16_t kCmdSyncHostTick = 0x0B15;
constexpr std::uint16_t kCmdMapSetting = 0x0C00;
constexpr std::uint16_t kCmdMathSetting = 0x0C80;
constexpr std::uint16_t kCmdSamplingInterval = 0x0D00;
constexpr int kRead = 0x00;
constexpr int kWrite = 0x10;
// Sample number and position 1, as a restarted controller stored them: no time stamp.
constexpr std::uint16_t kStoredOutputs = 0x0006;
constexpr std::uint16_t kWithTimeStamp = 0x0007;
constexpr std::int32_t kSlopeOne = 0x00100000;
constexpr int kWaitMs = 20000;

class ControllerRecoveryTest : public ConnectedControllersTest {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(startConnected(controllersAt1kHz(kControllers, kWithTimeStamp)));
    }

    void SetUp() override {
        for (std::size_t i = 0; i < kControllers; ++i) {
            controller(i).clearFaults();
            controller(i).updateRecord([](zrqvsim::ControllerRecord& record) {
                record.outputMask = kWithTimeStamp;
                record.syncPortMode = 0;
                record.syncSlaveChoice = 0;
                record.mathSign1 = 0;
                record.mathSign2 = 0;
                record.maps[2].offset = 0;
                record.syncHostTickMinus1 = 0;
                record.syncLocalTickMinus1 = 0;
            });
            ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id(i)), ZRQV_SUCCESS);
            controller(i).clearFrameLog();
        }
        session.setListedControllers(listedControllers());
        QObject::connect(
            &session, &ZRQVAcquisitionSession::setUpChecked, &session,
            [this](const ControllerRecovery::Report& report) {
                reports.push_back(report);
                for (const ControllerRecovery::ControllerFinding& found : report.controllers) {
                    if (found.timestampWasOff || found.timestampCode != ZRQV_SUCCESS) {
                        restored.push_back({found.deviceId, found.timestampCode});
                    }
                }
            });
    }
    void TearDown() override { session.stopThreads(kWaitMs); }

    // The selections written to a controller, in order.
    static std::vector<int> selectionsWritten(std::size_t index) {
        std::vector<int> written;
        for (const zrqvsim::LoggedFrame& frame : framesOf(index, kCmdOutputDataSelection, kWrite)) {
            const std::string& bytes = frame.request.payload;
            written.push_back(
                bytes.size() == 2 ? (std::uint8_t(bytes[0]) << 8) | std::uint8_t(bytes[1]) : -1);
        }
        return written;
    }
    bool held(std::size_t index) { return session.states().controller(id(index)).settingUp > 0; }

    // The MATH page of a synchronous pair, controller 0 probe 1: signs "+" and "-", offset 1.5,
    // anti-interference on, the SYNC set-up sent by the pairing with the MATH outputs.
    static ControllerRecovery::MathSetUp pageSetUp() {
        ControllerRecovery::MathSetUp page;
        page.probe1 = id(0);
        page.probe2 = id(1);
        page.syncMeasure = true;
        page.syncSetUpSent = true;
        page.selectMathOutputs = true;
        page.sign1 = 0;
        page.sign2 = 1;
        page.offset = 1.5;
        page.antiInterference = true;
        return page;
    }
    // Both controllers as the page left them: a SYNC pair with the page's signs, offset and
    // anti-interference ticks, streaming what the pairing chose.
    static void asThePageLeftThem() {
        controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
            r.syncPortMode = 2;
            r.syncSlaveChoice = 1;
            r.mathSign1 = 0;
            r.mathSign2 = 1;
            r.maps[2] = {kSlopeOne, 1500000};
            r.syncHostTickMinus1 = 1;
            r.syncLocalTickMinus1 = 1;
            r.outputMask = 0x001F;
        });
        controller(1).updateRecord([](zrqvsim::ControllerRecord& r) {
            r.syncPortMode = 3;
            r.syncHostTickMinus1 = 1;
            r.syncLocalTickMinus1 = 0;
            r.outputMask = kWithTimeStamp;
        });
    }
    // The page left them so, and the program read them so: its cached copies hold the page's
    // set-up, as before a restart.
    static void pairAsThePageLeftIt() {
        asThePageLeftThem();
        for (std::size_t i = 0; i < kControllers; ++i) {
            ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id(i)), ZRQV_SUCCESS);
            controller(i).clearFrameLog();
        }
    }
    // What both hold after a restart: what they stored, none of the page's set-up and no time
    // stamp. The cached copies still hold what was there before.
    static void restartBoth() {
        for (std::size_t i = 0; i < kControllers; ++i) {
            controller(i).updateRecord([](zrqvsim::ControllerRecord& r) {
                r.syncPortMode = 0;
                r.syncSlaveChoice = 0;
                r.mathSign1 = 0;
                r.mathSign2 = 0;
                r.maps[2] = {kSlopeOne, 0};
                r.syncHostTickMinus1 = 0;
                r.syncLocalTickMinus1 = 0;
                r.outputMask = kStoredOutputs;
            });
        }
    }
    // Every request a controller received but the heartbeat's.
    static std::vector<zrqvsim::LoggedFrame> commandsTo(std::size_t index) {
        std::vector<zrqvsim::LoggedFrame> sent;
        for (const zrqvsim::LoggedFrame& frame : controller(index).frameLog()) {
            if (frame.request.code != kCmdHeartbeat) {
                sent.push_back(frame);
            }
        }
        return sent;
    }

    ZRQVAcquisitionSession session;
    std::vector<ControllerRecovery::Report> reports;
    std::vector<std::pair<int, int>> restored;
};

TEST_F(ControllerRecoveryTest, ASelectionWrittenBetweenTheChecksReadAndItsWriteStays) {
    // The controller came back without its time stamp. The last exchange of the check's read of
    // its configuration (the sampling interval) answers late, so the GUI thread's write, which
    // waits for it, falls between the read and the check's own write.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    zrqvsim::CommandFault late;
    late.delayMs = 250;
    controller(0).setFault(kCmdSamplingInterval, late, kRead);
    session.watches().noteRestarted(id(0));
    EXPECT_TRUE(held(0)) << "its values are not live until the check is done";
    ASSERT_TRUE(
        controller(0).waitForFrame(kCmdSamplingInterval, std::chrono::milliseconds(kWaitMs)));

    // The operator's choice: positions 1 and 2 and the thickness.
    constexpr std::uint16_t kChosen = 0x001C;
    EXPECT_EQ(outputSelectionWrites().write(id(0), kChosen), ZRQV_SUCCESS);
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWaitMs));

    EXPECT_EQ(controller(0).record().outputMask, kChosen | 0x0001)
        << "the operator's channels and the time stamp both";
    EXPECT_EQ(selectionsWritten(0), (std::vector<int>{kChosen, kChosen | 0x0001}));
    EXPECT_EQ(restored, (std::vector<std::pair<int, int>>{{id(0), ZRQV_SUCCESS}}));
    EXPECT_FALSE(held(0));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].cause, ControllerRecovery::Cause::Restart);
}

// The data selection dialog was opened before the check switched the time stamp on again: a
// channel the operator ticks then keeps the time stamp, which the dialog has no box for.
TEST_F(ControllerRecoveryTest, ATickInTheSelectionDialogKeepsTheTimeStampTheCheckSetAgain) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    currentDevice()->currentDeviceId = id(0);
    ZRQVDataSelectionDlg dialog;
    dialog.show();
    session.watches().noteRestarted(id(0));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWaitMs));
    ASSERT_EQ(controller(0).record().outputMask, kWithTimeStamp);

    auto* thickness = dialog.findChild<QCheckBox*>(QStringLiteral("m_pKbxThickness"));
    ASSERT_NE(thickness, nullptr);
    // On its indicator: the box's far side may be empty space.
    QTest::mouseClick(thickness, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, thickness->height() / 2));
    EXPECT_EQ(controller(0).record().outputMask, kWithTimeStamp | 0x0010);
    dialog.hide();
    currentDevice()->currentDeviceId = -1;
}

TEST_F(ControllerRecoveryTest, NoCheckRunsAfterItsCancellationUntilTheSessionAllowsChecksAgain) {
    zrqvsim::CommandFault late;
    late.delayMs = 200;
    controller(0).setFault(kCmdAllParameters, late, kRead);
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    session.watches().noteRestarted(id(0));
    session.watches().noteRestarted(id(1));
    ASSERT_TRUE(controller(0).waitForFrame(kCmdAllParameters, std::chrono::milliseconds(kWaitMs)));

    // As the port is about to close: the check under way stops after its exchange, the one
    // waiting is dropped, and both controllers' values come as they are.
    EXPECT_TRUE(session.watches().cancelRecovery());
    EXPECT_FALSE(held(0));
    EXPECT_FALSE(held(1));
    // What controller 0 received from the program but its heartbeat.
    const auto commands = [] {
        std::vector<zrqvsim::LoggedFrame> sent;
        for (const zrqvsim::LoggedFrame& frame : controller(0).frameLog()) {
            if (frame.request.code != kCmdHeartbeat) {
                sent.push_back(frame);
            }
        }
        return sent;
    };
    const std::size_t framesAtCancel = commands().size();
    // A restart recognised while the port closes is refused.
    session.watches().noteRestarted(id(1));
    EXPECT_FALSE(held(1));

    // Allowed again, a new check runs; had the refused one been queued, it would have run
    // before it.
    session.watches().allowRecovery();
    controller(0).clearFaults();
    session.watches().noteRestarted(id(0));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWaitMs));
    processEventsFor(0);

    ASSERT_EQ(reports.size(), 1u) << "the cancelled check reported nothing";
    EXPECT_EQ(reports[0].held, std::vector<int>{id(0)});
    EXPECT_TRUE(framesOf(1, kCmdAllParameters, kRead).empty()) << "controller 1 was never read";
    // Controller 0: nothing between the cancel and the new check's read, which set the time
    // stamp again once.
    const std::vector<zrqvsim::LoggedFrame> log = commands();
    ASSERT_GT(log.size(), framesAtCancel);
    EXPECT_EQ(log[framesAtCancel].request.code, kCmdAllParameters);
    EXPECT_EQ(selectionsWritten(0), std::vector<int>{kWithTimeStamp});
    EXPECT_EQ(restored, (std::vector<std::pair<int, int>>{{id(0), ZRQV_SUCCESS}}));
}

// A check that ended just before the cancel, its report still waiting for the GUI thread (as
// while a stop waits for a silent controller before the port closes): the report is dropped,
// so nothing is said of the controller once its port may be gone.
// The operator unlinks a controller while its check reads slowly: the check ends with the link.
// Nothing of it goes out after the link-off, the unlink waits at most for the exchange in flight,
// and nothing is said of a check the operator ended; the controller is not held afterwards.
TEST_F(ControllerRecoveryTest, AnUnlinkEndsTheCheckOfItsController) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    zrqvsim::CommandFault slow;
    slow.delayMs = 280;
    for (const std::uint16_t code :
         {kCmdAllParameters, std::uint16_t{0x0D32}, std::uint16_t{0x0D30}, kCmdSamplingInterval}) {
        controller(0).setFault(code, slow, kRead);
    }
    session.watches().noteRestarted(id(0));
    ASSERT_TRUE(controller(0).waitForFrame(kCmdAllParameters, std::chrono::milliseconds(kWaitMs)));

    EXPECT_EQ(session.unlinkController(id(0)), ZRQV_SUCCESS);
    EXPECT_FALSE(sdkInstance()->isConnected(id(0)));
    // What a late step would still send comes within a reply window of the link-off.
    processEventsFor(700);
    controller(0).clearFaults();

    const std::vector<zrqvsim::LoggedFrame> log = controller(0).frameLog();
    const auto linkOff = std::find_if(log.begin(), log.end(), [](const zrqvsim::LoggedFrame& f) {
        return f.request.code == 0x0A03;
    });
    ASSERT_NE(linkOff, log.end());
    for (auto after = linkOff + 1; after != log.end(); ++after) {
        ADD_FAILURE() << "0x" << std::hex << after->request.code << " after the link-off";
    }
    EXPECT_TRUE(reports.empty()) << "nothing is said of a check the operator ended";
    EXPECT_FALSE(held(0));
    EXPECT_EQ(controller(0).record().outputMask, kStoredOutputs);

    // Linked again, it is checked again.
    ASSERT_EQ(session.linkController(id(0)), ZRQV_SUCCESS);
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id(0)), ZRQV_SUCCESS);
    session.watches().noteRestarted(id(0));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWaitMs));
    EXPECT_EQ(controller(0).record().outputMask, kWithTimeStamp);
}

TEST_F(ControllerRecoveryTest, AReportHandedOnBeforeTheCancelIsDroppedWithIt) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    session.watches().noteRestarted(id(0));
    ASSERT_TRUE(held(0));
    // Without letting events in: the report waits in the display queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (session.run().displayQueue().waitingEntries() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(session.run().displayQueue().waitingEntries(), 1u);
    EXPECT_EQ(selectionsWritten(0), std::vector<int>{kWithTimeStamp}) << "the check had ended";

    EXPECT_TRUE(session.watches().cancelRecovery());
    EXPECT_FALSE(held(0));
    // Taken by the GUI thread, and dropped there.
    ASSERT_TRUE(
        waitUntil([&] { return session.run().displayQueue().waitingEntries() == 0; }, kWaitMs));
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(restored.empty());
    EXPECT_FALSE(held(0));

    // Allowed again, the next check reports as ever.
    session.watches().allowRecovery();
    session.watches().noteRestarted(id(0));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWaitMs));
    EXPECT_FALSE(held(0));
}

// What the MATH page set on its pair, checked from what the controllers hold: set again where it
// is gone and only there; the SYNC set-up sent again only when the pairing had sent it.
TEST_F(ControllerRecoveryTest, ACheckSetsAgainWhatTheMathPageSetAndOnlyWhatIsGone) {
    using Setting = ControllerRecovery::Setting;
    using Sync = ControllerRecovery::Sync;
    const ControllerRecovery::MathSetUp page = pageSetUp();
    const struct {
        const char* what;
        std::function<void()> lose;
        std::function<void(ControllerRecovery::MathSetUp&)> page;
        Sync sync;
        Setting formula;
        Setting antiInterference;
        bool probe2TimestampOff;
        bool written;  // anything was written to either controller
    } cases[] = {
        {"everything in place", [] {}, [](auto&) {}, Sync::InPlace, Setting::InPlace,
         Setting::InPlace, false, false},
        {"the signs and the offset lost",
         [] {
             controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
                 r.mathSign2 = 0;
                 r.maps[2].offset = 0;
             });
         },
         [](auto&) {}, Sync::InPlace, Setting::SetAgain, Setting::InPlace, false, true},
        {"the anti-interference ticks lost",
         [] {
             controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
                 r.syncHostTickMinus1 = 0;
                 r.syncLocalTickMinus1 = 0;
             });
         },
         [](auto&) {}, Sync::InPlace, Setting::InPlace, Setting::SetAgain, false, true},
        {"anti-interference off: its ticks are not the page's",
         [] {
             controller(0).updateRecord(
                 [](zrqvsim::ControllerRecord& r) { r.syncHostTickMinus1 = 0; });
         },
         [](auto& p) { p.antiInterference = false; }, Sync::InPlace, Setting::InPlace,
         Setting::NotChecked, false, false},
        {"the SYNC set-up lost, which the pairing sent",
         [] {
             controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.syncPortMode = 0; });
             controller(1).updateRecord([](zrqvsim::ControllerRecord& r) { r.syncPortMode = 0; });
         },
         [](auto&) {}, Sync::SentAgain, Setting::InPlace, Setting::InPlace, false, true},
        {"the SYNC set-up lost, which the pairing did not send",
         [] {
             controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.syncPortMode = 0; });
         },
         [](auto& p) { p.syncSetUpSent = false; }, Sync::MissingNotSent, Setting::InPlace,
         Setting::InPlace, false, false},
        {"not measuring in sync: neither SYNC nor ticks are the page's",
         [] {
             controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
                 r.syncPortMode = 0;
                 r.syncHostTickMinus1 = 0;
             });
         },
         [](auto& p) { p.syncMeasure = false; }, Sync::NotChecked, Setting::InPlace,
         Setting::NotChecked, false, false},
        {"probe 2 lost its time stamp",
         [] {
             controller(1).updateRecord(
                 [](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
         },
         [](auto&) {}, Sync::InPlace, Setting::InPlace, Setting::InPlace, true, true},
    };
    OutputSelectionWrites writes(*sdkInstance());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        asThePageLeftThem();
        c.lose();
        ControllerRecovery::MathSetUp setUp = page;
        c.page(setUp);
        for (std::size_t i = 0; i < kControllers; ++i) {
            controller(i).clearFrameLog();
        }
        const ControllerRecovery::Report report = ControllerRecovery::check(
            *sdkInstance(), writes, {{}, setUp, ControllerRecovery::Cause::RunStart, 0}, {});
        EXPECT_EQ(report.sync, c.sync);
        EXPECT_EQ(report.formula, c.formula);
        EXPECT_EQ(report.antiInterference, c.antiInterference);
        EXPECT_EQ(report.held, (std::vector<int>{id(0), id(1)}));
        ASSERT_EQ(report.controllers.size(), 2u);
        EXPECT_EQ(report.controllers[1].timestampWasOff, c.probe2TimestampOff);
        std::size_t writesSent = 0;
        for (std::size_t i = 0; i < kControllers; ++i) {
            for (const zrqvsim::LoggedFrame& frame : controller(i).frameLog()) {
                writesSent += frame.request.flag == kWrite;
            }
        }
        EXPECT_EQ(writesSent > 0, c.written) << writesSent << " writes";

        const zrqvsim::ControllerRecord slave = controller(0).record();
        const zrqvsim::ControllerRecord host = controller(1).record();
        EXPECT_EQ(slave.mathSign1, 0);
        EXPECT_EQ(slave.mathSign2, 1);
        EXPECT_EQ(slave.maps[2].offset, 1500000);
        if (c.sync == Sync::SentAgain) {
            EXPECT_EQ(slave.syncPortMode, 2);
            EXPECT_EQ(slave.syncSlaveChoice, 1);
            EXPECT_EQ(host.syncPortMode, 3);
        }
        if (c.antiInterference == Setting::SetAgain) {
            EXPECT_EQ(slave.syncHostTickMinus1, 1);
            EXPECT_EQ(slave.syncLocalTickMinus1, 1);
        }
        EXPECT_EQ(host.outputMask & 0x0001, 1) << "time stamp";
    }

    // A step the controller refuses ends the set-up and is named.
    asThePageLeftThem();
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.syncPortMode = 0; });
    zrqvsim::CommandFault refuse;
    refuse.refuse = true;
    controller(0).setFault(kCmdSyncPortMode, refuse, kWrite);
    const ControllerRecovery::Report refused = ControllerRecovery::check(
        *sdkInstance(), writes, {{}, page, ControllerRecovery::Cause::RunStart, 0}, {});
    EXPECT_EQ(refused.sync, Sync::SendRefused);
    ASSERT_NE(refused.refusedStep, nullptr);
    EXPECT_STREQ(refused.refusedStep, "设置SYNC模式为协议从机");
    EXPECT_NE(refused.syncCode, ZRQV_SUCCESS);
}

// A check of a run, one of whose exchanges the controller answers 200 ms late: the run ends (the
// session sets it to none, as its stop does) while that exchange is on its way. Nothing of the
// check goes out after, whichever step it was in, and its report says the run ended.
TEST_F(ControllerRecoveryTest, NoFrameOfARunsCheckGoesOutAfterItsRunEnded) {
    using Cause = ControllerRecovery::Cause;
    using Setting = ControllerRecovery::Setting;
    constexpr std::uint64_t kRun = 7;
    constexpr int kLateMs = 200;
    // What the check reports of the signs and offset, and of the anti-interference ticks: set
    // again before the run ended, or found gone and left.
    const struct {
        const char* what;
        std::size_t controller;
        std::uint16_t code;
        int flag;
        Cause cause;
        bool syncMeasure;
        Setting formula;
        Setting antiInterference;
    } cases[] = {
        // The whole-configuration read is one SDK call; its last exchange is the interval's.
        // Probe 2 is not read then, so nothing that lives on it is checked.
        {"probe 1's configuration read", 0, kCmdSamplingInterval, kRead, Cause::Restart, true,
         Setting::LeftAtRunEnd, Setting::NotChecked},
        {"the host's interval read, the SYNC set-up's first", 1, kCmdSamplingInterval, kRead,
         Cause::Restart, true, Setting::LeftAtRunEnd, Setting::LeftAtRunEnd},
        {"the slave's SYNC mode", 0, kCmdSyncPortMode, kWrite, Cause::Silence, true,
         Setting::LeftAtRunEnd, Setting::LeftAtRunEnd},
        {"the signs", 0, kCmdMathSetting, kWrite, Cause::Silence, true, Setting::LeftAtRunEnd,
         Setting::LeftAtRunEnd},
        {"the thickness record's read", 0, kCmdMapSetting, kRead, Cause::Silence, true,
         Setting::LeftAtRunEnd, Setting::LeftAtRunEnd},
        {"the first anti-interference tick", 0, kCmdSyncHostTick, kWrite, Cause::Silence, true,
         Setting::SetAgain, Setting::LeftAtRunEnd},
        {"probe 1's time stamp", 0, kCmdOutputDataSelection, kWrite, Cause::Silence, false,
         Setting::SetAgain, Setting::NotChecked},
    };
    OutputSelectionWrites writes(*sdkInstance());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerRecovery::MathSetUp page = pageSetUp();
        page.syncMeasure = c.syncMeasure;
        // On a busy machine the test may wake after the late reply came: then the run did not
        // end while the exchange was on its way, and the case is taken again.
        bool endedInFlight = false;
        for (int attempt = 0; attempt < 5 && !endedInFlight; ++attempt) {
            for (std::size_t i = 0; i < kControllers; ++i) {
                controller(i).clearFaults();
            }
            ASSERT_NO_FATAL_FAILURE(pairAsThePageLeftIt());
            restartBoth();
            zrqvsim::CommandFault late;
            late.times = 1;
            late.delayMs = kLateMs;
            controller(c.controller).setFault(c.code, late, c.flag);

            std::mutex reportLock;
            std::condition_variable reported;
            std::optional<ControllerRecovery::Report> report;
            ControllerRecovery recovery(*sdkInstance(), writes,
                                        [&](const ControllerRecovery::Report& found) {
                                            std::lock_guard<std::mutex> guard(reportLock);
                                            report = found;
                                            reported.notify_all();
                                        });
            recovery.setRun(kRun);
            ASSERT_EQ(recovery.request({{id(0)}, page, c.cause, kRun}),
                      ControllerRecovery::Requested::Queued);
            const std::optional<zrqvsim::LoggedFrame> inFlight =
                controller(c.controller)
                    .waitForFrame(c.code, std::chrono::milliseconds(kWaitMs),
                                  [&](const auto& frame) { return frame.request.flag == c.flag; });
            ASSERT_TRUE(inFlight.has_value());
            recovery.setRun(0);
            endedInFlight = std::chrono::steady_clock::now() - inFlight->time <
                            std::chrono::milliseconds(kLateMs * 3 / 4);
            const std::size_t sentBefore[] = {commandsTo(0).size(), commandsTo(1).size()};
            {
                std::unique_lock<std::mutex> guard(reportLock);
                ASSERT_TRUE(reported.wait_for(guard, std::chrono::milliseconds(kWaitMs),
                                              [&] { return report.has_value(); }));
            }
            if (!endedInFlight) {
                continue;
            }
            for (std::size_t i = 0; i < kControllers; ++i) {
                const std::vector<zrqvsim::LoggedFrame> sent = commandsTo(i);
                std::string after;
                for (std::size_t k = sentBefore[i]; k < sent.size(); ++k) {
                    after += std::to_string(sent[k].request.code) + " ";
                }
                EXPECT_EQ(sent.size(), sentBefore[i])
                    << "controller " << i << " received after the run's end: " << after;
            }
            EXPECT_TRUE(report->runEnded);
            EXPECT_EQ(report->formula, c.formula);
            EXPECT_EQ(report->antiInterference, c.antiInterference);
            // Both lost their time stamps: each was set again before the end, or is left.
            for (const ControllerRecovery::ControllerFinding& finding : report->controllers) {
                if (finding.readOk()) {
                    EXPECT_TRUE(finding.timestamp == Setting::SetAgain ||
                                finding.timestamp == Setting::LeftAtRunEnd)
                        << finding.deviceId;
                }
            }
        }
        EXPECT_TRUE(endedInFlight) << "the run never ended while the exchange was on its way";
    }
}

// A controller restarted (off the MATH page, or both probes of the page's pair); one of the
// settings the check sets again is refused. The setting is reported not set again, and it is not
// counted among other settings that differ from before the restart: that is said only when
// something the check did not try to set differs.
TEST_F(ControllerRecoveryTest, ASettingTheCheckCouldNotSetAgainIsNotCountedAsAnotherThatDiffers) {
    const struct {
        const char* what;
        bool math;                  // the MATH page's pair, both restarted; else controller 0
        std::uint16_t refusedCode;  // 0: none
        bool otherDiffers;          // a setting the check does not set differs too
    } cases[] = {
        {"its time stamp refused", false, kCmdOutputDataSelection, false},
        {"its time stamp refused, and its distance offset differs", false, kCmdOutputDataSelection,
         true},
        {"the signs refused", true, kCmdMathSetting, false},
        {"an anti-interference tick refused", true, kCmdSyncHostTick, false},
        {"the SYNC set-up refused", true, kCmdSyncPortMode, false},
        {"nothing refused, its distance offset differs", true, 0, true},
    };
    OutputSelectionWrites writes(*sdkInstance());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < kControllers; ++i) {
            controller(i).clearFaults();
        }
        if (c.math) {
            ASSERT_NO_FATAL_FAILURE(pairAsThePageLeftIt());
            restartBoth();
        } else {
            // As linking left it, read so; it comes back with what it stored: no time stamp.
            controller(0).updateRecord(
                [](zrqvsim::ControllerRecord& r) { r.outputMask = kWithTimeStamp; });
            ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id(0)), ZRQV_SUCCESS);
            controller(0).updateRecord(
                [](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
        }
        controller(0).updateRecord(
            [&](zrqvsim::ControllerRecord& r) { r.maps[0].offset = c.otherDiffers ? 250000 : 0; });
        if (c.refusedCode != 0) {
            zrqvsim::CommandFault refuse;
            refuse.refuse = true;
            controller(0).setFault(c.refusedCode, refuse, kWrite);
        }
        std::optional<ControllerRecovery::MathSetUp> page;
        if (c.math) {
            page = pageSetUp();
        }
        const ControllerRecovery::Report report = ControllerRecovery::check(
            *sdkInstance(), writes, {{id(0)}, page, ControllerRecovery::Cause::Restart, 0}, {});
        ASSERT_EQ(report.controllers.size(), c.math ? 2u : 1u);
        const ControllerRecovery::ControllerFinding& probe1 = report.controllers[0];
        EXPECT_TRUE(probe1.restarted);
        EXPECT_EQ(probe1.configurationChanged, c.otherDiffers);
        if (c.math) {
            EXPECT_FALSE(report.controllers[1].configurationChanged);
        }
        if (c.refusedCode == kCmdOutputDataSelection) {
            EXPECT_NE(probe1.timestampCode, ZRQV_SUCCESS);
        }
        if (c.refusedCode == kCmdMathSetting) {
            EXPECT_EQ(report.formula, ControllerRecovery::Setting::Failed);
        }
        if (c.refusedCode == kCmdSyncHostTick) {
            EXPECT_EQ(report.antiInterference, ControllerRecovery::Setting::Failed);
        }
        if (c.refusedCode == kCmdSyncPortMode) {
            EXPECT_EQ(report.sync, ControllerRecovery::Sync::SendRefused);
        }
        controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.maps[0].offset = 0; });
    }
    controller(0).clearFaults();
}

// Probe 2 restarted too and does not answer. What lives on it could not be checked or set again
// and is reported so, the anti-interference ticks among them; probe 1's signs, offset and time
// stamp are set again, and nothing else of probe 1 counts as lost.
TEST_F(ControllerRecoveryTest, WhatAProbeThatDoesNotAnswerHoldsIsReportedNotSetAgain) {
    OutputSelectionWrites writes(*sdkInstance());
    ASSERT_NO_FATAL_FAILURE(pairAsThePageLeftIt());
    restartBoth();
    controller(1).setSilent(true);
    const ControllerRecovery::Report report = ControllerRecovery::check(
        *sdkInstance(), writes, {{id(0)}, pageSetUp(), ControllerRecovery::Cause::Silence, 0}, {});
    controller(1).setSilent(false);

    ASSERT_EQ(report.controllers.size(), 2u);
    EXPECT_NE(report.controllers[1].readCode, ZRQV_SUCCESS);
    EXPECT_EQ(report.sync, ControllerRecovery::Sync::Unreadable);
    EXPECT_NE(report.syncCode, ZRQV_SUCCESS);
    EXPECT_EQ(report.antiInterference, ControllerRecovery::Setting::Failed);
    EXPECT_NE(report.antiInterferenceCode, ZRQV_SUCCESS);
    EXPECT_EQ(report.formula, ControllerRecovery::Setting::SetAgain);
    const ControllerRecovery::ControllerFinding& probe1 = report.controllers[0];
    EXPECT_TRUE(probe1.restarted);
    EXPECT_TRUE(probe1.timestampWasOff);
    EXPECT_EQ(probe1.timestampCode, ZRQV_SUCCESS);
    EXPECT_FALSE(probe1.configurationChanged);
    const zrqvsim::ControllerRecord slave = controller(0).record();
    EXPECT_EQ(slave.mathSign2, 1);
    EXPECT_EQ(slave.maps[2].offset, 1500000);
    EXPECT_EQ(slave.outputMask & 0x0001, 1);
}

// The check writes the page's offset back into probe 1's thickness record while the operator
// writes the record's slope on the parameter page (cued by the check's read of the record,
// answered late). The operator's slope stays: the check's read and write are one step of the
// controller's writes, which the page's write waits for. (A thread that starts late writes after
// the check instead; the case then shows nothing, and still passes.)
TEST_F(ControllerRecoveryTest, ASlopeWrittenWhileTheCheckWritesTheOffsetBackStays) {
    constexpr std::int32_t kOperatorsSlope = kSlopeOne + kSlopeOne / 2;  // 1.5
    OutputSelectionWrites writes(*sdkInstance());
    ASSERT_NO_FATAL_FAILURE(pairAsThePageLeftIt());
    restartBoth();
    zrqvsim::CommandFault late;
    late.times = 1;
    late.delayMs = 150;
    controller(0).setFault(kCmdMapSetting, late, kRead);
    std::optional<ZRQV_ERRCODE> operatorsWrite;
    std::thread parameterPage([&] {
        const auto cue = controller(0).waitForFrame(
            kCmdMapSetting, std::chrono::milliseconds(kWaitMs),
            [](const zrqvsim::LoggedFrame& frame) { return frame.request.flag == kRead; });
        if (cue) {
            // Slope and offset as the page shows them, the MATH page's offset among them.
            operatorsWrite = MapSettingWrites(*sdkInstance(), writes)
                                 .write(id(0), ZRQV_MAP_THICKNESS, ZRQV_MapSetting{1.5, 1.5});
        }
    });
    const ControllerRecovery::Report report = ControllerRecovery::check(
        *sdkInstance(), writes, {{id(0)}, pageSetUp(), ControllerRecovery::Cause::Restart, 0}, {});
    parameterPage.join();

    EXPECT_EQ(report.formula, ControllerRecovery::Setting::SetAgain);
    ASSERT_EQ(operatorsWrite, std::optional<ZRQV_ERRCODE>(ZRQV_SUCCESS));
    const zrqvsim::ControllerRecord slave = controller(0).record();
    EXPECT_EQ(slave.maps[2].slope, kOperatorsSlope);
    EXPECT_EQ(slave.maps[2].offset, 1500000);
}

}  // namespace
