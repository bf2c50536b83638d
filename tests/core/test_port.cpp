// Connection port: open and close without leaks, listener shutdown, port checks, and the
// heartbeat's timing, lost-device detection and independence from a device's long command.

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ScriptedPeer.h"

using namespace coretest;
using Access = ZRQVProtocolImplTestAccess;

namespace {

int countEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        closedir(dir);
    }
    return count;
}

// The threads of the process, once their count holds still: a joined thread can stay listed for
// a moment after the join returns, as the kernel wakes the joiner before it removes the thread.
int settledThreadCount() {
    int last = countEntries("/proc/self/task");
    for (int same = 0, tries = 0; same < 3 && tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int now = countEntries("/proc/self/task");
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

std::vector<ScriptedPeer::Answer> echo(const Request& request) {
    return {{replyFrame(request.id, request.cmd, 0, {})}};
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the test in a fresh folder: the heartbeat writes its notes to the working directory.
class InTemporaryFolder : public testing::Test {
  protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        m_folder = std::filesystem::temp_directory_path() /
                   ("zrqv-core-port-" + std::to_string(::getpid()) + "-" +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }

  private:
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};

void openOnPrivateNetwork(ZRQVProtocolImpl& sdk) {
    Access::bindLocal(sdk, coretest::hostIp(1));
    ASSERT_EQ(sdk.OpenConnectionEthernet(coretest::sdkPort()), ZRQV_SUCCESS);
}

// Whether nobody holds the port where the SDK would bind it (on its address or on every
// address).
bool portIsFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    local.sin_addr.s_addr = coretest::ipv4(coretest::hostIp(1));
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return free;
}

}  // namespace

TEST(Port, LocalPortOutsideTheRangeIsRefused) {
    ZRQVProtocolImpl sdk;
    Access::bindLocal(sdk, coretest::hostIp(1));
    EXPECT_EQ(sdk.OpenConnectionEthernet(1023), CMD_FAILED);
    EXPECT_EQ(sdk.OpenConnectionEthernet(65536), CMD_FAILED);
    EXPECT_FALSE(sdk.isPortOpen());
    EXPECT_EQ(sdk.SetEthernetPort(1023), CMD_FAILED);
    EXPECT_EQ(sdk.GetEthernetPort(), 8002);
    // The ends of the range open, unless another program holds that port on this machine: this
    // test never takes a port from anyone.
    for (const int edge : {65535, 1024}) {
        const bool free = portIsFree(edge);
        EXPECT_EQ(sdk.OpenConnectionEthernet(edge), free ? ZRQV_SUCCESS : CMD_FAILED) << edge;
        EXPECT_EQ(sdk.GetEthernetPort(), edge);
        EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
        EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);  // closed already: nothing to do
    }
}

TEST(Port, OpenAndCloseFiftyTimesLeaksNoThreadOrDescriptor) {
    ScriptedPeer peer(2, echo);
    ZRQVProtocolImpl sdk;
    sdk.SetHeartCheckSwitch(true);
    auto cycle = [&] {
        openOnPrivateNetwork(sdk);
        EXPECT_EQ(Access::threadCount(sdk), 2u);  // the UDP listener and the heartbeat
        peer.send(replyFrame(3, 0x0A04, 0, {}));  // the listener feeds the peer's receiver
        EXPECT_TRUE(coretest::waitUntil(
            [&] { return Access::receiver(sdk, peer.key())->deviceId() == 3; }, 2000));
        Access::receiver(sdk, peer.key())->setPrinting(false);
        EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
        EXPECT_EQ(Access::threadCount(sdk), 0u);
    };
    cycle();  // the receiver and its worker now exist for the object's life
    const int threads = settledThreadCount();
    const int descriptors = countEntries("/proc/self/fd");
    for (int i = 0; i < 50; ++i) {
        cycle();
    }
    EXPECT_EQ(settledThreadCount(), threads);
    EXPECT_EQ(countEntries("/proc/self/fd"), descriptors);
}

TEST(Port, CloseWakesAListenerBlockedInItsRead) {
    ZRQVProtocolImpl sdk;
    const int threads = settledThreadCount();
    openOnPrivateNetwork(sdk);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the listener blocks
    const std::int64_t start = steadyMilliseconds();
    EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
    EXPECT_LT(steadyMilliseconds() - start, 1000);
    EXPECT_EQ(settledThreadCount(), threads);
}

TEST(Port, ReopeningAnOpenPortIsRefused) {
    ZRQVProtocolImpl sdk;
    openOnPrivateNetwork(sdk);
    EXPECT_EQ(sdk.OpenConnectionEthernet(coretest::sdkPort() + 1), CMD_FAILED);
    EXPECT_EQ(sdk.openConnectionPort(), CMD_FAILED);
    EXPECT_EQ(sdk.OpenConnectionUSB(nullptr, 0, 115200), CMD_FAILED);
    EXPECT_EQ(Access::threadCount(sdk), 2u);
    EXPECT_EQ(sdk.getConnectionType(), ZRQV_CONNECTION_ETHERNET);
}

