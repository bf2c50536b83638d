// What the window shows and says of its controllers, through the real window against eight
// simulated controllers: a value stands only under the controller that sent it (the device page
// after another controller became current, also by way of the MATH page); a run that stops for
// any cause but the operator's says so in the log pane, on the page the operator reads, and
// leaves every view with "NoData" and the no-data note; eight sub-windows of a run whose current
// controller is unlinked; the frame-check lines, once per link.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "KVBigNumDlg.h"
#include "LoopbackAddress.h"
#include "NoDataNote.h"
#include "OutputSelectionWrites.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSelectionDlg.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

constexpr int kWaitMs = 30000;
constexpr int kControllers = 8;
// The eighth controller's frames carry no CRC.
constexpr int kUncheckedDevice = 8;
const QString kNoData = QStringLiteral("NoData");
const char kStopped[] = "数据刷新已停止";

class MainWindowStates : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        std::vector<zrqvsim::ControllerConfig> configs(kControllers, controllerConfig());
        configs[kUncheckedDevice - 1].settings.trailerCarriesCrc = false;
        ASSERT_TRUE(dataSession(configs, kControllers).running());
    }
    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        driver = std::make_unique<MainWindowDriver>();
    }
    void TearDown() override { driver.reset(); }

    template <typename T = QWidget>
    T* widget(const char* name) const {
        return driver->widget<T>(name);
    }
    ZRQVMainWindow* window() const { return driver->window(); }
    ZRQVSingleDataSampleThrd* thread() const {
        return window()->findChild<ZRQVSingleDataSampleThrd*>();
    }
    QString nameOf(int deviceId) const {
        return driver->panelOfDevice(deviceId)->stateButton()->text();
    }
    QString text(const char* box) const { return widget<QDoubleSpinBox>(box)->text(); }
    bool noteShown(const char* plot) const {
        return NoDataNote::of(widget<QCustomPlot>(plot))->isShown();
    }
    QString bigNumber() const {
        return window()->findChild<KVBigNumDlg*>()->findChild<QLabel*>("m_pLblData")->text();
    }
    // The caption the large display shows its value under.
    QString bigNumberCaption() const {
        return window()->findChild<KVBigNumDlg*>()->findChild<QLabel*>("label")->text();
    }
    int linesWith(const QString& part) const {
        return static_cast<int>(driver->logText().split(QLatin1Char('\n')).filter(part).size());
    }
    QString paneText(const char* pane) const { return widget<QPlainTextEdit>(pane)->toPlainText(); }

    // The device page's sampling switch.
    void clickSample() {
        QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    }
    // Samples the current controller on the device page until its readouts and curve show it.
    void sampleUntilShown() {
        chooseRow(widget<QComboBox>("m_pCbxDataType"), 1);  // position 1
        clickSample();
        ASSERT_TRUE(thread()->isSampling());
        ASSERT_TRUE(waitUntil(
            [&] {
                return text("m_pSbxSampleNum2") != kNoData && !noteShown("m_pCpltData") &&
                       widget<QCustomPlot>("m_pCpltData")->graph(1)->dataCount() > 0;
            },
            kWaitMs))
            << text("m_pSbxSampleNum2").toStdString();
    }
    void stopSampling() {
        clickSample();
        ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
    }
    // Every readout of the device page, its large display and its curve say they have no value.
    void expectDevicePageShowsNothing() {
        for (const char* box : {"m_pSbxTimeStamp", "m_pSbxSampleNum2", "m_pSbxDist1"}) {
            EXPECT_EQ(text(box), kNoData) << box;
        }
        EXPECT_EQ(bigNumber(), kNoData);
        EXPECT_TRUE(noteShown("m_pCpltData"));
    }

    static QString valueTextOf(ZRQVDataSubWindow* sub) {
        return sub->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxRealTimeData"))->text();
    }
    static bool subShowsValue(ZRQVDataSubWindow* sub) {
        return sub->showsValue() && valueTextOf(sub) != kNoData &&
               !NoDataNote::of(sub->findChild<QCustomPlot*>())->isShown();
    }
    static bool subShowsNothing(ZRQVDataSubWindow* sub) {
        return !sub->showsValue() && valueTextOf(sub) == kNoData &&
               NoDataNote::of(sub->findChild<QCustomPlot*>())->isShown();
    }
    void startAllDevices() {
        QTest::mouseClick(widget<QToolButton>("m_pBtnDataAcq"), Qt::LeftButton);
        ASSERT_TRUE(thread()->isSampling());
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<ZRQVDataSubWindow*> subs = driver->subWindows();
                return std::all_of(subs.begin(), subs.end(), subShowsValue);
            },
            kWaitMs));
    }

    std::unique_ptr<MainWindowDriver> driver;
};

