// The MATH page measuring in sync, as the pairing dialog sets it up by default: probe 2 sends its
// position 1 over SYNC to probe 1, which alone streams both positions and their combination. When
// both controllers restart they come back with what they stored: no SYNC set-up, no time stamp,
// their stored signs and offset, their output off. The log pane names probe 1's silence, and no
// box or plot of the page shows its last value as live. Without the operator's stop and start,
// the program finds the set-up gone and sends it again with the page's signs and offset, so all
// three values move again and MATH is the page's formula of the two probes shown; where the
// set-up cannot be sent again the log pane says why and what to do, and probe 2 reads "NoData".
// The pair's set-up is checked behind the start, which never waits for it: a silent probe holds
// neither the start nor the window. Controllers that restarted while the program was on the main
// page come back to the page with the formula it shows. Screens of the page before, during and
// after the restart in every language.

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "SwitchButton.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

// What both controllers stored: sample number and position 1 (no time stamp), no SYNC set-up,
// signs "+" and offset 0.
constexpr std::uint16_t kStoredOutputs = 0x0006;
constexpr double kProbe1 = 1.2;
constexpr double kProbe2 = 0.8;
// Position 1 of each probe after the restart: a box left on its last value would not show them.
constexpr double kProbe1After = 2.5;
constexpr double kProbe2After = 0.25;
// The page's formula once the operator set it: offset + probe 1 - probe 2.
constexpr double kOffset = 0.5;
constexpr int kWaitMs = 30000;
constexpr std::uint16_t kCmdSyncPortMode = 0x0B11;
constexpr std::uint16_t kCmdMathSetting = 0x0C80;
constexpr std::uint16_t kCmdMapSetting = 0x0C00;
constexpr std::uint16_t kCmdAllParameters = 0x0010;
constexpr std::uint16_t kCmdDataOutputOn = 0x0E02;
constexpr std::uint16_t kCmdOutputDataSelection = 0x0E00;
constexpr std::uint16_t kCmdSyncHostTick = 0x0B15;
constexpr std::uint16_t kCmdSyncLocalTick = 0x0B16;
constexpr int kRead = 0x00;
constexpr int kWrite = 0x10;
const QString kNoData = QStringLiteral("NoData");

