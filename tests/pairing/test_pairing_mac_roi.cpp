// The MAC address dialog and the ROI recommendation dialog against one simulated controller,
// driven through their widgets as the advanced page of the configuration dialog opens them.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cstdint>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "DialogSession.h"
#include "MACLineEdit.h"
#include "PairingTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVMACSettingDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVROISearchDlg.h"

namespace {

constexpr std::uint16_t kCmdMacAddress = 0x0A1B;
constexpr std::uint16_t kCmdMacSource = 0x0A1C;
constexpr std::uint16_t kCmdCalibrationTable = 0x0C11;
// Reading and writing a setting share one command code, so the flag is what tells them apart in
// the frame log.
constexpr std::uint8_t kFlagWrite = 0x10;

// Table steps that travel exactly (micrometre integers) and can be typed with six decimals.
constexpr double kTableStep = 1.0 / 64.0;

// Entry k of the vertical table stands for pixel 2k; it falls from 7.98 mm at pixel 0 to 0 mm.
double fallingEntry(int index) {
    return (511 - index) * kTableStep;
}
double risingEntry(int index) {
    return index * kTableStep;
}
// A distance between entries p/2 and p/2 + 1 of the falling table, so it lies at pixel p.
double distanceAtPixel(int pixel) {
    // Steps are 0.015625 apart, so 0.005 below an entry is still above the next one. Pixel 300
    // gives entry 150 at 5.640625 and a distance of 5.635625, and entry 151 lies at 5.625. An odd
    // pixel would be rounded down to the even one before it.
    return fallingEntry(pixel / 2) - 0.005;
}

// The simulated controller and its link are static and started once per suite, so each derived
// fixture gets its own start and stop. Whatever a test changes in the controller's record outlives
// that test; SetUp restores just the faults and the current device.
class PairingDialogs : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        session = &AppSimulatorSession::shared();
        std::string error;
        ASSERT_TRUE(session->start({}, &error)) << error;
        ASSERT_EQ(connectController(*session, 0), ZRQV_SUCCESS);
        links = std::make_unique<DialogSession>(*session);
        const int id = session->deviceId(0);
        // The reflective table rises with the pixel, the vertical one falls.
        ZRQV_SensorCalibrationTable falling{};
        ZRQV_SensorCalibrationTable rising{};
        for (int k = 0; k < 512; ++k) {
            falling.values[k] = fallingEntry(k);
            rising.values[k] = risingEntry(k);
        }
        // The two tables run in opposite directions, so a search that reads the wrong one lands on
        // other pixels and is noticed.
        ASSERT_EQ(sdkInstance()->UploadCalibrationTable(id, ZRQV_INSTALL_VERTICAL, falling),
                  ZRQV_SUCCESS);
        ASSERT_EQ(sdkInstance()->UploadCalibrationTable(id, ZRQV_INSTALL_REFLECTIVE, rising),
                  ZRQV_SUCCESS);
    }
    static void TearDownTestSuite() {
        // The link was built on the session, so it has to go before the session stops.
        links.reset();
        session->stop();
        session = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(session, nullptr);
        // Faults stay set in the shared controller, and some tests select no device or an unknown
        // one. Both are put right here so that the order of the tests does not matter.
        controller().clearFaults();
        currentDevice()->currentDeviceId = id();
    }

    static zrqvsim::SimController& controller() { return session->controller(0); }
    static int id() { return session->deviceId(0); }

    // The controller's detector and install mode, read into the SDK's cache the way a device
    // load does.
    static void setDevice(int cmosModel, int installMode = ZRQV_INSTALL_VERTICAL) {
        controller().updateRecord([&](zrqvsim::ControllerRecord& record) {
            record.cmosModel = static_cast<std::uint8_t>(cmosModel);
            record.installMode = static_cast<std::uint8_t>(installMode);
        });
        // Changing the record alone would leave the SDK with the values it read earlier, and the
        // dialogs would go on working with the old detector.
        ASSERT_EQ(sdkInstance()->GetAllDeviceParam(id()), ZRQV_SUCCESS);
        ZRQV_CMOS_MODEL model{};
        ASSERT_EQ(sdkInstance()->GetCMOSModel(id(), &model), ZRQV_SUCCESS);
        // A failed ASSERT leaves only this helper: the calling test runs on, already marked as
        // failed.
        ASSERT_EQ(model, cmosModel);
    }

    std::size_t writes(std::uint16_t code) const {
        std::size_t count = 0;
        for (const auto& frame : controller().frameLog()) {
            // The comparisons bind tighter than the conditional, so both the code and the flag
            // must match for a frame to count as 1.
            count += frame.request.code == code && frame.request.flag == kFlagWrite ? 1 : 0;
        }
        return count;
    }

    static inline AppSimulatorSession* session = nullptr;
    // The program's session, which holds the link the dialogs check.
    static inline std::unique_ptr<DialogSession> links;
};