// Controller 3 sampled on the device page and stopped; controller 1 made current by its state
// button: its time stamp, sample number and position read "NoData" (the values were 3's), and so
// do the large display and the curve, until 1's own values come.
TEST_F(MainWindowStates, AnotherCurrentControllerShowsNoneOfTheLastOnesValues) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 3}));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(3));
    window()->findChild<KVBigNumDlg*>()->show();
    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    ASSERT_NO_FATAL_FAILURE(stopSampling());
    // The operator's stop holds the values.
    EXPECT_NE(text("m_pSbxSampleNum2"), kNoData);
    EXPECT_FALSE(noteShown("m_pCpltData"));

    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(1));
    expectDevicePageShowsNothing();
    // Choosing a controller stops no run here: no run was on.
    EXPECT_EQ(linesWith(QString::fromUtf8(kStopped)), 0) << driver->logText().toStdString();

    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    EXPECT_NE(bigNumber(), kNoData);
    ASSERT_NO_FATAL_FAILURE(stopSampling());
    window()->findChild<KVBigNumDlg*>()->hide();
}

// Controller 1 running with the large display on its sample number; controller 3 made current by
// its state button: the run ends, and the large display's four statistics read "NoData" and the
// curve holds none of 1's points, until 3's own values come. The operator's stop keeps them.
TEST_F(MainWindowStates, AnotherCurrentControllerLeavesNoneOfTheLastOnesCurveOrStatistics) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 3}));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(1));
    auto* bigNumbers = window()->findChild<KVBigNumDlg*>();
    bigNumbers->show();
    QCustomPlot* curve = widget<QCustomPlot>("m_pCpltData");
    const auto statistics = [&] {
        QStringList texts;
        for (const char* box : {"m_pDsbxPeakToPeak", "m_pDsbxMean", "m_pDsbxMax", "m_pDsbxMin"}) {
            texts << bigNumbers->findChild<QDoubleSpinBox*>(QString::fromLatin1(box))->text();
        }
        return texts;
    };
    const QStringList none = {kNoData, kNoData, kNoData, kNoData};
    const auto sampleNumbers = [&] {
        chooseRow(widget<QComboBox>("m_pCbxDataType"), 0);  // sample number
        clickSample();
        ASSERT_TRUE(waitUntil(
            [&] { return curve->graph(0)->dataCount() >= 500 && statistics() != none; }, kWaitMs))
            << statistics().join(' ').toStdString();
    };

    // The operator's stop: curve and statistics of the controller that ran stand.
    ASSERT_NO_FATAL_FAILURE(sampleNumbers());
    ASSERT_NO_FATAL_FAILURE(stopSampling());
    const int points = curve->graph(0)->dataCount();
    const QStringList held = statistics();
    EXPECT_NE(held, none);
    processEventsFor(300);
    EXPECT_EQ(curve->graph(0)->dataCount(), points);
    EXPECT_EQ(statistics(), held);
    EXPECT_FALSE(noteShown("m_pCpltData"));

    // Another controller made current while 1 runs.
    ASSERT_NO_FATAL_FAILURE(sampleNumbers());
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(3));
    ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
    EXPECT_EQ(curve->graph(0)->dataCount(), 0);
    EXPECT_EQ(statistics(), none);
    EXPECT_EQ(bigNumber(), kNoData);
    EXPECT_TRUE(noteShown("m_pCpltData"));
    // A search does not bring them back.
    QTest::mouseClick(widget<QToolButton>("m_pBtnRefreshDevice"), Qt::LeftButton);
    EXPECT_EQ(curve->graph(0)->dataCount(), 0);
    EXPECT_EQ(statistics(), none);

    // Until 3's own values come.
    ASSERT_NO_FATAL_FAILURE(sampleNumbers());
    EXPECT_NE(bigNumber(), kNoData);
    ASSERT_NO_FATAL_FAILURE(stopSampling());
    bigNumbers->hide();
}

