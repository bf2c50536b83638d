// What the operator sees of "no value" on a real screen size (--screen=WIDTHxHEIGHT, 1920x1080
// by default; the program brings its own X server), in every language: the MATH page before its
// first run, the device page after another controller became current, the frequency dialog
// before it refreshes, and the measure page's sub-windows after their run ended because the
// current controller was unlinked. Each state saved for a person to look at.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "KVBigNumDlg.h"
#include "NoDataNote.h"
#include "PerLanguageTest.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

constexpr int kWaitMs = 60000;
const QString kNoData = QStringLiteral("NoData");

bool noteShown(QCustomPlot* plot) {
    return NoDataNote::of(plot)->isShown();
}

class NoValueScreens : public PerLanguageTest {
  protected:
    NoValueScreens() : PerLanguageTest(Heartbeat::Off) {}
    static void SetUpTestSuite() { ASSERT_TRUE(dataSession({}, 4).running()); }
};

TEST_P(NoValueScreens, EveryViewSaysItHasNoValue) {
    const QString name = screenAndLanguage(privateScreenSize());
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2, 3, 4}));
    ASSERT_NO_FATAL_FAILURE(driver.selectDevice(1));
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    processEventsFor(300);
    auto* thread = window->findChild<ZRQVSingleDataSampleThrd*>();

    // The MATH page before its first run.
    ASSERT_NO_FATAL_FAILURE(driver.enterMathPage(1, 2, MathMeasuring::Apart, kWaitMs));
    processEventsFor(300);
    EXPECT_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxRealTimeDataMath")->text(), kNoData);
    EXPECT_TRUE(noteShown(widgetOf<QCustomPlot>(window, "m_pCpltMathData")));
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("nodata_math_page_") + name).isEmpty());
    QTest::mouseClick(widgetOf<QPushButton>(window, "m_pBtnToMathWidget"), Qt::LeftButton);

    // The device page: controller 1 sampled, then controller 2 made current.
    chooseRow(widgetOf<QComboBox>(window, "m_pCbxDataType"), 1);
    auto* sample = widgetOf<QToolButton>(window, "m_pTbtnDataSample");
    QTest::mouseClick(sample, Qt::LeftButton);
    auto* number = widgetOf<QDoubleSpinBox>(window, "m_pSbxSampleNum2");
    ASSERT_TRUE(waitUntil([&] { return number->text() != kNoData; }, kWaitMs));
    processEventsFor(300);
    ASSERT_NO_FATAL_FAILURE(driver.selectDevice(2));
    ASSERT_TRUE(thread->waitUntilStopped(kWaitMs));
    processEventsFor(300);
    EXPECT_EQ(number->text(), kNoData);
    EXPECT_TRUE(noteShown(widgetOf<QCustomPlot>(window, "m_pCpltData")));
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("nodata_device_page_") + name).isEmpty());

    // The frequency dialog before it refreshes.
    auto* frequency = window->findChild<ZRQVFreqDataDlg*>();
    frequency->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frequency, 10000));
    processEventsFor(300);
    EXPECT_EQ(widgetOf<QDoubleSpinBox>(frequency, "m_pDsbxOriginData")->text(), kNoData);
    EXPECT_EQ(widgetOf<QDoubleSpinBox>(frequency, "m_pDsbxFilterData")->text(), kNoData);
    EXPECT_FALSE(saveScreenshot(frequency, QStringLiteral("nodata_freq_dialog_") + name).isEmpty());
    frequency->hide();

    // The measure page: four sub-windows streaming, then the current controller unlinked.
    ASSERT_NO_FATAL_FAILURE(driver.openMeasurePage(4, kWaitMs));
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnDefaultLayout"), Qt::LeftButton);
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pBtnDataAcq"), Qt::LeftButton);
    const QList<ZRQVDataSubWindow*> subs = driver.subWindows();
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(subs.begin(), subs.end(), [](ZRQVDataSubWindow* sub) {
                return sub->showsValue() &&
                       sub->findChild<QCustomPlot*>()->graph(0)->dataCount() >= 300;
            });
        },
        kWaitMs));
    driver.panelOfDevice(2)->connectButton()->click();
    ASSERT_TRUE(thread->waitUntilStopped(kWaitMs));
    waitUntil(
        [&] {
            return std::none_of(subs.begin(), subs.end(),
                                [](ZRQVDataSubWindow* sub) { return sub->showsValue(); });
        },
        kWaitMs);
    for (ZRQVDataSubWindow* sub : subs) {
        EXPECT_FALSE(sub->showsValue()) << sub->windowTitle().toStdString();
        EXPECT_TRUE(noteShown(sub->findChild<QCustomPlot*>()));
    }
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("nodata_measure_page_") + name).isEmpty());

    // The lines about controllers whose frames failed and hold again, and one a search no longer
    // finds, in the measure page's pane.
    ControllerStateModel& states = window->acquisitionSession().states();
    states.noteFrameCheck(3, ControllerStateModel::FrameCheck::Failing);
    states.noteFrameCheck(3, ControllerStateModel::FrameCheck::Checked);
    dataSession().controller(3).setSilent(true);
    driver.refresh();
    dataSession().controller(3).setSilent(false);
    processEventsFor(300);
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("lines_measure_page_") + name).isEmpty());

    // The large display with no channel chosen: no caption, no value.
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnEnterSpectrumFrame"), Qt::LeftButton);
    auto* pages = widgetOf<QStackedWidget>(window, "m_pStkWdMain");
    ASSERT_TRUE(waitUntil([&] { return pages->currentIndex() == 0 && pages->isVisible(); },
                          kWaitMs));
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(-1);
    QTest::mouseClick(widgetOf<QPushButton>(window, "m_pBtnBigNum"), Qt::LeftButton);
    auto* large = window->findChild<KVBigNumDlg*>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(large, 10000));
    processEventsFor(300);
    EXPECT_EQ(large->findChild<QLabel*>(QStringLiteral("m_pLblData"))->text(), kNoData);
    EXPECT_TRUE(large->findChild<QLabel*>(QStringLiteral("label"))->text().isEmpty());
    EXPECT_FALSE(saveScreenshot(large, QStringLiteral("largedisplay_nochannel_") + name).isEmpty());
    large->hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, NoValueScreens, ::testing::ValuesIn(AppLanguage::all()),
                         languageTestName);

}  // namespace
