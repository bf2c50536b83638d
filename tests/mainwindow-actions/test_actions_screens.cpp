// What the operator sees of the spectrum view, the MATH page and the save progress, in Chinese,
// English and Japanese: saved as pictures for a person to look at, and the texts these parts of
// the window write translated.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "qcustomplot.h"

namespace {

// Covers the main block of Chinese characters; kana lie outside it. Japanese text rightly matches
// too, so this expression serves the English check only.
const QRegularExpression kHan(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
// Simplified characters Japanese writes differently: a Japanese text holding one of them was
// left in Chinese.
const QRegularExpression kSimplifiedOnly(QStringLiteral("[设选备连图据载时间值无标头测]"));

// The language is one setting for the whole program, so a test that switches it has to put it
// back, also when an ASSERT returns early. Declared first in each test, the guard is destroyed
// after the windows opened in the loops, so none of them is switched back while it still stands.
class LanguageGuard {
  public:
    ~LanguageGuard() { AppLanguage::set(Language::Chinese); }
};

// A text this part of the window wrote is in the language chosen.
void expectTranslated(const QString& text, Language language) {
    // One Chinese character is enough to fail an English text. Chinese itself has no branch and
    // passes unchecked.
    if (language == Language::English) {
        EXPECT_FALSE(text.contains(kHan)) << text.toStdString();
    } else if (language == Language::Japanese) {
        EXPECT_FALSE(text.contains(kSimplifiedOnly)) << text.toStdString();
    }
}

// Each test goes through the languages with a fresh window per round: it sets the language, opens
// the window, brings the part in question on screen, checks its texts with expectTranslated and
// saves a picture. The controllers are shared by the suite; windows are not.
class ActionsScreens : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { actionsSession({steadyController(), steadyController()}, 2); }
    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        // An ROI inside the line, so the view shows its shades.
        for (int i = 0; i < 2; ++i) {
            // Controllers are counted from 0 here, while the window calls the same two devices 1
            // and 2. The record is changed before the test opens a window.
            actionsSession().controller(i).updateRecord([](zrqvsim::ControllerRecord& record) {
                record.rois[0] = {100, 824, 0};
            });
        }
    }

    // Call it after setting the language, as the tests do. Both devices are connected and device 1
    // is current on return; the closing wait lets the window handle what connecting and selecting
    // set off. The caller owns the driver, so the window goes at the end of the loop round.
    static std::unique_ptr<MainWindowDriver> openWindow() {
        auto driver =
            std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->window()->resize(1600, 1000);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
        processEventsFor(300);
        return driver;
    }
};

// The first click on the refresh button brings a frame and with it a peak count; only then do the
// view and its label show something worth a picture.
TEST_F(ActionsScreens, SpectrumViewInEveryLanguage) {
    LanguageGuard guard;
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        auto driver = openWindow();
        auto* refresh = driver->widget<QToolButton>("m_pTbtnRefreshFrame");
        auto* peaks = driver->widget<QLabel>("m_pLblCurrentDetectedPeakNum");
        // Taken before the click, so the wait below can tell a freshly written label from the one
        // the window opened with.
        const QString before = peaks->text();
        QTest::mouseClick(refresh, Qt::LeftButton);
        auto* plot = driver->widget<QCustomPlot>("m_pCpltFrame");
        // Curve and label are awaited together: a picture taken once only the 1024 points are
        // there could still show the old peak text.
        EXPECT_TRUE(waitUntil(
            [&] { return plot->graph(0)->dataCount() == 1024 && peaks->text() != before; }, 15000));
        expectTranslated(refresh->text(), language);
        expectTranslated(peaks->text(), language);
        const QString suffix = AppLanguage::suffix(language);
        EXPECT_FALSE(
            saveScreenshot(driver->window(), QStringLiteral("spectrum_window_%1").arg(suffix))
                .isEmpty());
        EXPECT_FALSE(saveScreenshot(driver->widget("groupBox_23"),
                                    QStringLiteral("spectrum_view_%1").arg(suffix))
                         .isEmpty());
        QTest::mouseClick(refresh, Qt::LeftButton);
    }
}

