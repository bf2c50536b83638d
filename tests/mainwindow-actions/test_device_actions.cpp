// One-shot actions on the current controller against the simulator: each button sends its
// command and reports the result, zeroing shows the offset read back, the dark calibration waits
// for a slow controller, refusals and missing devices are shown, and the distance calibration
// table is read for each new current device, its ROI in pixels when the read fails.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdZeroing = 0x0C01;
constexpr std::uint16_t kCmdMap = 0x0C00;
constexpr std::uint16_t kCmdDark = 0x0C03;
constexpr std::uint16_t kCmdResetTime = 0x0D40;
constexpr std::uint16_t kCmdResetNumber = 0x0D42;
constexpr std::uint16_t kCmdCalibrationTable = 0x0C11;
constexpr std::uint8_t kRead = 0x00;
constexpr std::uint8_t kWrite = 0x10;
constexpr std::uint8_t kStatusRefused = 2;

QStringList repeated(const QString& text, int times) {
    QStringList list;
    for (int i = 0; i < times; ++i) {
        list << text;
    }
    return list;
}

class DeviceActions : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { actionsSession({steadyController(), steadyController()}, 2); }

    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        for (int i = 0; i < 2; ++i) {
            session().controller(i).clearFaults();
            session().controller(i).updateRecord([](zrqvsim::ControllerRecord& record) {
                record.rois[0] = {200, 600, 0};
                record.maps[0].offset = 250000;
                record.maps[2].offset = 125000;
            });
        }
        driver = std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest);
        driver->connectDevices({1, 2});
        driver->selectDevice(1);
        // The download a device change schedules is over before a test sends its own commands.
        processEventsFor(300);
        session().controller(0).clearFrameLog();
    }

    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            session().controller(i).clearFaults();
        }
        driver.reset();
    }

    static AppSimulatorSession& session() { return actionsSession(); }
    QAbstractButton* button(const char* name) const {
        return driver->widget<QAbstractButton>(name);
    }
    // Buttons this build hides are pressed by their click operation.
    static void press(QAbstractButton* target) {
        if (target->isVisible()) {
            QTest::mouseClick(target, Qt::LeftButton);
        } else {
            target->click();
        }
    }

    std::unique_ptr<MainWindowDriver> driver;
};

TEST_F(DeviceActions, EachButtonSendsItsCommandAndReportsSuccess) {
    const struct {
        const char* button;
        std::uint16_t code;
        const char* logged;
    } actions[] = {
        {"m_pBtnResetSamplingNumber", kCmdResetNumber, "设置采样编号清零成功"},
        {"m_pBtnResetTimeStamp", kCmdResetTime, "设置时间码复位成功"},
        {"m_pTbtnDarkCalibration", kCmdDark, "暗校准完成"},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.button);
        session().controller(0).clearFrameLog();
        press(button(action.button));
        EXPECT_EQ(framesOf(0, action.code).size(), 1u);
        EXPECT_TRUE(framesOf(1, action.code).empty());
        EXPECT_TRUE(waitUntil(
            [&] { return driver->logText().contains(QString::fromUtf8(action.logged)); }, 15000));
    }
}

TEST_F(DeviceActions, ZeroingShowsTheOffsetReadBackWithoutWritingTheMap) {
    const struct {
        const char* button;
        std::uint8_t source;
        const char* box;
        double offset;
    } cases[] = {
        {"m_pBtnResetZeroDist", 0, "m_pSbxMapOffset", 0.25},
        {"m_pBtnResetZeroThickness", 2, "m_pSbxThickOffset", 0.125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        session().controller(0).clearFrameLog();
        QTest::mouseClick(button(c.button), Qt::LeftButton);
        const auto zeroing = framesOf(0, kCmdZeroing, kWrite);
        ASSERT_EQ(zeroing.size(), 2u);
        EXPECT_EQ(zeroing[0].request.payload, std::string({static_cast<char>(c.source), 0}));
        EXPECT_EQ(zeroing[1].request.payload, std::string({static_cast<char>(c.source), 1}));
        const auto reads = framesOf(0, kCmdMap, kRead);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].request.payload, std::string(1, static_cast<char>(c.source)));
        EXPECT_TRUE(framesOf(0, kCmdMap, kWrite).empty());
        EXPECT_DOUBLE_EQ(driver->widget<QDoubleSpinBox>(c.box)->value(), c.offset);
    }
}

TEST_F(DeviceActions, ARefusedActionIsShownAndNotReportedAsDone) {
    zrqvsim::CommandFault refuse;
    refuse.status = kStatusRefused;
    session().controller(0).setFault(kCmdResetNumber, refuse);
    session().controller(0).setFault(kCmdMap, refuse, kRead);
    MessageBoxCatcher boxes;
    auto* offset = driver->widget<QDoubleSpinBox>("m_pSbxMapOffset");
    const double shown = offset->value();

    QTest::mouseClick(button("m_pBtnResetSamplingNumber"), Qt::LeftButton);
    // A read-back that fails after the zeroing took effect is shown the same way.
    QTest::mouseClick(button("m_pBtnResetZeroDist"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return boxes.texts().size() == 2; }, 15000));
    EXPECT_EQ(boxes.texts(), repeated(errCodeToString(PARAM_UNACCEPTED), 2));
    EXPECT_EQ(framesOf(0, kCmdZeroing, kWrite).size(), 2u);
    EXPECT_FALSE(driver->logText().contains(QStringLiteral("采样编号清零")));
    EXPECT_DOUBLE_EQ(offset->value(), shown);
}

