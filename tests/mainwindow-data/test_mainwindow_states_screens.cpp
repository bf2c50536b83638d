// What the operator sees of "no value" on a real screen size (--screen=WIDTHxHEIGHT, 1920x1080
// by default; the program brings its own X server), in every language: the MATH page before its
// first run, the device page after another controller became current, the frequency dialog
// before it refreshes, and the measure page's sub-windows after their run ended because the
// current controller was unlinked. Each state saved for a person to look at.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "ModalAnswer.h"
#include "NoDataNote.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

QString g_workingDirectory;
QSize g_screenSize(1920, 1080);

constexpr int kWaitMs = 60000;
const QString kNoData = QStringLiteral("NoData");

QList<ZRQVDataSubWindow*> subWindowsOf(ZRQVMainWindow* window) {
    QList<ZRQVDataSubWindow*> windows;
    for (QMdiSubWindow* frame :
         widgetOf<QMdiArea>(window, "m_pMdiAreaMeasure")->subWindowList(QMdiArea::CreationOrder)) {
        windows << qobject_cast<ZRQVDataSubWindow*>(frame->widget());
    }
    return windows;
}

bool noteShown(QCustomPlot* plot) {
    return NoDataNote::of(plot)->isShown();
}

// Answers the MATH pairing dialog: probes device1 and device2, measured apart.
class MathPairing : public ModalAnswerBase {
  public:
    MathPairing(int device1, int device2)
        : ModalAnswerBase(
              [device1, device2](QWidget* widget) {
                  auto* dialog = qobject_cast<ZRQVMathDeviceSelectDlg*>(widget);
                  if (dialog == nullptr) {
                      return false;
                  }
                  auto* probe1 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice1");
                  auto* probe2 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice2");
                  probe1->setCurrentIndex(probe1->findData(device1));
                  probe2->setCurrentIndex(probe2->findData(device2));
                  auto* sync = widgetOf<QCheckBox>(dialog, "m_pKbxSyncMeasure");
                  if (sync->isChecked()) {
                      QTest::mouseClick(sync, Qt::LeftButton);
                  }
                  QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
                  return true;
              },
              kWaitMs) {}
};

class NoValueScreens : public ::testing::TestWithParam<Language> {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(dataSession({}, 4).running()); }
    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        // A language takes effect at the program's next start: the window opens in it.
        ASSERT_TRUE(AppLanguage::set(GetParam()));
    }
    void TearDown() override {
        AppLanguage::set(Language::Chinese);
        resetProgramFiles();
    }
};

TEST_P(NoValueScreens, EveryViewSaysItHasNoValue) {
    const QString name = QStringLiteral("%1x%2_%3")
                             .arg(g_screenSize.width())
                             .arg(g_screenSize.height())
                             .arg(AppLanguage::suffix(GetParam()));
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2, 3, 4}));
    ASSERT_NO_FATAL_FAILURE(driver.selectDevice(1));
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    processEventsFor(300);
    auto* thread = window->findChild<ZRQVSingleDataSampleThrd*>();

    // The MATH page before its first run.
    auto* toMath = widgetOf<QPushButton>(window, "m_pBtnToMathWidget");
    ASSERT_TRUE(waitUntil([&] { return toMath->isVisible(); }, kWaitMs));
    {
        MathPairing pairing(1, 2);
        QTest::mouseClick(toMath, Qt::LeftButton);
        ASSERT_TRUE(pairing.answered());
    }
    processEventsFor(300);
    EXPECT_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxRealTimeDataMath")->text(), kNoData);
    EXPECT_TRUE(noteShown(widgetOf<QCustomPlot>(window, "m_pCpltMathData")));
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("nodata_math_page_") + name).isEmpty());
    QTest::mouseClick(toMath, Qt::LeftButton);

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
    window->onMultidevdisplay(true);
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnBackMeasureFrame"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return widgetOf<QStackedWidget>(window, "m_pStkWdMain")->currentIndex() == 1; },
        kWaitMs));
    while (subWindowsOf(window).size() < 4) {
        QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnNewSubWindow"), Qt::LeftButton);
    }
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pTbtnDefaultLayout"), Qt::LeftButton);
    QTest::mouseClick(widgetOf<QToolButton>(window, "m_pBtnDataAcq"), Qt::LeftButton);
    const QList<ZRQVDataSubWindow*> subs = subWindowsOf(window);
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
    processEventsFor(300);
    for (ZRQVDataSubWindow* sub : subs) {
        EXPECT_FALSE(sub->showsValue()) << sub->windowTitle().toStdString();
        EXPECT_TRUE(noteShown(sub->findChild<QCustomPlot*>()));
    }
    EXPECT_FALSE(saveScreenshot(window, QStringLiteral("nodata_measure_page_") + name).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, NoValueScreens, ::testing::ValuesIn(AppLanguage::all()),
                         languageTestName);

}  // namespace

QString appTestWorkingDirectory() {
    return g_workingDirectory;
}

int main(int argc, char** argv) {
    return runTestsOnPrivateScreen(argc, argv, &g_screenSize, &g_workingDirectory);
}