class MathSyncRestart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        actionsSession({steadyController(kStoredOutputs, 30, kProbe1),
                        steadyController(kStoredOutputs, 30, kProbe2)},
                       2);
    }

    void SetUp() override {
        resetProgramFiles();
        // The restarts are quicker than the heartbeat's loss limit: the links seem to hold.
        setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
        for (int i = 0; i < 2; ++i) {
            controller(i).clearFaults();
            // Each case starts from what the controllers stored.
            controller(i).restart();
            holdPosition(i, i == 0 ? kProbe1 : kProbe2);
        }
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        // Wide enough that each plot of the page has room for several time labels.
        driver->window()->resize(1600, 1000);
        ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 2}));
        driver->selectDevice(1);
        probe1Name = driver->panelOfDevice(1)->stateButton()->text();
        probe2Name = driver->panelOfDevice(2)->stateButton()->text();
    }

    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            controller(i).clearFaults();
        }
        driver.reset();
    }

    static zrqvsim::SimController& controller(int index) {
        return actionsSession().controller(static_cast<std::size_t>(index));
    }
    static void holdPosition(int index, double millimetres) {
        zrqvsim::ControllerSettings settings = controller(index).settings();
        settings.heldPositionMm = millimetres;
        controller(index).setSettings(settings);
    }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return driver->widget<T>(name);
    }
    QDoubleSpinBox* probe1Box() const { return widget<QDoubleSpinBox>("m_pSbxRealTimeDataPrime"); }
    QDoubleSpinBox* probe2Box() const { return widget<QDoubleSpinBox>("m_pSbxRealTimeDataMinor"); }
    QDoubleSpinBox* mathBox() const { return widget<QDoubleSpinBox>("m_pSbxRealTimeDataMath"); }

    // Probe 1 = device 1, probe 2 = device 2, "同步测厚" checked; "自动配置同步参数" as given
    // (checked is the dialog's default).
    void enterSyncMathPage(bool setUpSync) {
        driver->enterMathPage(
            1, 2, setUpSync ? MathMeasuring::SyncSetUpByDialog : MathMeasuring::SyncAsSetUp);
    }

    // Sign 2 "-" and the offset, as the operator sets them on the page; probe 1 takes them.
    void setFormula() {
        chooseRow(widget<QComboBox>("m_pCbxMathSign2"), 1);
        auto* offset = widget<QDoubleSpinBox>("m_pDsbxThicknessOffset");
        offset->setFocus();
        offset->selectAll();
        QTest::keyClicks(offset, QString::number(kOffset));
        QTest::keyClick(offset, Qt::Key_Return);
        ASSERT_TRUE(waitUntil(
            [] {
                const zrqvsim::ControllerRecord record = controller(0).record();
                return record.mathSign2 == 1 && record.maps[2].offset == 500000;
            },
            kWaitMs));
    }

    // The three boxes show the probes' values and MATH is the page's formula of the two shown.
    bool showingFormula(double probe1 = kProbe1, double probe2 = kProbe2) const {
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
        const double p1 = probe1Box()->value();
        const double p2 = probe2Box()->value();
        return near(p1, probe1) && near(p2, probe2) && near(mathBox()->value(), kOffset + p1 - p2);
    }
    QString boxTexts() const {
        return probe1Box()->text() + QLatin1Char(' ') + probe2Box()->text() + QLatin1Char(' ') +
               mathBox()->text();
    }

    void clickSample() {
        QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    }
    void stopAndWait() {
        clickSample();
        ASSERT_TRUE(
            driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
    }
    // Both controllers restart within a moment of each other, and measure other positions
    // from then on.
    static void restartBoth() {
        controller(0).restart();
        controller(1).restart();
        holdPosition(0, kProbe1After);
        holdPosition(1, kProbe2After);
    }
    // A slow restart during a run on the page's formula: both probes restart and stay away
    // (powered off, then on: a restart comes back answering, so silence follows it) until their
    // links end and the window is back on the main page; then linked again and the MATH page
    // entered again, as the operator would.
    void restartSlowlyAndEnterAgain() {
        const ControllerStateModel& states = driver->window()->acquisitionSession().states();
        const auto linked = [&](int index) {
            return states.isLinked(controller(index).deviceId());
        };
        restartBoth();
        for (int i = 0; i < 2; ++i) {
            controller(i).setSilent(true);
        }
        const bool lost = waitUntil(
            [&] {
                return !linked(0) && !linked(1) &&
                       widget<QStackedWidget>("m_pStkWdGraph")->currentIndex() == 0;
            },
            kWaitMs);
        for (int i = 0; i < 2; ++i) {
            controller(i).setSilent(false);
        }
        ASSERT_TRUE(lost) << driver->logText().toStdString();
        ASSERT_TRUE(
            driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
        ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 2}));
        driver->selectDevice(1);
        ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    }
    bool logged(const QString& text) const { return driver->logText().contains(text); }
    int timesLogged(const QString& text) const { return driver->logText().count(text); }
    // The lines about the controller (it is their subject) that tell of its restart or of what
    // was set again on it; not its silence, which is said before.
    QStringList linesOfRestart(const QString& name) const {
        QStringList lines;
        for (const QString& line : driver->logText().split(QLatin1Char('\n'))) {
            // After the date and the time.
            const QString message = line.section(QLatin1Char(' '), 2);
            if (message.startsWith(name) && !message.contains(QStringLiteral("未送来采样数据")) &&
                (message.contains(QStringLiteral("重启")) ||
                 message.contains(QStringLiteral("重新")))) {
                lines << line;
            }
        }
        return lines;
    }
    // Probe 1's line of the start's check tells that its signs and offset were set again.
    bool setAgainInProbe1sLine() const {
        const QStringList lines = linesOfRestart(probe1Name);
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.contains(QStringLiteral("MATH符号与偏移值")) &&
                   line.contains(QStringLiteral("重新设置"));
        });
    }
    // The page's signs, offset and anti-interference switch are what the probes hold.
    void expectPageShowsWhatTheProbesHold() const {
        const zrqvsim::ControllerRecord slave = controller(0).record();
        const zrqvsim::ControllerRecord host = controller(1).record();
        EXPECT_EQ(widget<QComboBox>("m_pCbxMathSign1")->currentIndex(), slave.mathSign1);
        EXPECT_EQ(widget<QComboBox>("m_pCbxMathSign2")->currentIndex(), slave.mathSign2);
        EXPECT_EQ(std::lround(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value() * 1e6),
                  slave.maps[2].offset);
        EXPECT_EQ(widget<SwitchButton>("m_pSbtnAntiInterference")->isChecked(),
                  host.syncLocalTickMinus1 != slave.syncLocalTickMinus1);
    }
    // A window on the same controllers watching, or not, their heartbeats.
    void reopen(bool heartbeat) {
        driver.reset();
        setProgramSetting(QStringLiteral("connection/heartbeat"),
                          heartbeat ? QStringLiteral("true") : QStringLiteral("false"));
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->window()->resize(1600, 1000);
        ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1, 2}));
        driver->selectDevice(1);
    }
    // The restart line of probe 1 came, and the check that made it is done.
    bool probe1RestartTold() {
        const ControllerStateModel& states = driver->window()->acquisitionSession().states();
        return waitUntil(
            [&] {
                return !linesOfRestart(probe1Name).isEmpty() &&
                       states.controller(controller(0).deviceId()).settingUp == 0;
            },
            kWaitMs);
    }
    // MATH is the formula the page's sign combos and offset box show, of the probe values the
    // boxes show, and those are the positions given.
    bool showingPageFormula(double probe1, double probe2) const {
        const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
        const double sign1 = widget<QComboBox>("m_pCbxMathSign1")->currentIndex() == 1 ? -1 : 1;
        const double sign2 = widget<QComboBox>("m_pCbxMathSign2")->currentIndex() == 1 ? -1 : 1;
        const double offset = widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value();
        const double p1 = probe1Box()->value();
        const double p2 = probe2Box()->value();
        return near(p1, probe1) && near(p2, probe2) &&
               near(mathBox()->value(), offset + sign1 * p1 + sign2 * p2);
    }
    // Three reads, each with both probes at new positions: the boxes show them, and MATH is the
    // page's formula of the two shown.
    void expectFormulaAtThreeReads() const {
        const double positions[][2] = {{kProbe1After, kProbe2After}, {1.75, 0.5}, {3.0, 1.25}};
        for (const auto& position : positions) {
            holdPosition(0, position[0]);
            holdPosition(1, position[1]);
            EXPECT_TRUE(
                waitUntil([&] { return showingPageFormula(position[0], position[1]); }, kWaitMs))
                << boxTexts().toStdString() << "\n"
                << driver->logText().toStdString();
        }
    }
    QString probe2StoppedLine() const {
        return QStringLiteral("探头2（%1）的数值已停止送来：同步测厚时它经探头1（%2）送来")
            .arg(probe2Name, probe1Name);
    }
    QVector<QCustomPlot*> mathPlots() const {
        return {widget<QCustomPlot>("m_pCpltPrimeData"), widget<QCustomPlot>("m_pCpltMinorData"),
                widget<QCustomPlot>("m_pCpltMathData")};
    }

    std::unique_ptr<MainWindowDriver> driver;
    QString probe1Name;
    QString probe2Name;
};

