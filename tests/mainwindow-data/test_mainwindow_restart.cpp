// A controller that restarts while the device page samples it: it comes back without its link
// and its stream, its numbers and clock from 0, and the outputs it stored, without the time stamp
// the program switched on when it linked it. The log pane names its silence and its value boxes
// and curve stop looking live; the program then finds what it had set gone, sets it again, its
// output last, and says so once, so the run goes on; the time axis reads the controller's own
// time throughout: its time stamp, or its sample number times its sampling interval while the
// time stamp cannot come. Screens of the page before, during and after the restart in every
// language.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "KVBigNumDlg.h"
#include "SimTestClient.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

constexpr int kWaitMs = 30000;
// What the controller stored: sample number and position 1, no time stamp.
constexpr std::uint16_t kStoredOutputs = 0x0006;
constexpr double kInterval = 0.001;  // code 30
constexpr int kDisplayRange = 1000;
constexpr std::uint16_t kCmdOutputDataSelection = 0x0E00;
constexpr std::uint16_t kCmdDataOutputOn = 0x0E02;
constexpr std::uint16_t kCmdDataOutputOff = 0x0E03;
constexpr int kWrite = 0x10;
const QString kNoData = QStringLiteral("NoData");
// A label is rounded to the decimals that tell two labels a step apart: at 200 keys of 1 ms, to
// a tenth of a second.
constexpr double kLabelRounding = 0.05;

class ControllerRestart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(dataSession({controllerConfig(kStoredOutputs)}, 1).running());
    }

    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        controller().clearFaults();
        // Each case starts from what the controller stored.
        controller().restart();
        driver = std::make_unique<MainWindowDriver>();
        ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1}));
        driver->selectDevice(1);
        chooseRow(widget<QComboBox>("m_pCbxDataType"), 1);  // position 1
        auto* range = widget<QDoubleSpinBox>("m_pSbxDisplayRange");
        range->setFocus();
        range->selectAll();
        QTest::keyClicks(range, QString::number(kDisplayRange));
        QTest::keyClick(range, Qt::Key_Return);
        ASSERT_EQ(range->value(), kDisplayRange);
        name = driver->panelOfDevice(1)->stateButton()->text();
    }

    void TearDown() override {
        controller().clearFaults();
        driver.reset();
    }

    static zrqvsim::SimController& controller() { return dataSession().controller(0); }
    template <typename T = QWidget>
    T* widget(const char* objectName) const {
        return driver->widget<T>(objectName);
    }
    QCustomPlot* plot() const { return widget<QCustomPlot>("m_pCpltData"); }
    QDoubleSpinBox* timestampBox() const { return widget<QDoubleSpinBox>("m_pSbxTimeStamp"); }
    QDoubleSpinBox* numberBox() const { return widget<QDoubleSpinBox>("m_pSbxSampleNum2"); }
    QDoubleSpinBox* positionBox() const { return widget<QDoubleSpinBox>("m_pSbxDist1"); }
    // The large display of the chosen channel (大きく表示).
    QLabel* bigNumber() const {
        return driver->window()->findChild<KVBigNumDlg*>()->findChild<QLabel*>("m_pLblData");
    }

    void clickSample() {
        QTest::mouseClick(widget<QToolButton>("m_pTbtnDataSample"), Qt::LeftButton);
    }
    void stopAndWait() {
        clickSample();
        ASSERT_TRUE(
            driver->window()->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(kWaitMs));
    }
    // Samples until the controller has counted past number with its time stamp shown, and lets
    // it restart.
    void sampleThenRestart(double number) {
        clickSample();
        ASSERT_TRUE(waitUntil(
            [&] { return numberBox()->value() >= number && timestampBox()->text() != kNoData; },
            kWaitMs))
            << numberBox()->text().toStdString() << " " << timestampBox()->text().toStdString();
        controller().restart();
    }
    bool logged(const QString& text) const { return driver->logText().contains(text); }

    std::unique_ptr<MainWindowDriver> driver;
    QString name;
};

