// The output-data selection dialog against one simulated controller: what it shows, what a tick
// writes, and what happens when the controller or the SDK refuses the selection.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "DialogSession.h"
#include "PairingTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdOutputData = 0x0E00;
constexpr std::uint8_t kFlagWrite = 0x10;

// The index of a name is the bit of its box in the output mask: 0x0015 sets bits 0, 2 and 4 and so
// stands for m_pKbxTimeStamp, m_pKbxDist1 and m_pKbxThickness. Reordering the names would make
// shownMask() disagree with the controller's record.
const char* const kBoxNames[14] = {
    "m_pKbxTimeStamp",  "m_pKbxSampleNum",  "m_pKbxDist1",    "m_pKbxDist2",     "m_pKbxThickness",
    "m_pKbxStatistic1", "m_pKbxStatistic2", "m_pKbxComparer", "m_pKbxPeak1Area", "m_pKbxPeak2Area",
    "m_pKbxIntensity",  "m_pKbxExpTime",    "m_pKbxWarning",  "m_pKbxTemp"};

// The simulated controller and its connection last for the whole suite, while each test gets a new
// dialog. Whatever a test changes in the shared part has to be put back by SetUp() or set again by
// the next test.
class DataSelection : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        session = &AppSimulatorSession::shared();
        std::string error;
        ASSERT_TRUE(session->start({}, &error)) << error;
        ASSERT_EQ(connectController(*session, 0), ZRQV_SUCCESS);
        links = std::make_unique<DialogSession>(*session);
    }
    static void TearDownTestSuite() {
        // The DialogSession was built on the running session, so it goes before the session stops.
        links.reset();
        session->stop();
        session = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(session, nullptr);
        // A fault set by an earlier test would otherwise still silence the controller here.
        controller().clearFaults();
        // One test sets the current device to -1, so the id is restored each time.
        currentDevice()->currentDeviceId = id();
        dialog = std::make_unique<ZRQVDataSelectionDlg>();
        for (int bit = 0; bit < 14; ++bit) {
            boxes[bit] = dialog->findChild<QCheckBox*>(QString::fromLatin1(kBoxNames[bit]));
            ASSERT_NE(boxes[bit], nullptr) << kBoxNames[bit];
        }
    }

    static zrqvsim::SimController& controller() { return session->controller(0); }
    static int id() { return session->deviceId(0); }

    // Changes the record inside the simulator, then has the SDK read all parameters again so that
    // both sides agree before the dialog opens.
    static void setController(int intervalCode, std::uint16_t mask) {
        controller().updateRecord([&](zrqvsim::ControllerRecord& record) {
            record.samplingInterval = static_cast<std::uint8_t>(intervalCode);
            record.outputMask = mask;
        });
        ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id()), ZRQV_SUCCESS);
    }

    std::uint16_t shownMask() const {
        std::uint16_t mask = 0;
        for (int bit = 0; bit < 14; ++bit) {
            mask |= boxes[bit]->isChecked() ? (1u << bit) : 0u;
        }
        return mask;
    }

    // Counts the selection writes that have reached the controller since the log was last cleared.
    // Code and flag must both match, and each match adds one.
    std::size_t writes() const {
        std::size_t count = 0;
        for (const auto& frame : controller().frameLog()) {
            count += frame.request.code == kCmdOutputData && frame.request.flag == kFlagWrite;
        }
        return count;
    }

    static inline AppSimulatorSession* session = nullptr;
    // The program's session, which holds the link the dialogs check.
    static inline std::unique_ptr<DialogSession> links;
    std::unique_ptr<ZRQVDataSelectionDlg> dialog;
    // The dialog owns these boxes, so the pointers are good only as long as the current dialog
    // lives.
    QCheckBox* boxes[14] = {};
};

TEST_F(DataSelection, OpeningShowsTheControllersSelectionAndWritesNothing) {
    setController(20, 0x0015);
    // Cleared after setController(), so that only frames caused by opening the dialog are counted.
    controller().clearFrameLog();
    dialog->show();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(shownMask(), 0x0015);
    EXPECT_FALSE(boxes[0]->isVisible());  // the timestamp is not the operator's to change
    for (int bit = 1; bit < 14; ++bit) {
        EXPECT_TRUE(boxes[bit]->isVisible()) << bit;
    }
    EXPECT_EQ(writes(), 0u);
}

