// Controllers that go away mid-stream and come back: the simulator program is killed (SIGKILL,
// nothing said on the way out, as a power cut) and started again on the same addresses, while
// the SDK keeps its port open. Each search afterwards lists exactly the ids that answer, and
// every listed id connects, at the address that answered under it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackAddress.h"
#include "ScopedWorkingDirectory.h"
#include "ScriptedPeer.h"
#include "SdkTestAccess.h"
#include "SimulatorProcess.h"
#include "WaitUntil.h"
#include "ZRQVProtocolImpl.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;

constexpr int kControllers = 8;
constexpr int kStartMs = 20000;

std::vector<int> allIds() {
    std::vector<int> ids;
    for (int id = 1; id <= kControllers; ++id) {
        ids.push_back(id);
    }
    return ids;
}

class ControllerRestartTest : public ::testing::Test {
  protected:
    void startSimulator(int network) {
        std::vector<std::string> arguments{"--devices", std::to_string(kControllers)};
        if (network >= 0) {
            arguments.insert(arguments.end(), {"--network", std::to_string(network)});
        }
        std::string output;
        ASSERT_TRUE(simulator.start(ZRQV_SIM_PROGRAM, arguments, kControllers, kStartMs, &output))
            << output;
    }

    void openPort() {
        const std::string net = "127.0." + std::to_string(simulator.network()) + ".";
        sdk.printCommands = false;
        sdk.BindLocalAddress(loopback::parseAddress(net + "1"));
        port = loopback::freeUdpPort(net + "1");
        ASSERT_GT(port, 0);
        ASSERT_EQ(sdk.OpenConnectionEthernet(port), ZRQV_SUCCESS);
    }

    // As the program searches: room for as many ids as it has panels.
    std::vector<int> search() {
        std::vector<int> ids(kControllers, -1);
        int count = 0;
        sdk.SearchForDevice(ids.data(), static_cast<int>(ids.size()), &count);
        ids.resize(static_cast<std::size_t>(std::max(0, count)));
        return ids;
    }

    int addressKey(int id) const {
        // Controller N (from 1) answers at 127.0.K.(N + 1).
        const std::string address =
            "127.0." + std::to_string(simulator.network()) + "." + std::to_string(id + 1);
        const ZRQV_IPAddr ip = loopback::parseAddress(address);
        return static_cast<int>(std::uint32_t{ip.octets[0]} | (std::uint32_t{ip.octets[1]} << 8) |
                                (std::uint32_t{ip.octets[2]} << 16) |
                                (std::uint32_t{ip.octets[3]} << 24));
    }

    // Connects every id and switches its stream on; each one ends linked, at its own address.
    // The streams are not dumped: eight of them printed byte by byte fall behind under
    // ThreadSanitizer, and a search's replies, queued behind them, missed its window.
    void connectAllAndStream(const std::string& when) {
        for (int id = 1; id <= kControllers; ++id) {
            sdk.printData(id) = false;
            EXPECT_EQ(sdk.SetConnectionOn(id), ZRQV_SUCCESS) << when << ": id " << id;
            EXPECT_TRUE(sdk.isConnected(id)) << when << ": id " << id;
            EXPECT_EQ(Access::route(sdk, id), addressKey(id)) << when << ": id " << id;
            EXPECT_EQ(sdk.SetDataOutputOn(id), ZRQV_SUCCESS) << when << ": id " << id;
        }
    }

    // The heartbeat notes its lost links in a file of the working directory.
    ScopedWorkingDirectory directory;
    SimulatorProcess simulator;
    ZRQVProtocolImpl sdk;
    int port = 0;
};

