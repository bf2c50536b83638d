// A probe of the MATH page that restarts while the page acquires: it comes back without its link
// and its stream, yet answers the heartbeat, so nothing but the missing samples shows it. The log
// pane names the silent controller (and only it), the page's boxes stop showing values as live,
// and the operator's Stop then Start brings both probes and their combination back with the new
// run's values: nothing the other probe left waiting while its partner was silent pairs with the
// new run.
//
// With a third controller linked, the page stays when a probe's link ends: a start then cannot
// compute MATH and says so instead of starting probe 1 alone, and after a run that a lost link
// ended, neither the pairing dialog nor the page holds anything of the controllers as they were.

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cmath>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVSingleDataSampleThrd.h"

namespace {

constexpr std::uint16_t kMask = 0x0007;
constexpr std::int32_t kSlopeOne = 0x00100000;
// Position 1 of each probe before and after the restart.
constexpr double kProbe1Before = 1.2;
constexpr double kProbe2Before = 0.8;
constexpr double kProbe1After = 2.5;
constexpr double kProbe2After = 0.25;
constexpr double kThird = 1.5;
constexpr int kWaitMs = 20000;
constexpr std::uint16_t kCmdDataOutputOn = 0x0E02;
const QString kNoData = QStringLiteral("NoData");
const char* const kSilenceText = "已超过2秒未送来采样数据";

class MathPageRestart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        actionsSession(
            {steadyController(kMask, 30, kProbe1Before), steadyController(kMask, 30, kProbe2Before),
             steadyController(kMask, 30, kThird)},
            3);
    }

    void SetUp() override {
        resetProgramFiles();
        // The restart is quicker than the heartbeat's loss limit: the link seems to hold.
        setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
        for (int i = 0; i < 3; ++i) {
            zrqvsim::SimController& controller = session().controller(i);
            controller.clearFaults();
            controller.setSilent(false);
            controller.updateRecord([](zrqvsim::ControllerRecord& record) {
                record.outputMask = kMask;
                record.maps[2] = {kSlopeOne, 0};
                record.mathSign1 = 0;
                record.mathSign2 = 0;
            });
            holdPosition(i, i == 0 ? kProbe1Before : (i == 1 ? kProbe2Before : kThird));
        }
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
    }

    void TearDown() override {
        for (int i = 0; i < 3; ++i) {
            session().controller(i).setSilent(false);
        }
        driver.reset();
    }

    static AppSimulatorSession& session() { return actionsSession(); }
    static void holdPosition(int controller, double millimetres) {
        zrqvsim::ControllerSettings settings = session().controller(controller).settings();
        settings.heldPositionMm = millimetres;
        session().controller(controller).setSettings(settings);
    }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return driver->widget<T>(name);
    }

    void enterMathPage() { driver->enterMathPage(1, 2); }

    // The three value boxes of the page show these probe values and their sum (signs "+",
    // offset 0).
    bool showing(double probe1, double probe2) const {
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
        return near(widget<QDoubleSpinBox>("m_pSbxRealTimeDataPrime")->value(), probe1) &&
               near(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMinor")->value(), probe2) &&
               near(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath")->value(), probe1 + probe2);
    }

    QString valueText() const {
        return QStringLiteral("%1 %2 %3")
            .arg(widget<QDoubleSpinBox>("m_pSbxRealTimeDataPrime")->value())
            .arg(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMinor")->value())
            .arg(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath")->value());
    }

    bool linked(int deviceId) const {
        return driver->window()->acquisitionSession().states().isLinked(deviceId);
    }
    QToolButton* sampleButton() const { return widget<QToolButton>("m_pTbtnDataSample"); }
    void stopAndWait() {
        QTest::mouseClick(sampleButton(), Qt::LeftButton);
        ASSERT_TRUE(
            driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
    }
    int timesLogged(const QString& text) const { return driver->logText().count(text); }
    QString unlinkedLine(int probe, int deviceId) const {
        return QStringLiteral("MATH探头%1（%2）已断开连接，无法计算MATH")
            .arg(probe)
            .arg(driver->panelOfDevice(deviceId)->stateButton()->text());
    }
    // The controllers at these indices fall silent until the program's heartbeat ends their
    // links, and answer again.
    void loseLinks(const std::vector<int>& indices) {
        for (const int i : indices) {
            session().controller(i).setSilent(true);
        }
        const bool lost = waitUntil(
            [&] {
                return std::none_of(indices.begin(), indices.end(),
                                    [&](int i) { return linked(session().deviceId(i)); });
            },
            kWaitMs);
        for (const int i : indices) {
            session().controller(i).setSilent(false);
        }
        ASSERT_TRUE(lost) << driver->logText().toStdString();
    }
    QString boxTexts() const {
        return widget<QDoubleSpinBox>("m_pSbxRealTimeDataPrime")->text() + QLatin1Char(' ') +
               widget<QDoubleSpinBox>("m_pSbxRealTimeDataMinor")->text() + QLatin1Char(' ') +
               widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath")->text();
    }
    bool allBoxesSayNoData() const {
        return boxTexts() == QStringList{kNoData, kNoData, kNoData}.join(QLatin1Char(' '));
    }

    std::unique_ptr<MainWindowDriver> driver;
};

TEST_F(MathPageRestart, TheSilentProbeIsNamedAndStopThenStartBringsBothProbesBack) {
    ASSERT_NO_FATAL_FAILURE(enterMathPage());
    auto* sample = widget<QToolButton>("m_pTbtnDataSample");
    QTest::mouseClick(sample, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return showing(kProbe1Before, kProbe2Before); }, kWaitMs))
        << valueText().toStdString();

    // Probe 2 restarts; probe 1 streams on.
    session().controller(1).restart();
    const QString probe2Name = driver->panelOfDevice(2)->stateButton()->text();
    const QString probe1Name = driver->panelOfDevice(1)->stateButton()->text();
    // Without probe 2 nothing pairs: none of the three boxes shows its last value as live.
    const char* const boxes[] = {"m_pSbxRealTimeDataPrime", "m_pSbxRealTimeDataMinor",
                                 "m_pSbxRealTimeDataMath"};
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(std::begin(boxes), std::end(boxes), [&](const char* box) {
                return widget<QDoubleSpinBox>(box)->text() == QStringLiteral("NoData");
            });
        },
        kWaitMs))
        << valueText().toStdString();
    // Its silence, or the restart its numbers show once its output is on again: one line.
    const auto silenceLines = [&] {
        QStringList lines;
        for (const QString& line : driver->logText().split(QLatin1Char('\n'))) {
            if (line.contains(QString::fromUtf8(kSilenceText)) ||
                line.contains(QStringLiteral("已重启"))) {
                lines << line;
            }
        }
        return lines;
    };
    ASSERT_TRUE(waitUntil([&] { return !silenceLines().isEmpty(); }, kWaitMs))
        << driver->logText().toStdString();
    processEventsFor(500);
    // Of probe 2 only: probe 1 delivers.
    const QStringList lines = silenceLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().contains(probe2Name)) << lines.first().toStdString();
    if (probe1Name != probe2Name) {
        EXPECT_FALSE(lines.first().contains(probe1Name)) << lines.first().toStdString();
    }

    // Stop, new values on both probes, a recording, and Start.
    QTest::mouseClick(sample, Qt::LeftButton);
    ASSERT_TRUE(
        driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
    holdPosition(0, kProbe1After);
    holdPosition(1, kProbe2After);
    const QString folder = appTestWorkingDirectory() + QStringLiteral("/math-restart-records");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    KVFilePathReserve::instance().folders[QStringLiteral("m_recordWidgetSingle")] = folder;
    auto* recorder = widget<KVDataFileRecordWidget>("m_recordWidgetSingle");
    auto* record = widgetOf<QToolButton>(recorder, "m_pBtnRecord");
    QTest::mouseClick(record, Qt::LeftButton);
    QTest::mouseClick(sample, Qt::LeftButton);

    EXPECT_TRUE(waitUntil(
        [] { return session().controller(0).streaming() && session().controller(1).streaming(); },
        kWaitMs));
    EXPECT_TRUE(waitUntil([&] { return showing(kProbe1After, kProbe2After); }, kWaitMs))
        << valueText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return recorder->recorders[0].rowsWritten() >= 200; }, kWaitMs));

    QTest::mouseClick(sample, Qt::LeftButton);
    ASSERT_TRUE(
        driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
    processEventsFor(50);
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !recorder->isStopping(); }, kWaitMs));

    // Every pair of the new run is of the new run: no value probe 1 left waiting while probe 2
    // was silent pairs with probe 2's new values.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QStringList rows = readLines(folder + QLatin1Char('/') + files.first());
    ASSERT_GT(rows.size(), 200);
    int stale = 0;
    for (int row = 1; row < rows.size(); ++row) {
        const QStringList fields = csvFields(rows[row]);
        ASSERT_EQ(fields.size(), 3) << rows[row].toStdString();
        if (std::abs(fields[0].toDouble() - kProbe1After) > 1e-9 ||
            std::abs(fields[1].toDouble() - kProbe2After) > 1e-9) {
            ++stale;
        }
    }
    EXPECT_EQ(stale, 0) << "of " << rows.size() - 1 << " rows";
}

