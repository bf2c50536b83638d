// The analog-output calibration dialog: loading a device, writing words and the manual output,
// the meter buttons, the plot buttons and what the operator sees in three languages.

#include <QElapsedTimer>
#include <QListView>
#include <QProgressBar>

#include "AnalogCalibTestSupport.h"
#include "KVMessageSink.h"
#include "SwitchButton.h"

using namespace calibtest;

namespace {

// Drives the calibration dialog through its widgets and signals, and checks the outcome in the
// controls, in the message boxes and in the simulated controllers and meters. One environment runs
// for the whole suite, so what a test writes to a controller is still there for the next, while
// the dialog is built anew for each test. Tests put a device in the global current-device record,
// mostly through env().select(), operate the dialog, then compare its widgets with the
// controller's record or frame count. Sweep results are fed in by emitting the dialog's own
// signals, so plot and progress are tested without a sweep.
class AnalogCalibDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(CalibrationEnvironment::instance().start(&error)) << error;
    }
    static void TearDownTestSuite() { CalibrationEnvironment::instance().stop(); }
    // An ASSERT ends just the function it stands in, so the session is checked again here; a
    // failure in SetUp keeps the test body from running against a missing controller or a window
    // that never appeared.
    void SetUp() override {
        ASSERT_TRUE(env().session().running());
        dialog = std::make_unique<ZRQVAnalogCalibDlg>();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // The current device is global and outlives the dialog. It is reset after the dialog is gone,
    // so the next test starts with no device selected.
    void TearDown() override {
        dialog.reset();
        currentDevice()->currentDeviceId = -1;
    }
    static CalibrationEnvironment& env() { return CalibrationEnvironment::instance(); }
    ZRQVProtocolImpl* sdk() { return sdkInstance(); }

    std::unique_ptr<ZRQVAnalogCalibDlg> dialog;
};

TEST_F(AnalogCalibDialogTest, DeviceChangeLoadsTheCachedSettingsWithoutAskingTheController) {
    const int id = env().deviceId(kChipOne);
    // Manual output on at code 1234, a value unlikely to be in the box by chance. The two ranges
    // below get different words, so the boxes show which range they were loaded from.
    ZRQVProtocolImpl::KVAnalogManualSetting manual{ZRQV_STATE(1), 1234};
    ASSERT_EQ(retrySdk([&] { return sdk()->SetAnalogManualSetting(id, 0, manual); }), 0);
    ASSERT_EQ(
        retrySdk([&] {
            return sdk()->SetAnalogCorrection(id, 0, ZRQV_ANALOG_OUT_RANGE(3), {60000, 33000});
        }),
        0);
    ASSERT_EQ(
        retrySdk([&] {
            return sdk()->SetAnalogCorrection(id, 0, ZRQV_ANALOG_OUT_RANGE(4), {61000, 31000});
        }),
        0);
    zrqvsim::SimController& controller = env().session().controller(kChipOne);
    // Cleared after the setup writes and before the selection, so the counts below cover just the
    // frames that the dialog causes.
    controller.clearFrameLog();

    env().select(kChipOne);  // chip model 1: only "±10V" and "4~20mA" are offered
    auto* ranges = child<QComboBox>(dialog.get(), "m_pCbxAnalogRange1");
    auto* view = qobject_cast<QListView*>(ranges->view());
    ASSERT_NE(view, nullptr);
    // Rows are hidden in the view and not removed, so row numbers stay the same for every chip
    // model: here 0 to 2 are hidden, 3 and 4 remain.
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(view->isRowHidden(row), row < 3) << row;
    }
    EXPECT_EQ(ranges->currentText(), QStringLiteral("±10V"));
    auto* slope = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionSlope1");
    auto* offset = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionOffset1");
    auto* manualValue = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogManualValue1");
    auto* manualSwitch = child<SwitchButton>(dialog.get(), "m_pSbtnAnalogManualSwitch1");
    EXPECT_EQ(slope->value(), 60000);
    EXPECT_EQ(offset->value(), 33000);
    EXPECT_EQ(manualValue->value(), 1234);
    EXPECT_TRUE(manualSwitch->isChecked());
    // Gives a request that was merely queued time to go out; without the wait a count of 0 could
    // be read too early.
    processEventsFor(100);
    EXPECT_EQ(controller.countFrames(0x0B3E), 0u) << "loading asked the controller for words";

    // Another range asks the controller for its words (asked again if a reply was late).
    ASSERT_TRUE(chooseComboRow(ranges, 4));
    // Going through row 3 makes row 4 a change of selection again, which is what triggers the
    // request. At most two further tries are made.
    for (int attempt = 0; attempt < 2 && slope->value() != 61000; ++attempt) {
        ASSERT_TRUE(chooseComboRow(ranges, 3));
        ASSERT_TRUE(chooseComboRow(ranges, 4));
    }
    EXPECT_EQ(slope->value(), 61000);
    EXPECT_EQ(offset->value(), 31000);
    // A lower bound, because each retry above may add frames.
    EXPECT_GE(controller.countFrames(0x0B3E), 1u);

    // No device: the controls keep what they show.
    currentDevice()->currentDeviceId = -1;
    // Storing the id in the record tells nobody, so the signal is emitted by hand to make the
    // dialog react to the missing device.
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    EXPECT_EQ(slope->value(), 61000);
    EXPECT_EQ(ranges->currentIndex(), 4);

    // Chip model 0 offers every range again.
    env().select(kChipZero);
    for (int row = 0; row < 5; ++row) {
        EXPECT_FALSE(view->isRowHidden(row)) << row;
    }
}