// The same by way of the MATH page: controller 3 sampled, controllers 1 and 2 paired and
// measured, back to the main page with controller 1 current: nothing of 3's stands.
TEST_F(MainWindowStates, BackFromTheMathPageTheNewCurrentControllerShowsNoneOfTheOldOnes) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 2, 3}));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(3));
    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    ASSERT_NO_FATAL_FAILURE(stopSampling());

    ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(1, 2));
    clickSample();
    ASSERT_TRUE(thread()->isSampling());
    EXPECT_TRUE(waitUntil([&] { return text("m_pSbxRealTimeDataMath") != kNoData; }, kWaitMs));
    // Leaving the page stops its run and says so.
    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
    ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);
    ASSERT_EQ(currentDevice()->currentDeviceId.load(), 1);
    expectDevicePageShowsNothing();
    EXPECT_EQ(linesWith(QStringLiteral("已离开数据刷新所在的页面")), 1)
        << driver->logText().toStdString();
}

// Controller 3 sampled on the device page and stopped, then made probe 1 of a synchronous MATH
// pair, measured and stopped by the operator, back to the main page: the device page's table
// holds probe 1's last sample of the MATH run (held, all of one sample), never the older run's
// values, and the curve, which holds none of them, says it has no data.
TEST_F(MainWindowStates, BackFromASyncMathRunTheTableHoldsItsLastSample) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({2, 3}));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(3));
    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    ASSERT_NO_FATAL_FAILURE(stopSampling());

    ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(3, 2, MathMeasuring::SyncSetUpByDialog));
    clickSample();
    ASSERT_TRUE(thread()->isSampling());
    // The last batch the MATH run showed.
    ZRQVDataBatch last;
    QObject::connect(&window()->acquisitionSession(), &ZRQVAcquisitionSession::singleBatchReady,
                     window(), [&](const ZRQVDataBatch& batch) { last = batch; });
    EXPECT_TRUE(waitUntil([&] { return text("m_pSbxRealTimeDataPrime") != kNoData; }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(stopSampling());
    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);
    ASSERT_EQ(currentDevice()->currentDeviceId.load(), 3);
    ASSERT_FALSE(last.column(2).isEmpty());
    // A channel of that batch reads its last value; one it lacked reads "NoData", never the
    // value the earlier run left.
    const struct {
        const char* box;
        int channel;
    } cells[] = {{"m_pSbxSampleNum2", 1}, {"m_pSbxDist1", 2}, {"m_pSbxDist2", 3}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.box);
        const QVector<double>& values = last.column(cell.channel);
        if (values.isEmpty()) {
            EXPECT_EQ(text(cell.box), kNoData);
        } else {
            EXPECT_NEAR(widget<QDoubleSpinBox>(cell.box)->value(), values.last(), 1e-3);
        }
    }
    EXPECT_TRUE(noteShown("m_pCpltData"));
}

