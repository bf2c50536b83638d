// Linking controllers through the acquisition session, which holds the links (with the timestamp
// channel added, beside a selection another thread writes meanwhile), unlinking, a refused
// firmware version, refused links and unlinks; the device panel's looks, which show what the
// session holds, with screenshots in the three languages.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "SelectionWriteOnCue.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdOutputDataSelection = 0x0E00;
constexpr std::uint16_t kCmdLinkOn = 0x0A02;
constexpr std::uint16_t kCmdLinkOff = 0x0A03;
constexpr std::uint8_t kFlagRead = 0x00;
constexpr std::uint8_t kFlagWrite = 0x10;

enum Controller : std::size_t { kPlain = 0, kWithTimestamp = 1, kNewFirmware = 2, kNoCrc = 3 };

class SessionLinks : public ::testing::Test {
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
        // Every controller's route known, as after a search, and listed.
        QVector<int> ids;
        for (std::size_t i = 0; i < session().controllerCount(); ++i) {
            ids.append(session().query(i));
        }
        acquisition = std::make_unique<ZRQVAcquisitionSession>();
        acquisition->setListedControllers(ids);
    }
    void TearDown() override {
        for (std::size_t i = 0; i < session().controllerCount(); ++i) {
            session().controller(i).clearFaults();
            if (sdkInstance()->isConnected(session().deviceId(i))) {
                sdkInstance()->SetConnectionOff(session().deviceId(i));
            }
        }
        acquisition.reset();
        currentDevice()->deviceIds.clear();
        currentDevice()->names.clear();
    }

    std::unique_ptr<ZRQVAcquisitionSession> acquisition;
};

TEST_F(SessionLinks, LinkingAddsTheTimestampChannelAndTheDeviceGroupNamesIt) {
    const int id = session().deviceId(kPlain);
    QSignalSpy changed(acquisition.get(), &ZRQVAcquisitionSession::linksChanged);

    EXPECT_EQ(acquisition->linkController(id), ZRQV_SUCCESS);

    EXPECT_TRUE(sdkInstance()->isConnected(id));
    EXPECT_TRUE(acquisition->states().isLinked(id));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].value<QVector<int>>(), QVector<int>{id});
    EXPECT_EQ(currentDevice()->deviceIds, QVector<int>{id});
    ASSERT_EQ(currentDevice()->names.size(), 1u);
    EXPECT_EQ(currentDevice()->names.front().name, QStringLiteral("Z2124010000000001"));
    EXPECT_EQ(acquisition->name(id), QStringLiteral("Z2124010000000001"));
    EXPECT_EQ(session().controller(kPlain).record().outputMask, 0x0007);
    EXPECT_EQ(sdkInstance()->GetDeviceConfig(id).outputDataSelection & 0x0001, 0x0001);
    EXPECT_EQ(sdkInstance()->frameCheck(id), ZRQVProtocolImpl::FrameCheck::Checked);
}

TEST_F(SessionLinks, AControllerWhoseFramesCarryNoCrcLinks) {
    // Its frames are taken as they come; the window tells the operator once per link, when the
    // SDK has judged them.
    const int id = session().deviceId(kNoCrc);
    EXPECT_EQ(acquisition->linkController(id), ZRQV_SUCCESS);
    EXPECT_TRUE(acquisition->states().isLinked(id));
    EXPECT_EQ(sdkInstance()->frameCheck(id), ZRQVProtocolImpl::FrameCheck::Unchecked);
}

TEST_F(SessionLinks, AMaskThatHasTheTimestampIsWrittenBackUnchanged) {
    const int id = session().deviceId(kWithTimestamp);
    session().controller(kWithTimestamp).clearFrameLog();
    ASSERT_EQ(acquisition->linkController(id), ZRQV_SUCCESS);
    EXPECT_EQ(session().controller(kWithTimestamp).record().outputMask, 0x0007);
    const auto written = session()
                             .controller(kWithTimestamp)
                             .waitForFrame(kCmdOutputDataSelection, std::chrono::milliseconds(0),
                                           [](const zrqvsim::LoggedFrame& frame) {
                                               return frame.request.flag == kFlagWrite;
                                           });
    EXPECT_TRUE(written.has_value());
}