// Three controllers linked, pair 1/2, a run made and stopped; probe 2's link ends and the page
// stays with two controllers linked. 刷新数据 then starts nothing (probe 1 alone would stream
// under a MATH it cannot compute): the button stays, probe 1 gets no output-on, the log pane says
// why and what to do, and neither probe 2 nor MATH shows a value as live.
TEST_F(MathPageRestart, AStartWithAProbeUnlinkedStartsNothingAndSaysWhy) {
    ASSERT_NO_FATAL_FAILURE(driver->connectDevices({3}));
    driver->selectDevice(1);
    ASSERT_NO_FATAL_FAILURE(enterMathPage());
    QTest::mouseClick(sampleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return showing(kProbe1Before, kProbe2Before); }, kWaitMs))
        << valueText().toStdString();
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    const QString idle = sampleButton()->text();
    const QString line = unlinkedLine(2, 2);

    ASSERT_NO_FATAL_FAILURE(loseLinks({1}));
    // The page stays: two controllers are still linked.
    ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 1);
    ASSERT_TRUE(waitUntil([&] { return timesLogged(line) > 0; }, kWaitMs))
        << driver->logText().toStdString();
    const int linesBefore = timesLogged(line);
    session().controller(0).clearFrameLog();

    QTest::mouseClick(sampleButton(), Qt::LeftButton);
    EXPECT_EQ(sampleButton()->text(), idle);
    EXPECT_TRUE(waitUntil([&] { return timesLogged(line) > linesBefore; }, kWaitMs))
        << driver->logText().toStdString();
    EXPECT_TRUE(
        driver->logText().contains(QStringLiteral("请重新连接后回到主界面，再进入MATH界面")));
    processEventsFor(1000);
    EXPECT_EQ(sampleButton()->text(), idle);
    EXPECT_FALSE(driver->window()->acquisitionSession().isRunning());
    EXPECT_EQ(session().controller(0).countFrames(kCmdDataOutputOn), 0u);
    EXPECT_FALSE(session().controller(0).streaming());
    EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMinor")->text(), kNoData)
        << boxTexts().toStdString();
    EXPECT_EQ(widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath")->text(), kNoData)
        << boxTexts().toStdString();
}

