// Finding and selecting controllers through the main window against nine simulated controllers:
// the search by broadcast and by address list (silent addresses, bad address text), the device
// panels, the device group with the current device, a controller that falls silent, and the
// local port changed or refused.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "FileLogger.h"
#include "ModalAnswerer.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVConfigDlg.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVTypes.h"

namespace {

constexpr int kControllers = 9;

QString addressOf(int index) {
    return QString::fromStdString(dataSession().simulator().controllerAddress(index));
}

// An address on the simulator's network where no controller listens.
QString silentAddress() {
    QStringList octets = addressOf(0).split(QLatin1Char('.'));
    octets[3] = QStringLiteral("200");
    return octets.join(QLatin1Char('.'));
}

std::vector<int> panelIds(const MainWindowDriver& driver) {
    std::vector<int> ids;
    for (ZRQVDeviceWidget* panel : driver.visiblePanels()) {
        ids.push_back(panel->deviceID());
    }
    return ids;
}

// A UDP socket bound to the port on the simulator's local address without address reuse, so
// the SDK cannot bind it as well.
class PortBlocker {
  public:
    PortBlocker() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, dataSession().bindAddressText().c_str(), &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
    }
    ~PortBlocker() { ::close(m_fd); }
    int port() const { return m_port; }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// A port free right now on the simulator's local address.
int freePort() {
    const PortBlocker probe;
    return probe.port();
}

class MainWindowConnection : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::vector<zrqvsim::ControllerConfig> configs(kControllers, controllerConfig());
        ASSERT_TRUE(dataSession(configs).running());
    }
    void SetUp() override { resetProgramFiles(Heartbeat::Off); }
};

TEST_F(MainWindowConnection, BroadcastFillsTheEightPanelsWithTheLowestIdsAndLeavesTheGroupAlone) {
    MainWindowDriver driver;
    ASSERT_TRUE(driver.searchUntilShown(8));
    ASSERT_TRUE(driver->isVisible());

    EXPECT_EQ(panelIds(driver), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    for (ZRQVDeviceWidget* panel : driver.visiblePanels()) {
        EXPECT_FALSE(panel->isDeviceConnected());
        EXPECT_FALSE(panel->stateButton()->isChecked());
        EXPECT_FALSE(panel->stateButton()->isEnabled());
    }
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), -1);
}