// Picks a row the way an operator does; the dialog keeps it.
void chooseAndKeep(QComboBox* combo, int row) {
    ASSERT_NO_FATAL_FAILURE(chooseRow(combo, row));
    // A slot that reacts to the choice could move the selection elsewhere, and the test would then
    // go on with another row than it names.
    ASSERT_EQ(combo->currentIndex(), row);
}

void typeValue(QDoubleSpinBox* box, double value) {
    box->setFocus();
    // With the old value selected, the typed digits replace it instead of being inserted into it.
    box->selectAll();
    QTest::keyClicks(box, QString::number(value, 'f', 6));
    // Leaving the field makes the spin box take over the typed text.
    QTest::keyClick(box, Qt::Key_Tab);
    // The table distances need at most six decimals, such as 5.635625, so a box that rounds to
    // fewer fails here and not later as a puzzling pixel number.
    ASSERT_NEAR(box->value(), value, 1e-9);
}

// ---- MAC address dialog ------------------------------------------------------------------

class MacDialog : public PairingDialogs {
  protected:
    void SetUp() override {
        // The base part comes first: it sets the current device, which has to be in place before
        // the dialog is built.
        PairingDialogs::SetUp();
        dialog = std::make_unique<ZRQVMACSettingDlg>();
        dialog->show();
        mode = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxMACMode"));
        line = dialog->findChild<MACLineEdit*>(QStringLiteral("m_MACLine"));
        random = dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnMACProduce"));
        set = dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnMACSet"));
        // The widgets are looked up by object name, and a renamed one gives null. Stopping here
        // avoids using that null pointer in each test.
        ASSERT_TRUE(mode && line && random && set);
    }

    // Changes the controller behind the dialog's back: the dialog shows the new values only after
    // readMacSetting.
    void setController(std::uint8_t source, std::array<std::uint8_t, 6> address) {
        controller().updateRecord([&](zrqvsim::ControllerRecord& record) {
            record.macSource = source;
            record.macAddress = address;
        });
    }

    // Owns the widgets that the pointers below refer to, so they are valid just as long as the
    // dialog is.
    std::unique_ptr<ZRQVMACSettingDlg> dialog;
    QComboBox* mode = nullptr;
    MACLineEdit* line = nullptr;
    QPushButton* random = nullptr;
    QPushButton* set = nullptr;
};

TEST_F(MacDialog, StartsInDeviceIdModeWithTheManualWidgetsDisabled) {
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_FALSE(line->isEnabled());
    EXPECT_FALSE(random->isEnabled());
}

TEST_F(MacDialog, ReadingShowsTheSourceAndAddressAndEnablesEntryOnlyForManualSource) {
    // The dialog starts in mode 0 with entry disabled, so the first case shows the widgets being
    // enabled, the next two disabled, and the last enabled once more.
    const struct {
        std::uint8_t source;
        bool manual;
    } cases[] = {{2, true}, {0, false}, {1, false}, {2, true}};
    for (const auto& c : cases) {
        setController(c.source, {0x0A, 0xB1, 0x00, 0xFF, 0x12, 0x9C});
        dialog->readMacSetting();
        EXPECT_EQ(mode->currentIndex(), c.source);
        // The text is lower-case hex without separators, and the leading zero of 0x0A and both
        // zeros of 0x00 are kept.
        EXPECT_EQ(line->text(), QStringLiteral("0ab100ff129c"));
        // Printed as int because a uint8_t would appear in the message as a character.
        EXPECT_EQ(line->isEnabled(), c.manual) << int(c.source);
        EXPECT_EQ(random->isEnabled(), c.manual) << int(c.source);
    }
}

