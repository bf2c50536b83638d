// The main window's construction (settings it reads, what it owns, identity, log pane), its page
// slide, and how it goes: close and destruction while both sampling threads run, and the end of
// the program when the main window closes over another open window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include "AppTestSupport.h"
#include "KVMessageSink.h"
#include "KVWidgetStateReserveBinary.h"
#include "MainWindowTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVStartup.h"
#include "qcustomplot.h"

namespace {

// Group 1 is the text after the stamp. The stamp ends with milliseconds and one space, so a logged
// "from a thread" comes back as exactly that, and a pane line without a stamp does not match.
const QRegularExpression kStampedLine(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$"));

// Base of the tests here. It holds at most one main window and starts from clean program files.
// The simulator session is shared with the other tests, so it is checked as running and not
// started.
class MainWindowLifetime : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mainWindowSession().running());
        resetProgramFiles();
    }
    void TearDown() override {
        if (window) {
            // The window goes before the files are reset, because its destructor writes settings
            // into cfg. In the other order those files would be left for the next test to read.
            destroyMainWindow(window);
        }
        resetProgramFiles();
    }
    ZRQVMainWindow* build() {
        // The new window is constructed before the pointer lets go of an old one. A test that
        // builds twice therefore destroys the first window itself, or two main windows would exist
        // at once.
        window = std::make_unique<ZRQVMainWindow>();
        return window.get();
    }

    std::unique_ptr<ZRQVMainWindow> window;
};

// One start of the program: the keys written before construction and what the window must look
// like afterwards. A key that is not listed stays absent from the settings file, which is how the
// defaults are tested.
struct SettingsCase {
    const char* what;
    QList<QPair<QString, QString>> settings;
    QString styleSheet;
    bool mathButtonShown;
    bool heartCheck;
};

TEST_F(MainWindowLifetime, SettingsFileDecidesBackgroundMathButtonAndHeartCheck) {
    // The two switches have opposite defaults: without a file the heart check is on and the MATH
    // button hidden. "0", "false" and "FALSE" turn a switch off, other text such as "yes" or "1"
    // turns it on, and an empty colour gives no style sheet at all.
    const std::vector<SettingsCase> cases = {
        {"no settings file", {}, QString(), false, true},
        {"all three set",
         {{"connection/heartbeat", "false"},
          {"connection/MathBtn", "true"},
          {"window/background-color", "#204060"}},
         QStringLiteral("background-color:#204060;"),
         true,
         false},
        {"present but off or empty",
         {{"connection/heartbeat", "0"},
          {"connection/MathBtn", "FALSE"},
          {"window/background-color", ""}},
         QString(),
         false,
         false},
        {"present with other text",
         {{"connection/heartbeat", "yes"}, {"connection/MathBtn", "1"}},
         QString(),
         true,
         true},
    };
    for (const SettingsCase& setting : cases) {
        // A case lists just the keys it sets, so the keys of the case before have to be gone
        // first.
        resetProgramFiles();
        // The SDK keeps the switch between windows: start from the opposite of what is expected.
        sdkInstance()->SetHeartCheckSwitch(!setting.heartCheck);
        // The constructor reads these settings, so they must be in the file before build().
        for (const auto& [key, value] : setting.settings) {
            setProgramSetting(key, value);
        }
        build();
        EXPECT_EQ(window->styleSheet(), setting.styleSheet) << setting.what;
        // isHidden() and not isVisible(): the main window is not shown here, so isVisible() would
        // be false for the button whatever the setting says.
        EXPECT_EQ(!widgetOf(window.get(), "m_pBtnToMathWidget")->isHidden(),
                  setting.mathButtonShown)
            << setting.what;
        EXPECT_EQ(sdkInstance()->GetHeartCheckSwitch(), setting.heartCheck) << setting.what;
        destroyMainWindow(window);
    }
}