TEST_F(DataSelection, TickWritesTheWholeMaskAndTellsTheMainWindow) {
    setController(20, 0x0015);
    dialog->show();
    QSignalSpy changed(dialog.get(), &ZRQVDataSelectionDlg::sigOutputDataTypeChanged);
    LogCapture log;
    ModalOperator operatorAnswers;
    // Bit 13 is 0x2000, so 0x0015 becomes 0x2015.
    clickCheckBox(boxes[13]);
    EXPECT_EQ(controller().record().outputMask, 0x2015);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(operatorAnswers.boxes.isEmpty());
    EXPECT_TRUE(
        log.fileLines().contains(QStringLiteral("Info: 当前选择数据为时间戳,位置1,厚度,温度")))
        << log.fileLines().join(QLatin1Char('\n')).toStdString();

    // Unticking sends the mask without the channel again.
    clickCheckBox(boxes[2]);
    EXPECT_EQ(controller().record().outputMask, 0x2011);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(DataSelection, SelectionBeyondTheIntervalsLimitIsRefusedAndTheBoxUnticks) {
    // 6.25 us carries five channels.
    setController(8, 0x0017);
    // Mask 0x0017 has bits 0, 1, 2 and 4 set, which is four channels; the timestamp counts as one
    // of them.
    dialog->show();
    ASSERT_EQ(shownMask(), 0x0017);
    clickCheckBox(boxes[5]);  // fifth channel: still allowed
    ASSERT_EQ(controller().record().outputMask, 0x0037);
    // The accepted fifth channel was a write too, and must not show up in the count below.
    controller().clearFrameLog();

    QSignalSpy changed(dialog.get(), &ZRQVDataSelectionDlg::sigOutputDataTypeChanged);
    LogCapture log;
    ModalOperator operatorAnswers;
    // Bit 6 would be the sixth channel.
    clickCheckBox(boxes[6]);
    EXPECT_EQ(operatorAnswers.boxTexts(), QStringList{errCodeToString(-14)});
    EXPECT_EQ(operatorAnswers.boxes.value(0).title, QStringLiteral("警告"));
    EXPECT_FALSE(boxes[6]->isChecked());
    EXPECT_EQ(shownMask(), 0x0037);
    EXPECT_EQ(controller().record().outputMask, 0x0037);
    // No write frame arrived, so the refusal came before anything was sent to the controller.
    EXPECT_EQ(writes(), 0u);
    // The signal is emitted for a refused tick as well, and the log line names the selection that
    // stayed in force.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(log.fileLines().contains(
        QStringLiteral("Info: 当前选择数据为时间戳,采样编号,位置1,厚度,统计1")));

    // Unticking a box is undone the same way when the controller does not answer.
    zrqvsim::CommandFault silent;
    silent.ignore = true;
    // Limited to the write flag, so only writes of the selection go unanswered.
    controller().setFault(kCmdOutputData, silent, kFlagWrite);
    // Box 4 is ticked at this point, so the click tries to untick it and the undo has to tick it
    // again.
    clickCheckBox(boxes[4]);
    EXPECT_TRUE(boxes[4]->isChecked());
    ASSERT_EQ(operatorAnswers.boxes.size(), 2);
    EXPECT_EQ(operatorAnswers.boxes[1].text, errCodeToString(-15));
    EXPECT_EQ(controller().record().outputMask, 0x0037);
}

TEST_F(DataSelection, WithoutCurrentDeviceTheTickFlipsBack) {
    setController(20, 0x0005);
    dialog->show();
    // Taken away only after the dialog has opened, so the boxes already show the real controller's
    // 0x0005.
    currentDevice()->currentDeviceId = -1;
    ModalOperator operatorAnswers;
    clickCheckBox(boxes[3]);
    EXPECT_FALSE(boxes[3]->isChecked());
    // The expected text comes from making the same kind of call with id -1, which keeps the test
    // free of a fixed error code.
    EXPECT_EQ(operatorAnswers.boxTexts(),
              QStringList{errCodeToString(sdkInstance()->SetOutputDataSelection(-1, 0x0005))});
    EXPECT_EQ(controller().record().outputMask, 0x0005);
}

TEST_F(DataSelection, UnansweredReadKeepsTheBoxesAndStillOpens) {
    setController(20, 0x0015);
    dialog->show();
    // Hiding and showing the same dialog makes it load again while its boxes still hold 0x0015.
    dialog->hide();
    zrqvsim::CommandFault silent;
    silent.ignore = true;
    controller().setFault(kCmdOutputData, silent);
    // The record now differs from the boxes, so the 0x0015 checked below can only be the earlier
    // state and not a fresh read.
    setController(20, 0x0007);
    ModalOperator operatorAnswers;
    dialog->show();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(shownMask(), 0x0015);
    EXPECT_TRUE(operatorAnswers.boxes.isEmpty());
}

TEST_F(DataSelection, ScreenshotsInThreeLanguages) {
    setController(20, 0x0015);
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        // Built after the language is set, and anew for each language, instead of reusing the
        // fixture's dialog.
        ZRQVDataSelectionDlg shown;
        shown.show();
        processEventsFor(50);
        EXPECT_FALSE(saveScreenshot(
                         &shown, QStringLiteral("data_selection_") + AppLanguage::suffix(language))
                         .isEmpty());
    }
    // The other tests here compare Chinese texts, so the language must not stay on the last one of
    // the loop.
    AppLanguage::set(Language::Chinese);
}

}  // namespace