TEST_F(AnalogCalibDialogTest, WordsAndManualOutputAreWrittenOrRefusedWithAWarning) {
    QStringList mainLog;
    // Collects the lines sent to the main log, so that the test can tell a refusal, shown in a box
    // alone, from a completed write, which is logged.
    KVMessageSink::instance().sink = [&mainLog](const QString& line) { mainLog << line; };
    auto* slope = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionSlope1");
    auto* offset = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionOffset1");
    auto* manualValue = child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogManualValue1");

    // One refused click: -1 stands for no device selected, 977 for an id with no connected device
    // behind it. Each is tried on both write buttons, as the two must refuse alike.
    struct Refusal {
        int deviceId;
        const char* button;
        QString text;
    };
    const Refusal refusals[] = {
        {-1, "m_pBtnSetAnalogCorrection1", QStringLiteral("请先选择设备")},
        {-1, "m_pBtnSetAnalogManualSetting1", QStringLiteral("请先选择设备")},
        {977, "m_pBtnSetAnalogCorrection1", QStringLiteral("设备未连接")},
        {977, "m_pBtnSetAnalogManualSetting1", QStringLiteral("设备未连接")},
    };
    for (const Refusal& r : refusals) {
        // No deviceChanged signal follows, so the right warning appears only if the id is looked
        // up at the click.
        currentDevice()->currentDeviceId = r.deviceId;
        // A new catcher for each row starts with an empty list; otherwise the previous row's box
        // would end the wait at once.
        MessageBoxCatcher catcher;
        click(dialog.get(), r.button);
        ASSERT_TRUE(waitUntil([&] { return !catcher.boxes().isEmpty(); }, 60000)) << r.button;
        EXPECT_EQ(catcher.boxes().last().title, QStringLiteral("警告"));
        EXPECT_EQ(catcher.boxes().last().text, r.text) << r.button;
    }
    EXPECT_TRUE(mainLog.isEmpty());

    env().select(kChipZero);
    auto* ranges = child<QComboBox>(dialog.get(), "m_pCbxAnalogRange1");
    ASSERT_TRUE(chooseComboRow(ranges, 1));  // 0~10V
    typeValue(slope, QStringLiteral("62000"));
    typeValue(offset, QStringLiteral("32000"));
    // An empty result means that no warning came up; a refused command returns the text of its
    // warning, as with "AO2" below.
    EXPECT_EQ(clickCommand(dialog.get(), "m_pBtnSetAnalogCorrection1"), QString());
    zrqvsim::SimController& controller = env().session().controller(kChipZero);
    // The record keeps one pair of words per range, indexed by the range's row: row 1 was chosen,
    // so entry 1 must change.
    EXPECT_EQ(controller.record().analogCorrections[1].gain, 62000);
    EXPECT_EQ(controller.record().analogCorrections[1].offset, 32000);
    ASSERT_FALSE(mainLog.isEmpty());
    EXPECT_EQ(mainLog.last(), QStringLiteral("设置模拟通道修正值写入成功"));

    auto* manualSwitch = child<SwitchButton>(dialog.get(), "m_pSbtnAnalogManualSwitch1");
    // The switch shows whatever the controller had stored. Turning it off first makes the next
    // click switch it on in either case.
    if (manualSwitch->isChecked()) {
        QTest::mouseClick(manualSwitch, Qt::LeftButton);
    }
    QTest::mouseClick(manualSwitch, Qt::LeftButton);
    ASSERT_TRUE(manualSwitch->isChecked());
    typeValue(manualValue, QStringLiteral("500"));
    EXPECT_EQ(clickCommand(dialog.get(), "m_pBtnSetAnalogManualSetting1"), QString());
    EXPECT_EQ(controller.record().analogManual.enable, 1);
    EXPECT_EQ(controller.record().analogManual.code, 500);
    EXPECT_EQ(mainLog.last(), QStringLiteral("设置模拟通道手动设定数值成功"));

    // The SDK refuses the correction words of "AO2": its message, the controls unchanged.
    ASSERT_TRUE(chooseComboRow(child<QComboBox>(dialog.get(), "m_pCbxAnalogChannel"), 1));
    EXPECT_EQ(clickCommand(dialog.get(), "m_pBtnSetAnalogCorrection1"), errCodeToString(-12));
    EXPECT_EQ(slope->value(), 62000);
    // The sink belongs to a singleton and the lambda it held refers to the local mainLog, so it is
    // replaced before that list goes out of scope.
    KVMessageSink::instance().sink = [](const QString&) {};
}

