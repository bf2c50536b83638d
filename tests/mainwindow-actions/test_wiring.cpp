// The wiring of the main window: every control, triggered by the events an operator makes,
// reaches the controller command or the dialog it stands for; the rows whose order matters keep
// it (the window shows before the port opens, the stored display precision reaches the value
// boxes during construction and only the boxes that follow it).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "KVBigNumDlg.h"
#include "KVPrecisionDlg.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVChangelanguage.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVFactorySettingInspector.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWarningInfoDlg.h"
#include "qcustomplot.h"

namespace {

// The flag tells a read of a command code from a write: 0x0010 stands in the table once with
// kWrite and once with kRead.
constexpr std::uint8_t kRead = 0x00;
constexpr std::uint8_t kWrite = 0x10;
// Lies outside the range of a byte, so it cannot collide with a real flag. CommandRow::flag is an
// int for this reason.
constexpr int kAnyFlag = -1;

// Each test gets its own window with devices 1 and 2 connected and device 1 current, while the
// simulator session is shared by the suite. Id 1 is controller index 0, the index the tests pass
// to framesOf. Message boxes are left to the test, so one that expects a box has to answer it
// itself.
class Wiring : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { actionsSession({steadyController(), steadyController()}, 2); }

    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        // Construction of the window applies the stored precision, so the file has to go before
        // the driver is made; a kept choice of 2 would fail the test that asserts 5 decimals at
        // the start.
        QFile::remove(QStringLiteral("./cfg/precisionDlg.wsr"));
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
        processEventsFor(300);
    }

    void TearDown() override { driver.reset(); }

    static AppSimulatorSession& session() { return actionsSession(); }
    ZRQVMainWindow* window() const { return driver->window(); }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return driver->widget<T>(name);
    }

    // The pair the MATH rows act on, without going through the page.
    void pairProbes() { ::pairProbes(window(), 1, 2); }

    std::unique_ptr<MainWindowDriver> driver;
};

// How a row's control is worked.
enum class Trigger { Press, Commit, Choose, Toggle };

struct CommandRow {
    const char* control;
    Trigger trigger;
    QString value;  // Commit: the text typed; Choose: the row
    std::uint16_t code;
    int flag;
};

// The trigger has to fit the widget's class: Press needs a QAbstractButton, Commit a
// QAbstractSpinBox and Choose a QComboBox, since qobject_cast gives null for other classes. Press
// and Toggle ignore value.
void work(QWidget* control, Trigger trigger, const QString& value) {
    switch (trigger) {
        case Trigger::Press: {
            auto* button = qobject_cast<QAbstractButton*>(control);
            // Controls this build hides are pressed by their click operation.
            if (button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                // click() does nothing on a disabled button, so a hidden control must still be
                // enabled for its row to pass.
                button->click();
            }
            break;
        }
        case Trigger::Commit: {
            auto* box = qobject_cast<QAbstractSpinBox*>(control);
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, value);
            QTest::keyClick(box, Qt::Key_Return);
            break;
        }
        case Trigger::Choose:
            chooseRow(qobject_cast<QComboBox*>(control), value.toInt());
            break;
        case Trigger::Toggle:
            QTest::mouseClick(control, Qt::LeftButton);
            break;
    }
}