// Every cause of a stop but the operator's: one line in the log pane the operator reads, naming
// the cause, and no view shows a value of the run any more.
TEST_F(MainWindowStates, ARunStoppedForAnyOtherCauseSaysWhyAndShowsNothing) {
    struct Case {
        const char* what;
        bool allDevices;  // a run of the measure page (else the device page's)
        std::function<void(MainWindowStates&)> cause;
        std::function<QString(MainWindowStates&)> line;
        const char* pane;  // where the line shows
    };
    const Case cases[] = {
        {"another current controller", false,
         [](MainWindowStates& t) {
             QTest::mouseClick(t.driver->panelOfDevice(2)->stateButton(), Qt::LeftButton);
         },
         [](MainWindowStates& t) {
             return QStringLiteral("数据刷新已停止（当前设备已切换为%1），各视图不再显示数值")
                 .arg(t.nameOf(2));
         },
         "m_ptxtLog"},
        {"a search", false, [](MainWindowStates& t) { t.driver->refresh(); },
         [](MainWindowStates&) {
             return QStringLiteral("数据刷新已停止（开始搜索设备），各视图不再显示数值");
         },
         "m_ptxtLog"},
        {"the port changed", false,
         [](MainWindowStates& t) {
             const int port = loopback::freeUdpPort(dataSession().bindAddressText());
             ASSERT_NE(port, 0);
             t.driver->confirmCommSelect(port);
         },
         [](MainWindowStates&) {
             return QStringLiteral("数据刷新已停止（本地端口已关闭或更换），各视图不再显示数值");
         },
         "m_ptxtLog"},
        {"the page left", true,
         [](MainWindowStates& t) {
             QTest::mouseClick(t.widget<QToolButton>("m_pTbtnEnterSpectrumFrame"), Qt::LeftButton);
         },
         [](MainWindowStates&) {
             return QStringLiteral(
                 "数据刷新已停止（已离开数据刷新所在的页面），各视图不再显示数值");
         },
         // Said on the page the operator goes to, though the stop comes before the slide.
         "m_ptxtLog"},
        {"the current controller unlinked", true,
         [](MainWindowStates& t) { t.driver->panelOfDevice(1)->connectButton()->click(); },
         [](MainWindowStates& t) {
             return QStringLiteral("数据刷新已停止（%1已断开连接），各视图不再显示数值")
                 .arg(t.nameOf(1));
         },
         "m_ptxtLogMulti"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.reset();
        driver = std::make_unique<MainWindowDriver>();
        ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 2}));
        ASSERT_NO_FATAL_FAILURE(driver->selectDevice(1));
        const QString line = c.line(*this);
        if (c.allDevices) {
            ASSERT_NO_FATAL_FAILURE(driver->openMeasurePage(2));
            ASSERT_NO_FATAL_FAILURE(startAllDevices());
        } else {
            ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
        }
        const QList<ZRQVDataSubWindow*> subs = driver->subWindows();

        ASSERT_NO_FATAL_FAILURE(c.cause(*this));
        ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
        EXPECT_TRUE(waitUntil([&] { return paneText(c.pane).contains(line); }, kWaitMs))
            << driver->logText().toStdString();
        EXPECT_EQ(linesWith(QString::fromUtf8(kStopped)), 1) << driver->logText().toStdString();
        if (c.allDevices) {
            for (ZRQVDataSubWindow* sub : subs) {
                EXPECT_TRUE(subShowsNothing(sub)) << sub->windowTitle().toStdString();
            }
        } else {
            EXPECT_EQ(text("m_pSbxSampleNum2"), kNoData);
            EXPECT_TRUE(noteShown("m_pCpltData"));
        }
    }
    // The operator's own stop says nothing of the kind and holds the values.
    driver.reset();
    driver = std::make_unique<MainWindowDriver>();
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1}));
    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    ASSERT_NO_FATAL_FAILURE(stopSampling());
    EXPECT_EQ(linesWith(QString::fromUtf8(kStopped)), 0) << driver->logText().toStdString();
    EXPECT_NE(text("m_pSbxSampleNum2"), kNoData);
}