// Probe 1 counted beyond half its counter's range when both controllers restart, 2 s into the
// run. Probe 1 falls silent, and nothing of the page looks live; then, with no stop and start,
// the program finds what both lost, sends the pair's set-up, the page's signs and offset and the
// time stamps again, probe 1's output last, and says so in one line per controller. All three
// values move again on the formula the page shows, at every read, and no line says samples are
// missing or that probe 2's values stopped.
TEST_F(MathSyncRestart, ARunGoesOnThroughBothProbesRestartOnTheFormula) {
    constexpr std::uint32_t kAboveHalf = (1u << 29) + 4;
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    ASSERT_NO_FATAL_FAILURE(setFormula());
    controller(0).setNextSampleNumber(kAboveHalf);
    // Whether the page showed probe 1's values as none while it was down.
    ZRQVAcquisitionSession& session = driver->window()->acquisitionSession();
    const int probe1 = controller(0).deviceId();
    bool shownAsNone = false;
    QObject::connect(
        &session.states(), &ControllerStateModel::changed, driver->window(), [&](int deviceId) {
            shownAsNone =
                shownAsNone || (deviceId == probe1 && !session.states().hasValue(probe1, 2));
        });
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return showingFormula(); }, kWaitMs)) << boxTexts().toStdString();
    processEventsFor(2000);
    shownAsNone = false;

    restartBoth();
    const QString probe1Line =
        probe1Name +
        QStringLiteral(
            "已重启，已重新设置时间戳输出、与%1的同步测厚设置、MATH符号与偏移值、数据输出")
            .arg(probe2Name);
    const QString probe2Line = probe2Name + QStringLiteral("已重启，已重新设置时间戳输出");
    ASSERT_NO_FATAL_FAILURE(expectFormulaAtThreeReads());
    // All three plots run on, labelled with the samples' times.
    for (QCustomPlot* plot : mathPlots()) {
        EXPECT_TRUE(waitUntil(
            [&] {
                plot->replot(QCustomPlot::rpImmediateRefresh);
                return !saysNoData(plot) && plot->graph(0)->dataCount() > 0 &&
                       !plot->xAxis->tickVectorLabels().isEmpty();
            },
            kWaitMs))
            << plot->objectName().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    session.watches().reportSampleGaps();
    EXPECT_TRUE(shownAsNone) << "nothing of probe 1 looked live while it was down";
    // Its silence is part of its restart, told by the restart's one line.
    EXPECT_FALSE(logged(QStringLiteral("未送来采样数据"))) << driver->logText().toStdString();
    EXPECT_EQ(timesLogged(probe1Line), 1) << driver->logText().toStdString();
    EXPECT_EQ(timesLogged(probe2Line), 1) << driver->logText().toStdString();
    EXPECT_EQ(timesLogged(QStringLiteral("已重启")), 2) << driver->logText().toStdString();
    EXPECT_FALSE(logged(QStringLiteral("采样编号不连续"))) << driver->logText().toStdString();
    EXPECT_FALSE(logged(probe2StoppedLine())) << driver->logText().toStdString();
    // Set again as the pairing and linking had set them.
    const zrqvsim::ControllerRecord slave = controller(0).record();
    const zrqvsim::ControllerRecord host = controller(1).record();
    EXPECT_EQ(slave.mathSign1, 0);
    EXPECT_EQ(slave.mathSign2, 1);
    EXPECT_EQ(slave.maps[2].offset, 500000);
    EXPECT_EQ(slave.outputMask & 0x001D, 0x001D) << "time stamp, positions 1 and 2, thickness";
    EXPECT_EQ(host.outputMask & 0x0001, 1) << "time stamp";
}

