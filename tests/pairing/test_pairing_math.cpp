// The MATH pairing dialog and the two-probe SYNC set-up it runs on confirm, against simulated
// controllers: which pair it offers, what a confirm stores and sends, what both controllers hold
// afterwards, and how a refusal of either controller reaches the operator.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <cstring>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "PairingTestSupport.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Frame flag of a write request. writesTo counts the frames that carry it, and the fault tests
// hand it to setFault together with a command code.
constexpr std::uint8_t kFlagWrite = 0x10;
constexpr std::uint16_t kCmdSyncPortMode = 0x0B11;
constexpr std::uint16_t kCmdSyncTermination = 0x0B10;
constexpr std::uint16_t kCmdSamplingInterval = 0x0D00;

// Compared as a whole pane line, so the wording must match exactly. The range test counts it, and
// the output data test strips it out before looking at the channel notes.
const QString kRangeLine =
    QStringLiteral("当前采样间隔下，传感器量程会缩减，请确定被测物是否仍在量程范围内");

// What a controller starts a case with.
struct ControllerSetup {
    // The defaults stand for a controller in neither SYNC role: port mode 0, where the cases below
    // use 2 for the slave and 3 for the host. A case overrides just the fields it is about.
    int cmosModel = 0;
    int intervalCode = 20;
    int subSampling = 0;
    // One bit per output channel, so 0x0003 is two channels. The set-up adds bits 2 to 4 for the
    // MATH windows: 0x0003 | 0x001C = 0x001F.
    std::uint16_t outputMask = 0x0003;
    // Bit 0 is the measurement; bits 1 and 2 are the timestamp and the sample number.
    std::uint8_t syncHostMask = 1;
    std::uint8_t syncPortMode = 0;
};