// The rows share one window, and each finds the state the rows above it left behind, so their
// order is part of the test. The two m_pTbtnDataSample rows show it: the first press must send
// 0x0E02, the second press of the same button 0x0E03.
TEST_F(Wiring, EveryControlReachesItsControllerCommand) {
    pairProbes();
    const CommandRow rows[] = {
        {"m_pSbxXNum", Trigger::Commit, QStringLiteral("900"), 0x0D30, kWrite},
        {"m_pSbxXStart", Trigger::Commit, QStringLiteral("10"), 0x0D30, kWrite},
        {"m_pCbxXSub", Trigger::Choose, QStringLiteral("1"), 0x0D32, kWrite},
        {"m_pSbxAutoExposureTarget", Trigger::Commit, QStringLiteral("60"), 0x0D22, kWrite},
        {"m_pSbtnLightSourceState", Trigger::Toggle, {}, 0x0D20, kWrite},
        {"m_pBtnSetExposureSetting", Trigger::Press, {}, 0x0D23, kWrite},
        // The index boxes take edits in mode 0 (by index), the window button in mode 1.
        {"m_pCbxPeakSelectionMode", Trigger::Choose, QStringLiteral("0"), 0x0C60, kWrite},
        {"m_pSbxPeak1", Trigger::Commit, QStringLiteral("3"), 0x0C63, kWrite},
        {"m_pCbxPeakSelectionMode", Trigger::Choose, QStringLiteral("1"), 0x0C60, kWrite},
        {"m_pBtnSetPeakSelectWindow", Trigger::Press, {}, 0x0C64, kWrite},
        {"m_pSbxExpectedPeakNum", Trigger::Commit, QStringLiteral("2"), 0x0C62, kWrite},
        {"m_pSbxPeakHeight", Trigger::Commit, QStringLiteral("500"), 0x0C61, kWrite},
        {"m_pBtnSetInalidDataHoldSetting", Trigger::Press, {}, 0x0C30, kWrite},
        {"m_pCbxFreqFilter", Trigger::Choose, QStringLiteral("1"), 0x0C20, kWrite},
        {"m_pCbxStatisticSrcCH1", Trigger::Choose, QStringLiteral("1"), 0x0C40, kWrite},
        {"m_pSbtnStatisticEnableCH1", Trigger::Toggle, {}, 0x0C41, kWrite},
        {"m_pSbtnStatisticResetCH1", Trigger::Press, {}, 0x0C41, kWrite},
        {"m_pSbxSampleMode", Trigger::Choose, QStringLiteral("1"), 0x0C70, kWrite},
        {"m_pSbxSampleNum", Trigger::Commit, QStringLiteral("4"), 0x0C70, kWrite},
        {"m_pBtnResetSamplingNumber", Trigger::Press, {}, 0x0D42, kAnyFlag},
        {"m_pBtnResetTimeStamp", Trigger::Press, {}, 0x0D40, kAnyFlag},
        {"m_pRbtnPixelCalib", Trigger::Press, {}, 0x0E10, kWrite},
        {"m_pSbxMapSlope", Trigger::Commit, QStringLiteral("1.5"), 0x0C00, kWrite},
        {"m_pSbxThickOffset", Trigger::Commit, QStringLiteral("0.5"), 0x0C00, kWrite},
        {"m_pSbxTempComp", Trigger::Commit, QStringLiteral("2"), 0x0C02, kWrite},
        {"m_pTbtnDarkCalibration", Trigger::Press, {}, 0x0C03, kWrite},
        {"m_pSbtnDistZeroSwitch", Trigger::Toggle, {}, 0x0C01, kWrite},
        {"m_pTbtnSetAllDeviceParam", Trigger::Press, {}, 0x0010, kWrite},
        {"m_pTbtnGetAllDeviceParam", Trigger::Press, {}, 0x0010, kRead},
        {"m_pCbxMathSign2", Trigger::Choose, QStringLiteral("1"), 0x0C80, kWrite},
        {"m_pDsbxThicknessOffset", Trigger::Commit, QStringLiteral("1.25"), 0x0C00, kWrite},
        {"m_pSbtnAntiInterference", Trigger::Toggle, {}, 0x0B15, kWrite},
        {"m_pBtnMathCalibration", Trigger::Press, {}, 0x0E01, kRead},
        {"m_pCbxXAxisType", Trigger::Choose, QStringLiteral("1"), 0x0C11, kAnyFlag},
        {"m_pBtnResetZeroDist", Trigger::Press, {}, 0x0C01, kWrite},
        {"m_pBtnResetZeroThickness", Trigger::Press, {}, 0x0C01, kWrite},
        {"m_pTbtnDataSample", Trigger::Press, {}, 0x0E02, kAnyFlag},
        {"m_pTbtnDataSample", Trigger::Press, {}, 0x0E03, kAnyFlag},
    };
    MessageBoxCatcher boxes;
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.control);
        QWidget* control = widget(row.control);
        ASSERT_NE(control, nullptr);
        // Rows share codes: m_pSbxMapSlope and m_pSbxThickOffset both expect 0x0C00, so without
        // the clearing the frame of the first would satisfy the second.
        session().controller(0).clearFrameLog();
        work(control, row.trigger, row.value);
        // The wait ends at the first matching frame; 15000 is only the upper bound. A miss is
        // reported and the table goes on.
        EXPECT_TRUE(waitUntil([&] { return !framesOf(0, row.code, row.flag).empty(); }, 15000))
            << "command " << std::hex << row.code;
        processEventsFor(20);
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();

    // Spectrum frames: requested while the switch is on.
    session().controller(0).clearFrameLog();
    QTest::mouseClick(widget<QToolButton>("m_pTbtnRefreshFrame"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return !framesOf(0, 0x0E11).empty(); }, 15000));
    QTest::mouseClick(widget<QToolButton>("m_pTbtnRefreshFrame"), Qt::LeftButton);

    // All-device acquisition reaches both controllers.
    for (int i = 0; i < 2; ++i) {
        // Controller 1's log has not been cleared in this test before, so whatever it heard since
        // connecting would otherwise count here.
        session().controller(i).clearFrameLog();
    }
    QTest::mouseClick(widget<QToolButton>("m_pBtnDataAcq"), Qt::LeftButton);
    // Device 2 is not the current one, so its frame shows that the button acts on more than the
    // selection.
    EXPECT_TRUE(waitUntil(
        [] { return !framesOf(0, 0x0E02).empty() && !framesOf(1, 0x0E02).empty(); }, 15000));
    QTest::mouseClick(widget<QToolButton>("m_pBtnDataAcq"), Qt::LeftButton);

    // The refresh button searches again (a broadcast every controller hears).
    session().controller(1).clearFrameLog();
    QTest::mouseClick(widget<QToolButton>("m_pBtnRefreshDevice"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return !framesOf(1, 0x0A01).empty(); }, 15000));
}