// On a small and a full-HD screen: the pairing dialog over the window, the page as it opens, then
// with the pair's live values, whose time labels stand apart.
TEST_F(ActionsScreens, MathPageInEveryLanguage) {
    LanguageGuard guard;
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (Language language : AppLanguage::all()) {
            ASSERT_TRUE(AppLanguage::set(language));
            const QString name = QStringLiteral("math_page_%1x%2_%3")
                                     .arg(screen.width())
                                     .arg(screen.height())
                                     .arg(AppLanguage::suffix(language));
            SCOPED_TRACE(name.toStdString());
            auto driver = openWindow();
            // Replaces the 1600 x 1000 that openWindow gave, so the pictures and the label check
            // hold for this screen size.
            driver->window()->resize(screen);
            auto* toMath = driver->widget<QPushButton>("m_pBtnToMathWidget");
            ASSERT_TRUE(waitUntil([&] { return toMath->isVisible(); }, 15000));
            // The pairing dialog as the page button opens it with both probes linked, over the
            // window; cancelled, then the page entered as the operator does.
            QString pairingShot;
            {
                // Armed before the click further down, because a click that opens a modal dialog
                // does not return until the dialog closes. The texts and the picture must
                // therefore be taken inside this callback, which ends by pressing Cancel; without
                // that the click would never come back.
                ModalAnswer<ZRQVMathDeviceSelectDlg> look([&](ZRQVMathDeviceSelectDlg* dialog) {
                    processEventsFor(100);
                    for (const char* box : {"m_pCbxMATHDevice1", "m_pCbxMATHDevice2"}) {
                        expectTranslated(widgetOf<QComboBox>(dialog, box)->currentText(), language);
                    }
                    expectTranslated(dialog->windowTitle(), language);
                    // Stored in a variable outside the block, so the result is checked once the
                    // dialog is gone.
                    pairingShot = saveScreenshotOver(driver->window(), dialog,
                                                     QStringLiteral("math_pairing_%1x%2_%3")
                                                         .arg(screen.width())
                                                         .arg(screen.height())
                                                         .arg(AppLanguage::suffix(language)));
                    QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnCancel"),
                                      Qt::LeftButton);
                });
                QTest::mouseClick(toMath, Qt::LeftButton);
                // Proves the callback ran. Had no dialog opened, its checks would have been
                // skipped without a failure.
                ASSERT_TRUE(look.answered());
            }
            EXPECT_FALSE(pairingShot.isEmpty());
            // An ASSERT inside the driver only leaves the driver's own method. The macro turns
            // such a failure into an end of this test, which would otherwise go on without the
            // page.
            ASSERT_NO_FATAL_FAILURE(driver->enterMathPage(1, 2));
            // Read again after entering, since the same button is used on the open page and is
            // clicked once more at the end of the round.
            expectTranslated(toMath->text(), language);
            processEventsFor(200);
            EXPECT_FALSE(
                saveScreenshot(driver->window(), name + QStringLiteral("_empty")).isEmpty());

            // Starts the live values; the picture with the ending "_empty" had to be taken before
            // this.
            QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
            // The screen shows the three curves drawn, far enough for a row of time labels.
            for (const char* plot : {"m_pCpltPrimeData", "m_pCpltMinorData", "m_pCpltMathData"}) {
                QCPGraph* curve = driver->widget<QCustomPlot>(plot)->graph(0);
                ASSERT_TRUE(waitUntil([&] { return curve->dataCount() >= 6000; }, 30000)) << plot;
            }
            QTest::mouseClick(driver->widget<QPushButton>("m_pBtnMathCalibration"), Qt::LeftButton);
            processEventsFor(300);
            const QString log = driver->widget<QPlainTextEdit>("m_ptxtLog")->toPlainText();
            for (const QString& line : log.split(QLatin1Char('\n'))) {
                // The log also takes lines from other parts of the window, so only those naming
                // MATH are held to the language here.
                if (line.contains(QStringLiteral("MATH"))) {
                    expectTranslated(line, language);
                }
            }
            // The helper answers with text that is empty when the labels stand apart, so a failure
            // prints what it found beside the plot's name. Label widths change with the window
            // size, which is why this is repeated for both screens.
            for (const char* plot : {"m_pCpltPrimeData", "m_pCpltMinorData", "m_pCpltMathData"}) {
                const QString touching =
                    touchingTickLabels(driver->widget<QCustomPlot>(plot)->xAxis);
                EXPECT_TRUE(touching.isEmpty()) << plot << ": " << touching.toStdString();
            }
            EXPECT_FALSE(saveScreenshot(driver->window(), name).isEmpty());
            QTest::mouseClick(toMath, Qt::LeftButton);
        }
    }
}