// The simulator and its three connections are shared by the whole suite, while the acquisition
// session, the dialog and the recorded message boxes are new for each test. State left on the
// controllers or in the SDK therefore has to be put back in SetUp, not in the test that changed
// it.
class MathPairing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        session = &AppSimulatorSession::shared();
        AppSessionOptions options;
        // The pairs are made from controllers 0 and 1. The third one lets a case list more than
        // two devices, or swap one listed device for another.
        options.controllers = 3;
        std::string error;
        ASSERT_TRUE(session->start(options, &error)) << error;
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(connectController(*session, i), ZRQV_SUCCESS);
        }
    }
    static void TearDownTestSuite() {
        // The pointer does not own the session, which belongs to shared(). Clearing it makes the
        // null check in SetUp meaningful.
        session->stop();
        session = nullptr;
    }

    // The order matters: controllers first, then the session and the device lists, then the
    // settings file, and the dialog last, because it is built on all of these.
    void SetUp() override {
        ASSERT_NE(session, nullptr);
        for (std::size_t i = 0; i < 3; ++i) {
            // Faults go first. A refusal still armed by an earlier test could otherwise hit the
            // reconnection or the parameter reads below.
            session->controller(i).clearFaults();
            // A test that fails between dropping a connection and restoring it leaves the
            // controller disconnected; this brings it back for the next one.
            if (!sdkInstance()->isConnected(id(i))) {
                ASSERT_EQ(connectController(*session, i), ZRQV_SUCCESS);
            }
            setController(i, {});
        }
        // A new session holds no pair, which the tests see as -1 for both probes. It must exist
        // before useDevices, which writes the links into it.
        acquisition = std::make_unique<ZRQVAcquisitionSession>();
        useDevices({0, 1});
        currentDevice()->currentDeviceId = id(0);
        // The dialog keeps its check boxes in this file between runs. Without the removal, boxes
        // switched off in one test would be off at the start of the next, and the cases below
        // count on SYNC measurement starting checked.
        QFile::remove(QStringLiteral("./cfg/MathDeviceSelectDlg.wsr"));
        dialog = makeDialog();
        // The widgets are looked up by object name, so renaming one in the dialog gives a null
        // pointer here, which the assertion at the end of SetUp reports.
        probe1 = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice1"));
        probe2 = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice2"));
        autoConfig = dialog->findChild<QCheckBox*>(QStringLiteral("m_pKbxAutoSetSyncConfig"));
        autoSelect = dialog->findChild<QCheckBox*>(QStringLiteral("m_pKbxAutoSelectDataType"));
        syncMeasure = dialog->findChild<QCheckBox*>(QStringLiteral("m_pKbxSyncMeasure"));
        confirm = dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnConfirm"));
        cancel = dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnCancel"));
        ASSERT_TRUE(probe1 && probe2 && autoConfig && autoSelect && syncMeasure && confirm &&
                    cancel);
    }

    static int id(std::size_t index) { return session->deviceId(index); }
    static zrqvsim::SimController& controller(std::size_t index) {
        return session->controller(index);
    }
    static QString nameOf(std::size_t index) { return QStringLiteral("probe-%1").arg(index); }

    // The linked controllers as the main window's session holds and lists them, with their
    // panel names.
    void useDevices(std::initializer_list<std::size_t> indexes) {
        // Two places must agree: the global device group, which supplies ids and panel names, and
        // the session's set of links. The order of the indexes survives in the group's lists
        // alone, since a QHash has no defined order.
        ZRQVDeviceGroup* group = currentDevice();
        group->deviceIds.clear();
        group->names.clear();
        QHash<int, QString> linked;
        for (std::size_t index : indexes) {
            group->deviceIds.append(id(index));
            group->names.push_back({id(index), nameOf(index)});
            linked.insert(id(index), nameOf(index));
        }
        acquisition->states().setLinkedControllers(linked);
    }
    // The session no longer holds the controller linked.
    void unlink(std::size_t index) {
        // The set of links is replaced as a whole, so the remaining ones are collected anew. The
        // isLinked test keeps earlier removals: after unlink(0), unlink(1) skips device 0 as well
        // and leaves an empty set, although the group still lists both ids.
        QHash<int, QString> linked;
        for (const int device : currentDevice()->deviceIds) {
            if (device != id(index) && acquisition->states().isLinked(device)) {
                linked.insert(device, currentDevice()->nameOf(device));
            }
        }
        acquisition->states().setLinkedControllers(linked);
    }
    // The dialog gets a plain pointer to the session, so the session has to outlive each dialog
    // made here.
    std::unique_ptr<ZRQVMathDeviceSelectDlg> makeDialog() {
        auto made = std::make_unique<ZRQVMathDeviceSelectDlg>();
        made->setSession(acquisition.get());
        return made;
    }
    int paired1() const { return acquisition->mathPair().probe1(); }
    int paired2() const { return acquisition->mathPair().probe2(); }

    // The controller's record, read into the SDK's cache as a device load does.
    static void setController(std::size_t index, const ControllerSetup& setup) {
        // This changes the simulated controller alone. The SDK goes on with its cached values
        // until GetAllDeviceParam below reads the record back, so the two steps belong together.
        controller(index).updateRecord([&](zrqvsim::ControllerRecord& record) {
            record.cmosModel = static_cast<std::uint8_t>(setup.cmosModel);
            record.samplingInterval = static_cast<std::uint8_t>(setup.intervalCode);
            record.rois[0].subSampling = static_cast<std::uint8_t>(setup.subSampling);
            record.outputMask = setup.outputMask;
            record.syncHostMask = setup.syncHostMask;
            record.syncPortMode = setup.syncPortMode;
            // These fields start at values the set-up is expected to change: termination and slave
            // choice go from 0 to 1 on the slave, measure type from 2 and tick from 3 to 0 on the
            // host. A step that was left out would therefore show in the record.
            record.syncTermination = 0;
            record.syncSlaveChoice = 0;
            record.syncHostMeasureType = 2;
            record.syncLocalTickMinus1 = 3;
            record.filter = {0, 0, 0, 3};
        });
        ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id(index)), ZRQV_SUCCESS);
        // The detector model is asked for with a call of its own; the value is dropped here and
        // just the success of the read is checked.
        ZRQV_CMOS_MODEL model{};
        ASSERT_EQ(sdkInstance()->GetCMOSModel(id(index), &model), ZRQV_SUCCESS);
    }

    // Opens the dialog with exec and performs the steps in it; returns what exec returned.
    int runDialog(std::deque<std::function<void()>> steps) {
        // The steps are handed over before exec, which blocks until the dialog closes. Several
        // cases pass no steps, or none that closes the dialog, and rely on the driver to end exec
        // when the list has run out.
        operatorAnswers.driveDialog(dialog.get(), std::move(steps));
        return dialog->exec();
    }

    // Counts write requests in the whole frame log, reads left aside. The log grows over a test,
    // so call clearFrameLogs before the action to be measured.
    std::size_t writesTo(std::size_t index) const {
        std::size_t count = 0;
        for (const auto& frame : controller(index).frameLog()) {
            count += frame.request.flag == kFlagWrite ? 1 : 0;
        }
        return count;
    }

    static void clearFrameLogs() {
        for (std::size_t i = 0; i < 3; ++i) {
            controller(i).clearFrameLog();
        }
    }

    // Probe 1 = controller 0 (the slave), probe 2 = controller 1 (the host); confirm.
    int confirmPair(std::deque<std::function<void()>> more = {}) {
        // Rows are found by device id, not by name or position, and at the time the step runs,
        // when the open dialog has filled its combos.
        std::deque<std::function<void()>> steps = {
            [this] { chooseRow(probe1, probe1->findData(id(0))); },
            [this] { chooseRow(probe2, probe2->findData(id(1))); },
            [this] { QTest::mouseClick(confirm, Qt::LeftButton); },
        };
        // Extra steps follow the click on confirm. The refusal cases pass a click on cancel,
        // because the dialog stays open when the set-up fails.
        steps.insert(steps.end(), more.begin(), more.end());
        return runDialog(std::move(steps));
    }

    static inline AppSimulatorSession* session = nullptr;
    // Collects the message boxes of a test in order of appearance. A case that loops clears the
    // list itself, so that positions 0 and 1 refer to the current round.
    ModalOperator operatorAnswers;
    // Declared before the dialog, which reads it while it goes.
    std::unique_ptr<ZRQVAcquisitionSession> acquisition;
    std::unique_ptr<ZRQVMathDeviceSelectDlg> dialog;
    // These widgets belong to the dialog. After dialog is replaced or reset the pointers dangle,
    // so a case that makes a new dialog must look up those it uses again.
    QComboBox* probe1 = nullptr;
    QComboBox* probe2 = nullptr;
    QCheckBox* autoConfig = nullptr;
    QCheckBox* autoSelect = nullptr;
    QCheckBox* syncMeasure = nullptr;
    QPushButton* confirm = nullptr;
    QPushButton* cancel = nullptr;
};

