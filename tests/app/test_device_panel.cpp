// The device panel against simulated controllers: connecting (with the timestamp channel
// added, beside a selection another thread writes meanwhile), disconnecting, a refused firmware
// version, refused connections and disconnections, the serial-number text; screenshots of both
// looks in the three languages.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "KVMessageSink.h"
#include "SelectionWriteOnCue.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdOutputDataSelection = 0x0E00;
constexpr std::uint16_t kCmdLinkOn = 0x0A02;
constexpr std::uint16_t kCmdLinkOff = 0x0A03;
constexpr std::uint8_t kFlagRead = 0x00;
constexpr std::uint8_t kFlagWrite = 0x10;

enum Controller : std::size_t { kPlain = 0, kWithTimestamp = 1, kNewFirmware = 2, kNoCrc = 3 };

class DevicePanel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AppSessionOptions options;
        options.controllers = 4;
        options.configs.resize(4);
        options.configs[kWithTimestamp].outputMask = 0x0007;
        options.configs[kNewFirmware].softwareVersion = {1, 1, 3, 0};
        options.configs[kNoCrc].settings.trailerCarriesCrc = false;
        std::string error;
        ASSERT_TRUE(session().start(options, &error)) << error;
    }
    static void TearDownTestSuite() { session().stop(); }
    static AppSimulatorSession& session() { return AppSimulatorSession::shared(); }

    void SetUp() override {
        KVMessageSink::instance().sink = [this](const QString& line) { m_log.append(line); };
    }
    void TearDown() override {
        KVMessageSink::instance().sink = [](const QString&) {};
        for (std::size_t i = 0; i < session().controllerCount(); ++i) {
            session().controller(i).clearFaults();
            if (sdkInstance()->isConnected(session().deviceId(i))) {
                sdkInstance()->SetConnectionOff(session().deviceId(i));
            }
        }
    }

    // A shown panel for the controller, its route known as after a search.
    std::unique_ptr<ZRQVDeviceWidget> panelFor(Controller controller) {
        auto panel = std::make_unique<ZRQVDeviceWidget>();
        const int id = session().query(controller);
        EXPECT_EQ(id, session().deviceId(controller));
        panel->setDeviceID(id);
        panel->setConnectedLook(false);
        panel->show();
        return panel;
    }
    static void click(ZRQVDeviceWidget& panel) {
        QTest::mouseClick(panel.connectButton(), Qt::LeftButton);
    }

    QStringList m_log;
};

TEST_F(DevicePanel, ConnectTurnsThePanelConnectedAndAddsTheTimestampChannel) {
    auto panel = panelFor(kPlain);
    const int id = session().deviceId(kPlain);
    EXPECT_EQ(panel->stateButton()->text(), QStringLiteral("Z2124010000000001"));
    QSignalSpy changed(panel.get(), &ZRQVDeviceWidget::deviceStateChanged);

    click(*panel);

    EXPECT_TRUE(sdkInstance()->isConnected(id));
    EXPECT_TRUE(panel->isDeviceConnected());
    EXPECT_EQ(panel->connectButton()->text(), QStringLiteral("断开"));
    EXPECT_TRUE(panel->stateButton()->isEnabled());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), id);
    EXPECT_TRUE(changed[0][1].toBool());
    EXPECT_EQ(session().controller(kPlain).record().outputMask, 0x0007);
    EXPECT_EQ(sdkInstance()->GetDeviceConfig(id).outputDataSelection & 0x0001, 0x0001);
    EXPECT_EQ(sdkInstance()->frameCheck(id), ZRQVProtocolImpl::FrameCheck::Checked);
    EXPECT_TRUE(m_log.isEmpty());

    QSignalSpy selected(panel.get(), &ZRQVDeviceWidget::deviceChanged);
    QTest::mouseClick(panel->stateButton(), Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), id);
}