TEST_F(MacDialog, ManualAddressIsWrittenBeforeTheSourceAndConfirmedOnce) {
    // Source and address both differ from what is set below, so finding the new values in the
    // record proves that they were written.
    setController(0, {0x02, 0x5A, 0x52, 0, 0, 1});
    chooseAndKeep(mode, 2);
    ASSERT_TRUE(line->isEnabled());
    const unsigned char typed[6] = {0x00, 0x1c, 0x2d, 0x3e, 0x4f, 0xa0};
    line->setMacAddress(typed, 6);
    // Cleared after the row is chosen, so the log holds just what the click on the set button
    // sends.
    controller().clearFrameLog();
    // Must exist before the click: the confirmation box blocks the click until someone answers it.
    ModalOperator operatorAnswers;
    LogCapture log;
    QTest::mouseClick(set, Qt::LeftButton);

    const auto record = controller().record();
    EXPECT_EQ(record.macAddress, (std::array<std::uint8_t, 6>{0x00, 0x1c, 0x2d, 0x3e, 0x4f, 0xa0}));
    EXPECT_EQ(record.macSource, 2);
    // The address first, then the source.
    std::vector<std::uint16_t> order;
    for (const auto& frame : controller().frameLog()) {
        // Reads of the same two codes may be in the log as well and would disturb the order, so
        // they are left out.
        if (frame.request.flag == kFlagWrite &&
            (frame.request.code == kCmdMacAddress || frame.request.code == kCmdMacSource)) {
            order.push_back(frame.request.code);
        }
    }
    EXPECT_EQ(order, (std::vector<std::uint16_t>{kCmdMacAddress, kCmdMacSource}));
    ASSERT_EQ(operatorAnswers.boxes.size(), 1);
    EXPECT_EQ(operatorAnswers.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(operatorAnswers.boxes[0].text, QStringLiteral("设置MAC地址成功，设备重启后生效"));
    EXPECT_TRUE(operatorAnswers.boxes[0].hasParent);
    EXPECT_TRUE(log.fileLines().contains(QStringLiteral("Info: 设置MAC地址成功，设备重启后生效")));
    // The success line goes to the log file but not to the log pane.
    EXPECT_TRUE(log.paneLines().isEmpty());
}

TEST_F(MacDialog, RandomAddressOnlyFillsTheFieldsAndIncompleteManualAddressSendsNothing) {
    chooseAndKeep(mode, 2);
    controller().clearFrameLog();
    QTest::mouseClick(random, Qt::LeftButton);
    const QString digits = line->text();
    ASSERT_EQ(digits.size(), 12);
    // Four zero digits are the first two bytes of the address, so just the last four bytes vary.
    EXPECT_TRUE(digits.startsWith(QStringLiteral("0000")));
    EXPECT_EQ(writes(kCmdMacAddress) + writes(kCmdMacSource), 0u);

    // Clear one field: eleven digits or fewer are not an address.
    auto* field = line->findChildren<QLineEdit*>().value(5);
    // value(5) gives null when the line has fewer than six fields, where a plain index would read
    // past the end.
    ASSERT_NE(field, nullptr);
    field->clear();
    // An emptied field must shorten the joined text. If it were padded with zeros, the address
    // would still count as complete.
    ASSERT_LT(line->text().size(), 12);
    // No box is expected here, but if one opened, the operator would answer and record it, and the
    // test would fail instead of hanging.
    ModalOperator operatorAnswers;
    QTest::mouseClick(set, Qt::LeftButton);
    EXPECT_EQ(writes(kCmdMacAddress) + writes(kCmdMacSource), 0u);
    EXPECT_TRUE(operatorAnswers.boxes.isEmpty());
}

TEST_F(MacDialog, DerivedModesWriteOnlyTheSourceWhateverTheFieldsShow) {
    for (int row : {1, 0}) {
        // Each pass starts again from the manual source with a full address in the fields, so that
        // address is there to be sent by mistake.
        setController(2, {0x00, 0x00, 0x11, 0x22, 0x33, 0x44});
        dialog->readMacSetting();
        chooseAndKeep(mode, row);
        controller().clearFrameLog();
        ModalOperator operatorAnswers;
        QTest::mouseClick(set, Qt::LeftButton);
        EXPECT_EQ(writes(kCmdMacAddress), 0u);
        EXPECT_EQ(writes(kCmdMacSource), 1u);
        // The row number is also the source code that the controller stores, so the two compare
        // directly.
        EXPECT_EQ(controller().record().macSource, row);
        EXPECT_EQ(operatorAnswers.boxTexts(),
                  QStringList{QStringLiteral("设置MAC地址成功，设备重启后生效")});
    }
}

TEST_F(MacDialog, RefusedAddressIsReportedAndTheSourceIsNotWritten) {
    setController(0, {0x02, 0x5A, 0x52, 0, 0, 1});
    chooseAndKeep(mode, 2);
    QTest::mouseClick(random, Qt::LeftButton);
    zrqvsim::CommandFault refused;
    refused.status = 1;
    // The third argument limits the fault to writes, so reading the address still works.
    controller().setFault(kCmdMacAddress, refused, kFlagWrite);
    controller().clearFrameLog();
    ModalOperator operatorAnswers;
    QTest::mouseClick(set, Qt::LeftButton);

    ASSERT_EQ(operatorAnswers.boxes.size(), 1);
    EXPECT_EQ(operatorAnswers.boxes[0].title, QStringLiteral("警告"));
    // Unlike the success box, the warning is shown without a parent window.
    EXPECT_FALSE(operatorAnswers.boxes[0].hasParent);
    // The wording of the refusal comes from elsewhere, so the test only makes sure that it is not
    // the success text.
    EXPECT_NE(operatorAnswers.boxes[0].text, QStringLiteral("设置MAC地址成功，设备重启后生效"));
    EXPECT_EQ(writes(kCmdMacSource), 0u);
    // As the address goes first, its failure leaves the old source in force, and the controller
    // does not switch to a manual address that it never accepted.
    EXPECT_EQ(controller().record().macSource, 0);
}

TEST_F(MacDialog, WithoutCurrentDeviceTheSdkRefusalIsShown) {
    currentDevice()->currentDeviceId = -1;
    ModalOperator operatorAnswers;
    QTest::mouseClick(set, Qt::LeftButton);
    ZRQV_MAC_ADDR_SOURCE source{};
    // The expected text is built from the SDK's own answer for device -1, so the test does not
    // depend on the wording or number of that error.
    const QString expected = errCodeToString(sdkInstance()->GetMacAddressSource(-1, &source));
    EXPECT_EQ(operatorAnswers.boxTexts(), QStringList{expected});
}

TEST_F(MacDialog, UnansweredReadsShowZerosAndKeepTheMode) {
    setController(1, {0x0A, 0xB1, 0x00, 0xFF, 0x12, 0x9C});
    // This first read succeeds and puts the dialog in mode 1 with a real address, so both have
    // something to lose when the next read stays unanswered.
    dialog->readMacSetting();
    ASSERT_EQ(mode->currentIndex(), 1);
    zrqvsim::CommandFault silent;
    silent.ignore = true;
    controller().setFault(kCmdMacAddress, silent);
    controller().setFault(kCmdMacSource, silent);
    // The controller now holds source 2. A mode of 2 after the next read would show that an answer
    // got through in spite of the fault.
    setController(2, {0x0A, 0xB1, 0x00, 0xFF, 0x12, 0x9C});
    dialog->readMacSetting();
    EXPECT_EQ(mode->currentIndex(), 1);
    // The earlier address is replaced by zeros, so an old value cannot be taken for one just read,
    // while the mode box keeps its row.
    EXPECT_EQ(line->text(), QStringLiteral("000000000000"));
}

// ---- ROI recommendation dialog -----------------------------------------------------------

class RoiDialog : public PairingDialogs {
  protected:
    void SetUp() override {
        PairingDialogs::SetUp();
        dialog = std::make_unique<ZRQVROISearchDlg>();
        dialog->show();
        interval = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxSamplingInterval"));
        subSampling = dialog->findChild<QComboBox*>(QStringLiteral("m_pCbxXSub"));
        rangeStart = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("m_pDsbxRangeStart"));
        rangeEnd = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("m_pDsbxRangeEnd"));
        search = dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnSearchROI"));
        ASSERT_TRUE(interval && subSampling && rangeStart && rangeEnd && search);
    }

    // Query conditions and range as typed by the operator; returns the one box the search
    // showed.
    SeenBox searchFor(int intervalCode, int subRow, double start, double end) {
        // The interval is given as the row's data, not its position. A code that no row carries
        // gives row -1.
        chooseAndKeep(interval, interval->findData(intervalCode));
        chooseAndKeep(subSampling, subRow);
        typeValue(rangeStart, start);
        typeValue(rangeEnd, end);
        // Created after the typing and just before the click, so that the count covers the boxes
        // of the search alone.
        ModalOperator operatorAnswers;
        QTest::mouseClick(search, Qt::LeftButton);
        EXPECT_EQ(operatorAnswers.boxes.size(), 1);
        // value(0) gives an empty box record when nothing was shown, so the caller's text
        // comparison fails without reading past the end.
        return operatorAnswers.boxes.value(0);
    }

    static QString window(int start, int count) {
        return QStringLiteral("推荐像素截取参数为,起始像素: %1，像素数目: %2")
            .arg(start)
            .arg(count);
    }
    // The needed number is the range alone without any margin: pixels 400 to 700 need 300. A limit
    // of -1 is printed as it is for a combination that the detector does not offer.
    static QString tooFewPixels(int needed, int limit) {
        return QStringLiteral(
                   "当前量程所需像素数目为:%1,当前采样间隔及像素抽样模式下最大像素为:%"
                   "2，不满足条件")
            .arg(needed)
            .arg(limit);
    }

    std::unique_ptr<ZRQVROISearchDlg> dialog;
    QComboBox* interval = nullptr;
    QComboBox* subSampling = nullptr;
    QDoubleSpinBox* rangeStart = nullptr;
    QDoubleSpinBox* rangeEnd = nullptr;
    QPushButton* search = nullptr;
};

