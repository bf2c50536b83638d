// Calibration sweeps and verifications closing the loop through a simulated controller and a
// simulated bench meter whose output has a fixed gain and offset error; sweeps refused before
// they start or ended by failed points.

#include <QRegularExpression>

#include <cmath>
#include <iostream>

#include "AnalogCalibTestSupport.h"
#include "MeterLink.h"

using namespace calibtest;

namespace {

// A sweep of the form's 64 points takes about 64 x 0.3 s and a verification 4 x 2.3 s; the
// waits end as soon as the run does, and allow for a machine that starves the test for long.
constexpr int kSweepTimeoutMs = 600000;
constexpr int kVerifyTimeoutMs = 300000;
constexpr int kPointTimeoutMs = 120000;

struct OutputState {
    zrqvsim::AnalogOutput output;
    zrqvsim::AnalogManual manual;
};

OutputState outputState(zrqvsim::SimController& controller) {
    const zrqvsim::ControllerRecord record = controller.record();
    return {record.analogOutput, record.analogManual};
}

void expectSameOutputState(const OutputState& before, const OutputState& after) {
    EXPECT_EQ(after.output.enable, before.output.enable);
    EXPECT_EQ(after.output.rangeByte, before.output.rangeByte);
    EXPECT_EQ(after.output.dataSource, before.output.dataSource);
    EXPECT_EQ(after.output.mapStart, before.output.mapStart);
    EXPECT_EQ(after.output.mapEnd, before.output.mapEnd);
    EXPECT_EQ(after.output.invalidOutput, before.output.invalidOutput);
    EXPECT_EQ(after.manual.enable, before.manual.enable);
    EXPECT_EQ(after.manual.code, before.manual.code);
}

class AnalogCalibSweepTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(CalibrationEnvironment::instance().start(&error)) << error;
    }
    static void TearDownTestSuite() { CalibrationEnvironment::instance().stop(); }
    void TearDown() override {
        if (HasFailure() && dialog) {
            std::cout << "dialog log:\n" << logText(dialog.get()).toStdString() << '\n';
        }
        dialog.reset();
        for (std::size_t i = 0; i < 2; ++i) {
            env().meter(i).setSilent(false);
        }
        currentDevice()->currentDeviceId = -1;
    }
    static CalibrationEnvironment& env() { return CalibrationEnvironment::instance(); }

    // The controller as an operator has it configured: its analog output on the range to be
    // calibrated, manual output off, neutral words. Then a dialog with the meter open.
    void prepare(std::size_t controller, int rangeRow, int invalidOutput = 1) {
        const int id = env().deviceId(controller);
        ZRQV_AnalogOutputSetting output{
            ZRQV_STATE(1), ZRQV_ANALOG_OUT_RANGE(rangeRow), 2, -3.5, 12.25, invalidOutput};
        ASSERT_EQ(retrySdk([&] { return sdkInstance()->SetAnalogOutputSetting(id, 0, output); }),
                  0);
        ASSERT_EQ(retrySdk([&] {
                      return sdkInstance()->SetAnalogManualSetting(id, 0, {ZRQV_STATE(0), 4321});
                  }),
                  0);
        ASSERT_EQ(retrySdk([&] {
                      return sdkInstance()->SetAnalogCorrection(
                          id, 0, ZRQV_ANALOG_OUT_RANGE(rangeRow), {0xFFFF, 0x7FFF});
                  }),
                  0);
        dialog = std::make_unique<ZRQVAnalogCalibDlg>();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        env().select(controller);
        auto* ranges = child<QComboBox>(dialog.get(), "m_pCbxAnalogRange1");
        ASSERT_TRUE(chooseComboRow(ranges, rangeRow));
        ASSERT_TRUE(chooseComboRow(child<QComboBox>(dialog.get(), "m_pCbxSampleType"),
                                   rangeRow == 4 ? 1 : 0));
        ASSERT_TRUE(chooseComboData(child<QComboBox>(dialog.get(), "m_pCbxSerialPort"),
                                    env().meterCom(controller)));
        click(dialog.get(), "m_pBtnOpenSerialPort");
        ASSERT_EQ(child<QPushButton>(dialog.get(), "m_pBtnOpenSerialPort")->text(),
                  QStringLiteral("关闭串口"));
    }

    QPushButton* button(const char* name) { return child<QPushButton>(dialog.get(), name); }

    bool sweepIdle() {
        return button("m_pBtnFit")->text() == QStringLiteral("采样拟合") &&
               button("m_pBtnFit")->isEnabled() && button("m_pBtnReadMeterData")->isEnabled();
    }

    bool waitForSweepEnd() {
        return waitUntil([&] { return sweepIdle(); }, kSweepTimeoutMs);
    }

    int plottedPoints() { return plot(dialog.get())->graph(0)->dataCount(); }

    // Runs a verification of the form's points and returns the deviations it logged. A
    // verification ends without a message when a code write gets no reply in time (a busy
    // machine); it is then run again, at most three times in all.
    std::vector<double> verify(std::size_t points = 4) {
        std::vector<double> deviations;
        for (int attempt = 0; attempt < 3 && deviations.size() != points; ++attempt) {
            deviations = verifyOnce();
        }
        return deviations;
    }

    std::vector<double> verifyOnce() {
        const int linesBefore = logText(dialog.get()).split('\n').size();
        click(dialog.get(), "m_pBtnVerify");
        EXPECT_EQ(button("m_pBtnVerify")->text(), QStringLiteral("停止验证"));
        const bool ended = waitUntil(
            [&] {
                return button("m_pBtnVerify")->text() == QStringLiteral("开始验证") &&
                       button("m_pBtnVerify")->isEnabled();
            },
            kVerifyTimeoutMs);
        EXPECT_TRUE(ended);
        static const QRegularExpression line(
            QStringLiteral("设定值: (\\S+), 测量值: (\\S+), 偏差: (\\S+)$"));
        std::vector<double> deviations;
        const QStringList lines = logText(dialog.get()).split('\n');
        for (int i = linesBefore - 1; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = line.match(lines[i]);
            if (match.hasMatch()) {
                deviations.push_back(match.captured(3).toDouble());
            }
        }
        return deviations;
    }

    static double largest(const std::vector<double>& deviations) {
        double worst = 0;
        for (double d : deviations) {
            worst = std::max(worst, std::abs(d));
        }
        return worst;
    }

    std::unique_ptr<ZRQVAnalogCalibDlg> dialog;
};

