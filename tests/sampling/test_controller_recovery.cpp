// What the program does for a controller that restarted, without the window: the recovery reads
// its configuration again and sets again what the program had set (the time stamp; on the MATH
// page's pair the SYNC set-up, the signs and offset, the anti-interference ticks), on its own
// thread; the controller's values are not live meanwhile. A selection the GUI thread writes while
// a check is on its way is never overwritten, and a cancelled check neither goes on nor reports,
// nor does a check asked for after the cancel run until the session allows checks again.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QObject>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "ControllerRecovery.h"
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
constexpr std::uint16_t kCmdSamplingInterval = 0x0D00;
constexpr int kRead = 0x00;
constexpr int kWrite = 0x10;
// Sample number and position 1, as a restarted controller stored them: no time stamp.
constexpr std::uint16_t kStoredOutputs = 0x0006;
constexpr std::uint16_t kWithTimeStamp = 0x0007;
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
    session.noteRestarted(id(0));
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
    session.noteRestarted(id(0));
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
    session.noteRestarted(id(0));
    session.noteRestarted(id(1));
    ASSERT_TRUE(controller(0).waitForFrame(kCmdAllParameters, std::chrono::milliseconds(kWaitMs)));

    // As the port is about to close: the check under way stops after its exchange, the one
    // waiting is dropped, and both controllers' values come as they are.
    EXPECT_TRUE(session.cancelRecovery());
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
    session.noteRestarted(id(1));
    EXPECT_FALSE(held(1));

    // Allowed again, a new check runs; had the refused one been queued, it would have run
    // before it.
    session.allowRecovery();
    controller(0).clearFaults();
    session.noteRestarted(id(0));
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
    session.noteRestarted(id(0));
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
    session.noteRestarted(id(0));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWaitMs));
    EXPECT_EQ(controller(0).record().outputMask, kWithTimeStamp);
}

TEST_F(ControllerRecoveryTest, AReportHandedOnBeforeTheCancelIsDroppedWithIt) {
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) { r.outputMask = kStoredOutputs; });
    session.noteRestarted(id(0));
    ASSERT_TRUE(held(0));
    // Without letting events in: the report waits in the display queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (session.displayQueue().waitingEntries() == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(session.displayQueue().waitingEntries(), 1u);
    EXPECT_EQ(selectionsWritten(0), std::vector<int>{kWithTimeStamp}) << "the check had ended";

    EXPECT_TRUE(session.cancelRecovery());
    EXPECT_FALSE(held(0));
    // Taken by the GUI thread, and dropped there.
    ASSERT_TRUE(waitUntil([&] { return session.displayQueue().waitingEntries() == 0; }, kWaitMs));
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(restored.empty());
    EXPECT_FALSE(held(0));

    // Allowed again, the next check reports as ever.
    session.allowRecovery();
    session.noteRestarted(id(0));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }, kWaitMs));
    EXPECT_FALSE(held(0));
}

// What the MATH page set on its pair, checked from what the controllers hold: set again where it
// is gone and only there; the SYNC set-up sent again only when the pairing had sent it.
TEST_F(ControllerRecoveryTest, ACheckSetsAgainWhatTheMathPageSetAndOnlyWhatIsGone) {
    using Setting = ControllerRecovery::Setting;
    using Sync = ControllerRecovery::Sync;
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
    // Both controllers as the page left them: a SYNC pair with the page's signs, offset and
    // anti-interference ticks, streaming what the pairing chose.
    const auto asThePageLeftThem = [] {
        controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
            r.syncPortMode = 2;
            r.syncSlaveChoice = 1;
            r.mathSign1 = 0;
            r.mathSign2 = 1;
            r.maps[2].offset = 1500000;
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
    };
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

}  // namespace