// The refused start for a person to look at, on a small and a full-HD screen in every language:
// the page with probe 2 unlinked, its lines in the log pane, after 刷新数据 was pressed.
TEST_F(MathPageRestart, ScreensOfTheRefusedStartInEveryLanguage) {
    const QSize sizes[] = {{1366, 768}, {1920, 1080}};
    struct ChineseAfter {
        ~ChineseAfter() { AppLanguage::set(Language::Chinese); }
    } chineseAfter;
    for (const Language language : AppLanguage::all()) {
        // The window opens in the language chosen before it.
        ASSERT_TRUE(AppLanguage::set(language));
        for (const QSize& size : sizes) {
            const QString name = QStringLiteral("math_page_unlinked_probe_%1x%2_%3")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(AppLanguage::suffix(language));
            SCOPED_TRACE(name.toStdString());
            TearDown();
            SetUp();
            driver->window()->resize(size);
            ASSERT_NO_FATAL_FAILURE(driver->connectDevices({3}));
            driver->selectDevice(1);
            ASSERT_NO_FATAL_FAILURE(enterMathPage());
            QTest::mouseClick(sampleButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return showing(kProbe1Before, kProbe2Before); }, kWaitMs))
                << valueText().toStdString();
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
            const QString log = driver->logText();
            ASSERT_NO_FATAL_FAILURE(loseLinks({1}));
            ASSERT_TRUE(waitUntil([&] { return driver->logText().size() > log.size(); }, kWaitMs));
            const QString beforePress = driver->logText();
            QTest::mouseClick(sampleButton(), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return driver->logText() != beforePress; }, kWaitMs));
            processEventsFor(300);
            EXPECT_FALSE(driver->window()->acquisitionSession().isRunning());
            EXPECT_FALSE(saveScreenshot(driver->window(), name).isEmpty());
        }
    }
}