// What one calibration of a controller's range gave: verification before, sweep, words written,
// verification after.
struct CalibrationRun {
    std::vector<double> before;
    std::vector<double> after;
    OutputState beforeSweep;
    OutputState afterSweep;
    bool sweepEnded = false;
    bool buttonsHeldDuringSweep = false;
    int points = 0;
    QString sweepLog;
    zrqvsim::AnalogCorrection wordsAfterSweep;
    double slope = 0;
    double offset = 0;
    QString setWarning;
    zrqvsim::AnalogCorrection wordsWritten;

    // A meter or controller that missed its reply window (a starved machine) shows in the log
    // (a failed step, a missing reading) or in a verification that ended early; such a run says
    // nothing about the calibration.
    bool disturbed() const {
        return !sweepEnded || before.size() != 4 || after.size() != 4 || !setWarning.isEmpty() ||
               sweepLog.contains(QStringLiteral("fail_cnt")) ||
               sweepLog.contains(QStringLiteral("失败")) ||
               sweepLog.contains(QStringLiteral("测量值: -100,"));
    }
};

TEST_F(AnalogCalibSweepTest, SweepFitsWordsThatBringEveryVerificationPointToItsSetValue) {
    struct Case {
        const char* what;
        std::size_t controller;
        int rangeRow;
        double tolerance;  // of the verification after calibration, in V or mA
    };
    // 0.025 % of the span: the meter's noise, rounding of the words and of the DAC code.
    const Case cases[] = {
        {"chip model 1 (words applied by the program), ±10V", kChipOne, 3, 0.005},
        {"chip model 1, 4~20mA", kChipOne, 4, 0.004},
        {"chip model 0 (words applied by the controller), 0~10V", kChipZero, 1, 0.0025},
    };
    const auto calibrate = [&](const Case& c) {
        CalibrationRun run;
        prepare(c.controller, c.rangeRow);
        zrqvsim::SimController& controller = env().session().controller(c.controller);
        const std::size_t entry = static_cast<std::size_t>(c.rangeRow);
        run.before = verify();
        run.beforeSweep = outputState(controller);
        click(dialog.get(), "m_pBtnFit");
        run.buttonsHeldDuringSweep = button("m_pBtnFit")->text() == QStringLiteral("停止采样") &&
                                     !button("m_pBtnReadMeterData")->isEnabled() &&
                                     !button("m_pBtnVerify")->isEnabled();
        run.sweepEnded = waitForSweepEnd();
        run.points = plottedPoints();
        run.sweepLog = logText(dialog.get());
        run.afterSweep = outputState(controller);
        run.wordsAfterSweep = controller.record().analogCorrections[entry];
        // The words wait in the boxes; "设置" writes them.
        run.slope = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionSlope1")->value();
        run.offset = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionOffset1")->value();
        run.setWarning = clickCommand(dialog.get(), "m_pBtnSetAnalogCorrection1");
        run.wordsWritten = controller.record().analogCorrections[entry];
        run.after = verify();
        run.sweepLog = logText(dialog.get());
        dialog.reset();
        return run;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationRun run = calibrate(c);
        for (int attempt = 1; attempt < 3 && run.disturbed(); ++attempt) {
            std::cout << c.what << ": replies missed their window, calibrating again\n"
                      << run.sweepLog.toStdString() << '\n';
            run = calibrate(c);
        }
        ASSERT_FALSE(run.disturbed()) << run.sweepLog.toStdString();

        EXPECT_TRUE(run.buttonsHeldDuringSweep);
        EXPECT_EQ(run.points, 64);
        EXPECT_TRUE(run.sweepLog.contains(QStringLiteral("校准完成")));
        EXPECT_TRUE(run.sweepLog.contains(QStringLiteral("直线方程为：y = ")));
        EXPECT_FALSE(run.sweepLog.contains(QStringLiteral("未搜索到有效输出范围")));
        expectSameOutputState(run.beforeSweep, run.afterSweep);
        EXPECT_EQ(run.wordsAfterSweep.gain, 0xFFFF);
        EXPECT_EQ(run.wordsAfterSweep.offset, 0x7FFF);
        // 1 / (1.05 x 1.008) of full scale
        EXPECT_NEAR(run.slope, 65535 / (1.05 * 1.008), 20);
        EXPECT_EQ(run.wordsWritten.gain, run.slope);
        EXPECT_EQ(run.wordsWritten.offset, run.offset);

        std::cout << c.what << ": largest verification error " << largest(run.before)
                  << " before calibration, " << largest(run.after) << " after (words " << run.slope
                  << ", " << run.offset << ")\n";
        EXPECT_GT(largest(run.before), 10 * c.tolerance);
        for (double deviation : run.after) {
            EXPECT_LE(std::abs(deviation), c.tolerance);
        }
    }
}