TEST_F(MainWindowConnection, AddressListQueriesEachValidAddressOnceInListOrder) {
    struct Case {
        const char* what;
        QStringList lines;
        std::vector<int> ids;  // panels shown afterwards, in order
        QString logged;        // a line of the log pane
    };
    const QString second = addressOf(1);
    const QString fourth = addressOf(3);
    const QString badOctet = [&] {
        QStringList octets = second.split(QLatin1Char('.'));
        octets[3] = QStringLiteral("300");
        return octets.join(QLatin1Char('.'));
    }();
    const Case cases[] = {
        {"silent address, duplicate, blank lines and bad text are left out",
         {fourth, QString(), silentAddress(), fourth, badOctet, QStringLiteral("127.0.0"),
          QStringLiteral("a.b.c.d"), second, addressOf(0)},
         {4, 2},
         QStringLiteral("向地址%1,%2,%3发送搜索指令").arg(fourth, silentAddress(), second)},
        {"no valid address at all",
         {QString(), badOctet, QStringLiteral("300.1.1.1")},
         {},
         QStringLiteral("设备地址为空,请到\"通信端口设置=>搜索模式\"查看待搜索地址是否正常")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowDriver driver;
        driver.setSearch(c.lines);
        driver.searchUntilShown(c.ids.size());
        EXPECT_EQ(panelIds(driver), c.ids);
        EXPECT_TRUE(driver.logText().contains(c.logged)) << driver.logText().toStdString();
    }
}

TEST_F(MainWindowConnection, AddressTextMustBeFourDecimalOctets) {
    struct Case {
        const char* text;
        quint32 address;
    };
    const Case cases[] = {
        {"192.168.0.10", 192u | 168u << 8 | 0u << 16 | 10u << 24},
        {" 127.0.5.2 ", 127u | 0u << 8 | 5u << 16 | 2u << 24},
        {"010.0.0.1", 10u | 1u << 24},
        {"192.168.0", 0},
        {"192.168.0.10.1", 0},
        {"192.168.0.x", 0},
        {"192.168.0.300", 0},
        {"192.168..10", 0},
        {"-1.168.0.10", 0},
        {"+1.168.0.10", 0},
        {"1 2.168.0.10", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZRQVMainWindow::parseDeviceAddress(QString::fromLatin1(c.text)), c.address)
            << c.text;
    }
}

TEST_F(MainWindowConnection, ADeviceWithoutPanelIsNamedByItsId) {
    MainWindowDriver driver;
    ASSERT_TRUE(driver.searchUntilShown(8));
    EXPECT_EQ(driver->deviceDisplayName(2), driver.panelOfDevice(2)->stateButton()->text());
    EXPECT_EQ(driver->deviceDisplayName(9), QStringLiteral("9"));  // the ninth has no panel
}

TEST_F(MainWindowConnection, TheLowestConnectedDeviceBecomesCurrentWhenNoneIsSelected) {
    MainWindowDriver driver;
    ASSERT_TRUE(driver.searchUntilShown(8));
    ZRQVDeviceWidget* third = driver.panelOfDevice(3);
    ZRQVDeviceWidget* first = driver.panelOfDevice(1);
    ZRQVDeviceWidget* fifth = driver.panelOfDevice(5);
    ASSERT_TRUE(driver.connectPanel(third));
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 3);
    EXPECT_TRUE(third->stateButton()->isChecked());
    EXPECT_EQ(FileLogger::instance()->tag(), third->stateButton()->text() + QLatin1Char('-'));

    ASSERT_TRUE(driver.connectPanel(fifth));
    ASSERT_TRUE(driver.connectPanel(first));
    // A device is selected already: connecting more changes no selection.
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 3);
    EXPECT_EQ(currentDevice()->deviceIds, (QVector<int>{1, 3, 5}));
    std::vector<int> named;
    for (const DeviceName& entry : currentDevice()->names) {
        named.push_back(entry.deviceId);
        EXPECT_EQ(entry.name, driver.panelOfDevice(entry.deviceId)->stateButton()->text());
    }
    EXPECT_EQ(named, (std::vector<int>{1, 3, 5}));
    auto* group = widgetOf<QComboBox>(driver.window(), "m_pCbxDeviceGroup");
    ASSERT_EQ(group->count(), 3);
    EXPECT_EQ(group->itemData(2).toInt(), 5);
    auto* mathButton = widgetOf<QWidget>(driver.window(), "m_pBtnToMathWidget");
    EXPECT_TRUE(waitUntil([&] { return !mathButton->isHidden(); }, 15000));

    // Choosing a panel makes its device current and unselects the others.
    QTest::mouseClick(first->stateButton(), Qt::LeftButton);
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 1);
    EXPECT_FALSE(third->stateButton()->isChecked());

    // Disconnecting the current device selects the lowest one left, the last one none.
    QTest::mouseClick(first->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !first->isDeviceConnected(); }, 15000));
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 3);
    EXPECT_EQ(currentDevice()->deviceIds, (QVector<int>{3, 5}));
    QTest::mouseClick(fifth->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !fifth->isDeviceConnected(); }, 15000));
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 3);
    EXPECT_TRUE(waitUntil([&] { return mathButton->isHidden(); }, 15000));
    QTest::mouseClick(third->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !third->isDeviceConnected(); }, 15000));
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), -1);
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());
    EXPECT_EQ(group->count(), 0);
}

TEST_F(MainWindowConnection, AControllerThatFallsSilentLeavesTheGroupWithALogLine) {
    setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({6}));
    ZRQVDeviceWidget* panel = driver.panelOfDevice(6);
    const QString name = panel->stateButton()->text();
    zrqvsim::SimController& controller = dataSession().controller(5);

    controller.setSilent(true);
    // The SDK's heartbeat declares it lost after a few silent periods; the window's check
    // notices that within its 200 ms period (generous bounds for a busy machine).
    const bool lost = waitUntil([] { return !sdkInstance()->isConnected(6); }, 15000);
    controller.setSilent(false);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(waitUntil([&] { return !panel->isDeviceConnected(); }, 15000));
    EXPECT_TRUE(driver.logText().contains(name + QStringLiteral("心跳连接断开")));
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), -1);
}