TEST_F(DeviceActions, NothingIsSentWithoutASelectedConnectedDevice) {
    const char* buttons[] = {"m_pBtnResetSamplingNumber", "m_pBtnResetTimeStamp",
                             "m_pBtnResetZeroDist", "m_pBtnResetZeroThickness",
                             "m_pTbtnDarkCalibration"};
    // A current id no connected controller has.
    currentDevice()->currentDeviceId.store(99);
    session().controller(0).clearFrameLog();
    {
        MessageBoxCatcher boxes;
        for (const char* name : buttons) {
            press(button(name));
        }
        EXPECT_TRUE(waitUntil([&] { return boxes.texts().size() == 5; }, 15000));
        EXPECT_EQ(boxes.texts(), repeated(QStringLiteral("设备未连接"), 5));
    }
    for (const zrqvsim::LoggedFrame& frame : session().controller(0).frameLog()) {
        EXPECT_EQ(frame.request.code, 0x0A04) << "only heartbeats";
    }

    driver->destroyWindow();
    MainWindowDriver fresh(MainWindowDriver::MessageBoxes::LeftToTheTest);
    MessageBoxCatcher boxes;
    for (const char* name : buttons) {
        press(fresh.widget<QAbstractButton>(name));
    }
    EXPECT_TRUE(waitUntil([&] { return boxes.texts().size() == 5; }, 15000));
    EXPECT_EQ(boxes.texts(), repeated(QStringLiteral("请先选择设备"), 5));
}

TEST_F(DeviceActions, ASlowDarkCalibrationStillSucceeds) {
    zrqvsim::ControllerSettings settings = session().controller(0).settings();
    const int delay = settings.darkCalibrationDelayMs;
    // Far past the usual 300 ms reply window, within the calibration's own.
    settings.darkCalibrationDelayMs = 1500;
    session().controller(0).setSettings(settings);
    MessageBoxCatcher boxes;
    press(button("m_pTbtnDarkCalibration"));
    settings.darkCalibrationDelayMs = delay;
    session().controller(0).setSettings(settings);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(' ').toStdString();
    EXPECT_TRUE(
        waitUntil([&] { return driver->logText().contains(QStringLiteral("暗校准完成")); }, 15000));
}

// A failed read leaves no table of another controller, nor of the same one: the ROI boxes then
// read in pixels, and the log pane names the controller and the error.
TEST_F(DeviceActions, ARoiIsShownInTheDistancesOfItsOwnControllersTableOrElseInPixels) {
    // Device 2 holds a table twice as steep as device 1's factory table (0.002 mm per entry).
    ZRQV_SensorCalibrationTable steep{};
    for (int i = 0; i < 512; ++i) {
        steep.values[i] = i * 0.004;
    }
    ASSERT_EQ(sdkInstance()->UploadCalibrationTable(2, ZRQV_INSTALL_VERTICAL, steep), ZRQV_SUCCESS);
    auto* start = driver->widget<QDoubleSpinBox>("m_pDsbxROIStart");
    auto* end = driver->widget<QDoubleSpinBox>("m_pDsbxROIEnd");
    const auto shows = [&](double low, double high) {
        return waitUntil([&] { return start->value() == low && end->value() == high; }, 15000);
    };
    const auto failureLogged = [&](int deviceId) {
        const QString line =
            QStringLiteral("%1的标定表读取失败（%2），ROI按像素显示")
                .arg(driver->panelOfDevice(deviceId)->stateButton()->text(),
                     errCodeToString(CMD_FAILED));  // a packet transfer's unanswered packet
        return waitUntil([&] { return driver->logText().contains(line); }, 15000);
    };
    zrqvsim::CommandFault silent;
    silent.ignore = true;

    // The distance axis: the ROI 200..799 as distances of device 1's table.
    auto* axis = driver->widget<QComboBox>("m_pCbxXAxisType");
    axis->setFocus();
    QTest::keyClick(axis, Qt::Key_Down);
    ASSERT_EQ(axis->currentIndex(), 1);
    EXPECT_TRUE(shows(0.2, 0.798)) << start->value() << " " << end->value();

    // A new current device: its table is read.
    session().controller(1).clearFrameLog();
    driver->selectDevice(2);
    EXPECT_TRUE(waitUntil([] { return !framesOf(1, kCmdCalibrationTable).empty(); }, 15000));
    EXPECT_TRUE(shows(0.4, 1.596)) << start->value() << " " << end->value();

    // Device 1 again, but its table cannot be read: device 2's table must not give its ROI
    // distances, so the boxes read its pixels.
    session().controller(0).setFault(kCmdCalibrationTable, silent);
    driver->selectDevice(1);
    EXPECT_TRUE(failureLogged(1)) << driver->logText().toStdString();
    EXPECT_TRUE(shows(200, 799)) << start->value() << " " << end->value();
    EXPECT_EQ(start->text(), QStringLiteral("200"));

    // Device 2, read well again; then its table is asked again (the axis chosen anew) and the
    // read fails: the table it had may be outdated (a table written since), so it reads in
    // pixels too.
    driver->selectDevice(2);
    EXPECT_TRUE(shows(0.4, 1.596)) << start->value() << " " << end->value();
    session().controller(1).setFault(kCmdCalibrationTable, silent);
    QTest::keyClick(axis, Qt::Key_Up);
    QTest::keyClick(axis, Qt::Key_Down);
    ASSERT_EQ(axis->currentIndex(), 1);
    EXPECT_TRUE(failureLogged(2)) << driver->logText().toStdString();
    EXPECT_TRUE(shows(200, 799)) << start->value() << " " << end->value();
}

}  // namespace