// The controller counted beyond half its counter's range when it restarts, 2 s into the run. The
// run goes on without the operator's stop and start: once it fell silent, the program finds its
// time stamp gone, switches it and then the output on again, and says so in one line; the time
// stamp moves again, counted from the restart, and no line says samples are missing.
TEST_F(ControllerRestart, ARunGoesOnThroughARestart) {
    constexpr std::uint32_t kAboveHalf = (1u << 29) + 4;
    QTest::mouseClick(widget<QPushButton>("m_pBtnBigNum"), Qt::LeftButton);
    controller().setNextSampleNumber(kAboveHalf);
    ZRQVAcquisitionSession& session = driver->window()->acquisitionSession();
    const int id = controller().deviceId();
    // Whether the page showed the controller's values as none while it was down.
    bool shownAsNone = false;
    QObject::connect(
        &session.states(), &ControllerStateModel::changed, driver->window(), [&](int deviceId) {
            shownAsNone = shownAsNone || (deviceId == id && !session.states().hasValue(id, 0));
        });
    ASSERT_NO_FATAL_FAILURE(sampleThenRestart(kAboveHalf + 2000));
    shownAsNone = false;

    const QString restarted = name + QStringLiteral("已重启，已重新设置时间戳输出、数据输出");
    // Counted from the restart again, with the time stamp, over more than the shown range.
    const bool goesOn = waitUntil(
        [&] {
            return logged(restarted) && timestampBox()->text() != kNoData &&
                   numberBox()->value() >= 2 * kDisplayRange && numberBox()->value() < kAboveHalf &&
                   !saysNoData(plot()) && bigNumber()->text() != kNoData;
        },
        kWaitMs);
    ASSERT_TRUE(goesOn) << driver->logText().toStdString() << "\n"
                        << timestampBox()->text().toStdString() << " "
                        << numberBox()->text().toStdString();
    const double seconds = timestampBox()->value();
    const double number = numberBox()->value();
    // The time stamp moves on.
    ASSERT_TRUE(waitUntil([&] { return timestampBox()->value() > seconds; }, kWaitMs));
    EXPECT_TRUE(shownAsNone) << "nothing of it looked live while it was down";
    // One restart, one line: its silence is part of it.
    EXPECT_FALSE(logged(QStringLiteral("未送来采样数据"))) << driver->logText().toStdString();
    // Its time stamp counts from the restart as its sample number does.
    EXPECT_NEAR(seconds, number * kInterval, 2 * kInterval);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    session.watches().reportSampleGaps();
    EXPECT_EQ(controller().record().outputMask & 0x0001, 1);
    EXPECT_EQ(driver->logText().count(QStringLiteral("已重启")), 1)
        << driver->logText().toStdString();
    EXPECT_FALSE(logged(QStringLiteral("采样编号不连续"))) << driver->logText().toStdString();
    EXPECT_EQ(session.states().controller(id).restarts, 1u);
}