TEST_F(DevicePanel, AControllerWhoseFramesCarryNoCrcConnectsAndThePanelSaysNothingOfIt) {
    // Its frames are taken as they come; the window tells the operator once per link, when the
    // SDK has judged them (the panel would ask before a judgement that a lost reply delays).
    auto panel = panelFor(kNoCrc);
    const int id = session().deviceId(kNoCrc);
    click(*panel);
    ASSERT_TRUE(panel->isDeviceConnected());
    EXPECT_EQ(sdkInstance()->frameCheck(id), ZRQVProtocolImpl::FrameCheck::Unchecked);
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join('\n').toStdString();
}

TEST_F(DevicePanel, AMaskThatHasTheTimestampIsWrittenBackUnchanged) {
    auto panel = panelFor(kWithTimestamp);
    session().controller(kWithTimestamp).clearFrameLog();
    click(*panel);
    ASSERT_TRUE(panel->isDeviceConnected());
    EXPECT_EQ(session().controller(kWithTimestamp).record().outputMask, 0x0007);
    const auto written = session()
                             .controller(kWithTimestamp)
                             .waitForFrame(kCmdOutputDataSelection, std::chrono::milliseconds(0),
                                           [](const zrqvsim::LoggedFrame& frame) {
                                               return frame.request.flag == kFlagWrite;
                                           });
    EXPECT_TRUE(written.has_value());
}

// The recovery's thread may change the selection while the panel links: its write falls
// between the panel's read of the mask (answered late here) and the panel's write, which then
// adds the time stamp to what the controller holds by then instead of to what it read.
TEST_F(DevicePanel, ASelectionWrittenWhileThePanelLinksStaysBesideTheTimestamp) {
    constexpr std::uint16_t kStored = 0x0006;     // sample number and position 1
    constexpr std::uint16_t kThickness = 0x0010;  // what the other writer adds
    zrqvsim::SimController& controller = session().controller(kPlain);
    controller.updateRecord([&](zrqvsim::ControllerRecord& r) { r.outputMask = kStored; });
    auto panel = panelFor(kPlain);
    const int id = session().deviceId(kPlain);
    {
        SelectionWriteOnCue other(controller, kCmdOutputDataSelection, kFlagRead, id, kThickness);
        click(*panel);
        EXPECT_EQ(other.result(), ZRQV_SUCCESS);
    }
    EXPECT_TRUE(panel->isDeviceConnected());
    EXPECT_EQ(controller.record().outputMask, kStored | kThickness | 0x0001);
    EXPECT_EQ(sdkInstance()->GetDeviceConfig(id).outputDataSelection,
              kStored | kThickness | 0x0001);
    controller.updateRecord([&](zrqvsim::ControllerRecord& r) { r.outputMask = kStored; });
}

TEST_F(DevicePanel, DisconnectDisablesAndUnchecksTheStateButton) {
    auto panel = panelFor(kPlain);
    const int id = session().deviceId(kPlain);
    click(*panel);
    ASSERT_TRUE(panel->isDeviceConnected());
    panel->stateButton()->setChecked(true);
    QSignalSpy changed(panel.get(), &ZRQVDeviceWidget::deviceStateChanged);

    click(*panel);

    EXPECT_FALSE(sdkInstance()->isConnected(id));
    EXPECT_FALSE(panel->isDeviceConnected());
    EXPECT_EQ(panel->connectButton()->text(), QStringLiteral("连接"));
    EXPECT_FALSE(panel->stateButton()->isEnabled());
    EXPECT_FALSE(panel->stateButton()->isChecked());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), id);
    EXPECT_FALSE(changed[0][1].toBool());
}

// A refusal is never silent: the log names the panel and the reason. The SDK ends the link
// whatever the controller answered to the disconnection, and the panel follows.
TEST_F(DevicePanel, RefusedConnectionsAndDisconnectionsAreReported) {
    auto panel = panelFor(kPlain);
    const int id = session().deviceId(kPlain);
    const QString name = panel->stateButton()->text();
    zrqvsim::CommandFault refuse;
    refuse.status = 0x01;
    QSignalSpy changed(panel.get(), &ZRQVDeviceWidget::deviceStateChanged);

    session().controller(kPlain).setFault(kCmdLinkOn, refuse);
    click(*panel);
    session().controller(kPlain).clearFaults();
    EXPECT_FALSE(panel->isDeviceConnected());
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_TRUE(m_log[0].startsWith(name + QStringLiteral("连接失败："))) << m_log[0].toStdString();
    EXPECT_GT(m_log[0].size(), (name + QStringLiteral("连接失败：")).size());

    m_log.clear();
    click(*panel);
    ASSERT_TRUE(panel->isDeviceConnected());
    EXPECT_TRUE(m_log.isEmpty());

    session().controller(kPlain).setFault(kCmdLinkOff, refuse);
    changed.clear();
    click(*panel);
    EXPECT_FALSE(sdkInstance()->isConnected(id));
    EXPECT_FALSE(panel->isDeviceConnected());
    EXPECT_EQ(panel->connectButton()->text(), QStringLiteral("连接"));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_TRUE(m_log[0].startsWith(name + QStringLiteral("断开失败："))) << m_log[0].toStdString();
}

