// The MATH page against two simulated controllers whose position 1 holds known values: pairing
// through the pairing dialog, signs and offset written to probe 1, the combined value, its
// enlarged display and its recording, leaving the page while acquiring, the gauge calibration
// (formula, offset write, invalid readings, a probe without a measurement), and the archive of
// output-data selections (beside another writer of them).

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "KVBigNumDlg.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "SelectionWriteOnCue.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSelBackUp.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"

namespace {

constexpr double kProbe1 = 1.2;  // position 1 of controller 1 (device 1)
constexpr double kProbe2 = 0.8;  // of controller 2 (device 2)
constexpr std::uint16_t kMask = 0x0007;
constexpr std::uint16_t kCmdOutputData = 0x0E00;
constexpr std::uint16_t kCmdMap = 0x0C00;
constexpr std::uint16_t kCmdSingleMeasure = 0x0E01;
constexpr std::uint16_t kCmdConnectionRequest = 0x0A01;
constexpr std::uint8_t kWrite = 0x10;
constexpr std::int32_t kSlopeOne = 0x00100000;

std::uint16_t maskOf(const zrqvsim::LoggedFrame& frame) {
    const std::string& p = frame.request.payload;
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(p[0]) << 8) |
                                      static_cast<std::uint8_t>(p[1]));
}

TEST(MathFormula, SignsAndOffsetMakeThePairReadTheGauge) {
    const struct {
        int method;
        int sign1;
        int sign2;
        double offset;
        const char* text;
    } cases[] = {
        {0, 1, 1, 5.0, "计算方法为：MATH = 5 - data1 - data2"},
        {1, 1, 0, 3.4, "计算方法为：MATH = 3.4 - data1 + data2"},
        {2, 0, 0, 1.0, "计算方法为：MATH = 1 + data1 + data2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        QStringList sunk;
        const ZRQVMainWindow::MathCalibrationResult r = ZRQVMainWindow::mathFormulaText(
            kProbe1, kProbe2, 3.0, c.method, [&](const QString& text) { sunk << text; });
        EXPECT_EQ(r.sign1Index, c.sign1);
        EXPECT_EQ(r.sign2Index, c.sign2);
        EXPECT_NEAR(r.offset, c.offset, 1e-12);
        const double s1 = r.sign1Index == 1 ? -1 : 1;
        const double s2 = r.sign2Index == 1 ? -1 : 1;
        EXPECT_NEAR(r.offset + s1 * kProbe1 + s2 * kProbe2, 3.0, 1e-12);
        EXPECT_EQ(sunk, QStringList{QString::fromUtf8(c.text)});
    }
}

class MathPage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        actionsSession({steadyController(kMask, 30, kProbe1), steadyController(kMask, 30, kProbe2)},
                       2);
    }

    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        for (int i = 0; i < 2; ++i) {
            zrqvsim::SimController& controller = session().controller(i);
            controller.clearFaults();
            controller.updateRecord([](zrqvsim::ControllerRecord& record) {
                record.outputMask = kMask;
                record.maps[2] = {kSlopeOne, 0};
                record.mathSign1 = 0;
                record.mathSign2 = 0;
            });
            zrqvsim::ControllerSettings settings = controller.settings();
            settings.heldPositionMm = i == 0 ? kProbe1 : kProbe2;
            controller.setSettings(settings);
        }
        openWindow();
    }

    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            session().controller(i).clearFaults();
        }
        driver.reset();
    }

    static AppSimulatorSession& session() { return actionsSession(); }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return driver->widget<T>(name);
    }

    // In SYNC measuring with the controllers' SYNC set-up as it stands.
    void enterMathPage(bool sync = false) {
        driver->enterMathPage(1, 2, sync ? MathMeasuring::SyncAsSetUp : MathMeasuring::Apart);
    }

    // Both controllers connected, device 1 current, neither streaming.
    void openWindow() {
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
        // Each case starts with quiet controllers, whatever an earlier one left behind.
        for (int id : {1, 2}) {
            if (session().controller(id - 1).streaming()) {
                sdkInstance()->SetDataOutputOff(id);
            }
        }
    }

    // A new window on the same controllers, this time watching their heartbeats.
    void reopenWithHeartbeat() {
        driver.reset();
        setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
        openWindow();
    }

    void clearLogs() {
        for (int i = 0; i < 2; ++i) {
            session().controller(i).clearFrameLog();
        }
    }

    // Types a value into a spin box and commits it with Return.
    static void typeValue(QAbstractSpinBox* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    std::unique_ptr<MainWindowDriver> driver;
};