// Eight sub-windows in a run of all eight controllers, and the operator unlinks the current one:
// the whole run stops, as a switch of the current controller does, and the log pane says that
// and why; every sub-window shows that it no longer updates, the unlinked one's title names it
// as not connected.
TEST_F(MainWindowStates, UnlinkingTheCurrentOfEightStopsTheRunAndEverySubWindowSaysSo) {
    std::vector<int> all(kControllers);
    for (int i = 0; i < kControllers; ++i) {
        all[static_cast<std::size_t>(i)] = i + 1;
    }
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices(all));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(kControllers));
    const QString name8 = nameOf(kControllers);
    ASSERT_NO_FATAL_FAILURE(driver->openMeasurePage(kControllers));
    const QList<ZRQVDataSubWindow*> subs = driver->subWindows();
    ASSERT_EQ(subs.size(), kControllers);
    ASSERT_NO_FATAL_FAILURE(startAllDevices());
    QStringList titles;
    for (ZRQVDataSubWindow* sub : subs) {
        titles << sub->windowTitle();
    }

    driver->panelOfDevice(kControllers)->connectButton()->click();
    ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 1);
    const QString stopped =
        QStringLiteral("数据刷新已停止（%1已断开连接），各视图不再显示数值").arg(name8);
    EXPECT_TRUE(waitUntil([&] { return paneText("m_ptxtLogMulti").contains(stopped); }, kWaitMs))
        << driver->logText().toStdString();
    // One line: the run's end names the controller; no line of its sub-windows alone, as if the
    // others went on.
    processEventsFor(300);
    EXPECT_FALSE(driver->logText().contains(
        QStringLiteral("%1未连接，显示其数据的子窗口不再更新").arg(name8)))
        << driver->logText().toStdString();
    // Nor a failed output-off of the controller whose link the operator just ended.
    EXPECT_FALSE(driver->logText().contains(name8 + QStringLiteral("停止数据输出失败")))
        << driver->logText().toStdString();
    for (int i = 0; i < subs.size(); ++i) {
        ZRQVDataSubWindow* sub = subs[i];
        EXPECT_TRUE(subShowsNothing(sub)) << sub->windowTitle().toStdString();
        if (sub->dataSource().deviceId == kControllers) {
            EXPECT_TRUE(sub->windowTitle().contains(QStringLiteral("（未连接）")))
                << sub->windowTitle().toStdString();
        } else {
            EXPECT_EQ(sub->windowTitle(), titles[i]);
        }
    }
}

// A controller whose frames carry no CRC is named once per link, whenever the SDK judges it (not
// when the panel asks at connecting): again after a new link, not after a search. A checked
// controller whose frames keep failing is named once, with what to do.
TEST_F(MainWindowStates, TheFrameCheckIsToldOncePerLink) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, kUncheckedDevice}));
    const QString unchecked =
        QStringLiteral("%1发送的数据帧不带校验码").arg(nameOf(kUncheckedDevice));
    ASSERT_TRUE(waitUntil([&] { return linesWith(unchecked) == 1; }, kWaitMs))
        << driver->logText().toStdString();
    EXPECT_EQ(linesWith(QStringLiteral("发送的数据帧不带校验码")), 1);

    driver->refresh();
    ASSERT_TRUE(driver->panelOfDevice(kUncheckedDevice) != nullptr);
    ZRQVDeviceWidget* panel = driver->panelOfDevice(kUncheckedDevice);
    ASSERT_TRUE(panel->isDeviceConnected());
    // Past a few of the model's looks at the SDK.
    processEventsFor(1000);
    EXPECT_EQ(linesWith(unchecked), 1) << driver->logText().toStdString();

    QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isDeviceConnected(); }, kWaitMs));
    ASSERT_TRUE(driver->connectPanel(panel));
    EXPECT_TRUE(waitUntil([&] { return linesWith(unchecked) == 2; }, kWaitMs))
        << driver->logText().toStdString();

    const QString failing = QStringLiteral("%1的数据帧连续校验失败").arg(nameOf(1));
    const QString holds = QStringLiteral("%1的数据帧校验已恢复正常").arg(nameOf(1));
    ControllerStateModel& states = window()->acquisitionSession().states();
    states.noteFrameCheck(1, ControllerStateModel::FrameCheck::Failing);
    states.noteFrameCheck(1, ControllerStateModel::FrameCheck::Failing);
    EXPECT_EQ(linesWith(failing), 1) << driver->logText().toStdString();
    EXPECT_TRUE(driver->logText().contains(QStringLiteral("请断开后重新搜索并连接该设备")));
    // Holding again is said once, and only after a failure was said.
    states.noteFrameCheck(1, ControllerStateModel::FrameCheck::Checked);
    states.noteFrameCheck(1, ControllerStateModel::FrameCheck::Checked);
    EXPECT_EQ(linesWith(holds), 1) << driver->logText().toStdString();
    EXPECT_EQ(linesWith(QStringLiteral("的数据帧校验已恢复正常")), 1);
}