// The operator searched while the linked, streaming controller was silent (its program ended):
// it left the strip. Later the same addresses answer as other controllers. The one the operator
// links then is the one the program talks to: nothing goes to the id that left, and its link holds.
TEST_F(MainWindowConnection, AControllerThatLeftTheStripIsNoLongerTalkedTo) {
    setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
    AppSimulatorSession& session = dataSession();
    struct Restore {
        AppSimulatorSession& session;
        ~Restore() {
            for (std::size_t i = 0; i < kControllers; ++i) {
                session.controller(i).setSilent(false);
            }
            session.controller(0).setDeviceId(1);
            session.controller(1).setDeviceId(2);
            session.controller(0).restart();
            session.controller(1).restart();
        }
    } restore{session};
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    driver.selectDevice(1);
    QTest::mouseClick(widgetOf<QToolButton>(driver.window(), "m_pTbtnDataSample"), Qt::LeftButton);
    ASSERT_TRUE(driver->acquisitionSession().isRunning());

    // Every controller ends; the search finds none while the SDK may still hold the link.
    for (std::size_t i = 0; i < kControllers; ++i) {
        session.controller(i).setSilent(true);
    }
    driver.refresh();
    EXPECT_TRUE(driver.visiblePanels().empty());
    EXPECT_NE(currentDevice()->currentDeviceId.load(), 1);

    // They come back, and are found again.
    for (std::size_t i = 0; i < kControllers; ++i) {
        session.controller(i).setSilent(false);
    }
    ASSERT_TRUE(driver.searchUntil([&] { return driver.panelOfDevice(1) != nullptr; }));

    // The first two addresses answer as other controllers now.
    session.controller(0).setDeviceId(1568);
    session.controller(1).setDeviceId(1569);
    session.controller(0).restart();
    session.controller(1).restart();
    ASSERT_TRUE(driver.searchUntil([&] { return driver.panelOfDevice(1568) != nullptr; }));
    EXPECT_EQ(driver.panelOfDevice(1), nullptr);
    session.controller(0).clearFrameLog();
    ASSERT_TRUE(driver.connectPanel(driver.panelOfDevice(1568)));
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), 1568);

    // Its values come, and go on coming for longer than the heartbeat takes to lose a
    // controller that gets none.
    QTest::mouseClick(widgetOf<QToolButton>(driver.window(), "m_pTbtnDataSample"), Qt::LeftButton);
    auto* number = widgetOf<QDoubleSpinBox>(driver.window(), "m_pSbxSampleNum2");
    ASSERT_TRUE(waitUntil([&] { return number->text() != QStringLiteral("NoData"); }, 15000));
    processEventsFor(10000);
    const double counted = number->value();
    EXPECT_TRUE(waitUntil([&] { return number->value() > counted; }, 15000));
    EXPECT_TRUE(sdkInstance()->isConnected(1568));
    EXPECT_TRUE(driver.panelOfDevice(1568)->isDeviceConnected());
    EXPECT_FALSE(driver.logText().contains(QStringLiteral("心跳连接断开")));
    std::vector<std::uint16_t> toTheOldId;
    for (const zrqvsim::LoggedFrame& frame : session.controller(0).frameLog()) {
        if (frame.request.deviceId == 1) {
            toTheOldId.push_back(frame.request.code);
        }
    }
    EXPECT_TRUE(toTheOldId.empty()) << toTheOldId.size() << " frames to id 1, the first 0x"
                                    << std::hex << (toTheOldId.empty() ? 0 : toTheOldId[0]);
}

TEST_F(MainWindowConnection, AnotherLocalPortDisconnectsEveryDeviceAndSaysSo) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    const int otherPort = freePort();
    ASSERT_GT(otherPort, 1024);

    std::vector<ZRQVDeviceWidget*> connected = {driver.panelOfDevice(1), driver.panelOfDevice(2)};
    driver.confirmCommSelect(otherPort);
    EXPECT_EQ(sdkInstance()->GetEthernetPort(), otherPort);
    for (ZRQVDeviceWidget* panel : connected) {
        EXPECT_FALSE(panel->isDeviceConnected());
    }
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), -1);
    EXPECT_TRUE(driver.logText().contains(
        QStringLiteral("本地端口%1已关闭，所有设备已断开连接").arg(dataSession().localPort())));
    // The search on the new port finds them again, and they connect as before.
    ASSERT_TRUE(driver.searchUntilShown(8));
    EXPECT_TRUE(driver.connectPanel(driver.panelOfDevice(2)));
}