TEST_F(MathPage, EnteringPairsTheProbesAndLeavingGoesBackWithProbe1Current) {
    enterMathPage();
    EXPECT_EQ(currentDevice()->mathMode, 1);
    EXPECT_FALSE(widget<QFrame>("m_pFrmDeviceInfo")->isEnabled());
    EXPECT_EQ(widget<QPushButton>("m_pBtnToMathWidget")->text(), QStringLiteral("跳转到主界面"));
    EXPECT_TRUE(widget<QPushButton>("m_pBtnToMathWidget")->isVisible());
    EXPECT_TRUE(widget<QLabel>("m_pLblAntiInterference")->isHidden());
    EXPECT_TRUE(widget<SwitchButton>("m_pSbtnAntiInterference")->isHidden());
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 1);

    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    EXPECT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);
    EXPECT_EQ(currentDevice()->mathMode, 0);
    EXPECT_TRUE(widget<QFrame>("m_pFrmDeviceInfo")->isEnabled());
    EXPECT_EQ(widget<QPushButton>("m_pBtnToMathWidget")->text(), QStringLiteral("跳转到Math界面"));
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 1);

    // A cancelled pairing leaves the main page as it is.
    ModalAnswer<ZRQVMathDeviceSelectDlg> cancel([](ZRQVMathDeviceSelectDlg* dialog) {
        QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    ASSERT_TRUE(cancel.answered());
    EXPECT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);
    EXPECT_EQ(currentDevice()->mathMode, 0);

    // Synchronous measuring offers the anti-interference switch.
    enterMathPage(true);
    EXPECT_FALSE(widget<QLabel>("m_pLblAntiInterference")->isHidden());
    EXPECT_FALSE(widget<SwitchButton>("m_pSbtnAntiInterference")->isHidden());
}

// With one controller left the MATH page has nothing to combine, and its disabled device strip
// and vanished page button would leave the operator no way to search, connect or go back: the
// window returns to the device page by itself, stops what the page started and says why.
TEST_F(MathPage, LosingTheLinkToAProbeBringsTheDevicePageBackWithItsStripUsable) {
    const struct {
        const char* what;
        int silentDevice;
        bool acquiring;
        int currentAfter;  // probe 1 while linked, else the device left
    } cases[] = {
        {"probe 2 falls silent while the pair acquires", 2, true, 1},
        {"probe 1 falls silent on an idle page", 1, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reopenWithHeartbeat();
        enterMathPage();
        if (c.acquiring) {
            QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil(
                [] {
                    return session().controller(0).streaming() &&
                           session().controller(1).streaming();
                },
                15000));
        }
        const int left = 3 - c.silentDevice;
        zrqvsim::SimController& silent = session().controller(c.silentDevice - 1);
        silent.setSilent(true);
        auto* stack = widget<QStackedWidget>("m_pStkWdGraph");
        const bool back = waitUntil([&] { return stack->currentIndex() == 0; }, 20000);
        silent.setSilent(false);
        ASSERT_TRUE(back) << driver->logText().toStdString();

        EXPECT_EQ(currentDevice()->deviceIds, QVector<int>{left});
        EXPECT_EQ(currentDevice()->mathMode, 0);
        EXPECT_EQ(currentDevice()->currentDeviceId.load(), c.currentAfter);
        auto* toMath = widget<QPushButton>("m_pBtnToMathWidget");
        EXPECT_EQ(toMath->text(), QStringLiteral("跳转到Math界面"));
        EXPECT_TRUE(waitUntil([&] { return toMath->isHidden(); }, 15000));
        EXPECT_TRUE(driver->logText().contains(QStringLiteral("已连接设备少于两台，已返回主界面")))
            << driver->logText().toStdString();
        // What the page's start switched on is off again.
        EXPECT_TRUE(waitUntil([&] { return !session().controller(left - 1).streaming(); }, 15000));
        EXPECT_FALSE(driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->isSampling());

        // The strip works again: a search asks the network, the lost controller connects again,
        // and with the pair back the page button returns.
        ASSERT_TRUE(widget<QFrame>("m_pFrmDeviceInfo")->isEnabled());
        auto* search = widget<QToolButton>("m_pBtnRefreshDevice");
        ASSERT_TRUE(search->isEnabled());
        clearLogs();
        QTest::mouseClick(search, Qt::LeftButton);
        EXPECT_GT(session().controller(left - 1).countFrames(kCmdConnectionRequest), 0u);
        ZRQVDeviceWidget* lost = driver->panelOfDevice(c.silentDevice);
        ASSERT_NE(lost, nullptr);
        EXPECT_TRUE(driver->connectPanel(lost));
        EXPECT_TRUE(waitUntil([&] { return toMath->isVisible(); }, 15000));
    }
}