// Probe 2's values come as probe 1's position 2. Taken out of probe 1's outputs during the run,
// they stop while probe 1 streams on: one line names probe 2 once they have been missing for a
// while (never for a batch or two), and one line says when they come again.
TEST_F(MathSyncRestart, Probe2StoppingAndComingBackIsSaidOnceEach) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return probe2Box()->value() == kProbe2; }, kWaitMs))
        << boxTexts().toStdString();
    const std::uint16_t outputs = controller(0).record().outputMask;
    controller(0).updateRecord([&](zrqvsim::ControllerRecord& r) {
        r.outputMask = static_cast<std::uint16_t>(outputs & ~0x0008);
    });
    ASSERT_TRUE(waitUntil(
        [&] { return logged(probe2StoppedLine()) && probe2Box()->text() == kNoData; }, kWaitMs))
        << driver->logText().toStdString();
    EXPECT_NE(probe1Box()->text(), kNoData) << "probe 1 streams on";
    controller(0).updateRecord([&](zrqvsim::ControllerRecord& r) { r.outputMask = outputs; });
    const QString back = QStringLiteral("探头2（%1）的数值已恢复送来").arg(probe2Name);
    ASSERT_TRUE(waitUntil([&] { return logged(back) && probe2Box()->value() == kProbe2; }, kWaitMs))
        << driver->logText().toStdString();
    processEventsFor(500);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    EXPECT_EQ(timesLogged(probe2StoppedLine()), 1) << driver->logText().toStdString();
    EXPECT_EQ(timesLogged(back), 1) << driver->logText().toStdString();
    EXPECT_FALSE(logged(QStringLiteral("已超过2秒未送来采样数据")));
}

// Both probes restart during the run and stay away longer than the heartbeat's loss limit: the
// links end and the window goes back to the main page. Linked again and the page entered again,
// the page's formula is the one MATH follows at every read, whatever the restart left in probe 1,
// and the set-up the restart lost is set again once, in one line; a stop and start with nothing
// restarted then finds nothing lost and sets nothing again.
TEST_F(MathSyncRestart, AfterASlowRestartMathFollowsTheFormulaThePageShows) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    ASSERT_NO_FATAL_FAILURE(setFormula());
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return showingFormula(); }, kWaitMs)) << boxTexts().toStdString();

    ASSERT_NO_FATAL_FAILURE(restartSlowlyAndEnterAgain());
    clickSample();
    ASSERT_NO_FATAL_FAILURE(expectFormulaAtThreeReads());
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    // What the controllers compute is the formula the page shows.
    const zrqvsim::ControllerRecord slave = controller(0).record();
    EXPECT_EQ(slave.mathSign1, widget<QComboBox>("m_pCbxMathSign1")->currentIndex());
    EXPECT_EQ(slave.mathSign2, widget<QComboBox>("m_pCbxMathSign2")->currentIndex());
    EXPECT_EQ(slave.maps[2].offset,
              std::lround(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value() * 1e6));

    // Nothing restarted since: the next start's check finds the set-up in place.
    const QString setUpText = QStringLiteral("MATH符号与偏移值");
    const int setUpLinesBefore = timesLogged(setUpText);
    const int restartLinesBefore = timesLogged(QStringLiteral("重启"));
    controller(0).clearFrameLog();
    clickSample();
    ASSERT_NO_FATAL_FAILURE(expectFormulaAtThreeReads());
    const ControllerStateModel& states = driver->window()->acquisitionSession().states();
    EXPECT_TRUE(waitUntil(
        [&] {
            return controller(0).countFrames(kCmdAllParameters) > 0 &&
                   states.controller(controller(0).deviceId()).settingUp == 0;
        },
        kWaitMs));
    processEventsFor(500);
    ASSERT_NO_FATAL_FAILURE(expectFormulaAtThreeReads());
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    EXPECT_EQ(timesLogged(setUpText), setUpLinesBefore) << driver->logText().toStdString();
    EXPECT_EQ(timesLogged(QStringLiteral("重启")), restartLinesBefore)
        << driver->logText().toStdString();
    // The set-up the restart lost was set again once, with one line.
    EXPECT_EQ(timesLogged(setUpText), 1) << driver->logText().toStdString();
}

// The restart is told once per probe, during the run that it happened in and after the next
// start alike.
TEST_F(MathSyncRestart, EachProbesRestartIsToldOnce) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return probe2Box()->value() == kProbe2; }, kWaitMs))
        << boxTexts().toStdString();
    restartBoth();
    ASSERT_TRUE(waitUntil([&] { return probe2Box()->value() == kProbe2After; }, kWaitMs))
        << boxTexts().toStdString() << "\n"
        << driver->logText().toStdString();
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    clickSample();
    const ControllerStateModel& states = driver->window()->acquisitionSession().states();
    EXPECT_TRUE(waitUntil(
        [&] {
            return probe2Box()->value() == kProbe2After &&
                   states.controller(controller(0).deviceId()).settingUp == 0;
        },
        kWaitMs))
        << boxTexts().toStdString() << "\n"
        << driver->logText().toStdString();
    processEventsFor(1000);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    for (const QString& name : {probe1Name, probe2Name}) {
        EXPECT_EQ(timesLogged(name + QStringLiteral("已重启")), 1)
            << driver->logText().toStdString();
    }
    EXPECT_FALSE(logged(QStringLiteral("似乎已重启"))) << driver->logText().toStdString();
}

