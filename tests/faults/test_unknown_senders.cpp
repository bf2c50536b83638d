// Any host on the network may send to the SDK's port. A thousand source addresses that are not
// devices must not make the SDK start a thousand threads or allocate a ring each, and a connected
// controller must keep streaming without loss meanwhile. Receivers of addresses gone quiet are
// removed again, and then new addresses are let in.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "ByteText.h"
#include "SdkSimulatorTest.h"
#include "SdkTestAccess.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;

constexpr int kStrangers = 1000;
constexpr int kStreamInterval = 24;  // 250 µs
constexpr std::uint16_t kStreamMask = 0x0003;
constexpr int kSampleNumberChannel = 1;
constexpr long kReceiverKiB = 2048;

// A figure of this process from /proc/self/status ("Threads", "VmRSS" in KiB).
long statusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1));
        }
    }
    return -1;
}

// The i-th stranger: 127.1.0.1 and on, 250 addresses to a network. The simulator's controllers
// and the SDK are on 127.0.K.0/24, whichever K tests running beside this one leave it: a stranger
// there could share an address with the controller.
std::string strangerAddress(int i) {
    return "127.1." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
}

int keyOf(const std::string& dotted) {
    in_addr address{};
    ::inet_pton(AF_INET, dotted.c_str(), &address);
    return static_cast<int>(address.s_addr);
}

// One heartbeat reply, as any controller could send, from the given loopback address.
bool sendFrom(const std::string& from, const std::string& to, int port, int deviceId) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, to.c_str(), &remote.sin_addr);
    const auto id = static_cast<std::uint32_t>(deviceId);
    const std::string frame = bytetext::bytes(
        {0x3F, 0xF3, 0x00, 0x09, static_cast<int>(id >> 24), static_cast<int>((id >> 16) & 0xFF),
         static_cast<int>((id >> 8) & 0xFF), static_cast<int>(id & 0xFF), 0x0A, 0x04, 0, 0, 0});
    const bool sent =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&remote),
                 sizeof remote) == static_cast<ssize_t>(frame.size());
    ::close(fd);
    return sent;
}

class UnknownSenders : public SdkSimulatorTest {
  protected:
    void SetUp() override {
        SdkSessionOptions options;
        options.heartbeat = heartbeat;
        zrqvsim::ControllerConfig config;
        config.samplingInterval = kStreamInterval;
        config.outputMask = kStreamMask;
        options.configs.push_back(config);
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        id = deviceId(0);
    }

    // Takes what the ring holds and checks that the sample numbers go on by one.
    void poll() {
        int count = 0;
        if (sdk().TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()), &count) !=
            ZRQV_SUCCESS) {
            return;
        }
        for (int n = 0; n < count; ++n) {
            if (nodes[static_cast<std::size_t>(n)].channel == kSampleNumberChannel) {
                const auto number =
                    static_cast<std::int64_t>(nodes[static_cast<std::size_t>(n)].value);
                if (!numbers.empty() && number != numbers.back() + 1) {
                    ++gaps;
                }
                numbers.push_back(number);
            }
        }
    }

    bool heartbeat = true;
    int id = -1;
    std::vector<ZRQV_DataNode> nodes = std::vector<ZRQV_DataNode>(1 << 18);
    std::vector<std::int64_t> numbers;
    int gaps = 0;
};

// Strangers are let in, refused and retired on the listener's thread. Under ThreadSanitizer the
// device's own datagrams may wait behind a flood of them for longer than the heartbeat's
// receive limit, which ends the link; that watch is not what is judged here.
class UnknownSendersFlood : public UnknownSenders {
  protected:
    void SetUp() override {
        heartbeat = false;
        UnknownSenders::SetUp();
    }
};