// A controller elsewhere on the network that streams to the SDK's port without a link (left on
// by a program that ended) and answers nothing: its frames name the receiver of its address.
class StrayStream {
  public:
    StrayStream(const std::string& from, const std::string& to, int port, int deviceId) {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        m_bound = m_socket >= 0 &&
                  ::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, to.c_str(), &target.sin_addr);
        const std::string frame =
            coretest::replyFrame(deviceId, 0x0E02, 0, std::string(24, '\x01'));
        // One data frame every 5 ms, as a slow stream: bounded, and only while the test runs.
        m_thread = std::thread([this, target, frame] {
            while (!m_stop.load()) {
                ::sendto(m_socket, frame.data(), frame.size(), 0,
                         reinterpret_cast<const sockaddr*>(&target), sizeof target);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~StrayStream() {
        m_stop.store(true);
        m_thread.join();
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    StrayStream(const StrayStream&) = delete;
    StrayStream& operator=(const StrayStream&) = delete;
    bool bound() const { return m_bound; }

  private:
    int m_socket = -1;
    bool m_bound = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(ControllerRestartTest, KilledAndRestartedControllersAreListedOnceAndConnectAgain) {
    ASSERT_NO_FATAL_FAILURE(startSimulator(-1));
    const int network = simulator.network();
    ASSERT_NO_FATAL_FAILURE(openPort());
    ASSERT_EQ(search(), allIds());
    connectAllAndStream("first connection");

    // Back at once (the SDK still holds every link), back after the heartbeat gave the links
    // up, and back within the heartbeat's silence limit while a search runs meanwhile.
    struct Round {
        const char* name;
        int downMs;
    };
    const Round rounds[] = {{"back at once", 0},
                            {"back after the heartbeat gave the links up", 3500},
                            {"back at once again", 0},
                            {"back within the heartbeat's silence limit", 1200}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        // Mid-stream: frames are still arriving when the program ends.
        ASSERT_TRUE(testwait::waitUntil(
            [&] {
                const auto receiver = Access::deviceReceiver(sdk, kControllers);
                return receiver && receiver->decodedSamples() > 0;
            },
            5000));
        simulator.kill();
        if (round.downMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(round.downMs));
        }
        ASSERT_NO_FATAL_FAILURE(startSimulator(network));

        const std::vector<int> listed = search();
        EXPECT_EQ(listed, allIds());
        for (const int id : listed) {
            EXPECT_EQ(Access::route(sdk, id), addressKey(id)) << "id " << id;
        }
        // Whatever the SDK still believed, each listed id connects again at its own address.
        for (int id = 1; id <= kControllers; ++id) {
            if (sdk.isConnected(id)) {
                sdk.SetConnectionOff(id);
            }
        }
        connectAllAndStream(round.name);
    }
    sdk.CloseConnectionPort();
}

// The controllers come back while another controller, on an address of its own, streams frames
// naming id 3 to the SDK's port: the search lists the eight that answered, once each, and id 3
// stays routed to the controller that answered under it.
TEST_F(ControllerRestartTest, StreamNamingAnIdDoesNotListItAgain) {
    ASSERT_NO_FATAL_FAILURE(startSimulator(-1));
    const int network = simulator.network();
    ASSERT_NO_FATAL_FAILURE(openPort());
    ASSERT_EQ(search(), allIds());
    connectAllAndStream("first connection");

    const std::string net = "127.0." + std::to_string(network) + ".";
    StrayStream stray(net + "200", net + "1", port, 3);
    ASSERT_TRUE(stray.bound());
    simulator.kill();
    ASSERT_NO_FATAL_FAILURE(startSimulator(network));
    // The stray receiver has its name before the search starts.
    ASSERT_TRUE(testwait::waitUntil(
        [&] {
            const auto receiver = Access::findReceiver(sdk, addressKey(199));
            return receiver && receiver->deviceId() == 3;
        },
        5000));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "links kept from before" : "links off");
        if (round == 1) {
            for (int id = 1; id <= kControllers; ++id) {
                sdk.SetConnectionOff(id);
            }
        }
        const std::vector<int> listed = search();
        EXPECT_EQ(listed, allIds());
        for (const int id : listed) {
            EXPECT_EQ(Access::route(sdk, id), addressKey(id)) << "id " << id;
        }
    }
    // Asked address by address, the streaming one answers nothing and names no id.
    std::vector<ZRQV_IPAddr> addresses;
    std::vector<int> expected;
    for (int id = 1; id <= kControllers; ++id) {
        addresses.push_back(loopback::parseAddress(net + std::to_string(id + 1)));
        expected.push_back(id);
    }
    addresses.push_back(loopback::parseAddress(net + "200"));
    expected.push_back(-1);
    std::vector<int> found(addresses.size(), 0);
    sdk.QueryIDFromDevice(addresses.data(), static_cast<int>(addresses.size()), found.data());
    EXPECT_EQ(found, expected);
    for (int id = 1; id <= kControllers; ++id) {
        EXPECT_EQ(sdk.SetConnectionOn(id), ZRQV_SUCCESS) << "id " << id;
        EXPECT_EQ(Access::route(sdk, id), addressKey(id)) << "id " << id;
    }
    sdk.CloseConnectionPort();
}

}  // namespace