TEST_F(AnalogCalibSweepTest, StoppedSweepRestoresTheOutputAndFitsThePointsSoFar) {
    prepare(kChipZero, 1);
    zrqvsim::SimController& controller = env().session().controller(kChipZero);
    const OutputState beforeSweep = outputState(controller);
    auto* offset = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionOffset1");
    ASSERT_EQ(offset->value(), 0x7FFF);

    click(dialog.get(), "m_pBtnFit");
    ASSERT_TRUE(waitUntil([&] { return plottedPoints() >= 3; }, kPointTimeoutMs));
    click(dialog.get(), "m_pBtnFit");
    // At once: the button is back, but nothing starts until the thread has finished its point.
    EXPECT_EQ(button("m_pBtnFit")->text(), QStringLiteral("采样拟合"));
    ASSERT_TRUE(waitForSweepEnd());
    EXPECT_TRUE(button("m_pBtnVerify")->isEnabled());
    EXPECT_LT(plottedPoints(), 40);  // well short of the 64 a whole sweep measures
    expectSameOutputState(beforeSweep, outputState(controller));
    const QString log = logText(dialog.get());
    EXPECT_TRUE(log.contains(QStringLiteral("校准完成")));
    // The first points never reach the top of the window; all of them are fitted.
    EXPECT_TRUE(log.contains(QStringLiteral("未搜索到有效输出范围")));
    EXPECT_TRUE(log.contains(QStringLiteral("直线方程为：y = ")));
    // New words from the points so far (the slope word may be held at 65535).
    EXPECT_NE(offset->value(), 0x7FFF);
}