// Two data sub-windows tiled on the measure page of a small and a full-HD screen: as they open,
// then with both controllers' live values, whose time labels stand apart.
TEST_F(ActionsScreens, DataSubWindowsInEveryLanguage) {
    LanguageGuard guard;
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (Language language : AppLanguage::all()) {
            ASSERT_TRUE(AppLanguage::set(language));
            const QString name = QStringLiteral("subwindows_%1x%2_%3")
                                     .arg(screen.width())
                                     .arg(screen.height())
                                     .arg(AppLanguage::suffix(language));
            SCOPED_TRACE(name.toStdString());
            auto driver = openWindow();
            driver->window()->resize(screen);
            auto* pages = driver->widget<QStackedWidget>("m_pStkWdMain");
            // The page is set on the stack directly, without going through a button of the window.
            pages->setCurrentWidget(driver->widget("m_pStkWdMeasurePage"));
            for (int i = 0; i < 2; ++i) {
                QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnNewSubWindow"),
                                  Qt::LeftButton);
            }
            QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnDefaultLayout"), Qt::LeftButton);
            processEventsFor(200);
            // Taken once and used for the rest of the round: first to wait for data, then to check
            // the labels and titles.
            const QList<QMdiSubWindow*> frames =
                driver->widget<QMdiArea>("m_pMdiAreaMeasure")->subWindowList();
            ASSERT_EQ(frames.size(), 2);
            EXPECT_FALSE(
                saveScreenshot(driver->window(), name + QStringLiteral("_empty")).isEmpty());

            auto* acquire = driver->widget<QToolButton>("m_pBtnDataAcq");
            QTest::mouseClick(acquire, Qt::LeftButton);
            for (QMdiSubWindow* frame : frames) {
                QCustomPlot* plot = frame->widget()->findChild<QCustomPlot*>();
                // Both plots must fill up, not just the first, since each sub-window's time axis
                // is checked below. The 30 seconds are a ceiling; the wait ends as soon as the
                // points are there.
                ASSERT_TRUE(waitUntil([&] { return plot->graph(0)->dataCount() >= 6000; }, 30000));
            }
            // Stops the acquisition before the labels are measured, so the time axis no longer
            // moves between the check and the picture.
            QTest::mouseClick(acquire, Qt::LeftButton);
            processEventsFor(300);
            for (QMdiSubWindow* frame : frames) {
                QCustomPlot* plot = frame->widget()->findChild<QCustomPlot*>();
                // The axis works out its ticks and labels when it draws. Drawing once more makes
                // the labels measured next belong to the data now in the plot.
                plot->replot();
                const QString touching = touchingTickLabels(plot->xAxis);
                EXPECT_TRUE(touching.isEmpty()) << touching.toStdString();
                // The title belongs to the frame and not to the plot, so it is checked on the
                // sub-window itself.
                expectTranslated(frame->windowTitle(), language);
            }
            EXPECT_FALSE(saveScreenshot(driver->window(), name).isEmpty());
        }
    }
}

// The configuration dialog as the menu opens it over the window of a small and a full-HD screen,
// every visible page: with no controller linked, and with controller 1 linked and current (its
// values read from it).
TEST_F(ActionsScreens, ConfigurationPagesOverTheWindowInEveryLanguage) {
    // Twelve rounds with three languages: two screens, each language, and each of the two link
    // states, with a window of its own in every round.
    LanguageGuard guard;
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (Language language : AppLanguage::all()) {
            ASSERT_TRUE(AppLanguage::set(language));
            for (const bool linked : {false, true}) {
                std::unique_ptr<MainWindowDriver> driver;
                if (linked) {
                    driver = openWindow();
                } else {
                    // The same kind of window as openWindow gives, but with no device connected or
                    // selected, so the pages show what they hold without a controller.
                    driver = std::make_unique<MainWindowDriver>(
                        MainWindowDriver::MessageBoxes::LeftToTheTest);
                }
                // Shown first: its first show places it on the test's screen, smaller.
                driver->window()->show();
                processEventsFor(300);
                driver->window()->resize(screen);
                processEventsFor(100);
                // A window whose contents need more room than the screen offers would refuse this
                // size and stay larger, and the pictures would then not show the screen named in
                // their file names.
                EXPECT_EQ(driver->window()->size(), screen);
                // Called by name, as the menu entry's slot. It returns while the dialog is still
                // open, so the pages can be walked through from here and no ModalAnswer is needed.
                QMetaObject::invokeMethod(driver->window(), "onOpenConfigDlg");
                auto* dialog = driver->window()->findChild<ZRQVConfigDlg*>();
                ASSERT_NE(dialog, nullptr);
                ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }, 15000));
                processEventsFor(500);
                // The dialog fits the screen it opens on.
                EXPECT_LE(dialog->frameGeometry().height(), screen.height());
                // The frame geometry counts title bar and borders as well as the contents, where
                // the platform draws them.
                EXPECT_LE(dialog->frameGeometry().width(), screen.width());
                auto* tabs = widgetOf<QTabWidget>(dialog, "m_pTwConfig");
                for (int page = 0; page < tabs->count(); ++page) {
                    tabs->setCurrentIndex(page);
                    processEventsFor(100);
                    expectTranslated(tabs->tabText(page), language);
                    // Page 0 without a controller on the small screen gives "config_page0_empty_",
                    // then the language suffix, then "_1366x768". Page, link state, language and
                    // size are all in the name, so no round overwrites the picture of another.
                    const QString name =
                        QStringLiteral("config_page%1_%2_%3_%4x%5")
                            .arg(page)
                            .arg(linked ? QStringLiteral("filled") : QStringLiteral("empty"))
                            .arg(AppLanguage::suffix(language))
                            .arg(screen.width())
                            .arg(screen.height());
                    EXPECT_FALSE(saveScreenshotOver(driver->window(), dialog, name).isEmpty());
                }
                // Hidden before the round ends and the driver takes down the window that owns the
                // dialog.
                dialog->hide();
            }
        }
    }
}