// Off the MATH page both controllers restart. The pairing sends the SYNC set-up again, the page
// is filled with the signs and offset the program had set, and the start's check finds probe 1
// without them and sets them again: MATH is the formula the page shows, as the values move.
TEST_F(MathSyncRestart, ControllersThatRestartedOffThePageComeBackOnTheFormulaThePageShows) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    ASSERT_NO_FATAL_FAILURE(setFormula());
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return showingFormula(); }, kWaitMs)) << boxTexts().toStdString();
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);

    restartBoth();
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    EXPECT_EQ(widget<QComboBox>("m_pCbxMathSign2")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value(), kOffset);
    clickSample();
    ASSERT_NO_FATAL_FAILURE(expectFormulaAtThreeReads());
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    EXPECT_EQ(widget<QComboBox>("m_pCbxMathSign2")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value(), kOffset);
    const zrqvsim::ControllerRecord slave = controller(0).record();
    EXPECT_EQ(slave.mathSign2, 1);
    EXPECT_EQ(slave.maps[2].offset, 500000);
    // One line for each controller found restarted, the signs and offset set again in probe 1's.
    EXPECT_TRUE(waitUntil([&] { return setAgainInProbe1sLine(); }, kWaitMs))
        << driver->logText().toStdString();
    EXPECT_EQ(linesOfRestart(probe1Name).size(), 1) << driver->logText().toStdString();
    EXPECT_LE(linesOfRestart(probe2Name).size(), 1) << driver->logText().toStdString();
}

// With probe 2 silent, the start still starts at once: the run is on when the click returns, no
// read of the pair was made on the GUI thread (probe 1 is switched on before the check reads
// it), and the check's finding reaches the log pane afterwards.
TEST_F(MathSyncRestart, TheStartNeverWaitsForTheCheckOfThePair) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    const QString unreadable =
        QStringLiteral("无法读取%1与%2的同步测厚设置：").arg(probe1Name, probe2Name);
    controller(0).clearFrameLog();
    controller(1).setSilent(true);
    clickSample();
    EXPECT_EQ(widget<QToolButton>("m_pTbtnDataSample")->text(), QStringLiteral("停止刷新"));
    EXPECT_FALSE(logged(unreadable)) << "probe 2 was read before the start returned";
    EXPECT_TRUE(waitUntil([&] { return logged(unreadable); }, kWaitMs))
        << driver->logText().toStdString();
    controller(1).setSilent(false);
    // On probe 1: output-on first, then the check's reads.
    const std::vector<zrqvsim::LoggedFrame> frames = controller(0).frameLog();
    const auto firstOf = [&frames](std::uint16_t code) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].request.code == code) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const int outputOn = firstOf(kCmdDataOutputOn);
    const int checkRead = firstOf(kCmdAllParameters);
    ASSERT_NE(outputOn, -1);
    ASSERT_NE(checkRead, -1);
    EXPECT_LT(outputOn, checkRead);
    if (driver->window()->acquisitionSession().isRunning()) {
        ASSERT_NO_FATAL_FAILURE(stopAndWait());
    }
}

TEST_F(MathSyncRestart, ASetUpStepTheControllerRefusesIsNamedAndProbe2ReadsNoData) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return probe2Box()->value() == kProbe2; }, kWaitMs))
        << boxTexts().toStdString();
    zrqvsim::CommandFault refuse;
    refuse.refuse = true;
    controller(0).setFault(kCmdSyncPortMode, refuse, kWrite);
    restartBoth();

    // Told in probe 1's one line of its restart.
    const QString failed =
        probe1Name + QStringLiteral("已重启，") +
        QStringLiteral("已重新设置时间戳输出、数据输出；") +
        QStringLiteral("重新配置其与%1的同步测厚设置未成功（设置SYNC模式为协议从机：")
            .arg(probe2Name);
    // Probe 1 streams on without what the pair lost: its own value only.
    const bool told = waitUntil(
        [&] {
            return logged(failed) && std::abs(probe1Box()->value() - kProbe1After) < 1e-6 &&
                   probe2Box()->text() == kNoData && mathBox()->text() == kNoData &&
                   saysNoData(widget<QCustomPlot>("m_pCpltMinorData")) &&
                   !saysNoData(widget<QCustomPlot>("m_pCpltPrimeData"));
        },
        kWaitMs);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    EXPECT_TRUE(told) << driver->logText().toStdString() << "\n" << boxTexts().toStdString();
    EXPECT_EQ(timesLogged(failed), 1) << driver->logText().toStdString();
    EXPECT_EQ(linesOfRestart(probe1Name).size(), 1) << driver->logText().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("请回到主界面后重新进入MATH界面")));
    EXPECT_FALSE(logged(QStringLiteral("同步测厚设置、"))) << "not named as set again";
}

// The pair lost its set-up; its run starts and the operator leaves the page at once, before the
// check has read the pair: the run's end ends what the check would set for it, so nothing of the
// page is sent to the controllers the operator now works with on the main page.
TEST_F(MathSyncRestart, LeavingThePageEndsWhatItsChecksWouldSet) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    restartBoth();
    controller(0).clearFrameLog();
    controller(1).clearFrameLog();
    zrqvsim::CommandFault late;
    late.delayMs = 250;
    controller(0).setFault(kCmdAllParameters, late, kRead);
    const auto since = std::chrono::steady_clock::now();
    clickSample();
    // The page is left while the check's read of probe 1 is on its way.
    ASSERT_TRUE(controller(0)
                    .waitForFrame(kCmdAllParameters, std::chrono::milliseconds(kWaitMs),
                                  [&](const zrqvsim::LoggedFrame& frame) {
                                      return frame.request.flag == kRead && frame.time >= since;
                                  })
                    .has_value());
    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);
    ASSERT_TRUE(
        driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
    const auto mathWrites = [](int index) {
        std::size_t writes = 0;
        for (const zrqvsim::LoggedFrame& frame : controller(index).frameLog()) {
            const std::uint16_t code = frame.request.code;
            writes +=
                frame.request.flag == kWrite &&
                (code == kCmdSyncPortMode || code == kCmdMathSetting || code == kCmdMapSetting);
        }
        return writes;
    };
    // Until the checks are done with the probes.
    const ControllerStateModel& states = driver->window()->acquisitionSession().states();
    EXPECT_TRUE(waitUntil(
        [&] {
            return controller(0).countFrames(kCmdAllParameters) > 0 &&
                   states.controller(controller(0).deviceId()).settingUp == 0 &&
                   states.controller(controller(1).deviceId()).settingUp == 0;
        },
        kWaitMs));
    processEventsFor(500);
    EXPECT_EQ(mathWrites(0) + mathWrites(1), 0u);
    EXPECT_EQ(controller(0).record().syncPortMode, 0) << "the SYNC set-up was not sent again";
}

