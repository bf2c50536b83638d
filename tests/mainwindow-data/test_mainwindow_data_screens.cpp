// What the operator sees while eight simulated controllers stream: the device page with the
// current controller's curve and readouts and a note of missing samples, the box with the interval
// statistics, and the measure page with four data sub-windows, each saved in Chinese, English and
// Japanese for a person to look at.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

constexpr int kControllers = 8;

class MainWindowDataScreens : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The current controller streams positions, thickness, peak heights, laser power,
        // exposure and temperature, the others positions and thickness.
        std::vector<zrqvsim::ControllerConfig> configs = {controllerConfig(0x2F1F)};
        for (int i = 1; i < kControllers; ++i) {
            configs.push_back(controllerConfig(0x001F));
        }
        ASSERT_TRUE(dataSession(configs).running());
    }
    void SetUp() override { resetProgramFiles(Heartbeat::Off); }
    void TearDown() override { AppLanguage::set(Language::Chinese); }
};

TEST_F(MainWindowDataScreens, EightControllersStreaming) {
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        MainWindowDriver driver;
        ZRQVMainWindow* window = driver.window();
        window->resize(1616, 900);
        ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2, 3, 4, 5, 6, 7, 8}));
        auto* thread = window->findChild<ZRQVSingleDataSampleThrd*>();

        // Device page: the current controller's position 1, with holes in its sample numbers
        // that the log pane reports.
        zrqvsim::StreamFault gaps;
        gaps.gapEvery = 500;
        gaps.gapSkip = 170;
        dataSession().controller(0).setStreamFault(gaps);
        const QString gapText =
            QCoreApplication::translate("ZRQVMainWindow",
                                        "%1采样编号不连续：自上次提示以来缺失%2个采样")
                .section(QStringLiteral("%2"), 0, 0)
                .remove(QStringLiteral("%1"));
        widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(1);
        QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnDataSample"), Qt::LeftButton);
        QCustomPlot* curve = widgetOf<QCustomPlot>(window, "m_pCpltData");
        ASSERT_TRUE(waitUntil([&] { return curve->graph(1)->dataCount() >= 1000; }, 120000));
        EXPECT_TRUE(waitUntil([&] { return driver.logText().contains(gapText); }, 15000));
        dataSession().controller(0).clearFaults();
        // The interval statistics run meanwhile, their button shown as the display settings
        // show it.
        ASSERT_TRUE(
            QMetaObject::invokeMethod(window, "onDatastatisticsDisplay", Q_ARG(bool, true)));
        auto* statisticsButton = widgetOf<QToolButton>(window, "m_pTbtnDatastatistics");
        QTest::mouseClick(statisticsButton, Qt::LeftButton);
        processEventsFor(200);
        EXPECT_FALSE(
            saveScreenshot(window, QStringLiteral("streaming_device_") + suffix).isEmpty());

        // The box with the statistics, which the second click brings.
        QString statistics;
        driver.inspectMessages([&](QMessageBox* box) {
            statistics = saveScreenshot(box, QStringLiteral("statistics_") + suffix);
        });
        QTest::mouseClick(statisticsButton, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !statistics.isEmpty(); }, 15000));
        driver.inspectMessages({});
        QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnDataSample"), Qt::LeftButton);
        ASSERT_TRUE(thread->waitUntilStopped(5000));

        // Measure page: four sub-windows, tiled, fed by all eight controllers.
        auto* pages = widgetOf<QStackedWidget>(window, "m_pStkWdMain");
        pages->setCurrentWidget(widgetOf<QWidget>(window, "m_pStkWdMeasurePage"));
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnNewSubWindow"), Qt::LeftButton);
        }
        QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnDefaultLayout"), Qt::LeftButton);
        QTest::mouseClick(widgetOf<QToolButton>(window, "m_pBtnDataAcq"), Qt::LeftButton);
        const QList<QMdiSubWindow*> frames =
            widgetOf<QMdiArea>(window, "m_pMdiAreaMeasure")->subWindowList();
        ASSERT_EQ(frames.size(), 4);
        ASSERT_TRUE(waitUntil(
            [&] {
                for (QMdiSubWindow* frame : frames) {
                    auto* plot = frame->widget()->findChild<QCustomPlot*>();
                    if (plot->graph(0)->dataCount() < 500) {
                        return false;
                    }
                }
                return true;
            },
            120000));
        processEventsFor(200);
        EXPECT_FALSE(
            saveScreenshot(window, QStringLiteral("streaming_measure_") + suffix).isEmpty());
        QTest::mouseClick(widgetOf<QToolButton>(window, "m_pBtnDataAcq"), Qt::LeftButton);
        ASSERT_TRUE(thread->waitUntilStopped(5000));
    }
}

}  // namespace