TEST_F(MathPage, SignsAndOffsetGoToProbe1AndTheCombinedValueFollowsThem) {
    enterMathPage();
    auto* sign1 = widget<QComboBox>("m_pCbxMathSign1");
    chooseRow(sign1, 1);
    ASSERT_EQ(sign1->currentIndex(), 1);
    EXPECT_TRUE(waitUntil([] { return session().controller(0).record().mathSign1 == 1; }, 15000));
    EXPECT_EQ(session().controller(1).record().mathSign1, 0);

    typeValue(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset"), QStringLiteral("2.5"));
    EXPECT_TRUE(waitUntil([] { return session().controller(0).record().maps[2].offset == 2500000; },
                          15000));
    EXPECT_EQ(session().controller(0).record().maps[2].slope, kSlopeOne);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString log = driver->logText();
            return log.contains(QStringLiteral("设置MATH符号成功")) &&
                   log.contains(QStringLiteral("设置MATH偏移值成功"));
        },
        15000))
        << driver->logText().toStdString();

    // Acquiring on the page: 2.5 - probe 1 + probe 2.
    QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    auto* math = widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath");
    const bool combined = waitUntil(
        [&] { return std::abs(math->value() - (2.5 - kProbe1 + kProbe2)) < 1e-9; }, 10000);
    EXPECT_TRUE(combined) << math->value();
    EXPECT_NEAR(widget<QDoubleSpinBox>("m_pSbxRealTimeDataPrime")->value(), kProbe1, 1e-9);
    EXPECT_NEAR(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMinor")->value(), kProbe2, 1e-9);
    ASSERT_TRUE(session().controller(0).streaming());
    ASSERT_TRUE(session().controller(1).streaming());

    // Leaving the page while acquiring stops both probes.
    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil(
        [] { return !session().controller(0).streaming() && !session().controller(1).streaming(); },
        15000));
}