// ---- Pairing -----------------------------------------------------------------------------

TEST_F(MathPairing, OneConnectedDeviceIsReportedAndTheEmptyPairRefused) {
    // The first box comes from opening with one device, the second from the confirm. With empty
    // combos both probes carry the same lack of a device, which is refused as one device chosen
    // twice, and cancel is then needed to leave with 0.
    useDevices({0});
    const int result = runDialog({[this] { QTest::mouseClick(confirm, Qt::LeftButton); },
                                  [this] { QTest::mouseClick(cancel, Qt::LeftButton); }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(operatorAnswers.boxTexts(),
              (QStringList{QStringLiteral("已连接设备数小于2，无法进行运算"),
                           QStringLiteral("两个探头不能为同一设备")}));
    EXPECT_EQ(probe1->count(), 0);
    EXPECT_EQ(paired1(), -1);
    EXPECT_EQ(paired2(), -1);
}

TEST_F(MathPairing, FirstOpeningOffersTheControllersAsTheyAreSetUp) {
    // The roles run against the listing order: controller 0 is the host and must appear as probe
    // 2, controller 1 is the slave and must appear as probe 1. Taking the rows in order would fail
    // here.
    ControllerSetup host;
    host.syncPortMode = 3;
    ControllerSetup slave;
    slave.syncPortMode = 2;
    setController(0, host);
    setController(1, slave);
    // Filled inside the step, so that the values are what the operator sees while the dialog is
    // open.
    int shown1 = 0;
    int shown2 = 0;
    runDialog({[&] {
        shown1 = probe1->currentData().toInt();
        shown2 = probe2->currentData().toInt();
    }});
    EXPECT_EQ(shown1, id(1));
    EXPECT_EQ(shown2, id(0));
    EXPECT_EQ(probe1->itemText(0), nameOf(0));
    EXPECT_EQ(probe1->itemText(1), nameOf(1));

    // Without SYNC modes probe 1 starts on the first device, probe 2 on the other one: one
    // controller is never offered as both probes.
    setController(0, {});
    setController(1, {});
    // The pre-selection is made once per dialog, and later openings keep the earlier choice, so
    // the second half needs a new dialog.
    dialog = makeDialog();
    probe1 = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice1"));
    probe2 = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice2"));
    runDialog({[&] {
        shown1 = probe1->currentData().toInt();
        shown2 = probe2->currentData().toInt();
    }});
    EXPECT_EQ(shown1, id(0));
    EXPECT_EQ(shown2, id(1));
}

TEST_F(MathPairing, PreselectionWaitsForTwoDevicesAndChoicesFollowTheNames) {
    // Only controller 2 has a SYNC role. Probe 1 landing on it is thus a clear sign that the
    // pre-selection took place, since listing order would give controller 0.
    ControllerSetup slave;
    slave.syncPortMode = 2;
    setController(2, slave);
    useDevices({0, 1, 2});
    runDialog({});
    EXPECT_EQ(probe1->currentData().toInt(), id(0));  // three devices: no pre-selection
    EXPECT_EQ(probe1->count(), 3);

    useDevices({0, 2});
    runDialog({});
    EXPECT_EQ(probe1->currentData().toInt(), id(2));  // the first time there are two

    // The operator's choice survives a refresh while that device is listed...
    useDevices({0, 1, 2});
    runDialog({[this] { chooseRow(probe2, probe2->findData(id(1))); },
               [this] { chooseRow(probe1, probe1->findData(id(0))); }});
    useDevices({0, 1, 2});
    runDialog({});
    EXPECT_EQ(probe1->currentData().toInt(), id(0));
    EXPECT_EQ(probe2->currentData().toInt(), id(1));
    // ...and falls back to the first other device when it is gone.
    useDevices({0, 2});
    // Controller 2 still has the slave mode, yet probe 1 stays on controller 0: the pre-selection
    // is not repeated. Probe 2 loses controller 1 and takes the one device that probe 1 does not
    // hold.
    runDialog({});
    EXPECT_EQ(probe1->currentData().toInt(), id(0));
    EXPECT_EQ(probe2->currentData().toInt(), id(2));
}

TEST_F(MathPairing, ControllersWithTheSameNameRemainTwoProbes) {
    // Factory-fresh controllers may show the same (blank) serial number.
    currentDevice()->names = {{id(0), QString()}, {id(1), QString()}};
    QSignalSpy switched(ZRQVGlobalSignalSender::instance(),
                        &ZRQVGlobalSignalSender::deviceIDChanged);
    // With SYNC measurement off a confirm just stores the pair, which keeps the controllers out of
    // this case.
    syncMeasure->setChecked(false);
    const int result = confirmPair();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(paired1(), id(0));
    EXPECT_EQ(paired2(), id(1));
    // The pair is the session's; the window makes probe 1 current, not the dialog.
    EXPECT_EQ(switched.count(), 0);
}

// The combos offer the controllers the session holds linked, whatever the SDK still holds
// connected; after the links were lost and made again, the pair the session holds is offered,
// never one controller as both probes.
TEST_F(MathPairing, TheSessionsLinksAndPairAreOffered) {
    // The pair is confirmed in reverse, probe 1 on controller 1, so that it can be told apart from
    // the default by listing order when it is offered again.
    useDevices({0, 1, 2});
    syncMeasure->setChecked(false);
    ASSERT_EQ(runDialog({[this] { chooseRow(probe1, probe1->findData(id(1))); },
                         [this] { chooseRow(probe2, probe2->findData(id(0))); },
                         [this] { QTest::mouseClick(confirm, Qt::LeftButton); }}),
              1);
    ASSERT_EQ(paired1(), id(1));
    ASSERT_EQ(paired2(), id(0));

    // Linked again, two of them: neither holds a SYNC role after a restart.
    useDevices({});
    // All links vanish and two return with both port modes still 0. Nothing on the controllers
    // suggests 1 and 0 as the order, so it has to come from the session's pair.
    useDevices({0, 1});
    int shown1 = -1;
    int shown2 = -1;
    runDialog({[&] {
        shown1 = probe1->currentData().toInt();
        shown2 = probe2->currentData().toInt();
    }});
    EXPECT_EQ(shown1, id(1));
    EXPECT_EQ(shown2, id(0));

    // Probe 2's link ended for the session; the SDK's copy is not asked.
    unlink(0);
    ASSERT_TRUE(sdkInstance()->isConnected(id(0)));
    // Opening reports that fewer than two devices are linked, then the confirm reports probe 2.
    // The list is emptied first so that these two are at positions 0 and 1; value() gives an empty
    // string instead of failing when a box did not appear.
    operatorAnswers.boxes.clear();
    runDialog({[this] { QTest::mouseClick(confirm, Qt::LeftButton); }});
    EXPECT_EQ(operatorAnswers.boxTexts().value(0),
              QStringLiteral("已连接设备数小于2，无法进行运算"));
    EXPECT_EQ(operatorAnswers.boxTexts().value(1), QStringLiteral("探头2连接已断开"));
    EXPECT_EQ(paired2(), id(0)) << "the pair is kept until a pairing is confirmed";
}

// Controllers of one batch differ only in the last digits of their serial numbers: both probe
// combos show every name whole, in every language.
TEST_F(MathPairing, ProbeCombosShowWholeSerialNumbers) {
    // Equal in length and different in the last digit alone, so a name cut at the end would make
    // the two probes look the same.
    const QString serials[] = {QStringLiteral("Z2124010000000000001"),
                               QStringLiteral("Z2124010000000000002")};
    useDevices({0, 1});
    currentDevice()->names = {{id(0), serials[0]}, {id(1), serials[1]}};
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        runDialog({[this, &serials] {
            chooseRow(probe1, 0);
            chooseRow(probe2, 1);
            // Gives the layout time to settle before widths are measured.
            processEventsFor(50);
            for (QComboBox* combo : {probe1, probe2}) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                // initFrom copies the general widget state but not what is particular to a combo
                // box, so the editable flag is set by hand before the style is asked for the text
                // area.
                option.editable = combo->isEditable();
                const QRect field = combo->style()->subControlRect(
                    QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
                // The text area without frame and arrow must hold the full serial; the width of
                // the combo as a whole would be too generous a measure.
                EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(serials[0]))
                    << combo->objectName().toStdString() << " " << dialog->width() << " "
                    << combo->width() << " " << combo->sizeHint().width();
            }
            EXPECT_EQ(probe1->currentText(), serials[0]);
            EXPECT_EQ(probe2->currentText(), serials[1]);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }});
    }
    // The language is global to the process, and other cases compare Chinese texts, so each case
    // that changes it sets it back.
    AppLanguage::set(Language::Chinese);
}