TEST(Port, CloseUsesTheTransportItWasOpenedWith) {
    ScriptedPeer peer(2, echo);
    ZRQVProtocolImpl sdk;
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    Access::receiver(sdk, peer.key())->setPrinting(false);
    EXPECT_EQ(sdk.setConnectionType(ZRQV_CONNECTION_USB), ZRQV_SUCCESS);
    // Commands still go over UDP while the port opened as UDP is open.
    std::string reply;
    EXPECT_EQ(Access::cmdData(sdk, 4, 0x0D00, 0, {}, reply), ZRQV_SUCCESS);
    EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
    EXPECT_FALSE(sdk.isPortOpen());
    // The UDP socket was really closed: the port can be bound again.
    EXPECT_EQ(sdk.OpenConnectionEthernet(coretest::sdkPort()), ZRQV_SUCCESS);
}

TEST(Port, ClosingEndsEveryLink) {
    ScriptedPeer peer(2, echo);
    ZRQVProtocolImpl sdk;
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    const auto receiver = Access::receiver(sdk, peer.key());
    receiver->acquiring.store(true);
    EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
    EXPECT_FALSE(receiver->connected.load());
    EXPECT_FALSE(receiver->acquiring.load());
    EXPECT_EQ(Access::checkDeviceIDValid(sdk, 4), DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(peer.requests().empty());  // heartbeat switch on: nothing sent while closing
}

TEST(Port, OversizeDatagramIsNotDelivered) {
    ScriptedPeer peer(2);
    ZRQVProtocolImpl sdk;
    sdk.SetHeartCheckSwitch(false);
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    Access::receiver(sdk, peer.key())->setPrinting(false);
    const std::string big = replyFrame(4, 0x0D00, 0, std::string(2990, 'x'));
    ASSERT_GT(big.size(), 2048u);
    peer.setHandler([big](const Request&) -> std::vector<ScriptedPeer::Answer> { return {{big}}; });
    std::string reply;
    EXPECT_EQ(Access::cmdData(sdk, 4, 0x0D00, 0, {}, reply), TIMEOUT);
    peer.setHandler(echo);
    EXPECT_EQ(Access::cmdData(sdk, 4, 0x0D00, 0, {}, reply), ZRQV_SUCCESS);
    sdk.SetHeartCheckSwitch(true);
}

TEST(Port, ClosingWithoutHeartbeatsSwitchesDevicesOff) {
    ScriptedPeer peer(2, echo);
    ZRQVProtocolImpl sdk;
    sdk.SetHeartCheckSwitch(false);
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    Access::receiver(sdk, peer.key())->setPrinting(true);
    coretest::SinkCapture sink;
    EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);  // link off answered with 0: one round
    EXPECT_EQ(requests[0].cmd, 0x0E03);
    EXPECT_EQ(requests[0].flag, 0x00);
    EXPECT_EQ(requests[1].cmd, 0x0A03);
    EXPECT_EQ(requests[1].flag, 0x10);
    // The replies were not dumped (print flag held clear), and the flag is back afterwards.
    EXPECT_EQ(sink.text().find("Command return"), std::string::npos);
    EXPECT_TRUE(Access::receiver(sdk, peer.key())->isPrinting());
}