// The recovery's thread may change the selection while a controller is linked: its write falls
// between the link's read of the mask (answered late here) and the link's write, which then adds
// the time stamp to what the controller holds by then instead of to what it read.
TEST_F(SessionLinks, ASelectionWrittenWhileLinkingStaysBesideTheTimestamp) {
    constexpr std::uint16_t kStored = 0x0006;     // sample number and position 1
    constexpr std::uint16_t kThickness = 0x0010;  // what the other writer adds
    zrqvsim::SimController& controller = session().controller(kPlain);
    controller.updateRecord([&](zrqvsim::ControllerRecord& r) { r.outputMask = kStored; });
    const int id = session().deviceId(kPlain);
    {
        SelectionWriteOnCue other(controller, kCmdOutputDataSelection, kFlagRead, id, kThickness);
        EXPECT_EQ(acquisition->linkController(id), ZRQV_SUCCESS);
        EXPECT_EQ(other.result(), ZRQV_SUCCESS);
    }
    EXPECT_EQ(controller.record().outputMask, kStored | kThickness | 0x0001);
    EXPECT_EQ(sdkInstance()->GetDeviceConfig(id).outputDataSelection,
              kStored | kThickness | 0x0001);
    controller.updateRecord([&](zrqvsim::ControllerRecord& r) { r.outputMask = kStored; });
}

// A refused link leaves the controller unlinked; an unlink ends the link whatever the controller
// answered, and the session says what it answered.
TEST_F(SessionLinks, RefusedLinksAndUnlinksEndUnlinked) {
    const int id = session().deviceId(kPlain);
    zrqvsim::CommandFault refuse;
    refuse.status = 0x01;

    session().controller(kPlain).setFault(kCmdLinkOn, refuse);
    EXPECT_NE(acquisition->linkController(id), ZRQV_SUCCESS);
    session().controller(kPlain).clearFaults();
    EXPECT_FALSE(acquisition->states().isLinked(id));
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());

    ASSERT_EQ(acquisition->linkController(id), ZRQV_SUCCESS);
    session().controller(kPlain).setFault(kCmdLinkOff, refuse);
    EXPECT_NE(acquisition->unlinkController(id), ZRQV_SUCCESS);
    EXPECT_FALSE(sdkInstance()->isConnected(id));
    EXPECT_FALSE(acquisition->states().isLinked(id));
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());
}

// A link the SDK holds already is one the session shows: linking it again ends linked.
TEST_F(SessionLinks, ALinkTheSdkHoldsIsLinked) {
    const int id = session().deviceId(kPlain);
    ASSERT_EQ(sdkInstance()->SetConnectionOn(id), ZRQV_SUCCESS);
    acquisition->pollLinks();
    EXPECT_TRUE(acquisition->states().isLinked(id));
    EXPECT_EQ(acquisition->linkController(id), ZRQV_SUCCESS);
    EXPECT_TRUE(acquisition->states().isLinked(id));
}

TEST_F(SessionLinks, UnsupportedFirmwareStaysUnlinked) {
    const int id = session().deviceId(kNewFirmware);
    EXPECT_EQ(acquisition->linkController(id), FIRMWARE_NOT_SUPPORTED);
    EXPECT_FALSE(sdkInstance()->isConnected(id));
    EXPECT_FALSE(acquisition->states().isLinked(id));
}

// A controller the search no longer finds leaves the program: its link ends in the SDK too, so
// nothing goes on talking to its address.
TEST_F(SessionLinks, AControllerNoLongerListedIsUnlinked) {
    const int plain = session().deviceId(kPlain);
    const int other = session().deviceId(kWithTimestamp);
    ASSERT_EQ(acquisition->linkController(plain), ZRQV_SUCCESS);
    ASSERT_EQ(acquisition->linkController(other), ZRQV_SUCCESS);
    QSignalSpy changed(acquisition.get(), &ZRQVAcquisitionSession::linksChanged);

    acquisition->setListedControllers({other});

    EXPECT_FALSE(sdkInstance()->isConnected(plain));
    EXPECT_FALSE(acquisition->states().isLinked(plain));
    EXPECT_TRUE(acquisition->states().isLinked(other));
    EXPECT_EQ(currentDevice()->deviceIds, QVector<int>{other});
    EXPECT_EQ(acquisition->links().whyEnded(plain), ControllerLinks::EndCause::Search);
    EXPECT_EQ(acquisition->links().whyEnded(other), ControllerLinks::EndCause::None);
    // Told once the search has returned, from the event loop.
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QVector<int>>(), QVector<int>{plain});
    // Never listed: named by its id.
    EXPECT_EQ(acquisition->name(4711), QStringLiteral("4711"));
}