// A MATH run on pair 1/2 that a lost link ends: with a third controller linked, probe 2's alone
// (the page stays, and the operator leaves it) or both probes' (the window goes back to the main
// page by itself); without it, probe 2's (the window goes back, probe 1 still linked). Linked
// again, the pairing dialog offers two different controllers, and the page entered again shows no
// value of the ended run until its own run brings new ones.
TEST_F(MathPageRestart, AfterARunALostLinkEndedNothingOfItIsOfferedOrShown) {
    const struct {
        const char* what;
        std::vector<int> lost;  // controller indices
        bool third;             // the third controller linked
    } cases[] = {
        {"probe 2's link ends", {1}, true},
        {"both probes' links end", {0, 1}, true},
        {"probe 2's link ends, probe 1 alone left", {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.third) {
            ASSERT_NO_FATAL_FAILURE(driver->connectDevices({3}));
            driver->selectDevice(1);
        }
        ASSERT_NO_FATAL_FAILURE(enterMathPage());
        QTest::mouseClick(sampleButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return showing(kProbe1Before, kProbe2Before); }, kWaitMs))
            << valueText().toStdString();

        ASSERT_NO_FATAL_FAILURE(loseLinks(c.lost));
        ASSERT_TRUE(
            driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
        auto* stack = widget<QStackedWidget>("m_pStkWdGraph");
        auto* toMath = widget<QPushButton>("m_pBtnToMathWidget");
        if (stack->currentIndex() == 1) {
            QTest::mouseClick(toMath, Qt::LeftButton);
        }
        ASSERT_EQ(stack->currentIndex(), 0);
        // New positions: a box showing the ended run's value shows it stale.
        holdPosition(0, kProbe1After);
        holdPosition(1, kProbe2After);
        std::vector<int> ids;
        for (const int i : c.lost) {
            ids.push_back(session().deviceId(i));
        }
        ASSERT_NO_FATAL_FAILURE(driver->connectDevices(ids));
        ASSERT_TRUE(waitUntil([&] { return toMath->isVisible(); }, kWaitMs));

        // What the dialog offers as it opens.
        int offered1 = -1;
        int offered2 = -1;
        ModalAnswer<ZRQVMathDeviceSelectDlg> look([&](ZRQVMathDeviceSelectDlg* dialog) {
            offered1 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice1")->currentData().toInt();
            offered2 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice2")->currentData().toInt();
            QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnCancel"), Qt::LeftButton);
        });
        QTest::mouseClick(toMath, Qt::LeftButton);
        ASSERT_TRUE(look.answered());
        EXPECT_NE(offered1, offered2);
        EXPECT_GT(offered1, 0);
        EXPECT_GT(offered2, 0);

        driver->selectDevice(1);
        ASSERT_NO_FATAL_FAILURE(enterMathPage());
        EXPECT_TRUE(allBoxesSayNoData()) << boxTexts().toStdString();
        processEventsFor(500);
        EXPECT_TRUE(allBoxesSayNoData()) << boxTexts().toStdString();
        QTest::mouseClick(sampleButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return showing(kProbe1After, kProbe2After); }, kWaitMs))
            << valueText().toStdString() << "\n"
            << driver->logText().toStdString();
        ASSERT_NO_FATAL_FAILURE(stopAndWait());
    }
}

}  // namespace