TEST_F(RoiDialog, RecommendsWindowsFromTheCalibrationTableForEachDetector) {
    struct Case {
        const char* what;
        int model;
        int intervalCode;
        int subRow;
        int startPixel;  // pixel of the range start (the higher pixel in a falling table)
        int endPixel;
        QString expected;
    };
    // Where there is room, the window takes 20 pixels of margin on both sides. Pixels 10 to 300
    // become -10 to 320, held at 0, so 320 pixels from 0. Pixels 130 to 1000 need 870, and a
    // window of 876 leaves 3 on each side, so it starts at 127.
    const Case cases[] = {
        {"reaches pixel 0", 0, 14, 0, 300, 10, window(0, 320)},
        {"reaches pixel 1024", 3, 8, 0, 1010, 600, window(580, 444)},
        {"narrow at pixel 1024", 0, 30, 0, 1010, 1000, window(924, 100)},
        {"narrow, centred", 0, 30, 0, 420, 400, window(360, 100)},
        {"margin cut by the limit", 0, 10, 0, 600, 400, window(380, 240)},
        {"model 2 limit", 2, 16, 1, 700, 400, window(380, 340)},
        {"model 1 limit", 1, 11, 1, 1000, 130, window(127, 876)},
        {"both ends: pixel 0 wins", 3, 30, 0, 1016, 10, window(0, 1024)},
        {"narrow near pixel 0 stays on the line", 0, 30, 0, 40, 30, window(0, 100)},
        {"needs more than the limit", 0, 10, 0, 700, 400, tooFewPixels(300, 252)},
        {"model 1 without sub-sampling", 1, 20, 0, 600, 400, tooFewPixels(200, -1)},
    };
    // A narrow range grows to 100 pixels around its middle: 400 to 420 is centred on 410 and gives
    // 360 to 460. Near an end the window is shifted, not shortened: 1000 to 1010 gives 924 to
    // 1024, and 30 to 40 gives 0 to 100.
    for (const Case& c : cases) {
        // Adds the case's name to failures inside searchFor and its helpers as well, which know
        // nothing of the table.
        SCOPED_TRACE(c.what);
        setDevice(c.model);
        // No deviceChanged here: the rows a model lacks stay selectable, as before any load.
        const SeenBox box = searchFor(c.intervalCode, c.subRow, distanceAtPixel(c.startPixel),
                                      distanceAtPixel(c.endPixel));
        EXPECT_EQ(box.text, c.expected);
        // A recommendation has the plain information title and a refusal the warning title, so the
        // title follows from how the expected text begins.
        EXPECT_EQ(box.title, c.expected.startsWith(QStringLiteral("推荐"))
                                 ? QStringLiteral("提示")
                                 : QStringLiteral("警告"));
        EXPECT_TRUE(box.hasParent);
    }
}