// The enlarged value shows the title's own value; probe 1 and probe 2 borrow the data type and
// colour of position 2 and position 1, the MATH result those of thickness. The values are those
// the page measured, held after the operator's stop.
TEST_F(MathPage, DoubleClickingATitleShowsItsValueLargeWithTheDataTypeItBorrows) {
    enterMathPage();
    const struct {
        const char* label;
        const char* box;
        double value;
        int dataTypeRow;
        const char* dataTypeName;
    } cases[] = {
        {"m_pLblRealTimeDataPrime", "m_pSbxRealTimeDataPrime", kProbe1, 2, "位置2"},
        {"m_pLblRealTimeDataMinor", "m_pSbxRealTimeDataMinor", kProbe2, 1, "位置1"},
        {"m_pLblRealTimeDataMath", "m_pSbxRealTimeDataMath", kProbe1 + kProbe2, 3, "厚度"},
    };
    auto* sample = widget<QToolButton>("m_pTbtnDataSample");
    QTest::mouseClick(sample, Qt::LeftButton);
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(std::begin(cases), std::end(cases), [&](const auto& c) {
                return std::abs(widget<QDoubleSpinBox>(c.box)->value() - c.value) < 1e-9;
            });
        },
        15000));
    QTest::mouseClick(sample, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [] { return !session().controller(0).streaming() && !session().controller(1).streaming(); },
        15000));
    auto* bigNumber = driver->window()->findChild<KVBigNumDlg*>();
    ASSERT_NE(bigNumber, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* title = widget<QLabel>(c.label);
        ASSERT_TRUE(title->isVisible());
        QTest::mouseDClick(title, Qt::LeftButton);
        EXPECT_TRUE(bigNumber->isVisible());
        EXPECT_EQ(bigNumber->windowTitle(), title->text());
        EXPECT_EQ(widget<QComboBox>("m_pCbxDataType")->currentIndex(), c.dataTypeRow);
        EXPECT_EQ(widgetOf<QLabel>(bigNumber, "label")->text(), QString::fromUtf8(c.dataTypeName));
        const QString shown = widgetOf<QLabel>(bigNumber, "m_pLblData")->text();
        EXPECT_TRUE(shown.startsWith(QLatin1Char('+'))) << shown.toStdString();
        EXPECT_NEAR(shown.toDouble(), c.value, 1e-6) << shown.toStdString();
    }
    bigNumber->hide();
}

TEST_F(MathPage, ARecordingOnThePageHoldsProbe1Probe2AndTheResult) {
    enterMathPage();
    const QString folder = appTestWorkingDirectory() + QStringLiteral("/math-records");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    KVFilePathReserve::instance().folders[QStringLiteral("m_recordWidgetSingle")] = folder;
    auto* recorder = widget<KVDataFileRecordWidget>("m_recordWidgetSingle");
    auto* record = widgetOf<QToolButton>(recorder, "m_pBtnRecord");
    auto* sample = widget<QToolButton>("m_pTbtnDataSample");

    QTest::mouseClick(record, Qt::LeftButton);
    QTest::mouseClick(sample, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return recorder->recorders[0].rowsWritten() >= 50; }, 15000));
    QTest::mouseClick(sample, Qt::LeftButton);
    ASSERT_TRUE(driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(15000));
    processEventsFor(50);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !recorder->isStopping(); }, 15000));

    const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = readLines(folder + QLatin1Char('/') + files.first());
    ASSERT_GT(lines.size(), 50);
    EXPECT_EQ(lines.first(), QStringLiteral("探头1,探头2,MATH"));
    for (int row = 1; row < lines.size(); ++row) {
        const QStringList fields = csvFields(lines[row]);
        ASSERT_EQ(fields.size(), 3) << lines[row].toStdString();
        EXPECT_NEAR(fields[0].toDouble(), kProbe1, 1e-9) << row;
        EXPECT_NEAR(fields[1].toDouble(), kProbe2, 1e-9) << row;
    }
}