TEST_F(AnalogCalibSweepTest, MeterFailingMoreThanTenTimesEndsTheSweepAndRestoresTheOutput) {
    prepare(kChipOne, 3, 0);
    zrqvsim::SimController& controller = env().session().controller(kChipOne);
    const OutputState beforeSweep = outputState(controller);
    auto* slope = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionSlope1");
    const double slopeBefore = slope->value();

    click(dialog.get(), "m_pBtnFit");
    ASSERT_TRUE(waitUntil([&] { return plottedPoints() >= 2; }, kPointTimeoutMs));
    env().meter(kChipOne).setSilent(true);
    ASSERT_TRUE(waitForSweepEnd());
    const QString log = logText(dialog.get());
    EXPECT_TRUE(log.contains(QStringLiteral("fail_cnt 11")));
    EXPECT_FALSE(log.contains(QStringLiteral("校准完成")));
    EXPECT_FALSE(log.contains(QStringLiteral("直线方程为")));
    EXPECT_EQ(slope->value(), slopeBefore);
    expectSameOutputState(beforeSweep, outputState(controller));
}

TEST_F(AnalogCalibSweepTest, CodeTheControllerDidNotConfirmIsNotMeasured) {
    prepare(kChipZero, 1);
    typeValue(child<QSpinBox>(dialog.get(), "m_pSbxStep"), QStringLiteral("4096"));
    // Writes 4 and 5 of the manual setting (codes 8192 and 12288) get no reply; the sweep's
    // first write switches manual control on at code 0.
    zrqvsim::CommandFault lost;
    lost.ignore = true;
    lost.skip = 3;
    lost.times = 2;
    zrqvsim::SimController& controller = env().session().controller(kChipZero);
    controller.setFault(0x0B3F, lost, 0x10);
    click(dialog.get(), "m_pBtnFit");
    ASSERT_TRUE(waitForSweepEnd());
    controller.clearFault(0x0B3F, 0x10);

    const auto data = plot(dialog.get())->graph(0)->data();
    EXPECT_LE(data->size(), 14);  // a reply late on a busy machine skips one more
    // Every plotted point lies on the meter's line for its own code: 0~10V widened by 2.5 %
    // at both ends, 0.8 % gain error, 0.02 V offset error. (A meter starved past the reading
    // window answers late, and a late answer pairs with the next request: then only the
    // skipped codes are checked.)
    const bool meterKeptUp = !logText(dialog.get()).contains(QStringLiteral("fail_cnt"));
    for (auto point = data->constBegin(); point != data->constEnd(); ++point) {
        EXPECT_NE(point->key, 8192);
        EXPECT_NE(point->key, 12288);
        if (meterKeptUp) {
            const double nominal = (point->key / 65535.0 * 1.05 - 0.025) * 10.0;
            EXPECT_NEAR(point->value, nominal * 1.008 + 0.02, 0.002) << "code " << point->key;
        }
    }
    EXPECT_TRUE(logText(dialog.get()).contains(QStringLiteral("校准完成")));
}