// With "自动配置同步参数" unchecked the program sends no set-up of its own: it says that the
// set-up is missing and what to do.
TEST_F(MathSyncRestart, WithoutTheAutomaticSetUpTheLogSaysItIsMissingAndWhatToDo) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(false));
    clickSample();
    const bool told = waitUntil(
        [&] {
            return logged(QStringLiteral("%1与%2的同步测厚设置已丢失（控制器可能已重启），"
                                         "探头2的数值将无法送来")
                              .arg(probe1Name, probe2Name)) &&
                   std::abs(probe1Box()->value() - kProbe1) < 1e-6 &&
                   probe2Box()->text() == kNoData;
        },
        kWaitMs);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    EXPECT_TRUE(told) << driver->logText().toStdString() << "\n" << boxTexts().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("勾选自动配置同步参数")));
    EXPECT_EQ(controller(0).record().syncPortMode, 0) << "nothing was sent";
}

TEST_F(MathSyncRestart, ScreensOfThePageAroundARestartInEveryLanguage) {
    const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    const QSize sizes[] = {{1366, 768}, {1920, 1080}};
    for (const Language language : AppLanguage::all()) {
        // A language takes effect at the program's next start: the window opens in it.
        ASSERT_TRUE(AppLanguage::set(language));
        for (const QSize& size : sizes) {
            const QString screen = QStringLiteral("restart_math_page_%1_%2x%3")
                                       .arg(AppLanguage::suffix(language))
                                       .arg(size.width())
                                       .arg(size.height());
            SCOPED_TRACE(screen.toStdString());
            TearDown();
            SetUp();
            driver->window()->resize(size);
            ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
            ASSERT_NO_FATAL_FAILURE(setFormula());
            clickSample();
            // Curves a few seconds long, labelled.
            const auto curvesDrawn = [&](double probe1, double probe2) {
                return showingFormula(probe1, probe2) &&
                       widget<QCustomPlot>("m_pCpltMathData")->graph(0)->dataCount() >= 3000;
            };
            ASSERT_TRUE(waitUntil([&] { return curvesDrawn(kProbe1, kProbe2); }, kWaitMs));
            EXPECT_FALSE(
                saveScreenshot(driver->window(), screen + QStringLiteral("_before")).isEmpty());
            // Probe 1 ignores the output-on the program sends it again, so the silence stands
            // for its screen.
            zrqvsim::CommandFault ignore;
            ignore.ignore = true;
            controller(0).setFault(kCmdDataOutputOn, ignore);
            restartBoth();
            EXPECT_TRUE(waitUntil(
                [&] {
                    return mathBox()->text() == kNoData &&
                           saysNoData(widget<QCustomPlot>("m_pCpltMinorData")) &&
                           driver->window()
                                   ->acquisitionSession()
                                   .states()
                                   .controller(controller(0).deviceId())
                                   .restarts > 0;
                },
                kWaitMs));
            processEventsFor(300);
            EXPECT_FALSE(
                saveScreenshot(driver->window(), screen + QStringLiteral("_silent")).isEmpty());
            controller(0).clearFaults();
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
            clickSample();
            // The values measured since the restart, a few seconds of them.
            const int before = widget<QCustomPlot>("m_pCpltMathData")->graph(0)->dataCount();
            EXPECT_TRUE(waitUntil(
                [&] {
                    return curvesDrawn(kProbe1After, kProbe2After) &&
                           widget<QCustomPlot>("m_pCpltMathData")->graph(0)->dataCount() >=
                               std::min(before + 3000, 15000);
                },
                kWaitMs));
            EXPECT_FALSE(
                saveScreenshot(driver->window(), screen + QStringLiteral("_after")).isEmpty());
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
            if (language == Language::English) {
                for (QString line : driver->logText().split(QLatin1Char('\n'))) {
                    line.remove(probe1Name).remove(probe2Name);
                    EXPECT_FALSE(line.contains(han)) << line.toStdString();
                }
            }
        }
    }
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

// The page after a slow restart, for a person to look at on a small and a full-HD screen in every
// language: both probes restarted and lost their links during a run on the page's formula,
// linked again, the page entered again (as it opens), then running (the values and the log pane's
// line of what was set again).
TEST_F(MathSyncRestart, ScreensOfThePageAfterASlowRestartInEveryLanguage) {
    const QSize sizes[] = {{1366, 768}, {1920, 1080}};
    struct ChineseAfter {
        ~ChineseAfter() { AppLanguage::set(Language::Chinese); }
    } chineseAfter;
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        for (const QSize& size : sizes) {
            const QString name = QStringLiteral("math_page_after_restart_%1x%2_%3")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(AppLanguage::suffix(language));
            SCOPED_TRACE(name.toStdString());
            TearDown();
            SetUp();
            driver->window()->resize(size);
            ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
            ASSERT_NO_FATAL_FAILURE(setFormula());
            clickSample();
            ASSERT_TRUE(waitUntil([&] { return showingFormula(); }, kWaitMs))
                << boxTexts().toStdString();
            ASSERT_NO_FATAL_FAILURE(restartSlowlyAndEnterAgain());
            processEventsFor(300);
            EXPECT_FALSE(
                saveScreenshot(driver->window(), name + QStringLiteral("_empty")).isEmpty());
            clickSample();
            EXPECT_TRUE(waitUntil(
                [&] {
                    return showingPageFormula(kProbe1After, kProbe2After) &&
                           widget<QCustomPlot>("m_pCpltMathData")->graph(0)->dataCount() >= 3000;
                },
                kWaitMs))
                << boxTexts().toStdString();
            EXPECT_FALSE(saveScreenshot(driver->window(), name).isEmpty());
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
        }
    }
}