TEST_F(RoiDialog, ValueOnATableEntryBelongsToThePairBelowIt) {
    setDevice(3);
    // Entry 300 exactly: the pair (299, 300) wins, so the start lies at pixel 598.
    const SeenBox box = searchFor(30, 0, fallingEntry(300), distanceAtPixel(400));
    // 598 + 20 = 618 and 400 - 20 = 380, which makes 238 pixels. Had the pair (300, 301) been
    // taken, the start would lie at pixel 600 and the count would be 240.
    EXPECT_EQ(box.text, window(380, 238));
}

TEST_F(RoiDialog, RangesTheTableCannotReachAreReported) {
    setDevice(0);
    // The table covers 0 to about 7.98, so -0.5 and 9.0 lie outside it. When both ends are out of
    // reach the start is reported, and a range of no length is refused like a reversed one.
    const struct {
        double start;
        double end;
        const char* message;
    } cases[] = {
        {-0.5, 5.0, "量程起点未找到对应像素，请确认起点是否过小"},
        {1.0, 9.0, "量程终点未找到对应像素，请确认终点是否过大"},
        {-0.5, 9.0, "量程起点未找到对应像素，请确认起点是否过小"},
        {3.0, 3.0, "量程起点应小于终点"},
        {4.0, 2.0, "量程起点应小于终点"},
    };
    for (const auto& c : cases) {
        const SeenBox box = searchFor(30, 0, c.start, c.end);
        EXPECT_EQ(box.text, QString::fromUtf8(c.message)) << c.start << " " << c.end;
        EXPECT_EQ(box.title, QStringLiteral("警告"));
    }
}