// A restart the program told is not told again when the next run's numbers start from 0: the
// controller restarts during a run and falls silent; its check reads its configuration slowly and
// the operator stops the run meanwhile (or, the other case, once the check switched its output on
// again), unlinks and links it again, and starts. One line tells the restart, and the new run
// reads no configuration and says nothing of a restart.
TEST_F(ControllerRestart, ARestartToldOnceIsNotToldAgainAtTheNextRun) {
    constexpr std::uint16_t kCmdAllParameters = 0x0010;
    // The exchanges of a whole-configuration read (and, below, the selection write that switches
    // the time stamp on again) answer slowly, so the check is still far from switching the output
    // on again when the operator's stop comes; each reply comes well within the SDK's window.
    constexpr std::uint16_t kCheckReads[] = {kCmdAllParameters, 0x0D32, 0x0D30, 0x0D00};
    constexpr int kReplyDelayMs = 150;
    constexpr int kRead = 0x00;
    const struct {
        const char* what;
        bool stopWhileTheCheckReads;
    } cases[] = {
        {"stopped while the check reads the configuration", true},
        {"stopped once the check switched the output on again", false},
    };
    ZRQVAcquisitionSession& session = driver->window()->acquisitionSession();
    const int id = controller().deviceId();
    ZRQVDeviceWidget* panel = driver->panelOfDevice(1);
    const auto configurationReads = [&] {
        const std::vector<zrqvsim::LoggedFrame> frames = controller().frameLog();
        return std::count_if(frames.begin(), frames.end(), [](const zrqvsim::LoggedFrame& f) {
            return f.request.code == kCmdAllParameters && f.request.flag == kRead;
        });
    };
    const auto checksDone = [&] {
        return waitUntil([&] { return session.states().controller(id).settingUp == 0; }, kWaitMs);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What each log pane said from here on.
        const auto panes = [&] {
            return std::array<QPlainTextEdit*, 2>{widget<QPlainTextEdit>("m_ptxtLog"),
                                                  widget<QPlainTextEdit>("m_ptxtLogMulti")};
        };
        std::array<int, 2> logStart{};
        for (std::size_t i = 0; i < logStart.size(); ++i) {
            logStart[i] = panes()[i]->toPlainText().size();
        }
        const auto added = [&] {
            QString text;
            for (std::size_t i = 0; i < logStart.size(); ++i) {
                text += panes()[i]->toPlainText().mid(logStart[i]) + QLatin1Char('\n');
            }
            return text;
        };
        const quint32 restartsBefore = session.states().controller(id).restarts;

        zrqvsim::CommandFault slow;
        slow.delayMs = kReplyDelayMs;
        for (const std::uint16_t code : kCheckReads) {
            controller().setFault(code, slow, kRead);
        }
        controller().setFault(kCmdOutputDataSelection, slow, kWrite);
        ASSERT_NO_FATAL_FAILURE(sampleThenRestart(numberBox()->value() + 1000));
        controller().clearFrameLog();
        if (c.stopWhileTheCheckReads) {
            // The silence's check reads what the controller holds now.
            ASSERT_TRUE(waitUntil([&] { return configurationReads() > 0; }, kWaitMs))
                << added().toStdString();
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
            ASSERT_TRUE(
                waitUntil([&] { return added().contains(QStringLiteral("已重启")); }, kWaitMs))
                << added().toStdString();
            ASSERT_TRUE(checksDone());
            EXPECT_FALSE(added().contains(QStringLiteral("数据输出")))
                << "the stop came after the check switched the output on again: "
                << added().toStdString();
        } else {
            const QString goesOn = name + QStringLiteral("已重启，已重新设置时间戳输出、数据输出");
            ASSERT_TRUE(waitUntil([&] { return added().contains(goesOn); }, kWaitMs))
                << added().toStdString();
            const double number = numberBox()->value();
            ASSERT_TRUE(waitUntil([&] { return numberBox()->value() > number; }, kWaitMs));
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
        }
        controller().clearFaults();

        // The operator unlinks it and links it again (as the line asks when the time stamp was
        // left off).
        QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !panel->isDeviceConnected(); }, kWaitMs));
        ASSERT_TRUE(driver->connectPanel(panel));
        driver->selectDevice(1);

        controller().clearFrameLog();
        clickSample();
        // Counted from the restart, with the time stamp, over more than the shown range.
        ASSERT_TRUE(waitUntil(
            [&] {
                return numberBox()->value() >= 2 * kDisplayRange &&
                       timestampBox()->text() != kNoData;
            },
            kWaitMs))
            << added().toStdString() << "\n"
            << numberBox()->text().toStdString();
        // What the run's batches showed is judged now, and any check it asked for is done.
        session.watches().reportSampleGaps();
        ASSERT_TRUE(checksDone());
        ASSERT_NO_FATAL_FAILURE(stopAndWait());

        EXPECT_EQ(configurationReads(), 0) << added().toStdString();
        EXPECT_EQ(added().count(QStringLiteral("已重启")), 1) << added().toStdString();
        EXPECT_FALSE(added().contains(QStringLiteral("其参数与重启前相同")))
            << added().toStdString();
        EXPECT_FALSE(added().contains(QStringLiteral("采样编号不连续"))) << added().toStdString();
        EXPECT_EQ(session.states().controller(id).restarts, restartsBefore + 1);
    }
}

// Another client switches the controller's output off during the run: the controller answers
// and has lost nothing, so the program switches the output on again, and says so in the line
// that names the silence.
TEST_F(ControllerRestart, AnOutputSwitchedOffByAnotherClientIsSwitchedOnAgainAndSaidSo) {
    clickSample();
    ASSERT_TRUE(waitUntil([&] { return numberBox()->text() != kNoData; }, kWaitMs));
    simtest::SimTestClient other(dataSession().bindAddressText());
    other.send(dataSession().simulator().controllerAddress(0), controller().deviceId(),
               kCmdDataOutputOff, 0x00);
    const QString line = name + QStringLiteral("已超过2秒未送来采样数据，已重新打开其数据输出");
    ASSERT_TRUE(waitUntil([&] { return logged(line); }, kWaitMs))
        << driver->logText().toStdString();
    const double number = numberBox()->value();
    EXPECT_TRUE(waitUntil([&] { return numberBox()->value() > number; }, kWaitMs));
    EXPECT_FALSE(logged(QStringLiteral("已重启"))) << driver->logText().toStdString();
    EXPECT_EQ(driver->logText().count(QStringLiteral("未送来采样数据")), 1)
        << driver->logText().toStdString();
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
}

