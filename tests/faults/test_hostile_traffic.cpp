// Stray, damaged and hostile datagrams from the controllers' own addresses: random bytes, frames
// with a valid head and a made-up length, and well-formed frames that carry other devices' ids
// (heartbeat replies, identity replies, measurement frames, command replies). While they come,
// the SDK's framing-error text stays bounded; once they end, every controller is reachable again
// under its own id: the search lists exactly the controllers, each connects and answers commands,
// and a route never points at another controller's address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedPeer.h"
#include "SdkSimulatorTest.h"
#include "SdkTestAccess.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;
using Clock = std::chrono::steady_clock;

constexpr int kControllers = 5;
// The first four are linked; the fifth is only known, as after a search.
constexpr int kLinked = 4;
constexpr int kStreamInterval = 100;
constexpr std::uint16_t kStreamMask = 0x0003;
// The flood's bounds: whichever comes first.
constexpr int kFloodDatagrams = 20000;
constexpr auto kFloodTime = std::chrono::seconds(8);
// Datagrams between two short pauses of the sender (about 4000 a second), so the stream and
// the heartbeat still get through now and then, as on a real network.
constexpr int kBurst = 200;
constexpr auto kBurstPause = std::chrono::milliseconds(50);

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A socket that sends from a given loopback address to the SDK's port.
class FloodSender {
  public:
    FloodSender(const std::string& from, const std::string& to, int port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, to.c_str(), &m_to.sin_addr);
    }
    ~FloodSender() { ::close(m_fd); }
    FloodSender(const FloodSender&) = delete;
    FloodSender& operator=(const FloodSender&) = delete;

    bool bound() const { return m_bound; }
    void send(const std::string& datagram) {
        ::sendto(m_fd, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
    }

  private:
    int m_fd = -1;
    bool m_bound = false;
    sockaddr_in m_to{};
};

// The flood's datagrams, drawn from a fixed seed so a failure can be repeated.
class HostileTraffic {
  public:
    explicit HostileTraffic(std::vector<int> ids) : m_ids(std::move(ids)) {}

    std::string next() {
        switch (pick(0, 5)) {
            case 0:
                return randomBytes(pick(1, 600));
            case 1:  // a valid head and length field, then whatever follows
                return coretest::bytes({0x3F, 0xF3, pick(0, 255), pick(0, 255)}) +
                       randomBytes(pick(0, 300));
            case 2:
                return coretest::replyFrame(otherId(), 0x0A04, 0, {});
            case 3:
                return coretest::replyFrame(otherId(), 0x0A01, 0, "HOSTILE" + randomBytes(4));
            case 4:
                return coretest::replyFrame(
                    otherId(), 0x0E02, 0,
                    coretest::measurePayload(kStreamMask, {{pick(0, 1000), pick(0, 1000)}}));
            default:  // a reply to a command nobody sent, after stray bytes
                return randomBytes(pick(0, 20)) +
                       coretest::replyFrame(otherId(), static_cast<std::uint16_t>(pick(0, 0xFFFF)),
                                            static_cast<std::uint8_t>(pick(0, 3)),
                                            randomBytes(pick(0, 64)));
        }
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    int otherId() {
        // Mostly the other controllers' ids, sometimes any number at all.
        return pick(0, 3) == 0 ? static_cast<int>(m_random())
                               : m_ids[static_cast<std::size_t>(pick(0, kControllers - 1))];
    }
    std::string randomBytes(int count) {
        std::string out(static_cast<std::size_t>(count), '\0');
        for (char& c : out) {
            c = static_cast<char>(pick(0, 255));
        }
        return out;
    }

    std::vector<int> m_ids;
    std::mt19937 m_random{33};
};

class HostileTrafficTest : public SdkSimulatorTest {
  protected:
    void SetUp() override {
        SdkSessionOptions options;
        zrqvsim::ControllerConfig config;
        config.samplingInterval = kStreamInterval;
        config.outputMask = kStreamMask;
        options.configs.assign(kControllers, config);
        ASSERT_NO_FATAL_FAILURE(startSession(kControllers, options));
        for (std::size_t i = 0; i < kControllers; ++i) {
            ids.push_back(deviceId(i));
        }
        ASSERT_EQ(session.search(), ids);
        for (std::size_t i = 0; i < kLinked; ++i) {
            ASSERT_NO_FATAL_FAILURE(connectDevice(i));
        }
    }