// A save of a few rows is over too quickly to be looked at. Here the target is a named pipe: the
// writing thread is held up until somebody reads, the dialog is checked and pictured meanwhile,
// and a reader then lets the save finish.
TEST_F(ActionsScreens, SaveProgressInEveryLanguage) {
    LanguageGuard guard;
    const QString folder = appTestWorkingDirectory() + QStringLiteral("/screens-save");
    QDir().mkpath(folder);
    // Numbers the pipes across the languages, as mkfifo fails on a name that is already there.
    int round = 0;
    for (Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        auto driver = openWindow();
        // Rows to save: streams until the position curve of the current device shows some.
        driver->widget<QComboBox>("m_pCbxDataType")->setCurrentIndex(1);
        QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
        QCPGraph* curve = driver->widget<QCustomPlot>("m_pCpltData")->graph(1);
        ASSERT_TRUE(waitUntil([&] { return curve->dataCount() >= 100; }, 15000));
        // The second click stops the stream; the rows taken so far stay for the save.
        QTest::mouseClick(driver->widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);

        // The save writes into a pipe, so its progress stays on screen until the pipe is read.
        const QString pipe = folder + QStringLiteral("/pipe-%1.csv").arg(++round);
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        {
            // The pipe already exists when its name is chosen, so a question about overwriting can
            // come up and is answered with Yes. Only the file dialog is required to have appeared.
            ModalAnswer<QMessageBox> overwrite(
                [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            FileDialogAnswer dialog(pipe);
            QMetaObject::invokeMethod(driver->window(), "onSaveSingleDeviceData");
            ASSERT_TRUE(dialog.answered());
        }
        auto* progress = driver->window()->findChild<QProgressDialog*>(
            QStringLiteral("m_pDlgSingleSaveProgress"));
        ASSERT_NE(progress, nullptr);
        // The held-up writer reports no progress of its own, so the test sends the signal itself
        // to show the dialog in the middle of a save.
        emit driver->window()->sendDataSaveState(0, 40);
        processEventsFor(100);
        expectTranslated(progress->windowTitle(), language);
        expectTranslated(progress->labelText(), language);
        EXPECT_FALSE(
            saveScreenshot(progress,
                           QStringLiteral("save_progress_%1").arg(AppLanguage::suffix(language)))
                .isEmpty());
        // Reads on a thread of its own, because this one has to keep handling events for the save
        // to be seen as finished. The whole content must be drained: a pipe holds only a limited
        // amount, and the writer would stall once it is full. The read ends when the writer closes
        // its side.
        std::thread reader([pipe] {
            std::ifstream in(QFile::encodeName(pipe).toStdString());
            std::string ignored((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        });
        // EXPECT and not ASSERT: returning here would destroy a thread that has not been joined,
        // which ends the whole program.
        EXPECT_TRUE(waitUntil([&] { return !driver->window()->isSaving(); }, 15000));
        reader.join();
        EXPECT_TRUE(waitUntil([&] { return progress->isHidden(); }, 15000));
    }
}

}  // namespace