TEST_F(AnalogCalibDialogTest, MeterButtonSaysClosePortOnlyWhenThePortOpened) {
    auto* openButton = child<QPushButton>(dialog.get(), "m_pBtnOpenSerialPort");
    auto* ports = child<QComboBox>(dialog.get(), "m_pCbxSerialPort");
    zrqvsim::SimMeter& meter = env().meter(kChipOne);
    ASSERT_TRUE(chooseComboData(ports, env().meterCom(kChipOne)));
    EXPECT_EQ(ports->currentText(), QStringLiteral("COM%1 %2")
                                        .arg(env().meterCom(kChipOne))
                                        .arg(QString::fromStdString(meter.devicePath())));

    // Starts the meter in the function the dialog should not pick, so that finding it in voltage
    // mode proves a command was sent on opening.
    meter.setMode(zrqvsim::SimMeter::kCurrentDc);
    click(dialog.get(), "m_pBtnOpenSerialPort");
    EXPECT_EQ(openButton->text(), QStringLiteral("关闭串口"));
    // The function of the sample type goes out right after opening, and with every change.
    EXPECT_TRUE(waitUntil([&] { return meter.mode() == zrqvsim::SimMeter::kVoltageDc; }, 60000));
    // Row 1 of the sample type is current; the port is still open, so the change must reach the
    // meter without reopening.
    ASSERT_TRUE(chooseComboRow(child<QComboBox>(dialog.get(), "m_pCbxSampleType"), 1));
    EXPECT_TRUE(waitUntil([&] { return meter.mode() == zrqvsim::SimMeter::kCurrentDc; }, 60000));
    click(dialog.get(), "m_pBtnOpenSerialPort");
    EXPECT_EQ(openButton->text(), QStringLiteral("打开串口"));

    // A baud rate that is not a number reaches the link as 0, which no port accepts.
    auto* baud = child<QComboBox>(dialog.get(), "m_pCbxSerialBaudRate");
    baud->setFocus();
    // Selecting everything lets the typed word replace the old rate instead of being added to it.
    baud->lineEdit()->selectAll();
    QTest::keyClicks(baud->lineEdit(), QStringLiteral("fast"));
    click(dialog.get(), "m_pBtnOpenSerialPort");
    EXPECT_EQ(openButton->text(), QStringLiteral("打开串口"));
    EXPECT_TRUE(
        logText(dialog.get())
            .contains(QStringLiteral("电表端口COM%1打开失败").arg(env().meterCom(kChipOne))));
}

TEST_F(AnalogCalibDialogTest, ReadButtonShowsTheReadingOrMinus100AfterTheWholeWindow) {
    const int id = env().deviceId(kChipOne);
    ZRQV_AnalogOutputSetting output{ZRQV_STATE(1), ZRQV_ANALOG_OUT_RANGE(3), 0, -5.0, 5.0, 0};
    ASSERT_EQ(retrySdk([&] { return sdk()->SetAnalogOutputSetting(id, 0, output); }), 0);
    // Code 32768 of 65535 is a hair over half: 32768 / 65535 x 20 - 10 is about 0.0002 V, so the
    // 0.04 V expected below is practically all offset error.
    ASSERT_EQ(retrySdk([&] {
                  return sdk()->SetAnalogManualSetting(id, 0, {ZRQV_STATE(1), 32768});
              }),
              0);
    ASSERT_TRUE(chooseComboData(child<QComboBox>(dialog.get(), "m_pCbxSerialPort"),
                                env().meterCom(kChipOne)));
    click(dialog.get(), "m_pBtnOpenSerialPort");
    auto* value = child<QDoubleSpinBox>(dialog.get(), "m_pDsbxMeterData");

    // Mid-scale of ±10V: about zero volts plus the offset error.
    click(dialog.get(), "m_pBtnReadMeterData");
    EXPECT_NEAR(value->value(), 0.04, 0.01);

    env().meter(kChipOne).setSilent(true);
    // The time is taken as soon as the click returns, so the check also requires the button's
    // handler to wait out the reading window of at least 2 s before giving up.
    QElapsedTimer clock;
    clock.start();
    click(dialog.get(), "m_pBtnReadMeterData");
    EXPECT_GE(clock.elapsed(), 2000);
    // The meter is shared by the suite and must answer again for later tests.
    env().meter(kChipOne).setSilent(false);
    EXPECT_EQ(value->text(), QStringLiteral("-100.0000"));
}