    // The controller answers under its own id at its own address: it connects (again if the
    // flood cost it its link), its route leads to it, and a command gets its answer.
    bool answers(std::size_t index) {
        const int id = deviceId(index);
        if (!sdk().isConnected(id)) {
            const ZRQV_ERRCODE linked = sdk().SetConnectionOn(id);
            if (linked != ZRQV_SUCCESS) {
                failure =
                    "device " + std::to_string(id) + " connects with " + std::to_string(linked);
                return false;
            }
        }
        if (Access::route(sdk(), id) != session.addressKey(index)) {
            failure = "device " + std::to_string(id) + " is routed elsewhere";
            return false;
        }
        ZRQV_DeviceVersionInfo info{};
        const ZRQV_ERRCODE read = sdk().GetDeviceVersionInfo(id, &info);
        if (read != ZRQV_SUCCESS) {
            failure =
                "device " + std::to_string(id) + " answers a command with " + std::to_string(read);
            return false;
        }
        ZRQV_SerialNumber serial{};
        sdk().GetDeviceSerialNumber(id, &serial);
        const std::string text(serial.text, strnlen(serial.text, sizeof serial.text));
        if (text != controller(index).record().serialText()) {
            failure = "device " + std::to_string(id) + " is named " + text;
            return false;
        }
        return true;
    }

    std::string failure;