TEST(Port, ClosingRetriesASilentDeviceThreeRounds) {
    ScriptedPeer peer(2);
    ZRQVProtocolImpl sdk;
    sdk.SetHeartCheckSwitch(false);
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    Access::receiver(sdk, peer.key())->setPrinting(false);
    EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
    EXPECT_EQ(peer.requestsOf(0x0E03).size(), 3u);
    EXPECT_EQ(peer.requestsOf(0x0A03).size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Heartbeat

using Heartbeat = InTemporaryFolder;

TEST_F(Heartbeat, SentAfter800MsWithoutASendAndAnsweredDeviceStays) {
    ScriptedPeer peer(2, echo);
    ZRQVProtocolImpl sdk;
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    Access::receiver(sdk, peer.key())->setPrinting(false);
    std::string reply;
    ASSERT_EQ(Access::cmdData(sdk, 4, 0x0D00, 0, {}, reply), ZRQV_SUCCESS);
    // The SDK's own stamp of that send, which the heartbeat counts from: on a busy machine the
    // peer may take the request in tens of milliseconds after it left.
    const std::int64_t lastCommand = Access::receiver(sdk, peer.key())->ioTimes().lastSendMs;
    // Three beats come about 0.9 s apart; three times that is the bound on a busy machine.
    ASSERT_TRUE(coretest::waitUntil([&] { return peer.requestsOf(0x0A04).size() >= 3; }, 8100));
    const auto beats = peer.requestsOf(0x0A04);
    EXPECT_GT(beats[0].atMs - lastCommand, 800 - 5);  // strict test on a 1 ms clock
    EXPECT_LT(beats[0].atMs - lastCommand, 2400);
    for (std::size_t i = 1; i < beats.size(); ++i) {
        EXPECT_GT(beats[i].atMs - beats[i - 1].atMs, 800 - 5);
        EXPECT_EQ(beats[i].flag, 0x10);
        EXPECT_TRUE(beats[i].payload.empty());
    }
    EXPECT_EQ(Access::checkDeviceIDValid(sdk, 4), ZRQV_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists("rtolog.txt"));
}

TEST_F(Heartbeat, SilentDeviceIsLostAfter2400Ms) {
    ScriptedPeer peer(2);
    ZRQVProtocolImpl sdk;
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    Access::receiver(sdk, peer.key())->setPrinting(false);
    const auto receiver = Access::receiver(sdk, peer.key());
    receiver->acquiring.store(true);
    const std::int64_t lastHeard = receiver->ioTimes().lastReceiveMs;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(coretest::waitUntil([&] { return !receiver->connected.load(); }, 7200));
    const std::int64_t lostAfter = steadyMilliseconds() - lastHeard;
    // The note is written just after the flags are cleared, and printed after it is written.
    // Its file exists from its opening on: the wait is for the whole line.
    ASSERT_TRUE(coretest::waitUntil(
        [] {
            const std::string text = readFile("rtolog.txt");
            return !text.empty() && text.back() == '\n';
        },
        1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_GT(lostAfter, 2400);
    EXPECT_FALSE(receiver->acquiring.load());
    const std::string note = readFile("rtolog.txt");
    EXPECT_EQ(note.rfind("device 4 receive time out: ", 0), 0u) << note;
    EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1);
    EXPECT_NE(printed.find(note), std::string::npos);
    EXPECT_GT(std::stoi(note.substr(note.rfind(' ') + 1)), 2400);
    EXPECT_EQ(Access::runCommand(sdk, 4, 0x0D00, 0, {}, {}), DEVICE_NOT_CONNECTED);
    EXPECT_GE(peer.requestsOf(0x0A04).size(), 2u);  // heartbeats went out meanwhile
}

TEST_F(Heartbeat, SwitchOffAtOpenMeansNoHeartbeats) {
    ScriptedPeer peer(2);
    ZRQVProtocolImpl sdk;
    sdk.SetHeartCheckSwitch(false);
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, peer, 4));
    Access::receiver(sdk, peer.key())->setPrinting(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2700));
    EXPECT_TRUE(peer.requestsOf(0x0A04).empty());
    EXPECT_EQ(Access::checkDeviceIDValid(sdk, 4), ZRQV_SUCCESS);
    sdk.SetHeartCheckSwitch(true);
}

TEST_F(Heartbeat, IdleDeviceKeepsItsHeartbeatWhileAnotherIsInsideALongCommand) {
    // Device 5 takes 2.8 s over a flash store; device 6 only answers heartbeats.
    ScriptedPeer busy(2, [](const Request& request) -> std::vector<ScriptedPeer::Answer> {
        if (request.cmd == 0x0010) {
            return {{replyFrame(request.id, 0x0010, 0, {}), 2800}};
        }
        return {{replyFrame(request.id, request.cmd, 0, {})}};
    });
    ScriptedPeer idle(3, echo);
    ZRQVProtocolImpl sdk;
    openOnPrivateNetwork(sdk);
    ASSERT_TRUE(coretest::connect(sdk, busy, 5));
    ASSERT_TRUE(coretest::connect(sdk, idle, 6));
    Access::receiver(sdk, busy.key())->setPrinting(false);
    Access::receiver(sdk, idle.key())->setPrinting(false);
    Access::Options flashWindow;
    flashWindow.windowMs = ZRQVProtocolImpl::kLongCommandWindowMs;
    const std::int64_t start = steadyMilliseconds();
    EXPECT_EQ(Access::runCommand(sdk, 5, 0x0010, zrqv::kFlagWrite, {}, {}, flashWindow),
              ZRQV_SUCCESS);
    std::size_t beatsDuring = 0;
    for (const Request& beat : idle.requestsOf(0x0A04)) {
        beatsDuring += beat.atMs > start ? 1 : 0;
    }
    EXPECT_GE(beatsDuring, 2u);
    EXPECT_TRUE(Access::receiver(sdk, idle.key())->connected.load());
    EXPECT_TRUE(Access::receiver(sdk, busy.key())->connected.load());
    EXPECT_FALSE(std::filesystem::exists("rtolog.txt"));
    // The busy device got no heartbeat while its exchange was in flight.
    for (const Request& beat : busy.requestsOf(0x0A04)) {
        EXPECT_FALSE(beat.atMs > start + 50 && beat.atMs < start + 2750);
    }
}