TEST_F(ControllerRestart, WithoutItsTimeStampTheAxisReadsItsSampleNumbersAndTheLogSaysWhatToDo) {
    // Long enough that this window's own count of rows reads far beyond the controller's time
    // after the restart.
    ASSERT_NO_FATAL_FAILURE(sampleThenRestart(3000));
    zrqvsim::CommandFault refuse;
    refuse.refuse = true;
    controller().setFault(kCmdOutputDataSelection, refuse, kWrite);
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    clickSample();

    const QString failed = name + QStringLiteral("似乎已重启：无法确认或重新打开其时间戳输出");
    const bool counted = waitUntil(
        [&] { return logged(failed) && numberBox()->value() >= 2 * kDisplayRange; }, kWaitMs);
    const QString timestampText = timestampBox()->text();
    const double number = numberBox()->value();
    const AxisLabels labels = shownLabels(plot());
    const QString title = plot()->xAxis->label();
    ASSERT_NO_FATAL_FAILURE(stopAndWait());
    ASSERT_TRUE(counted) << driver->logText().toStdString();
    EXPECT_TRUE(driver->logText().contains(QStringLiteral("请断开后重新连接该设备")));
    // One line tells the restart: the time stamp's, which says what to do. None says the
    // parameters are as before, while the time stamp is gone.
    EXPECT_EQ(driver->logText().count(QStringLiteral("已重启")), 1)
        << driver->logText().toStdString();
    EXPECT_FALSE(driver->logText().contains(QStringLiteral("其参数与重启前相同")))
        << driver->logText().toStdString();

    // The time stamp no longer comes: its box says so while the others move.
    EXPECT_EQ(timestampText, kNoData);
    EXPECT_EQ(controller().record().outputMask, kStoredOutputs);
    // Times, as the controller counts them: its sample number times its interval.
    EXPECT_TRUE(title.isEmpty()) << title.toStdString();
    ASSERT_GE(labels.texts.size(), 2) << labels.texts.join(' ').toStdString();
    double previous = -1.0;
    for (int i = 0; i < labels.texts.size(); ++i) {
        bool isNumber = false;
        const double value = labels.texts[i].toDouble(&isNumber);
        ASSERT_TRUE(isNumber) << labels.texts[i].toStdString();
        EXPECT_GT(value, previous) << labels.texts.join(' ').toStdString();
        EXPECT_LE(value, number * kInterval + kLabelRounding + kInterval)
            << labels.texts.join(' ').toStdString();
        previous = value;
    }
    // Labels one step apart read one step of the controller's time apart.
    const double keysApart = labels.keys[1] - labels.keys[0];
    EXPECT_NEAR(labels.texts[1].toDouble() - labels.texts[0].toDouble(), keysApart * kInterval,
                2 * kLabelRounding + kInterval);
}