// A panel that shows the link off while the SDK holds it on turns connected on "连接".
TEST_F(DevicePanel, ConnectOnALinkTheSdkHoldsTurnsThePanelConnected) {
    auto panel = panelFor(kPlain);
    const int id = session().deviceId(kPlain);
    ASSERT_EQ(sdkInstance()->SetConnectionOn(id), ZRQV_SUCCESS);
    ASSERT_FALSE(panel->isDeviceConnected());
    click(*panel);
    EXPECT_TRUE(panel->isDeviceConnected());
    EXPECT_TRUE(sdkInstance()->isConnected(id));
    EXPECT_EQ(panel->connectButton()->text(), QStringLiteral("断开"));
}

TEST_F(DevicePanel, UnsupportedFirmwareWritesOneLineAndStaysDisconnected) {
    auto panel = panelFor(kNewFirmware);
    KVMessageSink::instance().setPrefix(QStringLiteral("[dev] "));
    QSignalSpy changed(panel.get(), &ZRQVDeviceWidget::deviceStateChanged);

    click(*panel);

    KVMessageSink::instance().setPrefix(QString());
    EXPECT_FALSE(sdkInstance()->isConnected(session().deviceId(kNewFirmware)));
    EXPECT_FALSE(panel->isDeviceConnected());
    EXPECT_EQ(panel->connectButton()->text(), QStringLiteral("连接"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_log, QStringList{QStringLiteral("[dev] 固件版本0.1.3.0不支持")});
}

TEST_F(DevicePanel, ADeviceWithoutSerialNumberShowsItsId) {
    ZRQVDeviceWidget panel;
    panel.setDeviceID(4711);
    EXPECT_EQ(panel.stateButton()->text(), QStringLiteral("4711"));
    EXPECT_EQ(panel.deviceID(), 4711);
    panel.setDeviceID(-1);
    EXPECT_EQ(panel.stateButton()->text(), QStringLiteral("4711"));
    EXPECT_EQ(panel.deviceID(), -1);
}

TEST_F(DevicePanel, ScreenshotsInEveryLanguage) {
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        QWidget strip;
        strip.setWindowTitle(QStringLiteral("panels"));
        auto disconnected = std::make_unique<ZRQVDeviceWidget>(&strip);
        auto connected = std::make_unique<ZRQVDeviceWidget>(&strip);
        for (ZRQVDeviceWidget* panel : {disconnected.get(), connected.get()}) {
            panel->setDeviceID(session().query(kPlain));
        }
        disconnected->setConnectedLook(false);
        disconnected->stateButton()->setEnabled(false);
        connected->onChangeWidgetState(true);
        connected->stateButton()->setChecked(true);
        disconnected->setGeometry(0, 0, 160, 56);
        connected->setGeometry(160, 0, 160, 56);
        strip.resize(320, 56);
        strip.show();
        const QString expected = language == Language::Chinese   ? QStringLiteral("断开")
                                 : language == Language::English ? QStringLiteral("Disconnect")
                                                                 : QStringLiteral("切断");
        EXPECT_EQ(connected->connectButton()->text(), expected);
        EXPECT_FALSE(
            saveScreenshot(&strip, QStringLiteral("device_panel_") + AppLanguage::suffix(language))
                .isEmpty());
    }
    AppLanguage::set(Language::Chinese);
}

}  // namespace