TEST_F(MainWindowConnection, APortThatCannotOpenIsReportedAndNothingIsSearched) {
    MainWindowDriver driver;
    ASSERT_TRUE(driver.searchUntilShown(8));
    const PortBlocker taken;
    {
        driver.takeMessages();
        driver.confirmCommSelect(taken.port());
        EXPECT_TRUE(waitUntil([&] { return !driver.messages().isEmpty(); }, 15000));
        EXPECT_EQ(driver.messages(),
                  QStringList{QStringLiteral("端口%1打开失败，请检查端口").arg(taken.port())});
    }
    EXPECT_FALSE(sdkInstance()->isPortOpen());
    // With the port closed a refresh does nothing.
    const std::vector<int> before = panelIds(driver);
    driver.refresh();
    EXPECT_EQ(panelIds(driver), before);

    driver.confirmCommSelect();
    EXPECT_TRUE(sdkInstance()->isPortOpen());
    EXPECT_TRUE(driver.searchUntilShown(8));
}

// A copy of the program started on a port the first one holds: it is told, and nothing is
// searched.
TEST_F(MainWindowConnection, APortAnotherProgramHoldsIsReported) {
    MainWindowDriver driver;
    ASSERT_TRUE(driver.searchUntilShown(8));
    const int port = freePort();
    ZRQVProtocolImpl firstProgram;
    firstProgram.BindLocalAddress(ZRQV_IPAddr{});  // any address, as a program binds by default
    ASSERT_EQ(firstProgram.OpenConnectionEthernet(port), ZRQV_SUCCESS);

    driver.takeMessages();
    driver.confirmCommSelect(port);
    EXPECT_TRUE(waitUntil([&] { return !driver.messages().isEmpty(); }, 15000));
    EXPECT_EQ(driver.messages(),
              QStringList{QStringLiteral("端口%1打开失败，请检查端口").arg(port)});
    EXPECT_FALSE(sdkInstance()->isPortOpen());
    EXPECT_TRUE(firstProgram.isPortOpen());

    driver.confirmCommSelect();
    EXPECT_TRUE(sdkInstance()->isPortOpen());
}

// A click on "连接" ends connected or with a log line that names the controller and the reason;
// so does a click on "断开".
TEST_F(MainWindowConnection, AConnectionThatFailsSaysWhy) {
    struct Case {
        const char* what;
        zrqvsim::CommandFault fault;
        QString reason;  // empty: any reason
    };
    zrqvsim::CommandFault ignored;
    ignored.ignore = true;
    zrqvsim::CommandFault refused;
    refused.refuse = true;
    const Case cases[] = {
        {"link-on unanswered", ignored, QStringLiteral("命令超时未响应")},
        {"link-on refused", refused, QString()},
    };
    MainWindowDriver driver;
    ASSERT_TRUE(driver.searchUntilShown(8));
    ZRQVDeviceWidget* panel = driver.panelOfDevice(3);
    ASSERT_NE(panel, nullptr);
    const QString name = panel->stateButton()->text();
    zrqvsim::SimController& controller = dataSession().controller(2);
    for (const Case& c : cases) {
        controller.setFault(0x0A02, c.fault);
        const QString before = driver.logText();
        QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
        controller.clearFaults();
        EXPECT_FALSE(panel->isDeviceConnected()) << c.what;
        const QString added = driver.logText().mid(before.size());
        const QString line = name + QStringLiteral("连接失败：") + c.reason;
        EXPECT_TRUE(added.contains(line)) << c.what << ": " << added.toStdString();
    }
    // Once the controller answers again, the same click connects it.
    ASSERT_TRUE(driver.connectPanel(panel));

    // A disconnection the controller does not answer still ends the link, and says so.
    controller.setFault(0x0A03, ignored);
    const QString before = driver.logText();
    QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
    controller.clearFaults();
    EXPECT_FALSE(panel->isDeviceConnected());
    EXPECT_TRUE(driver.logText()
                    .mid(before.size())
                    .contains(name + QStringLiteral("断开失败：命令超时未响应")));
}