TEST_F(Wiring, DialogButtonsOpenTheirDialogsModalOrNot) {
    // Finds a shown top-level widget of the type or of a class derived from it. Hidden ones are
    // passed over, so a dialog built in advance does not count as opened; null means none is up.
    const auto visibleOf = [this](const QMetaObject& type) -> QWidget* {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate->isVisible() && candidate->metaObject()->inherits(&type)) {
                return candidate;
            }
        }
        return nullptr;
    };
    // The m_pBtnSelectData dialog is modal, yet the click has to return before the test looks for
    // it, which is why it stands here and not among the blocking ones below.
    const struct {
        const char* control;
        const QMetaObject* dialog;
        bool modal;
    } rows[] = {
        {"m_pTbtnCommSelect", &ZRQVCommSelectDlg::staticMetaObject, false},
        {"m_AAdminSetting", &ZRQVConfigDlg::staticMetaObject, false},
        {"m_pBtnSelectData", &ZRQVDataSelectionDlg::staticMetaObject, true},
        {"m_pBtnCheckFactorySetting", &ZRQVFactorySettingInspector::staticMetaObject, false},
        {"m_pBtnBigNum", &KVBigNumDlg::staticMetaObject, false},
        {"m_pBtnChangeLanguage", &ZRQVChangelanguage::staticMetaObject, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        work(widget(row.control), Trigger::Press, {});
        QWidget* dialog = nullptr;
        // The assignment inside the condition keeps the dialog that ended the wait; it stays null
        // on a timeout, and the checks on it are skipped.
        EXPECT_TRUE(waitUntil([&] { return (dialog = visibleOf(*row.dialog)) != nullptr; }, 15000));
        if (dialog != nullptr) {
            EXPECT_EQ(dialog->isModal(), row.modal);
            dialog->hide();
        }
    }

    // The factory inspector is one window for the run, kept between requests.
    work(widget("m_pBtnCheckFactorySetting"), Trigger::Press, {});
    QWidget* first = visibleOf(ZRQVFactorySettingInspector::staticMetaObject);
    // Hidden first, so that visibleOf can find an inspector afterwards only if the second press
    // showed one; an equal pointer then proves it is the same object.
    first->hide();
    work(widget("m_pBtnCheckFactorySetting"), Trigger::Press, {});
    EXPECT_EQ(visibleOf(ZRQVFactorySettingInspector::staticMetaObject), first);
    first->hide();

    // The about box.
    QTest::mouseClick(widget<QToolButton>("m_AAbout"), Qt::LeftButton);
    QWidget* about = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (QLabel* label : window()->findChildren<QLabel*>()) {
                if (label->isVisible() && label->text().startsWith(QStringLiteral("软件版本"))) {
                    about = label->window();
                    return true;
                }
            }
            return false;
        },
        15000));
    if (about != nullptr) {
        about->close();
    }

    // Modal ones block until they are answered.
    const auto answersModal = [&](const char* control, const QMetaObject& type) {
        bool seen = false;
        ModalAnswer<QDialog> answer([&](QDialog* dialog) {
            seen = dialog->metaObject()->inherits(&type);
            dialog->reject();
        });
        work(widget(control), Trigger::Press, {});
        return answer.answered() && seen;
    };
    EXPECT_TRUE(answersModal("m_pBtnOpenWarningInfoDlg", ZRQVWarningInfoDlg::staticMetaObject));
    EXPECT_TRUE(answersModal("m_pBtnPrecision", KVPrecisionDlg::staticMetaObject));
    EXPECT_TRUE(answersModal("m_pTbtnSaveImage", QFileDialog::staticMetaObject));
    // The button is shown while at least two devices are linked, as SetUp arranges; the wait
    // covers the delay until it appears.
    ASSERT_TRUE(waitUntil([&] { return widget("m_pBtnToMathWidget")->isVisible(); }, 15000));
    EXPECT_TRUE(answersModal("m_pBtnToMathWidget", ZRQVMathDeviceSelectDlg::staticMetaObject));
    // The frequency dialog is offered while the current device streams.
    QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return widget("m_pBtnOpenFreqDataDlg")->isEnabled(); }, 15000));
    EXPECT_TRUE(answersModal("m_pBtnOpenFreqDataDlg", ZRQVFreqDataDlg::staticMetaObject));
    QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
}