// The operator takes the sample number and position 1 out of the output selection during a run,
// with the large display on position 1, and puts the sample number back 2.5 s later: the large
// display never shows a value under the caption of a channel no longer sent, and no line calls
// the operator's own choice a stop or the samples not sent a gap.
TEST_F(MainWindowStates, TheOperatorsSelectionIsNeitherAStopNorAGap) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({3}));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(3));
    // Time stamp, sample number and position 1, whatever an earlier case chose.
    ASSERT_EQ(outputSelectionWrites().write(3, 0x0007), ZRQV_SUCCESS);
    QTest::mouseClick(widget<QPushButton>("m_pBtnBigNum"), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    ASSERT_TRUE(waitUntil([&] { return bigNumber() != kNoData; }, kWaitMs));
    EXPECT_EQ(bigNumberCaption(), QStringLiteral("位置1"));

    QTest::mouseClick(widget<QPushButton>("m_pBtnSelectData"), Qt::LeftButton);
    auto* selection = window()->findChild<ZRQVDataSelectionDlg*>();
    ASSERT_TRUE(waitUntil([&] { return selection->isVisible(); }, kWaitMs));
    const auto click = [&](const char* box) {
        auto* check = selection->findChild<QCheckBox*>(QString::fromLatin1(box));
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(8, check->height() / 2));
    };
    // A value under a caption is the value of the channel the caption names, or none.
    const auto captionTellsTheTruth = [&] {
        const QString caption = bigNumberCaption();
        const bool notSent =
            caption == QStringLiteral("位置1") || caption == QStringLiteral("采样编号");
        return !notSent || bigNumber() == kNoData;
    };
    click("m_pKbxSampleNum");
    click("m_pKbxDist1");
    ASSERT_EQ(dataSession().controller(2).record().outputMask, 0x0001);
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 2500) {
        ASSERT_TRUE(captionTellsTheTruth())
            << bigNumberCaption().toStdString() << " " << bigNumber().toStdString();
        processEventsFor(50);
    }
    click("m_pKbxSampleNum");
    ASSERT_EQ(dataSession().controller(2).record().outputMask, 0x0003);
    ASSERT_TRUE(waitUntil([&] { return text("m_pSbxSampleNum2") != kNoData; }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return bigNumber() != kNoData; }, kWaitMs));
    EXPECT_EQ(bigNumberCaption(), QStringLiteral("采样编号"));
    EXPECT_EQ(text("m_pSbxDist1"), kNoData);
    // Past the watches' next reports.
    processEventsFor(1500);
    selection->close();
    const QString log = driver->logText();
    EXPECT_FALSE(log.contains(QStringLiteral("缺失"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("未送来"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("停止送来"))) << log.toStdString();
    click("m_pKbxDist1");
    EXPECT_EQ(dataSession().controller(2).record().outputMask, 0x0007);
}

// Entering the MATH page while the device page runs stops that run and says so, once; leaving
// the page says so too.
TEST_F(MainWindowStates, EnteringTheMathPageStopsTheDevicePagesRunAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 2}));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(1));
    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(1, 2));
    ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
    EXPECT_EQ(widget<QToolButton>("m_pTbtnDataSample")->text(), QStringLiteral("刷新数据"));
    const QString left =
        QStringLiteral("数据刷新已停止（已离开数据刷新所在的页面），各视图不再显示数值");
    EXPECT_EQ(linesWith(left), 1) << driver->logText().toStdString();
    EXPECT_EQ(linesWith(QString::fromUtf8(kStopped)), 1) << driver->logText().toStdString();
}