// Every command's check reads the links the session holds, not the SDK's: a link the SDK holds
// counts once a session listed the controller and read it, and no longer once that session is
// gone.
TEST_F(SessionLinks, TheDeviceGuardReadsTheLinksTheSessionHolds) {
    const int id = session().deviceId(kPlain);
    QStringList refusals;
    const auto guard = [&refusals] {
        return ZRQVDeviceGuard::connectedDevice(
            [&refusals](const QString& text) { refusals.append(text); });
    };
    currentDevice()->currentDeviceId = id;

    // Linked in the SDK alone: a session that lists nothing holds no link.
    acquisition = std::make_unique<ZRQVAcquisitionSession>();
    ASSERT_EQ(sdkInstance()->SetConnectionOn(id), ZRQV_SUCCESS);
    EXPECT_EQ(guard(), -1);
    EXPECT_EQ(refusals, QStringList{QCoreApplication::translate("QObject", "设备未连接")});

    acquisition->setListedControllers({id});
    EXPECT_EQ(guard(), id);

    ASSERT_EQ(acquisition->unlinkController(id), ZRQV_SUCCESS);
    EXPECT_EQ(guard(), -1);

    ASSERT_EQ(acquisition->linkController(id), ZRQV_SUCCESS);
    EXPECT_EQ(guard(), id);
    // The session ends while the SDK keeps the link.
    acquisition.reset();
    EXPECT_TRUE(sdkInstance()->isConnected(id));
    EXPECT_EQ(guard(), -1);
    EXPECT_EQ(refusals.size(), 3);
    currentDevice()->currentDeviceId = -1;
}

TEST(DevicePanel, ScreenshotsInEveryLanguage) {
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        QWidget strip;
        strip.setWindowTitle(QStringLiteral("panels"));
        auto unlinked = std::make_unique<ZRQVDeviceWidget>(&strip);
        auto linked = std::make_unique<ZRQVDeviceWidget>(&strip);
        for (ZRQVDeviceWidget* panel : {unlinked.get(), linked.get()}) {
            panel->setDevice(1, QStringLiteral("Z2124010000000001"));
        }
        unlinked->showLinked(false);
        linked->showLinked(true);
        linked->stateButton()->setChecked(true);
        EXPECT_FALSE(unlinked->stateButton()->isEnabled());
        EXPECT_TRUE(linked->stateButton()->isEnabled());
        unlinked->setGeometry(0, 0, 160, 56);
        linked->setGeometry(160, 0, 160, 56);
        strip.resize(320, 56);
        strip.show();
        const QString expected = language == Language::Chinese   ? QStringLiteral("断开")
                                 : language == Language::English ? QStringLiteral("Disconnect")
                                                                 : QStringLiteral("切断");
        EXPECT_EQ(linked->connectButton()->text(), expected);
        EXPECT_FALSE(
            saveScreenshot(&strip, QStringLiteral("device_panel_") + AppLanguage::suffix(language))
                .isEmpty());
    }
    AppLanguage::set(Language::Chinese);
}

// The panel asks; it links nothing itself.
TEST(DevicePanel, ItsButtonsAskForTheLinkAndTheCurrentDevice) {
    ZRQVDeviceWidget panel;
    panel.setDevice(7, QStringLiteral("seven"));
    panel.showLinked(true);
    QSignalSpy link(&panel, &ZRQVDeviceWidget::linkClicked);
    QSignalSpy current(&panel, &ZRQVDeviceWidget::deviceChanged);
    QTest::mouseClick(panel.connectButton(), Qt::LeftButton);
    QTest::mouseClick(panel.stateButton(), Qt::LeftButton);
    ASSERT_EQ(link.count(), 1);
    EXPECT_EQ(link[0][0].toInt(), 7);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current[0][0].toInt(), 7);
    EXPECT_TRUE(panel.isDeviceConnected());
}

}  // namespace