TEST_F(MainWindowLifetime, ConstructionOwnsItsDialogsAndThreadsAndStaysHidden) {
    build();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brevanta"));
    ASSERT_NE(window->commSelectDlg(), nullptr);
    EXPECT_EQ(window->commSelectDlg()->parent(), window.get());
    for (const char* className :
         {"ZRQVConfigDlg", "ZRQVDataSelectionDlg", "ZRQVWarningInfoDlg", "ZRQVSingleDataSampleThrd",
          "ZRQVFrameSampleThrd", "ZRQVFreqDataDlg", "KVPrecisionDlg", "KVBigNumDlg",
          "ZRQVMathDeviceSelectDlg"}) {
        // Counts direct children by exact class name. 0 means the object was not created or has
        // another parent, 2 means it was created twice; a subclass under its own name would not
        // count.
        int found = 0;
        for (QObject* child : window->children()) {
            found += QByteArray(child->metaObject()->className()) == className;
        }
        EXPECT_EQ(found, 1) << className;
    }

    EXPECT_EQ(widgetOf<QAbstractButton>(window.get(), "m_pBtnToMathWidget")->text(),
              QStringLiteral("跳转到Math界面"));
    EXPECT_TRUE(widgetOf(window.get(), "m_pBtnMathConfig")->isHidden());
    EXPECT_EQ(widgetOf<QStackedWidget>(window.get(), "m_pStkWdGraph")->currentIndex(), 0);
    EXPECT_EQ(widgetOf<QStackedWidget>(window.get(), "m_pStkWdMain")->currentIndex(), 0);

    // One ticker object for the x axes of the curve plot and the three MATH plots.
    auto* curves = widgetOf<QCustomPlot>(window.get(), "m_pCpltData");
    // The cast gives null when the axis still has a ticker of another type, so the assertion must
    // come before the ticker is used.
    auto ticker = curves->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_FALSE(ticker.isNull());
    EXPECT_EQ(ticker->tickCount(), 5);
    EXPECT_EQ(ticker->tickStepStrategy(), QCPAxisTicker::tssReadability);
    // Comparing the shared pointers tests for the same object, not for equal settings. The tick
    // count and strategy checked above therefore hold for these three plots too, and a change made
    // through one axis shows on the others.
    for (const char* name : {"m_pCpltPrimeData", "m_pCpltMinorData", "m_pCpltMathData"}) {
        EXPECT_EQ(widgetOf<QCustomPlot>(window.get(), name)->xAxis->ticker(),
                  curves->xAxis->ticker())
            << name;
    }
}

TEST_F(MainWindowLifetime, IdentityGoesToNoteFileTitleAndAboutBox) {
    build();
    QFile note(QStringLiteral("cfg/note.txt"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    // Compared byte for byte: the version stands alone, with no line end after it.
    EXPECT_EQ(note.readAll(), QByteArray("0.1.0.17"));
    note.close();

    QTest::mouseClick(widgetOf<QAbstractButton>(window.get(), "m_AAbout"), Qt::LeftButton);
    QTest::mouseClick(widgetOf<QAbstractButton>(window.get(), "m_AAbout"), Qt::LeftButton);
    QList<QDialog*> abouts;
    // The window also owns other dialogs as direct children, but those are hidden here. Being
    // visible and holding a label is what marks an about box.
    for (QDialog* dialog : window->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible() && dialog->findChild<QLabel*>()) {
            abouts.append(dialog);
        }
    }
    // Every request makes a new box.
    ASSERT_EQ(abouts.size(), 2);
    QDialog* about = abouts.front();
    const QString text = about->findChild<QLabel*>()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("软件版本: 0.1.0.17\n\n"))) << text.toStdString();
    // Something must follow the version and the blank line; its wording is left open here.
    EXPECT_GT(text.size(), QStringLiteral("软件版本: 0.1.0.17\n\n").size());
    EXPECT_EQ(about->size(), QSize(600, 100));
    EXPECT_EQ(about->windowTitle(), window->windowTitle());

    // The box takes its text from the language in force when it is opened and keeps it. That is
    // why the English text can still be found below, after the switch back to Chinese.
    ASSERT_TRUE(AppLanguage::set(Language::English));
    window->onOpenAboutDlg();
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
    bool englishBox = false;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        englishBox |= label->text().startsWith(QStringLiteral("Software Version: 0.1.0.17\n\n"));
    }
    EXPECT_TRUE(englishBox);
}