TEST_F(MathPairing, SyncBoxGovernsTheAutomaticSetUpBox) {
    // Both boxes start checked. The first click clears SYNC measurement and with it hides and
    // clears the automatic set-up, the second brings both back, and the third leaves SYNC off, so
    // that the state after cancel differs from the starting one. Visibility is checked inside the
    // steps, as a child of a closed dialog is not visible.
    runDialog({[this] {
                   clickCheckBox(syncMeasure);
                   EXPECT_FALSE(autoConfig->isChecked());
                   EXPECT_FALSE(autoConfig->isVisible());
               },
               [this] {
                   clickCheckBox(syncMeasure);
                   EXPECT_TRUE(autoConfig->isChecked());
                   EXPECT_TRUE(autoConfig->isVisible());
                   clickCheckBox(syncMeasure);
               },
               [this] { QTest::mouseClick(cancel, Qt::LeftButton); }});
    // Cancelling keeps the boxes as the operator left them.
    EXPECT_FALSE(dialog->isSyncMeasure());
    EXPECT_EQ(paired1(), -1);
}

TEST_F(MathPairing, ConfirmWithoutAutomaticSetUpSendsNothingAndSwitchesToProbe1) {
    struct Case {
        bool sync;
        bool uncheckAutoConfig;
    };
    // Two ways to have no set-up: SYNC measurement off, or on with the automatic set-up unchecked.
    // In the first the automatic box is hidden, so there is nothing to click.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        // The new dialog is constructed before the assignment destroys the old one, so anything
        // the old one saves as it goes comes too late to be read here.
        dialog = makeDialog();
        probe1 = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice1"));
        probe2 = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice2"));
        syncMeasure = dialog->findChild<QCheckBox*>(QStringLiteral("m_pKbxSyncMeasure"));
        autoConfig = dialog->findChild<QCheckBox*>(QStringLiteral("m_pKbxAutoSetSyncConfig"));
        confirm = dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnConfirm"));
        clearFrameLogs();
        QSignalSpy switched(ZRQVGlobalSignalSender::instance(),
                            &ZRQVGlobalSignalSender::deviceIDChanged);
        std::deque<std::function<void()>> steps;
        if (!c.sync) {
            steps.push_back([this] { clickCheckBox(syncMeasure); });
        }
        if (c.uncheckAutoConfig) {
            steps.push_back([this] { clickCheckBox(autoConfig); });
        }
        steps.push_back([this] { chooseRow(probe1, probe1->findData(id(1))); });
        steps.push_back([this] { chooseRow(probe2, probe2->findData(id(0))); });
        steps.push_back([this] { QTest::mouseClick(confirm, Qt::LeftButton); });
        EXPECT_EQ(runDialog(std::move(steps)), 1);
        EXPECT_EQ(paired1(), id(1));
        EXPECT_EQ(paired2(), id(0));
        EXPECT_EQ(dialog->isSyncMeasure(), c.sync);
        EXPECT_EQ(switched.count(), 0);
        // The logs were cleared before the dialog opened, so this covers opening as well as
        // confirming. Reads are allowed; a single write to either controller fails the case.
        EXPECT_EQ(writesTo(0) + writesTo(1), 0u);
        EXPECT_TRUE(operatorAnswers.boxes.isEmpty());
    }
}