TEST_F(Wiring, MeasurePageControlsAndInlineSwitches) {
    // Sub-windows: a new one, then all of them closed through the action.
    const int before = window()->findChildren<ZRQVDataSubWindow*>().size();
    work(widget("m_pTbtnNewSubWindow"), Trigger::Press, {});
    EXPECT_EQ(window()->findChildren<ZRQVDataSubWindow*>().size(), before + 1);
    window()->findChild<QAction*>(QStringLiteral("m_pTbtnDeleteAllSubWindows"))->trigger();
    EXPECT_TRUE(
        waitUntil([&] { return window()->findChildren<ZRQVDataSubWindow*>().isEmpty(); }, 15000));

    // The dump switches: sent frames, and received frames of the current device only.
    ZRQVProtocolImpl* sdk = sdkInstance();
    // Everything is first switched on at the SDK, so that a later false can come only from the
    // click and a remaining true shows what the click left alone.
    sdk->printCommands = true;
    sdk->printData(1) = true;
    sdk->printData(2) = true;
    auto* sent = widget<QCheckBox>("m_pKbxPrintSendFrame");
    auto* received = widget<QCheckBox>("m_pKbxPrintRetnFrame");
    // setChecked brings the boxes in line with the flags, whatever state they started in, so the
    // first click on each is a switch-off.
    sent->setChecked(true);
    received->setChecked(true);
    sent->click();
    received->click();
    EXPECT_FALSE(sdk->printCommands.load());
    EXPECT_FALSE(sdk->printData(1).load());
    EXPECT_TRUE(sdk->printData(2).load());
    sent->click();
    EXPECT_TRUE(sdk->printCommands.load());
    sdk->printCommands = false;

    // Clearing the display empties the curves.
    auto* curves = widget<QCustomPlot>("m_pCpltData");
    // One point is put in by hand, since an empty curve would pass without the button doing
    // anything. No acquisition runs in this test, so nothing refills the curve before the count.
    curves->graph(1)->addData(1, 2);
    QTest::mouseClick(widget<QToolButton>("m_pTbtnClearDisplay"), Qt::LeftButton);
    EXPECT_EQ(curves->graph(1)->dataCount(), 0);

    // The exposure mode shows its own fields.
    auto* mode = widget<QComboBox>("m_pCbxExpAutoSwitch");
    // Picks the other row so that the choice is a real change: from 0 it goes to 1, and the manual
    // time must then be hidden; from 1 it goes to 0, and it must be shown.
    chooseRow(mode, mode->currentIndex() == 0 ? 1 : 0);
    EXPECT_EQ(widget("m_pSbxManualExpTime")->isHidden(), mode->currentIndex() != 0);
}