TEST_F(MathPage, GaugeCalibrationWritesOffsetAndSignsAndPutsEverythingBack) {
    enterMathPage();
    // Probe 1 streams, probe 2 does not: each ends as it was.
    ASSERT_EQ(sdkInstance()->SetDataOutputOn(1), ZRQV_SUCCESS);
    ASSERT_TRUE(waitUntil([] { return session().controller(0).streaming(); }, 15000));
    clearLogs();

    widget<QComboBox>("m_pCbxMeasureMethod")->setCurrentIndex(0);
    typeValue(widget<QDoubleSpinBox>("m_pDsbxGaugeBlockThickness"), QStringLiteral("3"));
    QTest::mouseClick(widget<QPushButton>("m_pBtnMathCalibration"), Qt::LeftButton);

    EXPECT_EQ(session().controller(0).record().maps[2].offset, 5000000);
    EXPECT_EQ(session().controller(0).record().mathSign1, 1);
    EXPECT_EQ(session().controller(0).record().mathSign2, 1);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value(), 5.0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString log = driver->logText();
            return log.contains(QStringLiteral("计算方法为：MATH = 5 - data1 - data2")) &&
                   log.contains(QStringLiteral("设置MATH偏移值成功"));
        },
        15000))
        << driver->logText().toStdString();

    // Both probes streamed position 1 only for the measurement, then their own selection again.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto writes = framesOf(i, kCmdOutputData, kWrite);
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(maskOf(writes[0]), 0x0004);
        EXPECT_EQ(maskOf(writes[1]), kMask);
        EXPECT_EQ(session().controller(i).record().outputMask, kMask);
    }
    EXPECT_TRUE(session().controller(0).streaming());
    EXPECT_FALSE(session().controller(1).streaming());
    sdkInstance()->SetDataOutputOff(1);
}

// A gauge calibration during the page's run switches both probes to position 1 alone, their
// outputs off and on, and back: the sample numbers that skips are the program's own doing, so
// no line says samples are missing, and the run goes on with the calibrated formula.
TEST_F(MathPage, ACalibrationDuringARunSaysNothingOfMissingSamples) {
    enterMathPage();
    auto* math = widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath");
    const auto mathIs = [&](double value) {
        return waitUntil([&] { return std::abs(math->value() - value) < 1e-9; }, 15000);
    };
    QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    ASSERT_TRUE(mathIs(kProbe1 + kProbe2)) << math->text().toStdString();

    widget<QComboBox>("m_pCbxMeasureMethod")->setCurrentIndex(0);
    typeValue(widget<QDoubleSpinBox>("m_pDsbxGaugeBlockThickness"), QStringLiteral("3"));
    QTest::mouseClick(widget<QPushButton>("m_pBtnMathCalibration"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString log = driver->logText();
            return log.contains(QStringLiteral("计算方法为：MATH = 5 - data1 - data2")) &&
                   log.contains(QStringLiteral("设置MATH偏移值成功"));
        },
        15000))
        << driver->logText().toStdString();
    // The run goes on, on the gauge's formula.
    EXPECT_TRUE(mathIs(5.0 - kProbe1 - kProbe2)) << math->text().toStdString();
    EXPECT_TRUE(session().controller(0).streaming());
    EXPECT_TRUE(session().controller(1).streaming());
    // Batches from after the switch back, then what the gap watch makes of the run.
    ZRQVAcquisitionSession& acquisition = driver->window()->acquisitionSession();
    processEventsFor(1000);
    acquisition.watches().reportSampleGaps();
    QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    ASSERT_TRUE(driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(15000));
    acquisition.watches().reportSampleGaps();
    processEventsFor(300);
    EXPECT_FALSE(driver->logText().contains(QStringLiteral("采样编号不连续")))
        << driver->logText().toStdString();
}