    std::vector<int> ids;
};

TEST_F(HostileTrafficTest, AfterAFloodFromTheControllersAddressesEveryControllerAnswersAgain) {
    // Half of the linked ones stream; the quiet half is kept alive by the heartbeat alone.
    for (std::size_t i = 0; i < kLinked; i += 2) {
        ASSERT_EQ(sdk().SetDataOutputOn(ids[i]), ZRQV_SUCCESS);
    }
    std::vector<std::unique_ptr<FloodSender>> senders;
    for (std::size_t i = 0; i < kControllers; ++i) {
        senders.push_back(std::make_unique<FloodSender>(
            simulator().controllerAddress(i), simulator().localAddress(), session.localPort()));
        ASSERT_TRUE(senders.back()->bound()) << simulator().controllerAddress(i);
    }

    HostileTraffic traffic(ids);
    int sent = 0;
    int lines = 0;
    int framingLines = 0;
    std::vector<int> found;
    bool recovered = false;
    const Clock::time_point floodStart = Clock::now();
    Clock::time_point floodEnd = floodStart;
    Clock::time_point recoveredAt = floodStart;
    {
        const coretest::SinkCapture sink;
        const Clock::time_point end = floodStart + kFloodTime;
        // A search in the middle of the flood lists whatever the addresses claim, but a linked
        // controller keeps its route.
        std::vector<std::optional<int>> routesAfterSearch;
        std::thread search;
        while (sent < kFloodDatagrams && Clock::now() < end) {
            senders[static_cast<std::size_t>(sent) % kControllers]->send(traffic.next());
            if (++sent % kBurst == 0) {
                std::this_thread::sleep_for(kBurstPause);
            }
            if (sent == kFloodDatagrams / 4) {
                search = std::thread([&] {
                    session.search();
                    for (std::size_t i = 0; i < kLinked; ++i) {
                        routesAfterSearch.push_back(Access::route(sdk(), ids[i]));
                    }
                });
            }
        }
        if (search.joinable()) {
            search.join();
        }
        ASSERT_EQ(routesAfterSearch.size(), static_cast<std::size_t>(kLinked));
        for (std::size_t i = 0; i < kLinked; ++i) {
            EXPECT_EQ(routesAfterSearch[i], session.addressKey(i)) << "device " << ids[i];
        }
        floodEnd = Clock::now();

        // Every controller answers again, and the search lists exactly the controllers.
        recovered = SdkSimulatorSession::waitUntil(
            [&] {
                found = session.search();
                if (found != ids) {
                    failure = "search";
                    return false;
                }
                for (std::size_t i = 0; i < kControllers; ++i) {
                    if (!answers(i)) {
                        return false;
                    }
                }
                return true;
            },
            15000);
        recoveredAt = Clock::now();

        // The last stray bytes are reported once the traffic has paused; then the count.
        ASSERT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                const int now = lineCount(sink.text());
                const bool settled = now == lines;
                lines = now;
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(ZRQVFrameParser::kReportGapMs + 500));
                return settled;
            },
            20000));
        const std::string text = sink.text();
        lines = lineCount(text);
        for (std::size_t at = text.find("FRAME "); at != std::string::npos;
             at = text.find("FRAME ", at + 1)) {
            ++framingLines;
        }
    }
    const auto floodSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(floodEnd - floodStart).count();
    const auto recoveryMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(recoveredAt - floodEnd).count();
    std::printf(
        "flood: %d datagrams from %d controller addresses in %lld s, %d lines printed "
        "until the output settled (%d of them framing errors), every controller "
        "answered again %lld ms after the flood\n",
        sent, kControllers, static_cast<long long>(floodSeconds), lines, framingLines,
        static_cast<long long>(recoveryMs));
    RecordProperty("datagrams", sent);
    RecordProperty("lines", lines);
    RecordProperty("framing_lines", framingLines);
    RecordProperty("recovery_ms", static_cast<int>(recoveryMs));

    EXPECT_TRUE(recovered) << failure << "; search found " << ::testing::PrintToString(found);
    // Bounded text: no line per stray byte; framing errors at most about one line a second per
    // address (the last one once the traffic has paused).
    EXPECT_LT(lines, sent);
    EXPECT_LE(framingLines, kControllers * (floodSeconds + 3));
    // The streams go on: samples keep coming for every controller that streams.
    for (std::size_t i = 0; i < kLinked; i += 2) {
        const int id = ids[i];
        std::vector<ZRQV_DataNode> nodes(4096);
        int count = 0;
        EXPECT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                int more = 0;
                sdk().TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()), &more);
                count += more;
                return count > 0;
            },
            15000))
            << "device " << id;
    }
}

TEST_F(HostileTrafficTest, ASearchWhileAnAddressNamesALinkedControllerKeepsItsRoute) {
    // The unlinked controller's address keeps naming the first controller while a search runs.
    const std::size_t named = 0;
    const std::size_t claimant = kLinked;
    FloodSender sender(simulator().controllerAddress(claimant), simulator().localAddress(),
                       session.localPort());
    ASSERT_TRUE(sender.bound());
    std::atomic<bool> searching{true};
    std::thread claims([&] {
        while (searching.load()) {
            sender.send(coretest::replyFrame(ids[named], 0x0A04, 0, {}));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::vector<int> found = session.search();
    const std::optional<int> route = Access::route(sdk(), ids[named]);
    searching.store(false);
    claims.join();

    EXPECT_EQ(route, session.addressKey(named));
    EXPECT_EQ(std::count(found.begin(), found.end(), ids[named]), 1)
        << ::testing::PrintToString(found);
    EXPECT_TRUE(sdk().isConnected(ids[named]));
    ZRQV_DeviceVersionInfo info{};
    EXPECT_EQ(sdk().GetDeviceVersionInfo(ids[named], &info), ZRQV_SUCCESS);
}

}  // namespace