// Writes the file in the order the window expects: the marker, then program name, version and
// notice, each as a serialized QString and not as plain text. The file is closed on return, so its
// content is on disk before the next build().
void writePublisherFile(const QStringList& strings) {
    QDir().mkpath(QStringLiteral("cfg"));
    QFile file(QStringLiteral("cfg/publisher.cfg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out << QStringLiteral("PUBLISHER-INFO");
    for (const QString& text : strings) {
        out << text;
    }
}

TEST_F(MainWindowLifetime, PublisherFileRenamesTheProgramAndKeepsTheVersionWhenItNamesNone) {
    writePublisherFile(
        {QStringLiteral("Acme Gauge"), QStringLiteral("NONE"), QStringLiteral("Acme notice")});
    build();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Acme Gauge"));
    window->onOpenAboutDlg();
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("软件版本: 0.1.0.17\n\nAcme notice")));
    // The publisher file takes effect at construction, so the second file needs a new window.
    destroyMainWindow(window);

    writePublisherFile(
        {QStringLiteral("Acme Gauge"), QStringLiteral("2.3"), QStringLiteral("Acme notice")});
    build();
    window->onOpenAboutDlg();
    texts.clear();
    for (QLabel* label : window->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("软件版本: 2.3\n\nAcme notice")));
    // The note file always holds the program's own version.
    QFile note(QStringLiteral("cfg/note.txt"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), QByteArray("0.1.0.17"));
}

TEST_F(MainWindowLifetime, LogLinesGoStampedToThePaneOfThePageShownFromAnyThread) {
    build();
    auto* deviceLog = widgetOf<QPlainTextEdit>(window.get(), "m_ptxtLog");
    auto* measureLog = widgetOf<QPlainTextEdit>(window.get(), "m_ptxtLogMulti");
    auto* pages = widgetOf<QStackedWidget>(window.get(), "m_pStkWdMain");
    auto lastLine = [](QPlainTextEdit* pane) { return pane->document()->lastBlock().text(); };

    KVMessageSink::instance().log(QStringLiteral("on the device page"));
    // Read straight after log() with no event processing: a line logged on the GUI thread must be
    // in the pane when the call returns.
    const QRegularExpressionMatch match = kStampedLine.match(lastLine(deviceLog));
    ASSERT_TRUE(match.hasMatch()) << lastLine(deviceLog).toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("on the device page"));
    EXPECT_TRUE(measureLog->toPlainText().isEmpty());
    // The newest line is the one in view.
    EXPECT_TRUE(deviceLog->textCursor().atEnd());

    pages->setCurrentIndex(1);
    std::thread sampling([] { KVMessageSink::instance().log(QStringLiteral("from a thread")); });
    // The GUI thread waits here without processing events, so log() must return on the other
    // thread without waiting for the window. The line itself arrives once events run again, hence
    // the wait below.
    sampling.join();
    ASSERT_TRUE(waitUntil([&] { return !measureLog->toPlainText().isEmpty(); }, 15000));
    EXPECT_TRUE(kStampedLine.match(lastLine(measureLog)).hasMatch());
    EXPECT_TRUE(lastLine(measureLog).endsWith(QStringLiteral(" from a thread")));
    // One block is the first line alone, so the second line did not go to the device pane as well.
    // An empty document has one block too, but the check above has already found the first line
    // there.
    EXPECT_EQ(deviceLog->blockCount(), 1);
}

TEST_F(MainWindowLifetime, LinesLoggedAfterTheWindowIsGoneReachNobody) {
    build();
    destroyMainWindow(window);
    // Recorders, panels and other threads may still log while the program ends.
    KVMessageSink::instance().log(QStringLiteral("after the window"));
    std::thread late([] { KVMessageSink::instance().log(QStringLiteral("late thread")); });
    late.join();
    // Delivers whatever the late thread may have queued. Without this a call aimed at the
    // destroyed window would not come up in this test.
    processEventsFor(50);
}