// Both probes restart during the run, and one setting the program sets again is refused. Each
// restart is one line: probe 1's names what was set again and the setting that could not be, with
// why and what to do, and says nothing else differs; where the page's signs or offset could not be
// set again, the page shows what probe 1 holds and the line says so.
TEST_F(MathSyncRestart, EachRestartIsOneLineNamingEverySettingNotSetAgain) {
    const struct {
        const char* what;
        bool formula;  // the operator set sign 2 "-" and the offset first
        std::uint16_t refusedCode;
        int skip;  // writes of the code to probe 1 that pass first
        const char* named;
        bool pageShowsHeld;
    } cases[] = {
        // The SYNC set-up's selection write goes first, and passes.
        {"probe 1's time stamp refused", false, kCmdOutputDataSelection, 1,
         "无法确认或重新打开其时间戳输出（", false},
        {"probe 1's signs refused", true, kCmdMathSetting, 0,
         "按MATH界面重新设置MATH符号与偏移值未成功（", true},
        {"an anti-interference tick refused", false, kCmdSyncHostTick, 0, "重新设置抗干扰未成功（",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
        if (c.formula) {
            ASSERT_NO_FATAL_FAILURE(setFormula());
        }
        if (c.refusedCode == kCmdSyncHostTick) {
            QTest::mouseClick(widget<SwitchButton>("m_pSbtnAntiInterference"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("抗干扰开启")); }, kWaitMs));
        }
        clickSample();
        ASSERT_TRUE(waitUntil([&] { return probe2Box()->text() != kNoData; }, kWaitMs));
        zrqvsim::CommandFault refuse;
        refuse.refuse = true;
        refuse.skip = c.skip;
        controller(0).setFault(c.refusedCode, refuse, kWrite);
        restartBoth();
        ASSERT_TRUE(probe1RestartTold()) << driver->logText().toStdString();
        processEventsFor(300);
        ASSERT_NO_FATAL_FAILURE(stopAndWait());

        const QStringList lines = linesOfRestart(probe1Name);
        ASSERT_EQ(lines.size(), 1) << driver->logText().toStdString();
        const QString& line = lines.first();
        EXPECT_TRUE(line.contains(probe1Name + QStringLiteral("已重启，已重新设置")))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("数据输出"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.named))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("部分参数与重启前不同"))) << line.toStdString();
        EXPECT_EQ(
            line.contains(QStringLiteral("MATH界面现显示控制器中的MATH符号、偏移值与抗干扰设置")),
            c.pageShowsHeld)
            << line.toStdString();
        if (c.refusedCode == kCmdOutputDataSelection) {
            EXPECT_TRUE(line.contains(QStringLiteral("请断开后重新连接该设备")))
                << line.toStdString();
        }
        EXPECT_EQ(linesOfRestart(probe2Name).size(), 1) << driver->logText().toStdString();
        expectPageShowsWhatTheProbesHold();
    }
}