TEST_F(MathPairing, ProbeThatDisconnectedIsReportedFirstProbe1) {
    const struct {
        std::vector<std::size_t> lost;
        const char* message;
    } cases[] = {{{1}, "探头2连接已断开"}, {{0, 1}, "探头1连接已断开"}};
    for (const auto& c : cases) {
        operatorAnswers.boxes.clear();
        const int result = confirmPair();  // steps run: combos filled while all are connected
        EXPECT_EQ(result, 1);
        const int before1 = paired1();
        syncMeasure->setChecked(false);
        // The links are cut in the first step, with the dialog already open. Cut before exec, the
        // opening itself would complain about too few devices and that box would come first.
        const int again = runDialog({[&] {
                                         for (std::size_t index : c.lost) {
                                             sdkInstance()->SetConnectionOff(id(index));
                                             unlink(index);
                                         }
                                     },
                                     [this] { QTest::mouseClick(confirm, Qt::LeftButton); },
                                     [this] { QTest::mouseClick(cancel, Qt::LeftButton); }});
        EXPECT_EQ(again, 0);
        EXPECT_EQ(operatorAnswers.boxTexts().value(0), QString::fromUtf8(c.message));
        EXPECT_EQ(paired1(), before1);
        for (std::size_t index : c.lost) {
            // The SDK connection, the session's links and the SYNC box are all restored, because
            // the next round uses the same dialog and confirms a pair before it cuts anything.
            ASSERT_EQ(connectController(*session, index), ZRQV_SUCCESS);
        }
        useDevices({0, 1});
        syncMeasure->setChecked(true);
    }
}

TEST_F(MathPairing, CheckBoxesAreKeptForTheNextRun) {
    dialog->show();
    clickCheckBox(autoSelect);
    clickCheckBox(syncMeasure);
    // Destroying the dialog makes sure its settings are on disk before the file is looked for and
    // a second dialog is constructed from it.
    dialog.reset();
    ASSERT_TRUE(QFile::exists(QStringLiteral("./cfg/MathDeviceSelectDlg.wsr")));
    ZRQVMathDeviceSelectDlg next;
    EXPECT_FALSE(
        next.findChild<QCheckBox*>(QStringLiteral("m_pKbxAutoSelectDataType"))->isChecked());
    EXPECT_FALSE(next.isSyncMeasure());
    // Was not clicked itself; it went off together with SYNC measurement, and the next dialog must
    // show that too.
    EXPECT_FALSE(
        next.findChild<QCheckBox*>(QStringLiteral("m_pKbxAutoSetSyncConfig"))->isChecked());
}