// A controller whose identity reply cannot be read is named by its id, on a panel as wide as the
// others; the device strip is saved in the three languages.
TEST_F(MainWindowConnection, AControllerWithoutASerialNumberShowsItsIdAtTheNormalWidth) {
    zrqvsim::CommandFault otherCode;
    otherCode.replyCode = 0x0A02;
    dataSession().controller(3).setFault(0x0A01, otherCode);
    struct Restore {
        ~Restore() {
            dataSession().controller(3).clearFaults();
            AppLanguage::set(Language::Chinese);
        }
    } restore;
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        MainWindowDriver driver;
        driver->resize(1616, 900);
        ASSERT_TRUE(driver.searchUntilShown(8));
        ZRQVDeviceWidget* unnamed = driver.panelOfDevice(4);
        ASSERT_NE(unnamed, nullptr);
        EXPECT_EQ(unnamed->stateButton()->text(), QStringLiteral("4"));
        for (ZRQVDeviceWidget* panel : driver.visiblePanels()) {
            EXPECT_EQ(panel->width(), driver.panelOfDevice(3)->width()) << panel->deviceID();
        }
        ASSERT_TRUE(driver.connectPanel(unnamed));
        EXPECT_EQ(unnamed->stateButton()->text(), QStringLiteral("4"));
        processEventsFor(100);
        EXPECT_FALSE(
            saveScreenshot(widgetOf<QWidget>(driver.window(), "m_pFrmDeviceInfo"),
                           QStringLiteral("device_strip_unnamed_") + AppLanguage::suffix(language))
                .isEmpty());
    }
}

}  // namespace

namespace {

constexpr std::uint16_t kLinkOffCode = 0x0A03;

// The ids under which link-off requests reached the controller.
std::vector<int> linkOffsReceived(zrqvsim::SimController& controller) {
    std::vector<int> ids;
    for (const zrqvsim::LoggedFrame& frame : controller.frameLog()) {
        if (frame.request.code == kLinkOffCode) {
            ids.push_back(frame.request.deviceId);
        }
    }
    return ids;
}

// The lines that say why a link ended, each as often as the log pane shows it.
int linesSaying(const QString& log, const QString& text) {
    return log.count(text);
}

}  // namespace

// Two linked controllers exchange addresses; the next search hears each answer from the other's
// address. Neither is missing: each line says it answered from another address and its link
// ended, the strip lists both, and the link-off reached each controller under its own id where
// it is now, so neither is left holding a link.
TEST_F(MainWindowConnection, ControllersThatExchangedAddressesAreFoundAndUnlinkedWhereTheyAre) {
    AppSimulatorSession& session = dataSession();
    struct SwapBack {
        AppSimulatorSession& session;
        bool swapped = false;
        ~SwapBack() {
            if (swapped) {
                session.simulator().swapAddresses(0, 1);
            }
        }
    } swapBack{session};
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    const QString first = driver.panelOfDevice(1)->stateButton()->text();
    const QString second = driver.panelOfDevice(2)->stateButton()->text();
    const std::string firstAddress = session.simulator().controllerAddress(0);
    zrqvsim::SimController& one = session.controller(0);
    zrqvsim::SimController& two = session.controller(1);
    ASSERT_TRUE(one.linkOn() && two.linkOn());

    session.simulator().swapAddresses(0, 1);
    swapBack.swapped = true;
    ASSERT_EQ(session.simulator().controllerAddress(1), firstAddress);
    one.clearFrameLog();
    two.clearFrameLog();
    driver.refresh();

    const QString log = driver.logText();
    EXPECT_EQ(linesSaying(log, first + QStringLiteral("在本次搜索中从另一地址应答，已断开连接")), 1)
        << log.toStdString();
    EXPECT_EQ(linesSaying(log, second + QStringLiteral("在本次搜索中从另一地址应答，已断开连接")),
              1);
    EXPECT_FALSE(log.contains(QStringLiteral("在本次搜索中未找到")));
    ASSERT_NE(driver.panelOfDevice(1), nullptr);
    ASSERT_NE(driver.panelOfDevice(2), nullptr);
    EXPECT_EQ(driver.panelOfDevice(1)->stateButton()->text(), first);
    EXPECT_EQ(driver.panelOfDevice(2)->stateButton()->text(), second);
    EXPECT_FALSE(driver.panelOfDevice(1)->isDeviceConnected());
    EXPECT_FALSE(driver.panelOfDevice(2)->isDeviceConnected());
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), -1);
    // Each link-off reached the controller it names, at its new address.
    EXPECT_EQ(linkOffsReceived(one), std::vector<int>{1});
    EXPECT_EQ(linkOffsReceived(two), std::vector<int>{2});
    EXPECT_FALSE(one.linkOn());
    EXPECT_FALSE(two.linkOn());

    // Linked again, each is talked to where it is.
    ASSERT_TRUE(driver.connectPanel(driver.panelOfDevice(1)));
    EXPECT_TRUE(one.linkOn());
    EXPECT_FALSE(two.linkOn());
    EXPECT_TRUE(driver.connectPanel(driver.panelOfDevice(2)));
    EXPECT_TRUE(two.linkOn());
}