TEST_F(MainWindowLifetime, PageSlideRunsOnceAndEndsOnTheTargetPage) {
    build();
    window->resize(1000, 600);
    window->show();
    auto* pages = widgetOf<QStackedWidget>(window.get(), "m_pStkWdMain");
    QWidget* devicePage = pages->widget(0);
    QWidget* measurePage = pages->widget(1);

    window->slideToPreviousPage();
    // The old page is hidden as soon as the slide starts, while the current index changes only at
    // its end. Code that reads the index during a slide still sees the page being left, as the
    // check for 0 after 100 ms shows.
    EXPECT_TRUE(devicePage->isHidden());
    window->slideToPreviousPage();  // ignored while the first slide runs
    window->slideToNextPage();      // ignored too
    processEventsFor(100);
    EXPECT_EQ(pages->currentIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return pages->currentIndex() == 1; }, 15000));
    EXPECT_TRUE(measurePage->isVisible());
    // No second slide follows the ignored requests.
    processEventsFor(700);
    EXPECT_EQ(pages->currentIndex(), 1);

    // The way back: from page 1 this ends on page 0, as the first call led from 0 to 1.
    window->slideToNextPage();
    ASSERT_TRUE(waitUntil([&] { return pages->currentIndex() == 0; }, 15000));
    EXPECT_TRUE(devicePage->isVisible());
    EXPECT_FALSE(measurePage->isVisible());
}

TEST_F(MainWindowLifetime, LanguageChangeRetranslatesTheForm) {
    build();
    auto* portButton = widgetOf<QAbstractButton>(window.get(), "m_pTbtnCommSelect");
    // The button text is read right after each change with no events processed, so the form must
    // be retranslated by the time set() returns. Chinese comes last because the other tests of
    // this fixture expect Chinese texts.
    ASSERT_TRUE(AppLanguage::set(Language::English));
    EXPECT_EQ(portButton->text(), QStringLiteral("Ethernet Port"));
    ASSERT_TRUE(AppLanguage::set(Language::Japanese));
    EXPECT_EQ(portButton->text(), QStringLiteral("通信ポート設定"));
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
    EXPECT_EQ(portButton->text(), QStringLiteral("通信端口设置"));
}

// Both sampling threads running against a streaming controller, the single-device batches
// handed to the GUI thread through a blocking call as the live-data handler does: a stop that
// waited without processing events would never return.
class MainWindowShutdown : public MainWindowLifetime {
  protected:
    // Needs a window from build(). The device is connected and made current, its output switched
    // on and the receivers attached before either thread starts, so the first data already finds
    // its way. It returns once both threads have delivered to the GUI thread.
    void startStreaming() {
        AppSimulatorSession& session = mainWindowSession();
        // A busy machine may miss the identity reply's window once; ask again until a deadline.
        ASSERT_TRUE(waitUntil([&] { return session.connect(0) == ZRQV_SUCCESS; }, 20000));
        deviceId = session.deviceId(0);
        currentDevice()->currentDeviceId = deviceId;
        ASSERT_EQ(sdkInstance()->SetDataOutputOn(deviceId), ZRQV_SUCCESS);

        dataThread = window->findChild<ZRQVSingleDataSampleThrd*>();
        frameThread = window->findChild<ZRQVFrameSampleThrd*>();
        ASSERT_NE(dataThread, nullptr);
        ASSERT_NE(frameThread, nullptr);
        ZRQVMainWindow* gui = window.get();
        // Called on the sampling thread, which then stands still until the GUI thread has run the
        // inner function. Set before startSampling(), so the running thread does not see it
        // change.
        dataThread->singleDeviceCallback = [this, gui](int, const QVector<ZRQV_DataNode>&, int) {
            QMetaObject::invokeMethod(
                gui, [this] { ++batchesOnGui; }, Qt::BlockingQueuedConnection);
        };
        // With the window as context the function runs on the GUI thread, even though the frame
        // thread emits the signal.
        QObject::connect(frameThread, &ZRQVFrameSampleThrd::sigSendFrame, gui,
                         [this] { ++framesOnGui; });
        dataThread->setSampleMode(0);
        dataThread->startSampling();
        frameThread->startFrameSampling();
        // waitUntil has to process events here, or the blocked sampling thread would get no
        // further than its first batch. Three batches and one frame show that both threads are
        // really in motion before a test stops them.
        ASSERT_TRUE(waitUntil([&] { return batchesOnGui >= 3 && framesOnGui >= 1; }, 30000));
    }
    void TearDown() override {
        // The current device outlives the window and the test, so it is set back to no device
        // before the window is destroyed.
        currentDevice()->currentDeviceId = -1;
        MainWindowLifetime::TearDown();
    }