// A synchronous MATH run whose probes restart slowly, their links lost: back on the main page
// with one line that names the lost link as the cause, and nothing about leaving the page.
TEST_F(MainWindowStates, ASyncMathRunWhosePairIsLostSaysItOnceTruly) {
    driver.reset();
    setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
    driver = std::make_unique<MainWindowDriver>();
    struct Wake {
        ~Wake() {
            for (std::size_t i : {std::size_t{1}, std::size_t{2}}) {
                dataSession().controller(i).setSilent(false);
                dataSession().controller(i).restart();
            }
        }
    } wake;
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({2, 3}));
    ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(3, 2, MathMeasuring::SyncSetUpByDialog));
    clickSample();
    ASSERT_TRUE(thread()->isSampling());
    ASSERT_TRUE(waitUntil([&] { return text("m_pSbxRealTimeDataPrime") != kNoData; }, kWaitMs));
    const QString probe1 = nameOf(3);
    const QString probe2 = nameOf(2);
    dataSession().controller(1).setSilent(true);
    dataSession().controller(2).setSilent(true);
    ASSERT_TRUE(waitUntil(
        [&] { return widget<QStackedWidget>("m_pStkWdGraph")->currentIndex() == 0; }, kWaitMs));
    ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
    processEventsFor(500);
    const QString log = driver->logText();
    EXPECT_EQ(linesWith(QString::fromUtf8(kStopped)), 1) << log.toStdString();
    EXPECT_EQ(linesWith(QStringLiteral("已连接设备少于两台，已返回主界面")), 1)
        << log.toStdString();
    EXPECT_EQ(linesWith(QStringLiteral("数据刷新已停止（%1心跳连接断开），已连接设备少于两台，"
                                       "已返回主界面")
                            .arg(probe1)) +
                  linesWith(QStringLiteral("数据刷新已停止（%1心跳连接断开），已连接设备少于两台，"
                                           "已返回主界面")
                                .arg(probe2)),
              1)
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("已离开数据刷新所在的页面"))) << log.toStdString();
}

// All eight controllers of a run restart slowly and lose their links: one line says why the
// run stopped, one line names each other lost link, every sub-window says its controller is not
// linked, and every panel shows what the SDK holds.
TEST_F(MainWindowStates, EightLostLinksEndTheRunOnceAndEveryViewSaysSo) {
    driver.reset();
    setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
    driver = std::make_unique<MainWindowDriver>();
    struct Wake {
        ~Wake() {
            for (std::size_t i = 0; i < kControllers; ++i) {
                dataSession().controller(i).setSilent(false);
            }
        }
    } wake;
    std::vector<int> all(kControllers);
    for (int i = 0; i < kControllers; ++i) {
        all[static_cast<std::size_t>(i)] = i + 1;
    }
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices(all));
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(1));
    QStringList names;
    for (int id = 1; id <= kControllers; ++id) {
        names << nameOf(id);
    }
    ASSERT_NO_FATAL_FAILURE(driver->openMeasurePage(kControllers));
    const QList<ZRQVDataSubWindow*> subs = driver->subWindows();
    ASSERT_NO_FATAL_FAILURE(startAllDevices());

    for (std::size_t i = 0; i < kControllers; ++i) {
        dataSession().controller(i).setSilent(true);
    }
    ASSERT_TRUE(waitUntil([&] { return currentDevice()->deviceIds.isEmpty(); }, kWaitMs));
    for (std::size_t i = 0; i < kControllers; ++i) {
        dataSession().controller(i).restart();
    }
    ASSERT_TRUE(thread()->waitUntilStopped(kWaitMs));
    processEventsFor(1000);
    const QString log = driver->logText();
    EXPECT_EQ(linesWith(QString::fromUtf8(kStopped)), 1) << log.toStdString();
    // The current controller's lost link is the run's cause, said in its line only.
    EXPECT_EQ(linesWith(QStringLiteral("数据刷新已停止（%1心跳连接断开）").arg(names[0])), 1)
        << log.toStdString();
    for (int i = 0; i < kControllers; ++i) {
        // Each lost link is said once: in the run's line or in its own.
        EXPECT_EQ(linesWith(names[i] + QStringLiteral("心跳连接断开")), 1)
            << names[i].toStdString() << "\n"
            << log.toStdString();
    }
    // A silence the lost link explains is no line of its own, nor is a silent controller's
    // unanswered output-off.
    EXPECT_EQ(linesWith(QStringLiteral("未送来采样数据")), 0) << log.toStdString();
    EXPECT_EQ(linesWith(QStringLiteral("停止数据输出失败")), 0) << log.toStdString();
    for (ZRQVDataSubWindow* sub : subs) {
        EXPECT_TRUE(subShowsNothing(sub)) << sub->windowTitle().toStdString();
        EXPECT_TRUE(sub->windowTitle().contains(QStringLiteral("（未连接）")))
            << sub->windowTitle().toStdString();
    }
    for (int id = 1; id <= kControllers; ++id) {
        EXPECT_EQ(driver->panelOfDevice(id)->isDeviceConnected(), sdkInstance()->isConnected(id))
            << id;
    }
}