TEST_F(RoiDialog, ReflectiveInstallReadsItsOwnRisingTable) {
    setDevice(0, ZRQV_INSTALL_REFLECTIVE);
    // Emptied so that the request found below can only come from this search.
    controller().clearFrameLog();
    // In the rising table the start lies at the lower pixel.
    const SeenBox box = searchFor(10, 0, risingEntry(200) + 0.005, risingEntry(300) + 0.005);
    // Entries 200 and 300 are pixels 400 and 600, and the margins make that 380 to 620. In the
    // falling table the same distances would lie at pixels 620 and 420, and the window would start
    // at 400.
    EXPECT_EQ(box.text, window(380, 240));
    // The search has already finished, so its request must be in the log and no waiting time is
    // given.
    const auto request =
        controller().waitForFrame(kCmdCalibrationTable, std::chrono::milliseconds(0));
    ASSERT_TRUE(request.has_value());
    // The first payload byte tells the controller which of its two tables is wanted.
    EXPECT_EQ(static_cast<std::uint8_t>(request->request.payload.at(0)), ZRQV_INSTALL_REFLECTIVE);
    // The install mode stays in the shared controller's record, so it goes back to vertical, the
    // default of setDevice, for the tests that follow.
    setDevice(0);
}

TEST_F(RoiDialog, NoDeviceOrFailedDownloadAreReportedWithoutComputing) {
    setDevice(0);
    controller().clearFrameLog();
    currentDevice()->currentDeviceId = -1;
    EXPECT_EQ(searchFor(30, 0, 1.0, 2.0).text, QStringLiteral("请先选择设备"));
    currentDevice()->currentDeviceId = id() + 40;  // a device the SDK never met
    EXPECT_EQ(searchFor(30, 0, 1.0, 2.0).text, QStringLiteral("设备未连接"));
    // Both refusals come before the download: no table request has reached the controller.
    EXPECT_EQ(controller().countFrames(kCmdCalibrationTable), 0u);

    currentDevice()->currentDeviceId = id();
    zrqvsim::CommandFault refused;
    refused.status = 1;
    refused.skip = 3;  // the fourth packet of eight fails
    controller().setFault(kCmdCalibrationTable, refused);
    // Three packets have arrived by then, but a partly filled table must lead to this message and
    // not to a window computed from it.
    EXPECT_EQ(searchFor(30, 0, 1.0, 2.0).text, QStringLiteral("标定曲线下载失败"));
}