    int deviceId = -1;
    // Both threads belong to the window: these pointers dangle once it is destroyed.
    ZRQVSingleDataSampleThrd* dataThread = nullptr;
    ZRQVFrameSampleThrd* frameThread = nullptr;
    // Both counters are changed and read on the GUI thread alone, so plain integers are enough.
    int batchesOnGui = 0;
    int framesOnGui = 0;
};

TEST_F(MainWindowShutdown, ClosingStopsBothThreadsBeforeThePortCloses) {
    build();
    window->show();
    ASSERT_NO_FATAL_FAILURE(startStreaming());
    ASSERT_TRUE(dataThread->isRunning());
    ASSERT_TRUE(frameThread->isRunning());

    // The checks below follow with no wait in between, so close() itself must see both threads to
    // their end. isSampling() covers the request to stop, isRunning() the thread having really
    // finished.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dataThread->isSampling());
    EXPECT_FALSE(frameThread->isSampling());
    EXPECT_FALSE(dataThread->isRunning());
    EXPECT_FALSE(frameThread->isRunning());
    EXPECT_FALSE(sdkInstance()->isPortOpen());
    EXPECT_FALSE(sdkInstance()->isConnected(deviceId));
}

TEST_F(MainWindowShutdown, DestructionWithoutCloseStopsThreadsAndSavesTheStates) {
    build();
    window->show();
    auto* tabs = widgetOf<QTabWidget>(window.get(), "m_pTwFrame");
    QTabBar* bar = tabs->tabBar();
    // Moves the tab away from its first page, so that the saved state differs from a fresh
    // window's. The index 2 chosen here is the "2" at the front of the stored list below.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    ASSERT_EQ(tabs->currentIndex(), 2);
    ASSERT_NO_FATAL_FAILURE(startStreaming());

    testing::internal::CaptureStdout();
    // Runs the destructor with no close() before it, while both threads are still sampling.
    // TearDown then finds the pointer empty and does not destroy the window again.
    window.reset();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("MainWindow Released\n"), std::string::npos);
    EXPECT_FALSE(sdkInstance()->isPortOpen());

    KVWidgetStateReserveBinary stored;
    stored.setFilePath(QStringLiteral("cfg/mainwindowWidgetSetting.wsr"));
    const QStringList states = stored.readStates();
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(states.mid(0, 3),
              (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")}));
    // Last the window's size and place, as shown.
    QWidget restored;
    // The fourth entry is the geometry in base64. restoreGeometry() returns false for data it
    // cannot read, so a plain widget is enough to prove the entry usable.
    EXPECT_TRUE(restored.restoreGeometry(QByteArray::fromBase64(states[3].toLatin1())));
    // The destructor has closed the port of the shared session; it is opened again for the tests
    // that follow.
    ASSERT_EQ(mainWindowSession().openPort(), ZRQV_SUCCESS);
}

// The program as main() runs it (runMainWindow: the real event loop, the window on its stack):
// the operator accepts the communication-select dialog, opens another window over the main
// window and closes the main window. Within 8 s the loop must end, the destructor must have run
// and written the window's settings, and no window may stay on screen after the close.
struct OpenWindowCase {
    const char* what;
    // Opens the other window; it may run a loop of its own (a message box) until it is closed.
    std::function<void(ZRQVMainWindow*)> open;
    // Whether the operator clicks the other window's Cancel 1 s after the close, if it still
    // shows one.
    bool cancelLater;
};

// The click runs the button's handler before returning. If the handler opens a box with its own
// loop, this call lasts until that box is closed.
void clickNamed(QWidget* window, const char* name) {
    QTest::mouseClick(widgetOf<QAbstractButton>(window, name), Qt::LeftButton);
}

// runMainWindow() keeps the window on its own stack, so the test has to look it up. A hidden
// window is found as well, which the script needs while the start-up dialog is still open; null
// means none exists.
ZRQVMainWindow* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ZRQVMainWindow*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

QSet<QWidget*> visibleWindows() {
    QSet<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            shown.insert(widget);
        }
    }
    return shown;
}