// The operator's own reset of the sample number, while the device page samples or between two
// runs, starts the count again at 0 from beyond half the counter's range. The program takes it
// neither for a restart (nothing is set again, no "restarted" line) nor for missing samples.
TEST_F(ControllerRestart, TheOperatorsResetOfTheSampleNumberIsNoRestartAndNoGap) {
    constexpr std::uint32_t kAboveHalf = (1u << 29) + 4;
    // A stretch of the new count: a few of the watches' report periods at 1 kHz.
    constexpr double kStretch = 1000;
    const struct {
        const char* what;
        bool whileSampling;
    } cases[] = {
        {"while the device page samples", true},
        {"between two runs", false},
    };
    ZRQVAcquisitionSession& session = driver->window()->acquisitionSession();
    const int id = controller().deviceId();
    // The newest sample number the device page was handed.
    double last = -1;
    QObject::connect(&session, &ZRQVAcquisitionSession::singleBatchReady, driver->window(),
                     [&](const ZRQVDataBatch& batch) {
                         if (!batch.column(1).isEmpty()) {
                             last = batch.column(1).last();
                         }
                     });
    auto* reset = widget<QPushButton>("m_pBtnResetSamplingNumber");
    const QString confirmed = QStringLiteral("设置采样编号清零成功");
    const auto clickReset = [&] {
        const int before = driver->logText().count(confirmed);
        bringIntoView(reset);
        QTest::mouseClick(reset, Qt::LeftButton);
        return waitUntil([&] { return driver->logText().count(confirmed) > before; }, kWaitMs);
    };
    const auto countsAgainFromZero = [&] {
        return waitUntil([&] { return last >= kStretch && last < kAboveHalf; }, kWaitMs);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller().setNextSampleNumber(kAboveHalf);
        last = -1;
        clickSample();
        ASSERT_TRUE(waitUntil([&] { return last >= kAboveHalf + kStretch; }, kWaitMs)) << last;
        if (c.whileSampling) {
            ASSERT_TRUE(clickReset());
            ASSERT_TRUE(countsAgainFromZero()) << last;
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
        } else {
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
            ASSERT_TRUE(clickReset());
            clickSample();
            ASSERT_TRUE(countsAgainFromZero()) << last;
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
        }
        // What the last batches showed is judged now, not at the timer's next turn.
        session.watches().reportSampleGaps();
        EXPECT_EQ(session.states().controller(id).restarts, 0u);
        EXPECT_FALSE(logged(QStringLiteral("采样编号不连续"))) << driver->logText().toStdString();
        EXPECT_FALSE(logged(QStringLiteral("似乎已重启"))) << driver->logText().toStdString();
    }
}

TEST_F(ControllerRestart, ScreensOfTheDevicePageAroundARestartInEveryLanguage) {
    const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    const QSize sizes[] = {{1366, 768}, {1920, 1080}};
    for (const Language language : AppLanguage::all()) {
        // A language takes effect at the program's next start: the window opens in it.
        ASSERT_TRUE(AppLanguage::set(language));
        for (const QSize& size : sizes) {
            const QString screen = QStringLiteral("restart_device_page_%1_%2x%3")
                                       .arg(AppLanguage::suffix(language))
                                       .arg(size.width())
                                       .arg(size.height());
            SCOPED_TRACE(screen.toStdString());
            driver.reset();
            controller().restart();
            driver = std::make_unique<MainWindowDriver>();
            driver->window()->resize(size);
            ASSERT_NO_FATAL_FAILURE(driver->connectDevices({1}));
            driver->selectDevice(1);
            chooseRow(widget<QComboBox>("m_pCbxDataType"), 1);
            name = driver->panelOfDevice(1)->stateButton()->text();

            clickSample();
            EXPECT_TRUE(waitUntil([&] { return numberBox()->value() >= 3000; }, kWaitMs));
            EXPECT_FALSE(
                saveScreenshot(driver->window(), screen + QStringLiteral("_before")).isEmpty());
            // It ignores the output-on the program sends it again, so the silence stands for
            // its screen.
            zrqvsim::CommandFault ignore;
            ignore.ignore = true;
            controller().setFault(kCmdDataOutputOn, ignore);
            controller().restart();
            EXPECT_TRUE(waitUntil(
                [&] { return timestampBox()->text() == kNoData && saysNoData(plot()); }, kWaitMs));
            EXPECT_FALSE(
                saveScreenshot(driver->window(), screen + QStringLiteral("_silent")).isEmpty());
            controller().clearFaults();
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
            clickSample();
            EXPECT_TRUE(waitUntil(
                [&] {
                    return timestampBox()->text() != kNoData && !saysNoData(plot()) &&
                           numberBox()->value() >= 3000;
                },
                kWaitMs));
            EXPECT_FALSE(
                saveScreenshot(driver->window(), screen + QStringLiteral("_after")).isEmpty());
            ASSERT_NO_FATAL_FAILURE(stopAndWait());
            const QString log = driver->logText();
            if (language != Language::Chinese) {
                for (const char* source : {"已重启", "未送来采样数据", "重新设置"}) {
                    EXPECT_FALSE(log.contains(QString::fromUtf8(source))) << log.toStdString();
                }
                for (const QString& line : log.split(QLatin1Char('\n'))) {
                    if (line.contains(name) && language == Language::English) {
                        EXPECT_FALSE(QString(line).remove(name).contains(han))
                            << line.toStdString();
                    }
                }
            }
        }
    }
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

}  // namespace