TEST_F(UnknownSendersFlood,
       AThousandAddressesGetAtMostTheLimitOfReceiversAndTheStreamLosesNothing) {
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            poll();
            return numbers.size() >= 200;
        },
        5000));
    const long threadsBefore = statusField("Threads");
    const long residentBefore = statusField("VmRSS");
    const std::size_t receiversBefore = Access::receiverCount(sdk());
    const std::string sdkAddress = simulator().localAddress();

    for (int i = 0; i < kStrangers; ++i) {
        ASSERT_TRUE(sendFrom(strangerAddress(i), sdkAddress, session.localPort(), 5000 + i))
            << strangerAddress(i);
        if (i % 50 == 0) {
            poll();
        }
    }
    const int limit = Access::maxStrangerReceivers();
    // Every datagram was either let in or dropped and counted.
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            poll();
            return Access::refusedDatagrams(sdk()) >= kStrangers - limit;
        },
        10000))
        << Access::refusedDatagrams(sdk()) << " dropped";
    const long threadsAfter = statusField("Threads");
    const long residentAfter = statusField("VmRSS");
    EXPECT_LE(Access::receiverCount(sdk()), receiversBefore + static_cast<std::size_t>(limit));
    EXPECT_LE(threadsAfter - threadsBefore, limit);
    // A receiver of an address that does not stream keeps small rings and a thread that sleeps:
    // a couple of MiB each at most, sanitizers' bookkeeping of the thread included.
    EXPECT_LT(residentAfter - residentBefore, limit * kReceiverKiB) << "KiB";
    const auto stranger = Access::findReceiver(sdk(), keyOf(strangerAddress(0)));
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(stranger->byteRingCapacity(), ZRQVByteRing::kSmallCapacity);
    EXPECT_FALSE(stranger->batchRing().isAllocated());
    EXPECT_EQ(Access::deviceReceiver(sdk(), id)->byteRingCapacity(), ZRQVByteRing::kCapacity);

    // The device streamed on: every sample it sent arrived, in order.
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    poll();
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(static_cast<std::uint64_t>(numbers.size()), controller(0).streamStats().samples);
    EXPECT_TRUE(sdk().isConnected(id));
}

TEST_F(UnknownSendersFlood, QuietAddressesLeaveAndNewOnesAreLetInAgain) {
    const std::string sdkAddress = simulator().localAddress();
    const int limit = Access::maxStrangerReceivers();
    const int strangers = limit + 10;
    // A datagram may get lost on a busy machine; a sender sends again, as these do until what
    // they wait for has happened.
    const auto sendUntil = [&](const std::vector<int>& senders, const std::function<bool()>& done) {
        for (int round = 0; round < 20; ++round) {
            for (const int i : senders) {
                if (!sendFrom(strangerAddress(i), sdkAddress, session.localPort(), 5000 + i)) {
                    return false;
                }
            }
            if (SdkSimulatorSession::waitUntil(done, 500)) {
                return true;
            }
        }
        return false;
    };
    std::vector<int> all(static_cast<std::size_t>(strangers));
    std::iota(all.begin(), all.end(), 0);
    const auto receiverOf = [&](int i) {
        return Access::findReceiver(sdk(), keyOf(strangerAddress(i)));
    };
    // The limit is reached; whoever sends beyond it is refused.
    ASSERT_TRUE(sendUntil(all, [&] { return Access::refusedDatagrams(sdk()) >= 10; }));
    const int late = strangers + 10;
    const std::int64_t refused = Access::refusedDatagrams(sdk());
    ASSERT_TRUE(sendUntil({late}, [&] { return Access::refusedDatagrams(sdk()) > refused; }));
    EXPECT_EQ(receiverOf(late), nullptr);

    // Once the strangers have been quiet for a while their receivers go; the device stays.
    Access::setIdleReceiverMs(sdk(), 200);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            for (int i = 0; i < strangers; ++i) {
                if (receiverOf(i) != nullptr) {
                    return false;
                }
            }
            return true;
        },
        10000));
    EXPECT_TRUE(sdk().isConnected(id));
    // The listener joins the retired receivers' workers after taking them out of the map, and
    // reads no reply meanwhile: under ThreadSanitizer that takes longer than a reply window.
    ZRQV_SAMPLING_INTERVAL interval{};
    EXPECT_TRUE(SdkSimulatorSession::waitUntil(
        [&] { return sdk().GetSamplingInterval(id, &interval) == ZRQV_SUCCESS; }, 10000));
    EXPECT_TRUE(sendUntil({late}, [&] { return receiverOf(late) != nullptr; }));
}

TEST_F(UnknownSenders, AStreamingDeviceGetsTheLargeByteRingAndGivesItBackAfterTheStream) {
    const auto receiver = Access::deviceReceiver(sdk(), id);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->byteRingCapacity(), ZRQVByteRing::kSmallCapacity);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] { return receiver->byteRingCapacity() == ZRQVByteRing::kCapacity; }, 5000));
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    // Kept a while (data output often goes off and on again), then given back with the next
    // datagram that finds the ring empty (a heartbeat reply at the latest).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(receiver->byteRingCapacity(), ZRQVByteRing::kCapacity);
    Access::setKeepStreamRingMs(*receiver, 200);
    EXPECT_TRUE(SdkSimulatorSession::waitUntil(
        [&] { return receiver->byteRingCapacity() == ZRQVByteRing::kSmallCapacity; }, 5000));
}

}  // namespace