// ---- Two-probe SYNC set-up -----------------------------------------------------------------

TEST_F(MathPairing, SyncSetUpLeavesBothControllersAsAPair) {
    ControllerSetup host;
    host.intervalCode = 22;
    host.syncHostMask = 6;  // timestamp and sample number, no measurement
    setController(1, host);
    // The filter is not part of ControllerSetup, so it is set straight in the record and the SDK's
    // cache is read again afterwards. It differs from the slave's {0, 0, 0, 3}, which makes the
    // copy from host to slave visible.
    controller(1).updateRecord([](zrqvsim::ControllerRecord& record) {
        record.filter = {3, 1, 2, 3};
    });
    ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id(1)), ZRQV_SUCCESS);
    // A copy taken before the confirm, so the slave is compared with what the host had and not
    // with something the set-up may have changed.
    const ZRQV_FilterSetting hostFilter = sdkInstance()->GetDeviceConfig(id(1)).filterSetting;

    LogCapture log;
    EXPECT_EQ(confirmPair(), 1);
    EXPECT_TRUE(operatorAnswers.boxes.isEmpty())
        << operatorAnswers.boxTexts().join(' ').toStdString();
    EXPECT_EQ(paired1(), id(0));
    EXPECT_EQ(paired2(), id(1));
    EXPECT_TRUE(dialog->isSyncMeasure());

    const auto slave = controller(0).record();
    EXPECT_EQ(slave.syncTermination, 1);
    EXPECT_EQ(slave.syncPortMode, 2);
    EXPECT_EQ(slave.syncSlaveChoice, 1);
    // The slave started at 20 and takes over the host's interval, 22.
    EXPECT_EQ(slave.samplingInterval, 22);
    EXPECT_EQ(slave.outputMask, 0x001F);  // positions 1 and 2 and the thickness added
    const ZRQV_FilterSetting slaveFilter = sdkInstance()->GetDeviceConfig(id(0)).filterSetting;
    EXPECT_EQ(std::memcmp(&slaveFilter, &hostFilter, sizeof hostFilter), 0);
    EXPECT_EQ(slave.filter, controller(1).record().filter);

    const auto hostRecord = controller(1).record();
    EXPECT_EQ(hostRecord.syncTermination, 0);
    EXPECT_EQ(hostRecord.syncPortMode, 3);
    EXPECT_EQ(hostRecord.syncHostMeasureType, 0);
    EXPECT_EQ(hostRecord.syncLocalTickMinus1, 0);
    // The measurement bit is added to what was there: 6 | 1 = 7. Interval code 22 leaves room for
    // all three items.
    EXPECT_EQ(hostRecord.syncHostMask, 7);
    EXPECT_FALSE(log.paneLines().contains(kRangeLine));
}

TEST_F(MathPairing, HostDataMaskKeepsTheMeasurementAndWhatTheIntervalAllows) {
    // Bit 0 is set first, then bits are dropped until the interval can carry the rest, lower bits
    // being kept. Mask 6 at code 12 becomes 7 and is cut to 3; mask 4 at code 10 becomes 5 and
    // stays whole. Codes 8 and 9 leave the measurement alone, and 0xFF at code 13 gives 7, since
    // bits above the three items are not written.
    const struct {
        std::uint8_t read;
        int intervalCode;
        std::uint8_t written;
    } cases[] = {{0, 20, 1}, {7, 9, 1},     {7, 11, 3},   {7, 13, 7},
                 {6, 12, 3}, {0xFF, 13, 7}, {0xFF, 8, 1}, {4, 10, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << int(c.read) << " code " << c.intervalCode);
        ControllerSetup host;
        host.intervalCode = c.intervalCode;
        host.syncHostMask = c.read;
        setController(1, host);
        // Puts the slave back to interval 20 and no role, so that the interval checked below comes
        // from this round's confirm.
        setController(0, {});
        operatorAnswers.boxes.clear();
        EXPECT_EQ(confirmPair(), 1);
        EXPECT_TRUE(operatorAnswers.boxes.isEmpty());
        EXPECT_EQ(controller(1).record().syncHostMask, c.written);
        EXPECT_EQ(controller(0).record().samplingInterval, c.intervalCode);
    }
}

TEST_F(MathPairing, ShrunkenRangeIsNotedForHostDetectorsThatCannotReadTheWholeLine) {
    // Neighbouring codes mark the limits: model 0 is noted up to 14 without sub-sampling and up to
    // 12 with it, model 1 with sub-sampling up to 11. Model 3 at code 8 is not noted although the
    // slave is a model 0, which at that code would be: the host's detector decides.
    const struct {
        int model;
        int subSampling;
        int intervalCode;
        bool noted;
    } cases[] = {{0, 0, 14, true}, {0, 0, 15, false}, {0, 1, 12, true}, {0, 1, 13, false},
                 {3, 0, 8, false}, {1, 0, 30, true},  {1, 1, 11, true}, {1, 1, 12, false},
                 {2, 1, 20, true}, {4, 1, 21, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " sub " << c.subSampling
                                        << " code " << c.intervalCode);
        ControllerSetup host;
        host.cmosModel = c.model;
        host.subSampling = c.subSampling;
        host.intervalCode = c.intervalCode;
        setController(1, host);
        setController(0, {});
        LogCapture log;
        operatorAnswers.boxes.clear();
        EXPECT_EQ(confirmPair(), 1);
        // Counted rather than searched for, so a note logged twice fails too.
        EXPECT_EQ(log.paneLines().count(kRangeLine), c.noted ? 1 : 0);
    }
}