// However a link ends, the log pane tells it with the one line of its cause, and with no other
// cause's line.
TEST_F(MainWindowConnection, ALinkThatEndsIsToldByTheLineOfItsOwnCause) {
    enum class Cause { Operator, Search, Port, Heartbeat };
    struct Case {
        Cause cause;
        const char* name;
    };
    const Case cases[] = {{Cause::Operator, "operator"},
                          {Cause::Search, "search"},
                          {Cause::Port, "port"},
                          {Cause::Heartbeat, "heartbeat"}};
    constexpr int kId = 4;
    zrqvsim::SimController& controller = dataSession().controller(kId - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgramFiles(Heartbeat::Off);
        if (c.cause == Cause::Heartbeat) {
            setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
        }
        struct Audible {
            zrqvsim::SimController& controller;
            ~Audible() { controller.setSilent(false); }
        } audible{controller};
        MainWindowDriver driver;
        ASSERT_NO_FATAL_FAILURE(driver.connectDevices({kId}));
        ZRQVDeviceWidget* panel = driver.panelOfDevice(kId);
        const QString name = panel->stateButton()->text();
        const int port = dataSession().localPort();
        switch (c.cause) {
            case Cause::Operator:
                QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
                break;
            case Cause::Search:
                controller.setSilent(true);
                driver.refresh();
                break;
            case Cause::Port:
                driver.confirmCommSelect(freePort());
                break;
            case Cause::Heartbeat:
                controller.setSilent(true);
                break;
        }
        ASSERT_TRUE(waitUntil([&] { return !sdkInstance()->isConnected(kId); }, 15000));
        ASSERT_TRUE(waitUntil([&] { return currentDevice()->deviceIds.isEmpty(); }, 15000));
        processEventsFor(300);
        const QString log = driver.logText();
        const int searchLines = linesSaying(log, name + QStringLiteral("在本次搜索中未找到"));
        const int elsewhereLines =
            linesSaying(log, name + QStringLiteral("在本次搜索中从另一地址"));
        const int heartbeatLines = linesSaying(log, name + QStringLiteral("心跳连接断开"));
        const int portLines =
            linesSaying(log, QStringLiteral("本地端口%1已关闭，所有设备已断开连接").arg(port));
        EXPECT_EQ(searchLines, c.cause == Cause::Search ? 1 : 0) << log.toStdString();
        EXPECT_EQ(elsewhereLines, 0);
        EXPECT_EQ(heartbeatLines, c.cause == Cause::Heartbeat ? 1 : 0) << log.toStdString();
        EXPECT_EQ(portLines, c.cause == Cause::Port ? 1 : 0);
        EXPECT_EQ(currentDevice()->currentDeviceId.load(), -1);
        if (c.cause == Cause::Port) {
            // Back to the suite's port for the next case.
            driver.confirmCommSelect(port);
        }
    }
}