TEST_F(RoiDialog, DeviceChangeOffersOnlyWhatTheDetectorSupports) {
    // Built before any device load: every row offered.
    for (int row = 0; row < interval->count(); ++row) {
        EXPECT_FALSE(isComboRowHidden(interval, row));
    }
    EXPECT_EQ(interval->count(), 23);
    EXPECT_EQ(interval->itemText(0), QStringLiteral("6.25us"));
    EXPECT_EQ(interval->itemText(22), QStringLiteral("1ms"));

    // A row that model 2 does not keep, chosen so that the dialog has to move the selection by
    // itself: it ends on code 16.
    chooseAndKeep(interval, interval->findData(12));
    setDevice(2);
    // The checks follow at once without running the event loop, so the dialog's slot has to finish
    // within this emit.
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    EXPECT_TRUE(isComboRowHidden(interval, interval->findData(18)));
    EXPECT_TRUE(isComboRowHidden(interval, interval->findData(8)));
    EXPECT_EQ(interval->currentData().toInt(), 16);
    EXPECT_TRUE(isComboRowHidden(subSampling, 0));
    // Hiding the selected row is not enough: the selection must move to a visible one, or a search
    // would still use the hidden setting.
    EXPECT_EQ(subSampling->currentIndex(), 1);

    setDevice(3);
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    // Rows hidden for model 2 come back for model 3, so each device change has to set the
    // visibility of every row anew and not just hide more of them.
    EXPECT_FALSE(isComboRowHidden(interval, interval->findData(8)));
    EXPECT_TRUE(isComboRowHidden(subSampling, 1));
    EXPECT_EQ(subSampling->currentIndex(), 0);

    // No device selected: an all-zero configuration, model 0, every row offered.
    currentDevice()->currentDeviceId = -1;
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    EXPECT_FALSE(isComboRowHidden(subSampling, 1));
    EXPECT_FALSE(isComboRowHidden(subSampling, 0));
    // The record still says model 3, so model 0 is put back for the tests that share this
    // controller.
    setDevice(0);
}

// ---- Screens -----------------------------------------------------------------------------

TEST_F(PairingDialogs, ScreenshotsOfMacAndRoiDialogsInThreeLanguages) {
    // The interface language is chosen before the windows are built, as at start-up.
    controller().updateRecord([](zrqvsim::ControllerRecord& record) {
        record.macSource = 2;
        record.macAddress = {0x00, 0x1c, 0x2d, 0x3e, 0x4f, 0xa0};
    });
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        // Built inside the loop, so both dialogs take their texts from the language just set and
        // are gone before the next one is set.
        ZRQVMACSettingDlg mac;
        mac.show();
        mac.readMacSetting();
        ZRQVROISearchDlg roi;
        roi.show();
        roi.findChild<QDoubleSpinBox*>(QStringLiteral("m_pDsbxRangeStart"))->setValue(1.25);
        roi.findChild<QDoubleSpinBox*>(QStringLiteral("m_pDsbxRangeEnd"))->setValue(6.5);
        // Gives the windows time for layout and painting before their pictures are taken.
        processEventsFor(50);
        // Goes into the file names, so the pictures of one language do not overwrite those of
        // another.
        const QString suffix = AppLanguage::suffix(language);
        // An empty result means that no picture was saved.
        EXPECT_FALSE(saveScreenshot(&mac, QStringLiteral("mac_setting_") + suffix).isEmpty());
        EXPECT_FALSE(saveScreenshot(&roi, QStringLiteral("roi_search_") + suffix).isEmpty());
    }
    // The language applies to the whole program, and other tests compare the Chinese texts, so it
    // is put back at the end.
    AppLanguage::set(Language::Chinese);
}

}  // namespace