TEST_F(MathPairing, SlaveOutputDataGainsTheMathChannelsAsFarAsTheIntervalAllows) {
    const struct {
        std::uint16_t before;
        int intervalCode;
        bool autoSelect;
        std::uint16_t after;
        const char* line;  // nullptr: nothing logged
    } cases[] = {
        {0x001F, 8, true, 0x001F, nullptr},
        {0x0067, 8, true, 0x0067, "位置2,厚度数据未选择，对应图窗将不刷新，请至主界面选择相应数据"},
        {0x0063, 8, true, 0x0073,
         "位置1,位置2数据未选择，对应图窗将不刷新，请至主界面选择相应数据"},
        {0x0003, 9, true, 0x001F, nullptr},
        {0x0003, 20, false, 0x0003, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.before << " code " << c.intervalCode);
        ControllerSetup host;
        host.intervalCode = c.intervalCode;
        setController(1, host);
        ControllerSetup slave;
        slave.outputMask = c.before;
        setController(0, slave);
        autoSelect->setChecked(c.autoSelect);
        LogCapture log;
        operatorAnswers.boxes.clear();
        EXPECT_EQ(confirmPair(), 1);
        EXPECT_EQ(controller(0).record().outputMask, c.after);
        QStringList expected;
        if (c.line != nullptr) {
            expected.append(QString::fromUtf8(c.line));
        }
        QStringList dataLines = log.paneLines();
        // Codes 8 and 9 also bring up the note on the shrunken range, which is not the subject
        // here.
        dataLines.removeAll(kRangeLine);
        EXPECT_EQ(dataLines, expected);
    }
}

TEST_F(MathPairing, NoteOnChannelsLeftOutAndFailedStepsSpeakTheInterfaceLanguage) {
    ASSERT_TRUE(AppLanguage::set(Language::English));
    ControllerSetup host;
    host.intervalCode = 8;
    setController(1, host);
    ControllerSetup slave;
    // Five channels with position 1 among them, at an interval that carries five: the same
    // situation as in the Chinese table above, so position 2 and the thickness are named.
    slave.outputMask = 0x0067;
    setController(0, slave);
    {
        LogCapture log;
        EXPECT_EQ(confirmPair(), 1);
        EXPECT_TRUE(log.paneLines().contains(QStringLiteral(
            "Peak 2 Distance,Thickness data not selected, the matching plot window will "
            "not refresh, select the data on the main window")))
            << log.paneLines().join(QLatin1Char('\n')).toStdString();
    }
    zrqvsim::CommandFault refused;
    refused.status = 1;
    // The fault is bound to writes of the host's port mode, so the slave's own port mode, sent to
    // controller 0, still goes through.
    controller(1).setFault(kCmdSyncPortMode, refused, kFlagWrite);
    operatorAnswers.boxes.clear();
    EXPECT_EQ(confirmPair({[this] { QTest::mouseClick(cancel, Qt::LeftButton); }}), 0);
    EXPECT_EQ(
        operatorAnswers.boxTexts(),
        (QStringList{QStringLiteral("Set the SYNC mode to protocol host: failed"),
                     QStringLiteral("MATH synchronization parameter configuration failure")}));
    AppLanguage::set(Language::Chinese);
}

TEST_F(MathPairing, RefusedStepIsReportedTwiceAndTheDialogStaysOpenWithTheOldPair) {
    const struct {
        std::size_t controllerIndex;
        std::uint16_t code;
        const char* stepText;
        bool slaveAlreadySet;
    } cases[] = {
        {0, kCmdSyncTermination, "从机SYNC端口使能失败", false},
        {1, kCmdSyncPortMode, "设置SYNC模式为协议主机失败", true},
        {0, kCmdSamplingInterval, "设置采样间隔失败", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepText);
        // The previous round left part of a set-up on the controllers; both records go back to the
        // defaults before the new fault is armed.
        setController(0, {});
        setController(1, {});
        zrqvsim::CommandFault refused;
        refused.status = 1;
        controller(c.controllerIndex).setFault(c.code, refused, kFlagWrite);
        operatorAnswers.boxes.clear();
        QSignalSpy switched(ZRQVGlobalSignalSender::instance(),
                            &ZRQVGlobalSignalSender::deviceIDChanged);
        const int result = confirmPair({[this] { QTest::mouseClick(cancel, Qt::LeftButton); }});
        EXPECT_EQ(result, 0);
        ASSERT_EQ(operatorAnswers.boxes.size(), 2);
        EXPECT_EQ(operatorAnswers.boxes[0].text, QString::fromUtf8(c.stepText));
        // The box naming the step has no parent window, while the summary that follows belongs to
        // one. Both are expected for a single refusal, in this order.
        EXPECT_FALSE(operatorAnswers.boxes[0].hasParent);
        EXPECT_EQ(operatorAnswers.boxes[1].text, QStringLiteral("MATH同步参数配置失败"));
        EXPECT_TRUE(operatorAnswers.boxes[1].hasParent);
        EXPECT_EQ(paired1(), -1);
        EXPECT_EQ(paired2(), -1);
        EXPECT_EQ(switched.count(), 0);
        // What was sent before the refusal stays on the controllers.
        const auto slave = controller(0).record();
        EXPECT_EQ(slave.syncPortMode, c.slaveAlreadySet ? 2 : 0);
        EXPECT_EQ(slave.syncSlaveChoice, c.slaveAlreadySet ? 1 : 0);
        // Cleared before the next round, which expects a different step to be the one that fails.
        controller(c.controllerIndex).clearFaults();
    }
}

