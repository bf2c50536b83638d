// A probe of the MATH page that restarts while the page acquires: it comes back without its link
// and its stream, yet answers the heartbeat, so nothing but the missing samples shows it. The log
// pane names the silent controller (and only it), the page's boxes stop showing values as live,
// and the operator's Stop then Start brings both probes and their combination back with the new
// run's values: nothing the other probe left waiting while its partner was silent pairs with the
// new run.

#include <QDir>
#include <QDoubleSpinBox>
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
#include "ZRQVSingleDataSampleThrd.h"

namespace {

constexpr std::uint16_t kMask = 0x0007;
constexpr std::int32_t kSlopeOne = 0x00100000;
// Position 1 of each probe before and after the restart.
constexpr double kProbe1Before = 1.2;
constexpr double kProbe2Before = 0.8;
constexpr double kProbe1After = 2.5;
constexpr double kProbe2After = 0.25;
constexpr int kWaitMs = 20000;
const char* const kSilenceText = "已超过2秒未送来采样数据";

class MathPageRestart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        actionsSession({steadyController(kMask, 30, kProbe1Before),
                        steadyController(kMask, 30, kProbe2Before)},
                       2);
    }

    void SetUp() override {
        resetProgramFiles();
        // The restart is quicker than the heartbeat's loss limit: the link seems to hold.
        setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
        for (int i = 0; i < 2; ++i) {
            zrqvsim::SimController& controller = session().controller(i);
            controller.clearFaults();
            controller.updateRecord([](zrqvsim::ControllerRecord& record) {
                record.outputMask = kMask;
                record.maps[2] = {kSlopeOne, 0};
                record.mathSign1 = 0;
                record.mathSign2 = 0;
            });
            holdPosition(i, i == 0 ? kProbe1Before : kProbe2Before);
        }
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
    }

    void TearDown() override { driver.reset(); }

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

}  // namespace