// A synchronous MATH run with sign 2 "-", an offset and anti-interference on; both controllers
// restart and probe 2 answers nothing any more (no heartbeat watch: it stays linked). Probe 1's
// one line names what was set again on it, and every setting that could not be: the pair's SYNC
// set-up and its anti-interference, which live on probe 2 too. The page then shows what the
// controllers hold, and the line says so; nothing else is said to differ.
TEST_F(MathSyncRestart, AProbeThatNoLongerAnswersLeavesNoSettingUnnamed) {
    ASSERT_NO_FATAL_FAILURE(reopen(false));
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    ASSERT_NO_FATAL_FAILURE(setFormula());
    QTest::mouseClick(widget<SwitchButton>("m_pSbtnAntiInterference"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("抗干扰开启")); }, kWaitMs));
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return showingFormula(); }, kWaitMs)) << boxTexts().toStdString();

    restartBoth();
    controller(1).setSilent(true);
    const bool told = probe1RestartTold();
    processEventsFor(300);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    controller(1).setSilent(false);
    ASSERT_TRUE(told) << driver->logText().toStdString();

    const QStringList lines = linesOfRestart(probe1Name);
    ASSERT_EQ(lines.size(), 1) << driver->logText().toStdString();
    const QString& line = lines.first();
    for (const QString& part :
         {probe1Name + QStringLiteral("已重启，已重新设置时间戳输出、MATH符号与偏移值、数据输出；"),
          QStringLiteral("无法读取其与%1的同步测厚设置（").arg(probe2Name),
          QStringLiteral("重新设置抗干扰未成功（"),
          QStringLiteral("MATH界面现显示控制器中的MATH符号、偏移值与抗干扰设置")}) {
        EXPECT_TRUE(line.contains(part)) << part.toStdString() << "\n" << line.toStdString();
    }
    EXPECT_FALSE(line.contains(QStringLiteral("部分参数与重启前不同"))) << line.toStdString();
    EXPECT_EQ(widget<QComboBox>("m_pCbxMathSign2")->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(widget<QDoubleSpinBox>("m_pDsbxThicknessOffset")->value(), kOffset);
    EXPECT_FALSE(widget<SwitchButton>("m_pSbtnAntiInterference")->isChecked());
    expectPageShowsWhatTheProbesHold();
}

// The offset box has the focus when a restart fills the page again with what probe 1 holds (its
// signs could not be set again). Leaving the page afterwards moves the focus away: no write goes
// to either probe, and no line says the offset was set.
TEST_F(MathSyncRestart, NothingIsWrittenThatTheOperatorDidNotChange) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    // The operator works in the window: it is the active one, and the offset box keeps the focus
    // after its edit.
    QApplication::setActiveWindow(driver->window());
    ASSERT_NO_FATAL_FAILURE(setFormula());
    auto* offset = widget<QDoubleSpinBox>("m_pDsbxThicknessOffset");
    ASSERT_TRUE(offset->hasFocus());
    const QString offsetSet = QStringLiteral("设置MATH偏移值成功");
    ASSERT_EQ(timesLogged(offsetSet), 1);
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return showingFormula(); }, kWaitMs)) << boxTexts().toStdString();

    zrqvsim::CommandFault refuse;
    refuse.refuse = true;
    controller(0).setFault(kCmdMathSetting, refuse, kWrite);
    restartBoth();
    ASSERT_TRUE(probe1RestartTold()) << driver->logText().toStdString();
    // What probe 1 holds, shown in the box that still has the focus.
    ASSERT_TRUE(waitUntil([&] { return offset->value() == 0.0; }, kWaitMs));
    ASSERT_TRUE(offset->hasFocus());
    controller(0).clearFaults();
    for (int i = 0; i < 2; ++i) {
        controller(i).clearFrameLog();
    }

    QTest::mouseClick(widget<QPushButton>("m_pBtnToMathWidget"), Qt::LeftButton);
    ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 0);
    ASSERT_TRUE(
        driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
    processEventsFor(300);
    EXPECT_FALSE(offset->hasFocus());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        for (const std::uint16_t code :
             {kCmdMapSetting, kCmdMathSetting, kCmdSyncHostTick, kCmdSyncLocalTick}) {
            EXPECT_TRUE(framesOf(i, code, kWrite).empty()) << std::hex << code;
        }
    }
    EXPECT_EQ(timesLogged(offsetSet), 1) << driver->logText().toStdString();
}

// The MATH start's check writes the page's offset back into probe 1's thickness record, whose
// read probe 1 answers late; meanwhile the operator writes the record's slope on the parameter
// page. The operator's slope stays, with the page's offset.
TEST_F(MathSyncRestart, ASlopeTheOperatorWritesWhileTheCheckWritesTheOffsetStays) {
    ASSERT_NO_FATAL_FAILURE(enterSyncMathPage(true));
    ASSERT_NO_FATAL_FAILURE(setFormula());
    restartBoth();
    auto* slope = widget<QDoubleSpinBox>("m_pSbxThickSlope");
    ASSERT_TRUE(slope->isVisible());
    zrqvsim::CommandFault late;
    late.times = 1;
    late.delayMs = 200;
    controller(0).setFault(kCmdMapSetting, late, kRead);
    const auto since = std::chrono::steady_clock::now();
    clickSample();
    const auto read = controller(0).waitForFrame(
        kCmdMapSetting, std::chrono::milliseconds(kWaitMs), [&](const zrqvsim::LoggedFrame& frame) {
            return frame.request.flag == kRead && frame.time >= since;
        });
    ASSERT_TRUE(read.has_value());
    slope->setFocus();
    slope->selectAll();
    QTest::keyClicks(slope, QStringLiteral("1.5"));
    QTest::keyClick(slope, Qt::Key_Return);
    const bool setAgain = waitUntil([&] { return setAgainInProbe1sLine(); }, kWaitMs);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    ASSERT_TRUE(setAgain) << driver->logText().toStdString();
    // The operator's own write is no parameter the restart changed.
    EXPECT_FALSE(logged(QStringLiteral("部分参数与重启前不同"))) << driver->logText().toStdString();
    const zrqvsim::ControllerRecord slave = controller(0).record();
    EXPECT_EQ(slave.maps[2].slope, 0x00180000) << "1.5";
    EXPECT_EQ(slave.maps[2].offset, 500000);
}

}  // namespace