TEST_F(MathPairing, SlaveWithMoreChannelsThanTheHostIntervalAllowsIsRefusedBySdk) {
    ControllerSetup host;
    host.intervalCode = 8;  // five channels
    setController(1, host);
    ControllerSetup slave;
    // Eight channels, the MATH ones already among them, so there is nothing to add. The set-up
    // does not take channels away to fit the host's five; the interval step fails, and the slave
    // stays at 20.
    slave.outputMask = 0x00FF;
    setController(0, slave);
    EXPECT_EQ(confirmPair({[this] { QTest::mouseClick(cancel, Qt::LeftButton); }}), 0);
    EXPECT_EQ(operatorAnswers.boxTexts(), (QStringList{QStringLiteral("设置采样间隔失败"),
                                                       QStringLiteral("MATH同步参数配置失败")}));
    EXPECT_EQ(controller(0).record().samplingInterval, 20);
}

// ---- Screens -----------------------------------------------------------------------------

TEST_F(MathPairing, ScreenshotsInThreeLanguages) {
    for (Language language : AppLanguage::all()) {
        // The language is set before the dialog is made, so the texts put in at construction are
        // in that language as well.
        ASSERT_TRUE(AppLanguage::set(language));
        dialog = makeDialog();
        runDialog({[this, language] {
            processEventsFor(50);
            EXPECT_FALSE(saveScreenshot(dialog.get(), QStringLiteral("math_device_select_") +
                                                          AppLanguage::suffix(language))
                             .isEmpty());
        }});
    }
    AppLanguage::set(Language::Chinese);
}

// The box refusing one controller for both probes, whole and titled in the language chosen.
TEST_F(MathPairing, ScreensOfTheSameControllerWarningInThreeLanguages) {
    // Indexed by the numeric value of Language, so the order here has to follow that enumeration.
    const QString titles[] = {QStringLiteral("警告"), QStringLiteral("Warning"),
                              QStringLiteral("警告")};
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        SCOPED_TRACE(suffix.toStdString());
        dialog = makeDialog();
        // Local pointers, because those of the fixture still refer to the dialog that was just
        // replaced.
        auto* first = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice1"));
        auto* second = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMATHDevice2"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnConfirm"));
        ASSERT_TRUE(first && second && ok);
        operatorAnswers.boxes.clear();
        QString shot;
        QString cutText;
        // Runs while the warning is open and before it is answered, the one moment at which its
        // layout can be measured and pictured.
        operatorAnswers.beforeAnswer = [&](QMessageBox* box) {
            processEventsFor(50);
            // The text on one line or wrapped, never clipped by the box.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            // A label lower than the height its text needs at the present width would cut lines
            // off. The text is kept for the failure message; an empty cutText means that nothing
            // was clipped.
            if (label != nullptr && label->height() < label->heightForWidth(label->width())) {
                cutText = label->text();
            }
            shot = saveScreenshot(box, QStringLiteral("math_same_controller_warning_") + suffix);
        };
        runDialog({[&] { chooseRow(first, first->findData(id(0))); },
                   [&] { chooseRow(second, second->findData(id(0))); },
                   [&] { QTest::mouseClick(ok, Qt::LeftButton); }});
        // The callback holds references to locals of this round, so it is removed before they go
        // out of scope.
        operatorAnswers.beforeAnswer = nullptr;
        ASSERT_EQ(operatorAnswers.boxes.size(), 1);
        EXPECT_EQ(operatorAnswers.boxes.first().title, titles[static_cast<int>(language)]);
        // The English and the third text are not spelled out; it is enough that they are not the
        // Chinese source text left untranslated.
        if (language != Language::Chinese) {
            EXPECT_NE(operatorAnswers.boxes.first().text, QStringLiteral("两个探头不能为同一设备"));
        }
        EXPECT_TRUE(cutText.isEmpty()) << cutText.toStdString();
        EXPECT_FALSE(shot.isEmpty());
    }
    AppLanguage::set(Language::Chinese);
}

}  // namespace
