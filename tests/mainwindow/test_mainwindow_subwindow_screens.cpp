// What the operator sees on the measure page on a real screen size (--screen=WIDTHxHEIGHT,
// 1920x1080 by default; the program brings its own X server), in every language: eight data
// sub-windows tiled while eight simulated controllers stream, each with a readable value axis;
// the first one turned to another controller in its data-source dialog, filled with that one's
// samples; then, after the operator unlinked the last controller, its sub-window says so in its
// title and caption and shows "NoData" while the others go on. Each state saved for a person to
// look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MainWindowDriver.h"
#include "MainWindowTestSupport.h"
#include "PerLanguageTest.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

constexpr int kControllers = 8;
constexpr int kWaitMs = 120000;

AppSimulatorSession& eightControllers() {
    // Positions and thickness at 1 ms each: modest rates on a busy machine.
    zrqvsim::ControllerConfig config;
    config.outputMask = 0x001F;
    config.samplingInterval = 30;
    return AppSimulatorSession::startShared(std::vector<zrqvsim::ControllerConfig>{}, kControllers,
                                            config);
}

QString valueTextOf(ZRQVDataSubWindow* sub) {
    return sub->findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxRealTimeData"))->text();
}

bool showsValue(ZRQVDataSubWindow* sub) {
    return sub->showsValue() && valueTextOf(sub) != QStringLiteral("NoData") &&
           sub->findChild<QCustomPlot*>()->graph(0)->dataCount() >= 500;
}

// The window and, under it, the whole screen.
void saveScreens(QWidget* window, const QString& name) {
    EXPECT_FALSE(saveScreenshot(window, name).isEmpty());
    const QString path = QDir(QStringLiteral(APPTEST_SCREENS_DIR))
                             .absoluteFilePath(QStringLiteral("screen_") + name + ".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG"));
}

class SubWindowScreens : public PerLanguageTest {
  protected:
    SubWindowScreens() : PerLanguageTest(Heartbeat::Off) {}
    void SetUp() override {
        ASSERT_TRUE(eightControllers().running());
        PerLanguageTest::SetUp();
    }
};

TEST_P(SubWindowScreens, EightSubWindowsStreamingAndOneGone) {
    const QString name = screenAndLanguage(privateScreenSize());
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2, 3, 4, 5, 6, 7, 8}));
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    processEventsFor(300);
    auto* pages = widgetOf<QStackedWidget>(window, "m_pStkWdMain");
    pages->setCurrentWidget(widgetOf<QWidget>(window, "m_pStkWdMeasurePage"));
    processEventsFor(300);
    for (int i = 0; i < kControllers; ++i) {
        QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnNewSubWindow"), Qt::LeftButton);
    }
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnDefaultLayout"), Qt::LeftButton);
    processEventsFor(200);
    const QList<ZRQVDataSubWindow*> subs = driver.subWindows();
    ASSERT_EQ(subs.size(), kControllers);
    ZRQVDataSubWindow* last = subs.last();
    ASSERT_EQ(last->dataSource().deviceId, 8);

    auto* acquire = widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    auto* thread = window->findChild<ZRQVSingleDataSampleThrd*>();
    QTest::mouseClick(acquire, Qt::LeftButton);
    ASSERT_TRUE(thread->isSampling());
    ASSERT_TRUE(
        waitUntil([&] { return std::all_of(subs.begin(), subs.end(), showsValue); }, kWaitMs));
    for (ZRQVDataSubWindow* sub : subs) {
        QCustomPlot* plot = sub->findChild<QCustomPlot*>();
        plot->replot();
        EXPECT_GE(plot->yAxis->tickVector().size(), 3)
            << plot->yAxis->tickVector().size() << " y labels in " << plot->axisRect()->height()
            << " px";
        const QString touching = touchingTickLabels(plot->yAxis);
        EXPECT_TRUE(touching.isEmpty()) << touching.toStdString();
    }
    processEventsFor(200);
    saveScreens(window, QStringLiteral("subwindows_streaming_") + name);

    // The first one turned from controller 1's position 1 to controller 2's thickness: filled
    // with controller 2's samples only, titled after it.
    ZRQVDataSubWindow* first = subs.first();
    const QString name2 = driver.panelOfDevice(2)->stateButton()->text();
    ASSERT_NO_FATAL_FAILURE(chooseSubWindowSource(first, name2, 4));
    ASSERT_EQ(first->dataSource(), (DataSelectNode{2, 4}));
    // Its time labels are its own: the first ones come where its count reaches a label step
    // (a fifth of the display count).
    const auto labels = qSharedPointerDynamicCast<QCPAxisTickerText>(
        first->findChild<QCustomPlot*>()->xAxis->ticker());
    EXPECT_TRUE(
        waitUntil([&] { return showsValue(first) && labels->ticks().size() >= 2; }, kWaitMs));
    EXPECT_EQ(first->windowTitle(),
              QCoreApplication::translate("ZRQVDataSubWindow", "当前设备:%1，当前数据：%2")
                  .arg(name2, outputDataFieldNamesWithUnits().at(4)));
    processEventsFor(200);
    EXPECT_FALSE(saveScreenshot(first->parentWidget(), QStringLiteral("subwindow_turned_") + name)
                     .isEmpty());

    const QString name8 = driver.panelOfDevice(8)->stateButton()->text();
    QTest::mouseClick(driver.panelOfDevice(8)->connectButton(), Qt::LeftButton);
    const QString unlinked =
        QCoreApplication::translate("ZRQVDataSubWindow", "当前设备:%1（未连接），当前数据：%2")
            .arg(name8, QCoreApplication::translate(
                            "QObject",
                            "时间戳,采样编号,位置1,位置2,厚度,统计1,统计2,比较器输出,峰1高度,"
                            "峰2高度,激光功率,曝光时间,警告信息,温度")
                            .split(QLatin1Char(','))
                            .at(2));
    EXPECT_TRUE(waitUntil(
        [&] {
            return last->windowTitle() == unlinked && valueTextOf(last) == "NoData" &&
                   std::all_of(subs.begin(), subs.end() - 1, showsValue);
        },
        kWaitMs))
        << last->windowTitle().toStdString() << " " << valueTextOf(last).toStdString();
    EXPECT_EQ(last->findChild<QLabel*>(QStringLiteral("m_pLblRealTimeData"))->text(),
              QCoreApplication::translate("ZRQVDataSubWindow", "未连接"));
    // The area scrolled to the gone one where the eight do not fit.
    QScrollBar* scroll = widgetOf<QMdiArea>(window, "m_pMdiAreaMeasure")->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    processEventsFor(300);
    saveScreens(window, QStringLiteral("subwindows_gone_") + name);
    EXPECT_FALSE(
        saveScreenshot(last->parentWidget(), QStringLiteral("subwindow_gone_") + name).isEmpty());
    QTest::mouseClick(acquire, Qt::LeftButton);
    EXPECT_TRUE(thread->waitUntilStopped(kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Languages, SubWindowScreens, ::testing::ValuesIn(AppLanguage::all()),
                         languageTestName);

}  // namespace