// A synchronous MATH run, stopped; controller 3 run on the device page with the large display
// open; the MATH page entered again, measuring apart, and started: the large display shows none
// of the older runs' values while the page's plots move.
TEST_F(MainWindowStates, TheLargeDisplayShowsOnlyThePagesOwnValue) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({2, 3}));
    ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(3, 2, MathMeasuring::SyncSetUpByDialog));
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return text("m_pSbxRealTimeDataPrime") != kNoData; }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(stopSampling());
    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(driver->selectDevice(3));
    QTest::mouseClick(widget<QPushButton>("m_pBtnBigNum"), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(sampleUntilShown());
    ASSERT_TRUE(waitUntil([&] { return bigNumber() != kNoData; }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(stopSampling());

    ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(3, 2));
    clickSample();
    ASSERT_TRUE(thread()->isSampling());
    ASSERT_TRUE(waitUntil([&] { return text("m_pSbxRealTimeDataMath") != kNoData; }, kWaitMs));
    EXPECT_EQ(bigNumber(), kNoData);
    // Chosen by its title, the MATH value shows, and moves.
    auto* mathTitle = widget<QLabel>("m_pLblRealTimeDataMath");
    QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier,
                       mathTitle->mapTo(window(), mathTitle->rect().center()));
    EXPECT_TRUE(waitUntil([&] { return bigNumber() != kNoData; }, kWaitMs));
    const QString first = bigNumber();
    EXPECT_TRUE(waitUntil([&] { return bigNumber() != first; }, kWaitMs));
}

// A line logged while the page slides goes to the pane of the page coming: the page going is
// hidden, and the operator reads the other one.
TEST_F(MainWindowStates, ALineDuringAPageSlideReachesThePaneOfThePageComing) {
    window()->onMultidevdisplay(true);
    QTest::mouseClick(widget<QToolButton>("m_pTbtnBackMeasureFrame"), Qt::LeftButton);
    emit window()->sendLog(QStringLiteral("toward the measure page"));
    ASSERT_TRUE(waitUntil(
        [&] { return widget<QStackedWidget>("m_pStkWdMain")->currentIndex() == 1; }, kWaitMs));
    emit window()->sendLog(QStringLiteral("on the measure page"));
    QTest::mouseClick(widget<QToolButton>("m_pTbtnEnterSpectrumFrame"), Qt::LeftButton);
    emit window()->sendLog(QStringLiteral("toward the device page"));
    ASSERT_TRUE(waitUntil(
        [&] { return widget<QStackedWidget>("m_pStkWdMain")->currentIndex() == 0; }, kWaitMs));
    emit window()->sendLog(QStringLiteral("on the device page"));

    const QString device = paneText("m_ptxtLog");
    const QString measure = paneText("m_ptxtLogMulti");
    EXPECT_TRUE(measure.contains(QStringLiteral("toward the measure page")));
    EXPECT_TRUE(measure.contains(QStringLiteral("on the measure page")));
    EXPECT_TRUE(device.contains(QStringLiteral("toward the device page")));
    EXPECT_TRUE(device.contains(QStringLiteral("on the device page")));
    EXPECT_FALSE(device.contains(QStringLiteral("measure page")));
    EXPECT_FALSE(measure.contains(QStringLiteral("device page")));
}

}  // namespace