TEST_F(Wiring, StoredPrecisionReachesTheFollowingBoxesDuringConstruction) {
    auto* dist = widget<QDoubleSpinBox>("m_pSbxDist1");
    // The starting value has to differ from the 2 chosen below, or the test would pass without a
    // change.
    ASSERT_EQ(dist->decimals(), 5);
    ModalAnswer<KVPrecisionDlg> precision([](KVPrecisionDlg* dialog) {
        auto* decimals = widgetOf<QSpinBox>(dialog, "m_pSbxDecimal");
        decimals->setFocus();
        decimals->selectAll();
        QTest::keyClicks(decimals, QStringLiteral("2"));
        QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnSure"), Qt::LeftButton);
    });
    QTest::mouseClick(widget<QToolButton>("m_pBtnPrecision"), Qt::LeftButton);
    ASSERT_TRUE(precision.answered());

    // The first three boxes follow the stored precision; the time stamp, sample number and
    // comparer keep 3, 0 and 0. The boxes are looked up on each call, because the second call
    // checks another window and the pointers into the first are gone.
    const auto expectDecimals = [this] {
        EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxDist1")->decimals(), 2);
        EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxThickness")->decimals(), 2);
        EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath")->decimals(), 2);
        EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxTimeStamp")->decimals(), 3);
        EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxSampleNum2")->decimals(), 0);
        EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxComparer1")->decimals(), 0);
    };
    expectDecimals();

    // A new window starts with the stored choice.
    driver.reset();
    // The old window is destroyed first, so two never exist at once. SetUp does not run again, so
    // the choice stored above is still there, and the test processes no events before the check,
    // leaving construction to apply it.
    driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
    expectDecimals();
}

TEST_F(Wiring, TheWindowShowsBeforeThePortOpens) {
    // A port another socket holds cannot open: the refusal box must find the window shown.
    const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&local), &length);
    const int taken = ntohs(local.sin_port);

    driver.reset();
    driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
    bool windowShownAtRefusal = false;
    // Visibility is sampled inside the answer, while the box is up. Read after the click, it would
    // also be true for a window shown only after the refusal.
    ModalAnswer<QMessageBox> refusal([&](QMessageBox* box) {
        windowShownAtRefusal = window()->isVisible();
        box->accept();
    });
    ZRQVCommSelectDlg* dialog = window()->commSelectDlg();
    dialog->show();
    widgetOf<QSpinBox>(dialog, "m_pSbxEthernetPort")->setValue(taken);
    QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return refusal.answered(); }, 15000));
    EXPECT_TRUE(windowShownAtRefusal);
    ::close(blocker);
}

}  // namespace