TEST_F(AnalogCalibDialogTest, SweepWithTheMeterClosedWarnsAndChangesNothing) {
    env().select(kChipOne);
    zrqvsim::SimController& controller = env().session().controller(kChipOne);
    // Selecting a device may itself cause traffic, so the log is emptied after it and the final
    // count covers the sweep attempt alone.
    controller.clearFrameLog();
    {
        // Return in a field commits the field and presses no button of the dialog.
        MessageBoxCatcher catcher;
        typeValue(child<QSpinBox>(dialog.get(), "m_pSbxStep"), QStringLiteral("2048"));
        typeValue(child<QSpinBox>(dialog.get(), "m_pSbxVerifyPoints"), QStringLiteral("3"));
        processEventsFor(200);
        EXPECT_TRUE(catcher.boxes().isEmpty())
            << catcher.texts().join(QLatin1Char('\n')).toStdString();
        // The caption changes when a verification starts and reads "开始验证" after one, so the
        // initial "验证" shows that none has run.
        EXPECT_EQ(child<QPushButton>(dialog.get(), "m_pBtnVerify")->text(), QStringLiteral("验证"));
    }
    MessageBoxCatcher catcher;
    click(dialog.get(), "m_pBtnFit");
    ASSERT_TRUE(waitUntil([&] { return !catcher.boxes().isEmpty(); }, 60000));
    EXPECT_EQ(catcher.boxes().last().text, QStringLiteral("电表未打开"));
    processEventsFor(200);
    EXPECT_EQ(child<QPushButton>(dialog.get(), "m_pBtnFit")->text(), QStringLiteral("采样拟合"));
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "m_pBtnReadMeterData")->isEnabled());
    // Both counts are unsigned, so their sum is 0 only if neither command was sent.
    EXPECT_EQ(controller.countFrames(0x0B30) + controller.countFrames(0x0B3F), 0u);
}