// The operator gives the linked controller a new unique id through the configuration dialog: as
// the page's note says, its link ends by that act. No line names a heartbeat loss, no link is
// held for the new id outside the strip, and the controller is found and linked again under its
// new id as the operator would.
TEST_F(MainWindowConnection, AUniqueIdWriteEndsTheLinkAsTheOperatorsOwnAct) {
    constexpr int kId = 7;
    constexpr int kNewId = 4007;
    setProgramSetting(QStringLiteral("connection/heartbeat"), QStringLiteral("true"));
    setProgramSetting(QStringLiteral("window/CouldSetID"), QStringLiteral("true"));
    zrqvsim::SimController& controller = dataSession().controller(kId - 1);
    const std::int32_t uniqueBefore = controller.record().uniqueId;
    struct Restore {
        zrqvsim::SimController& controller;
        std::int32_t uniqueId;
        ~Restore() {
            controller.setDeviceId(kId);
            controller.updateRecord(
                [this](zrqvsim::ControllerRecord& r) { r.uniqueId = uniqueId; });
        }
    } restore{controller, uniqueBefore};

    ModalAnswerer answers;
    MainWindowDriver driver(MainWindowDriver::MessageBoxes::LeftToTheTest);
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({kId}));
    ZRQVDeviceWidget* panel = driver.panelOfDevice(kId);
    ASSERT_EQ(currentDevice()->currentDeviceId.load(), kId);

    QTest::mouseClick(driver.widget<QToolButton>("m_AAdminSetting"), Qt::LeftButton);
    auto* dialog = driver->findChild<ZRQVConfigDlg*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }, 15000));
    auto* edit = widgetOf<QLineEdit>(dialog, "m_pLedtDeviceID2");
    auto* apply = widgetOf<QPushButton>(dialog, "m_pBtnSetDeviceUniqueID2");
    widgetOf<QTabWidget>(dialog, "m_pTwConfig")
        ->setCurrentWidget(widgetOf<QTabWidget>(dialog, "m_pTwConfig")->widget(4));
    ASSERT_TRUE(waitUntil([&] { return apply->isVisible(); }, 15000));
    edit->setText(QString::number(kNewId));
    answers.queueButton(QStringLiteral("确定"));
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_EQ(answers.boxTexts(),
              QStringList{QStringLiteral("设置之后，设备ID将发生改变，确定设置")});
    ASSERT_EQ(controller.record().uniqueId, kNewId);

    ASSERT_TRUE(waitUntil([] { return currentDevice()->deviceIds.isEmpty(); }, 15000));
    EXPECT_TRUE(waitUntil([&] { return !panel->isDeviceConnected(); }, 15000));
    // Longer than the heartbeat takes to lose a link, and many looks of the session at the links.
    processEventsFor(6000);
    const QString log = driver.logText();
    EXPECT_EQ(linesSaying(log, QStringLiteral("设置设备唯一识别号成功")), 1) << log.toStdString();
    EXPECT_EQ(linesSaying(log, QStringLiteral("心跳连接断开")), 0) << log.toStdString();
    EXPECT_FALSE(sdkInstance()->isConnected(kId));
    EXPECT_FALSE(sdkInstance()->isConnected(kNewId));
    EXPECT_FALSE(controller.linkOn());
    EXPECT_TRUE(currentDevice()->deviceIds.isEmpty());
    EXPECT_EQ(currentDevice()->currentDeviceId.load(), -1);
    EXPECT_FALSE(driver->acquisitionSession().states().isLinked(kId));
    EXPECT_FALSE(driver->acquisitionSession().states().isLinked(kNewId));

    // The operator searches and links it again, under its new id (its address alone: the eight
    // panels show the lowest ids found).
    driver.setSearch({addressOf(kId - 1)});
    ASSERT_TRUE(driver.searchUntil([&] { return driver.panelOfDevice(kNewId) != nullptr; }));
    EXPECT_EQ(driver.panelOfDevice(kId), nullptr);
    ASSERT_TRUE(driver.connectPanel(driver.panelOfDevice(kNewId)));
    EXPECT_TRUE(sdkInstance()->isConnected(kNewId));
    EXPECT_TRUE(controller.linkOn());
    QTest::mouseClick(driver.panelOfDevice(kNewId)->connectButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !controller.linkOn(); }, 15000));
}