// A controller lost during a sweep refuses every code at once: each refused code fails its
// point, so the sweep ends at the failure limit instead of racing through the span.
TEST_F(AnalogCalibSweepTest, CodesTheControllerRefusesEndTheSweepAtTheFailureLimit) {
    prepare(kChipZero, 1);
    zrqvsim::SimController& controller = env().session().controller(kChipZero);
    zrqvsim::CommandFault refused;
    refused.refuse = true;
    refused.skip = 1;  // the sweep's first write switches manual control on at code 0
    controller.setFault(0x0B3F, refused, 0x10);
    controller.clearFrameLog();
    const int requests = env().meter(kChipZero).measureRequests();
    click(dialog.get(), "m_pBtnFit");
    ASSERT_TRUE(waitForSweepEnd());
    controller.clearFault(0x0B3F, 0x10);

    const QString log = logText(dialog.get());
    EXPECT_TRUE(log.contains(QStringLiteral("fail_cnt 11"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("校准完成")));
    EXPECT_EQ(plottedPoints(), 0);
    EXPECT_EQ(env().meter(kChipZero).measureRequests(), requests);
    // The read of the manual setting, its switch-on, eleven codes and the restore: not the 64
    // codes of the span.
    EXPECT_LE(controller.countFrames(0x0B3F), 1u + 1u + 11u + 3u);
}

// A step of 0 would measure its first code until stopped, an empty span change the output for
// nothing: both are refused before anything is sent or measured.
TEST_F(AnalogCalibSweepTest, AZeroStepOrAnEmptySpanIsRefusedBeforeTheSweepStarts) {
    struct Case {
        const char* what;
        const char* start;
        const char* end;
        const char* step;
        QString warning;
    };
    const Case cases[] = {
        {"step 0", "0", "65535", "0", QStringLiteral("步进间隔须大于0")},
        {"start beyond end", "5000", "4000", "1024", QStringLiteral("扫描起点须小于扫描终点")},
        {"start at end", "4096", "4096", "1024", QStringLiteral("扫描起点须小于扫描终点")},
    };
    prepare(kChipZero, 1);
    zrqvsim::SimController& controller = env().session().controller(kChipZero);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typeValue(child<QSpinBox>(dialog.get(), "m_pSbxScanStart"), QString::fromLatin1(c.start));
        typeValue(child<QSpinBox>(dialog.get(), "m_pSbxScanEnd"), QString::fromLatin1(c.end));
        typeValue(child<QSpinBox>(dialog.get(), "m_pSbxStep"), QString::fromLatin1(c.step));
        controller.clearFrameLog();
        const int requests = env().meter(kChipZero).measureRequests();
        MessageBoxCatcher catcher;
        click(dialog.get(), "m_pBtnFit");
        ASSERT_TRUE(waitUntil([&] { return !catcher.boxes().isEmpty(); }, 60000));
        EXPECT_EQ(catcher.boxes().last().text, c.warning);
        processEventsFor(200);
        EXPECT_TRUE(sweepIdle());
        EXPECT_EQ(controller.countFrames(0x0B30) + controller.countFrames(0x0B3F), 0u);
        EXPECT_EQ(env().meter(kChipZero).measureRequests(), requests);
    }
}

TEST_F(AnalogCalibSweepTest, StoppedVerificationEndsBeforeItsNextPoint) {
    prepare(kChipOne, 3);
    const int before = env().meter(kChipOne).measureRequests();
    click(dialog.get(), "m_pBtnVerify");
    EXPECT_FALSE(button("m_pBtnFit")->isEnabled()) << "a sweep could share the output";
    ASSERT_TRUE(waitUntil([&] { return env().meter(kChipOne).measureRequests() > before; },
                          kPointTimeoutMs));
    const int requests = env().meter(kChipOne).measureRequests();
    click(dialog.get(), "m_pBtnVerify");
    EXPECT_EQ(button("m_pBtnVerify")->text(), QStringLiteral("开始验证"));
    ASSERT_TRUE(waitUntil([&] { return button("m_pBtnVerify")->isEnabled(); }, kVerifyTimeoutMs));
    EXPECT_EQ(button("m_pBtnVerify")->text(), QStringLiteral("开始验证"));
    EXPECT_TRUE(button("m_pBtnFit")->isEnabled());
    processEventsFor(500);
    EXPECT_EQ(env().meter(kChipOne).measureRequests(), requests);
    EXPECT_EQ(logText(dialog.get()).count(QStringLiteral("设定值: ")), 1);
}

TEST_F(AnalogCalibSweepTest, RefusedOutputSettingEndsTheSweepAtOnce) {
    prepare(kChipOne, 3);
    ASSERT_TRUE(chooseComboRow(child<QComboBox>(dialog.get(), "m_pCbxAnalogChannel"), 1));  // AO2
    click(dialog.get(), "m_pBtnFit");
    ASSERT_TRUE(waitForSweepEnd());
    const QString log = logText(dialog.get());
    EXPECT_TRUE(log.contains(QStringLiteral("重置模拟输出失败")));
    EXPECT_FALSE(log.contains(QStringLiteral("fail_cnt")));
    EXPECT_EQ(plottedPoints(), 0);
}

TEST_F(AnalogCalibSweepTest, ClosingTheDialogDuringASweepRestoresTheOutputAndFreesTheMeter) {
    prepare(kChipZero, 1);
    zrqvsim::SimController& controller = env().session().controller(kChipZero);
    const OutputState beforeSweep = outputState(controller);
    click(dialog.get(), "m_pBtnFit");
    ASSERT_TRUE(waitUntil([&] { return plottedPoints() >= 2; }, kPointTimeoutMs));
    dialog->close();
    dialog.reset();
    expectSameOutputState(beforeSweep, outputState(controller));
    MeterLink link;
    EXPECT_TRUE(link.open(env().meterCom(kChipZero), 9600)) << "the dialog kept the meter port";
}

}  // namespace