TEST_F(AnalogCalibDialogTest, ProgressAndAxesFollowTheSweepPoints) {
    auto* bar = child<QProgressBar>(dialog.get(), "m_pGrsBarLoop");
    QCustomPlot* p = plot(dialog.get());
    EXPECT_EQ(p->graphCount(), 3);
    EXPECT_EQ(bar->value(), 0);

    // The auto buttons leave the axes alone with fewer than two points.
    emit dialog->sendCurData(1024, 0.5);
    // A range that no automatic fit would produce from the single point (1024, 0.5), so any change
    // by the buttons would show.
    p->xAxis->setRange(-7, 7);
    p->yAxis->setRange(-7, 7);
    click(dialog.get(), "m_pBtnAutoX");
    click(dialog.get(), "m_pBtnAutoY");
    EXPECT_EQ(p->xAxis->range(), QCPRange(-7, 7));
    EXPECT_EQ(p->yAxis->range(), QCPRange(-7, 7));

    // The percentage is cut, not rounded: 16383 / 65535 is 24.9989 % and shows 24, while 32768
    // gives 50.0008 % and shows 50. Code 70000 would be 106.8 % and is held at 100.
    struct Case {
        double code;
        int progress;
    };
    // Scan 0..65535 from the form: progress is the code's share of the span, held inside it.
    for (const Case& c : {Case{32768, 50}, Case{16383, 24}, Case{70000, 100}}) {
        emit dialog->sendCurData(c.code, 0.5);
        EXPECT_EQ(bar->value(), c.progress) << c.code;
    }
    click(dialog.get(), "m_pBtnAutoX");
    // The smallest and largest codes plotted so far, with no margin; 1024 is the point sent at the
    // start of the test.
    EXPECT_EQ(p->xAxis->range(), QCPRange(1024, 70000));
    click(dialog.get(), "m_pBtnAutoY");  // all values equal
    // Equal values have no span to scale by, so the axis gets 0.1 on either side of 0.5.
    EXPECT_NEAR(p->yAxis->range().lower, 0.4, 1e-12);
    EXPECT_NEAR(p->yAxis->range().upper, 0.6, 1e-12);
    emit dialog->sendCurData(80000, 2.5);
    click(dialog.get(), "m_pBtnAutoY");
    // With different values the margin is the whole span on each side: values 0.5 to 2.5 span 2,
    // giving 0.5 - 2 = -1.5 and 2.5 + 2 = 4.5.
    EXPECT_NEAR(p->yAxis->range().lower, -1.5, 1e-12);
    EXPECT_NEAR(p->yAxis->range().upper, 4.5, 1e-12);

    click(dialog.get(), "m_pBtnClearDisplay");
    EXPECT_EQ(p->graph(0)->dataCount(), 0);

    // Start equal to end: full at the first point.
    typeValue(child<QSpinBox>(dialog.get(), "m_pSbxScanEnd"), QStringLiteral("0"));
    // The scan now runs from 0 to 0, where a share of the span would be a division by zero.
    emit dialog->sendCurData(0, 0.1);
    EXPECT_EQ(bar->value(), 100);

    // The fitted words go into the boxes rounded and held to 0..65535; nothing is written.
    emit dialog->sendProp(70000.2, 32566.6);
    // 70000.2 exceeds the word and is held at 65535; 32566.6 is within range and rounds up to
    // 32567.
    EXPECT_EQ(child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionSlope1")->value(), 65535);
    EXPECT_EQ(child<QDoubleSpinBox>(dialog.get(), "m_pSbxAnalogCorrectionOffset1")->value(), 32567);
}

TEST_F(AnalogCalibDialogTest, ScreenshotsInThreeLanguages) {
    env().select(kChipZero);
    // Plots 16 points, codes 0 to 61440, on the line of a 0~10V output widened by 2.5 % at both
    // ends: -0.25 V at code 0, about 9.59 V at the last.
    for (int code = 0; code < 65535; code += 4096) {
        emit dialog->sendCurData(code, -0.25 + 10.5 * code / 65535.0);
    }
    auto* log = child<QPlainTextEdit>(dialog.get(), "m_ptxtLog");
    // A sweep of step 0 is refused with a box, shown here in each language.
    typeValue(child<QSpinBox>(dialog.get(), "m_pSbxStep"), QStringLiteral("0"));
    QString refusal;
    // The refusal box is modal and runs its own event loop, in which this timer still fires, so
    // the box can be captured and closed from there. Declared after refusal, the timer is
    // destroyed before the string its handler writes to.
    QTimer boxWatch;
    boxWatch.setInterval(20);
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        // Text and screenshot are taken before OK is clicked, since the click closes the box.
        refusal = box->text();
        saveScreenshot(box, QStringLiteral("analog_calib_refusal_%1")
                                .arg(AppLanguage::suffix(AppLanguage::current())));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    boxWatch.start();
    for (Language language : AppLanguage::all()) {
        // The language is set first because the log lines below are translated when they are
        // emitted; lines already in the log keep their old language, hence the clear.
        ASSERT_TRUE(AppLanguage::set(language));
        log->clear();
        emit dialog->sendLog(
            QCoreApplication::translate("ZRQVAnalogCalibDlg", "设定值: %1, 测量值: %2, 偏差: %3")
                .arg(2.5)
                .arg(2.5003)
                .arg(-0.0003));
        emit dialog->sendLog(QCoreApplication::translate("ZRQVAnalogCalibDlg", "校准完成"));
        processEventsFor(500);  // the switch's knob comes to rest
        const QString path = saveScreenshot(
            dialog.get(), QStringLiteral("analog_calib_%1").arg(AppLanguage::suffix(language)));
        EXPECT_FALSE(path.isEmpty());
        // Emptied before the click, or the text from the previous language would satisfy the wait.
        refusal.clear();
        click(dialog.get(), "m_pBtnFit");
        ASSERT_TRUE(waitUntil([&] { return !refusal.isEmpty(); }, 60000));
        // Chinese is the source language, so its texts equal these literals; in the others,
        // equality would mean a missing translation.
        if (language != Language::Chinese) {
            EXPECT_NE(refusal, QStringLiteral("步进间隔须大于0"));
            EXPECT_NE(dialog->windowTitle(), QStringLiteral("模拟标定"));
            EXPECT_NE(child<QPushButton>(dialog.get(), "m_pBtnOpenSerialPort")->text(),
                      QStringLiteral("打开串口"));
        }
    }
    // The language applies to the whole application, and other tests compare captions with the
    // Chinese texts.
    AppLanguage::set(Language::Chinese);
}

}  // namespace
