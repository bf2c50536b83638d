// The frequency-domain dialog as the operator opens it from the device page while a simulated
// controller streams, on a real screen size (--screen=WIDTHxHEIGHT, 1920x1080 by default; the
// program brings its own X server), in every language: the dialog lies on the screen, its plots
// draw the stream with their time labels apart, and its texts are in the language chosen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <string>

#include "AppTestSupport.h"
#include "MainWindowDriver.h"
#include "MainWindowTestSupport.h"
#include "PerLanguageTest.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

constexpr int kWaitMs = 30000;

const QRegularExpression kHan(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
// Simplified characters Japanese writes differently: a Japanese text holding one of them was
// left in Chinese.
const QRegularExpression kSimplifiedOnly(QStringLiteral("[设选备连图据载时间值无标头测录频谱]"));

// Every text the dialog shows that is left in another language, one per line.
QString untranslatedTexts(QWidget* dialog, Language language) {
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            texts << button->text();
        }
    }
    texts << dialog->windowTitle();
    QStringList left;
    for (const QString& text : texts) {
        if ((language == Language::English && text.contains(kHan)) ||
            (language == Language::Japanese && text.contains(kSimplifiedOnly))) {
            left << text;
        }
    }
    return left.join(QLatin1Char('\n'));
}

class FreqScreens : public PerLanguageTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mainWindowSession().running());
        PerLanguageTest::SetUp();
        // The dialog's own settings as on a new machine too.
        QFile::remove(QStringLiteral("cfg/freqDataSetting.wsr"));
    }
};

TEST_P(FreqScreens, TheDialogOpenedWhileAControllerStreams) {
    const QString name = QStringLiteral("freq_streaming_") + screenAndLanguage(privateScreenSize());
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    // Confirming the port choice shows the window.
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(1);  // position 1
    auto* sample = widgetOf<QToolButton>(window, "m_pTbtnDataSample");
    auto* open = widgetOf<QAbstractButton>(window, "m_pBtnOpenFreqDataDlg");
    QTest::mouseClick(sample, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return open->isEnabled(); }, kWaitMs));

    // The dialog runs modal: the operator's steps run inside its event loop.
    auto* dialog = window->findChild<ZRQVFreqDataDlg*>();
    ASSERT_NE(dialog, nullptr);
    bool drawn = false;
    QTimer::singleShot(0, dialog, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog, 10000));
        // The X server's answers to the window's configuration come after the exposure.
        processEventsFor(300);
        auto* refresh = widgetOf<QToolButton>(dialog, "m_pTbtnRefreshSpectrum");
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCustomPlot* original = widgetOf<QCustomPlot>(dialog, "m_pCpltOriginData");
        QCustomPlot* spectrum = widgetOf<QCustomPlot>(dialog, "m_pCpltSpectrum");
        drawn = waitUntil(
            [&] {
                // Most of the display count drawn: a row of time labels under the curve.
                original->replot(QCustomPlot::rpImmediateRefresh);
                return original->graph(0)->dataCount() >= 9000 &&
                       original->xAxis->tickVector().size() >= 3 &&
                       spectrum->graph(0)->dataCount() > 0;
            },
            kWaitMs);
        QTest::mouseClick(refresh, Qt::LeftButton);
        processEventsFor(300);

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(available.contains(dialog->frameGeometry()))
            << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
        original->replot(QCustomPlot::rpImmediateRefresh);
        const QString touching = touchingTickLabels(original->xAxis);
        EXPECT_TRUE(touching.isEmpty()) << touching.toStdString();
        const QStringList labels = original->xAxis->tickVectorLabels().toList();
        EXPECT_EQ(labels.size(), QSet<QString>(labels.begin(), labels.end()).size())
            << labels.join(' ').toStdString();
        const QString left = untranslatedTexts(dialog, GetParam());
        EXPECT_TRUE(left.isEmpty()) << left.toStdString();
        EXPECT_FALSE(saveScreenshot(dialog, name).isEmpty());
        const QString path = QDir(QStringLiteral(APPTEST_SCREENS_DIR))
                                 .absoluteFilePath(QStringLiteral("screen_") + name + ".png");
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG"));
        dialog->reject();
    });
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(drawn);
    QTest::mouseClick(sample, Qt::LeftButton);
    EXPECT_TRUE(window->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(Languages, FreqScreens, ::testing::ValuesIn(AppLanguage::all()),
                         languageTestName);

}  // namespace