QString describe(QWidget* widget) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle());
}

// runMainWindow() blocks until the program ends, so the operator's part is a timer polled every 10
// ms inside the program's loops. Each tick looks at the current step and either returns to wait or
// acts and moves on: accept the port dialog, open the other window, find it, close the main
// window, then watch the time.
TEST_F(MainWindowLifetime, ClosingTheMainWindowEndsTheProgramWhateverWindowIsOpen) {
    const std::vector<OpenWindowCase> cases = {
        {"language dialog left open",
         [](ZRQVMainWindow* window) { clickNamed(window, "m_pBtnChangeLanguage"); }, false},
        {"language dialog cancelled 1 s later",
         [](ZRQVMainWindow* window) { clickNamed(window, "m_pBtnChangeLanguage"); }, true},
        // A refusal box has no parent and runs its own loop (a session's end can close the
        // window it blocks).
        {"refusal box without parent",
         [](ZRQVMainWindow*) { ZRQVDeviceGuard::showRefusal(DEVICE_NOT_EXIST); }, false},
        {"about box", [](ZRQVMainWindow* window) { clickNamed(window, "m_AAbout"); }, false},
        {"communication-select dialog opened again",
         [](ZRQVMainWindow* window) { clickNamed(window, "m_pTbtnCommSelect"); }, true},
    };
    // The sub-window sources go to the user's native settings: kept in the working folder here.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QDir(appTestWorkingDirectory()).filePath(QStringLiteral("user-settings")));
    // The file-like text is passed as the organisation name, so the settings lie below the path
    // set above and not in the program's own cfg folder. fileName() tells the real place, which
    // the removal at the start of each case uses.
    const auto sourceSettings = [] {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("cfg/dataSubWindowSource.ini"),
                                           QString());
    };
    const int sessionPort = mainWindowSession().localPort();

    for (const OpenWindowCase& openCase : cases) {
        SCOPED_TRACE(openCase.what);
        resetProgramFiles();
        // Removed so that the key looked for at the end of the case can only come from this case's
        // window.
        QFile::remove(sourceSettings()->fileName());

        enum class Step { Accept, Open, Opening, Closed, GaveUp };
        Step step = Step::Accept;
        QSet<QWidget*> before;
        QStringList shownAfterClose;
        QString failure;
        QElapsedTimer sinceStart;
        QElapsedTimer sinceClose;
        sinceStart.start();
        // Context of the timer functions, which refer to the locals of this case. When it goes at
        // the end of the case, an opening still pending is dropped with it.
        QObject script;
        // Ends a case that hangs. Hiding the windows first ends the loops of open dialogs, then
        // quit() ends the main one, so runMainWindow() returns and the case fails with its reason.
        const auto giveUp = [&](const QString& why) {
            failure = why;
            step = Step::GaveUp;
            for (QWidget* widget : visibleWindows()) {
                widget->hide();
            }
            QCoreApplication::quit();
        };
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &script, [&] {
            ZRQVMainWindow* window = shownMainWindow();
            // Guards the steps up to the close; from then on the 8 s limit further down applies.
            if (step != Step::Closed && step != Step::GaveUp && sinceStart.elapsed() > 120000) {
                giveUp(QStringLiteral("the script never got to the close"));
                return;
            }
            switch (step) {
                case Step::Accept:
                    if (window == nullptr || !window->commSelectDlg()->isVisible()) {
                        return;
                    }
                    // The session's port is open already: accepting it keeps it, and the search
                    // that follows reaches the simulator's network only.
                    widgetOf<QSpinBox>(window->commSelectDlg(), "m_pSbxEthernetPort")
                        ->setValue(sessionPort);
                    bindSearchToSimulator(window->commSelectDlg()->searchModeDlg());
                    // Has the window keep its sub-window sources, so that its destructor writes
                    // the window1/deviceID key checked at the end.
                    widgetOf<QCheckBox>(window, "m_pKbxKeepSubWindowDataSource")->setChecked(true);
                    step = Step::Open;
                    clickNamed(window->commSelectDlg(), "m_pBtnConfirm");
                    return;
                case Step::Open:
                    // The start-up dialog must be gone before the visible windows are noted. Were
                    // it still among them, the case that opens it again would find no new window
                    // and wait in vain.
                    if (!window->isVisible() || window->commSelectDlg()->isVisible()) {
                        return;
                    }
                    before = visibleWindows();
                    step = Step::Opening;
                    // A message box returns only once closed: opened beside this script.
                    QTimer::singleShot(0, &script, [&openCase, window] { openCase.open(window); });
                    return;
                case Step::Opening: {
                    // What is visible now less what was visible before: with the main window noted
                    // and the language dialog just opened, the dialog alone remains. An empty set
                    // means it has not appeared yet, so the next tick looks again.
                    const QSet<QWidget*> now = visibleWindows() - before;
                    if (now.isEmpty()) {
                        return;
                    }
                    QWidget* other = *now.begin();
                    step = Step::Closed;
                    // Started before close(), so time spent inside close() counts towards the 8 s.
                    sinceClose.start();
                    window->close();
                    // Taken the moment close() returns, with no events in between: closing the
                    // main window has to take the other windows off the screen itself, including a
                    // box without a parent.
                    for (QWidget* widget : visibleWindows()) {
                        shownAfterClose << describe(widget);
                    }
                    if (openCase.cancelLater) {
                        // With other as context: gone with the main window, it cannot fire in a
                        // later case.
                        QTimer::singleShot(1000, other, [other] {
                            auto* cancel = widgetOf<QAbstractButton>(other, "m_pBtnCancel");
                            if (other->isVisible() && cancel != nullptr) {
                                QTest::mouseClick(cancel, Qt::LeftButton);
                            }
                        });
                    }
                    return;
                }
                case Step::Closed:
                    if (sinceClose.elapsed() > 8000) {
                        giveUp(QStringLiteral("the program still ran 8 s after the close"));
                    }
                    return;
                case Step::GaveUp:
                    return;
            }
        });
        poll.start();

        testing::internal::CaptureStdout();
        runMainWindow();
        // The window is destroyed before runMainWindow() returns, so its destruction is part of
        // this time. -1 marks a run that ended before the script reached the close, which the
        // check for at least 0 reports.
        const qint64 endedAfterMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;
        const std::string printed = testing::internal::GetCapturedStdout();
        // The script still stands at Closed; left running, it would give up and call quit() once 8
        // s had passed.
        poll.stop();
        // The end of the program closes the shared session's port, and the next case expects it
        // open when it accepts the dialog.
        ASSERT_EQ(mainWindowSession().openPort(), ZRQV_SUCCESS);

        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_GE(endedAfterMs, 0);
        EXPECT_LT(endedAfterMs, 8000);
        EXPECT_TRUE(shownAfterClose.isEmpty())
            << "still shown: " << shownAfterClose.join(QStringLiteral(", ")).toStdString();
        // What the destructor writes: the widget states, the remembered folders, the sub-window
        // sources.
        EXPECT_NE(printed.find("MainWindow Released\n"), std::string::npos);
        EXPECT_TRUE(QFile::exists(QStringLiteral("cfg/mainwindowWidgetSetting.wsr")));
        EXPECT_TRUE(QFile::exists(QStringLiteral("cfg/FilePathReserve.wsr")));
        EXPECT_TRUE(sourceSettings()->contains(QStringLiteral("window1/deviceID")));
        // The window must be gone, or the next case's script would take it for its own.
        EXPECT_EQ(shownMainWindow(), nullptr);
    }
}

}  // namespace