TEST_F(MathPage, AnInvalidReadingEndsTheCalibrationBeforeAnythingIsWritten) {
    enterMathPage();
    for (const double invalid : {-2147.483647, 2147.483647}) {
        SCOPED_TRACE(invalid);
        zrqvsim::ControllerSettings settings = session().controller(1).settings();
        settings.heldPositionMm = invalid;
        session().controller(1).setSettings(settings);
        clearLogs();
        QTest::mouseClick(widget<QPushButton>("m_pBtnMathCalibration"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil(
            [&] { return driver->logText().contains(QStringLiteral("探头2测量值无效")); }, 15000));
        EXPECT_TRUE(framesOf(0, kCmdMap, kWrite).empty());
        EXPECT_EQ(session().controller(0).record().maps[2].offset, 0);
        EXPECT_EQ(session().controller(0).record().mathSign1, 0);
        EXPECT_EQ(session().controller(1).record().outputMask, kMask);
        EXPECT_EQ(session().controller(0).record().outputMask, kMask);
        QMetaObject::invokeMethod(widget<QWidget>("m_ptxtLog"), "clear");
        QMetaObject::invokeMethod(widget<QWidget>("m_ptxtLogMulti"), "clear");
    }
}

TEST_F(MathPage, AProbeWithoutMeasurementEndsTheCalibrationAndStreamsAgain) {
    enterMathPage();
    ASSERT_EQ(sdkInstance()->SetDataOutputOn(2), ZRQV_SUCCESS);
    ASSERT_TRUE(waitUntil([] { return session().controller(1).streaming(); }, 15000));
    zrqvsim::CommandFault silent;
    silent.ignore = true;
    session().controller(0).setFault(kCmdSingleMeasure, silent);
    clearLogs();

    QTest::mouseClick(widget<QPushButton>("m_pBtnMathCalibration"), Qt::LeftButton);
    EXPECT_FALSE(framesOf(0, kCmdSingleMeasure).empty());
    EXPECT_TRUE(framesOf(1, kCmdSingleMeasure).empty());
    EXPECT_TRUE(framesOf(0, kCmdMap, kWrite).empty());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(session().controller(i).record().outputMask, kMask) << i;
    }
    EXPECT_TRUE(waitUntil([] { return session().controller(1).streaming(); }, 15000));
    EXPECT_FALSE(session().controller(0).streaming());
    sdkInstance()->SetDataOutputOff(2);
}

TEST_F(MathPage, SelectionArchiveWritesBackOnlyWhatItHolds) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const auto writesTo = [](int controller) {
        return framesOf(controller, kCmdOutputData, kWrite);
    };

    // Nothing archived, no SDK: restoring writes nothing at all.
    clearLogs();
    ZRQVDataSelBackUp empty(sdk);
    empty.restore(1);
    ZRQVDataSelBackUp none(nullptr);
    none.backup(1);
    none.restore(1);
    ZRQVDataSelBackUp unknown(sdk);
    unknown.backup(99);
    unknown.restore(1);
    EXPECT_TRUE(writesTo(0).empty());

    // Device 2 archived: device 1 has no entry and keeps its selection; device 2 gets its own.
    ZRQVDataSelBackUp archive(sdk);
    archive.backup(2);
    ASSERT_EQ(sdk->SetOutputDataSelection(2, 0x0005), ZRQV_SUCCESS);
    ASSERT_EQ(sdk->SetOutputDataSelection(1, 0x0005), ZRQV_SUCCESS);
    clearLogs();
    archive.restore(1);
    archive.restore(2);
    EXPECT_TRUE(writesTo(0).empty());
    ASSERT_EQ(writesTo(1).size(), 1u);
    EXPECT_EQ(maskOf(writesTo(1).front()), kMask);
    EXPECT_EQ(session().controller(0).record().outputMask, 0x0005);
    EXPECT_EQ(session().controller(1).record().outputMask, kMask);
}

// Another thread (the recovery's) may change a selection while the archive writes it back: cued
// by the write back (answered late), its write is made of the archived selection, never of the
// one before, which would overwrite it.
TEST_F(MathPage, ASelectionWrittenWhileTheArchiveWritesBackIsMadeOfTheArchivedOne) {
    constexpr std::uint16_t kThickness = 0x0010;
    ZRQVProtocolImpl* sdk = sdkInstance();
    ASSERT_EQ(sdk->GetOutputDataSelection(2, nullptr), ZRQV_SUCCESS);
    ZRQVDataSelBackUp archive(sdk);
    archive.backup(2);
    ASSERT_EQ(sdk->SetOutputDataSelection(2, 0x0005), ZRQV_SUCCESS);
    {
        SelectionWriteOnCue other(session().controller(1), kCmdOutputData, kWrite, 2, kThickness);
        archive.restore(2);
        EXPECT_EQ(other.result(), ZRQV_SUCCESS);
    }
    EXPECT_EQ(session().controller(1).record().outputMask, kMask | kThickness);
    EXPECT_EQ(sdk->GetDeviceConfig(2).outputDataSelection, kMask | kThickness);
}

}  // namespace
