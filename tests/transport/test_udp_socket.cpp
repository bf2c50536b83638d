/*
 * Tests KVUdpSocket with real datagrams between loopback addresses. Most exchanges use a pair of
 * sockets: the sender aims at the receiver's port, and the receiver blocks so that a test needs no
 * polling. Address and port are set before open, and a peer is identified by its IPv4 address
 * packed into an int. The lifecycle tests follow a socket through open, shutdown and close and
 * compare the process's descriptor count before and after. The ports are chosen once at program
 * start and shared by the tests, so each test has to free them again.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "KVUdpSocket.h"
#include "LoopbackAddress.h"
#include "TransportTestHelpers.h"

namespace {

// This program's own loopback addresses, apart from the other socket tests, and ports that were
// free on them at the start: a fixed port might be held by a program on this machine on every
// address.
constexpr const char* kReceiverIp = "127.0.213.1";
constexpr const char* kSenderIp = "127.0.213.2";
constexpr const char* kThirdIp = "127.0.213.3";
const int kReceiverPort = loopback::freeUdpPort(kReceiverIp);
const int kSenderPort = loopback::freeUdpPort(kSenderIp);

// Returns the address in network byte order, the form in which the socket class reports its own
// addresses and sender keys.
std::uint32_t ipv4(const char* text) {
    return inet_addr(text);
}

struct SocketPair {
    KVUdpSocket receiver;
    KVUdpSocket sender;

    // False when either port cannot be bound. Just the remote port is preset: sendTo names the
    // address itself, while send needs a setRemoteIp first.
    bool open() {
        receiver.setLocalIp(kReceiverIp);
        sender.setLocalIp(kSenderIp);
        if (!receiver.open(kReceiverPort) || !sender.open(kSenderPort)) {
            return false;
        }
        sender.setRemotePort(kReceiverPort);
        // Without this a receive could run before the datagram has arrived and fail.
        return receiver.setNonBlocking(false);
    }
};

TEST(UdpSocketPorts, RangeIsCheckedAndRefusedValuesChangeNothing) {
    struct Case {
        int port;
        bool accepted;
    };
    // Both edges of the accepted range, 1024 to 65535, with the first value outside each. 0 is
    // refused as well, so the system cannot be asked to pick a port this way.
    const Case cases[] = {{1023, false}, {1024, true}, {65535, true}, {65536, false},
                          {0, false},    {-1, false},  {8002, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        KVUdpSocket socket;
        // A known earlier value, so that a refused port can be seen to leave it in place.
        ASSERT_TRUE(socket.setLocalPort(5000));
        EXPECT_EQ(socket.setLocalPort(c.port), c.accepted);
        EXPECT_EQ(socket.localPort(), c.accepted ? c.port : 5000);
        EXPECT_EQ(socket.setRemotePort(c.port), c.accepted);
    }
}

TEST(UdpSocketPorts, RefusedRemotePortKeepsTheOldDestination) {
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    EXPECT_FALSE(pair.sender.setRemotePort(70000));
    const std::string text = "still to the old port";
    ASSERT_EQ(pair.sender.sendTo(text.data(), static_cast<int>(text.size()), ipv4(kReceiverIp)),
              static_cast<int>(text.size()));
    char buffer[KVUdpSocket::kMaxDatagram];
    int from = 0;
    ASSERT_EQ(pair.receiver.receiveFrom(buffer, sizeof(buffer), &from),
              static_cast<int>(text.size()));
    EXPECT_EQ(std::string(buffer, text.size()), text);
}

TEST(UdpSocketAddresses, LocalIpIsStoredUncheckedRemoteIpIsChecked) {
    KVUdpSocket socket;
    EXPECT_EQ(socket.localIp(), 0u);
    EXPECT_EQ(socket.setLocalIp("127.0.0.1"), ipv4("127.0.0.1"));
    EXPECT_EQ(socket.localIp(), ipv4("127.0.0.1"));
    // inet_addr gives 0xFFFFFFFF for text it cannot parse, and the local side stores that value.
    // The remote side refuses such text and keeps its old address.
    EXPECT_EQ(socket.setLocalIp("not an address"), 0xFFFFFFFFu);
    EXPECT_EQ(socket.localIp(), 0xFFFFFFFFu);

    EXPECT_TRUE(socket.setRemoteIp("127.0.0.5"));
    EXPECT_EQ(socket.remoteIp(), ipv4("127.0.0.5"));
    EXPECT_FALSE(socket.setRemoteIp("127.0.0.300"));
    EXPECT_FALSE(socket.setRemoteIp(nullptr));
    EXPECT_EQ(socket.remoteIp(), ipv4("127.0.0.5"));
}

TEST(UdpSocketExchange, DatagramArrivesWithTheSenderKeyFirstOctetLowest) {
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    // The length is given because the frame holds a NUL, at which a plain literal would end.
    const std::string frame("\x3F\xF3\x00\x11\x13\x0D\xFF", 7);
    ASSERT_EQ(pair.sender.sendTo(frame.data(), static_cast<int>(frame.size()), ipv4(kReceiverIp)),
              7);

    char buffer[KVUdpSocket::kMaxDatagram];
    int from = 0;
    ASSERT_EQ(pair.receiver.receiveFrom(buffer, sizeof(buffer), &from), 7);
    EXPECT_EQ(std::string(buffer, 7), frame);
    const auto key = static_cast<std::uint32_t>(from);
    EXPECT_EQ(key, ipv4(kSenderIp));
    EXPECT_EQ(key & 0xFFu, 127u);
    EXPECT_EQ((key >> 8) & 0xFFu, 0u);
    EXPECT_EQ((key >> 16) & 0xFFu, 213u);
    EXPECT_EQ((key >> 24) & 0xFFu, 2u);
}

TEST(UdpSocketExchange, SendGoesToTheStoredRemoteAddressOnlyOnceOneIsSet) {
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    // The pair sets a remote port but no address, so send has no destination yet.
    EXPECT_EQ(pair.sender.send("x", 1), -1);
    ASSERT_TRUE(pair.sender.setRemoteIp(kReceiverIp));
    ASSERT_EQ(pair.sender.send("abc", 3), 3);
    char buffer[KVUdpSocket::kMaxDatagram];
    ASSERT_EQ(pair.receiver.receive(buffer, sizeof(buffer)), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(UdpSocketExchange, OversizedDatagramIsDroppedWholeAndTheNextOneArrives) {
    // A reader whose buffer holds 2,048 bytes, as a command exchange reads a reply.
    constexpr int kBuffer = 2048;
    SocketPair pair;
    ASSERT_TRUE(pair.open());
    const std::string largest(kBuffer, 'L');
    const std::string oversized(kBuffer + 1, 'O');
    const std::string huge(3000, 'H');
    const std::string next = "next";
    // The sizes are 2049, 3000, 2048 and 4 bytes. The first two exceed the buffer by 1 and by 952
    // bytes, while the third fits exactly and must not count as oversized.
    for (const std::string* datagram : {&oversized, &huge, &largest, &next}) {
        ASSERT_EQ(pair.sender.sendTo(datagram->data(), static_cast<int>(datagram->size()),
                                     ipv4(kReceiverIp)),
                  static_cast<int>(datagram->size()));
    }

    char buffer[kBuffer];
    int from = 0;
    // Each oversized datagram uses up one receive call, which fails without a sender; it is
    // neither cut short nor skipped silently.
    EXPECT_LT(pair.receiver.receiveFrom(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(from, -1);
    EXPECT_LT(pair.receiver.receiveFrom(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(from, -1);
    EXPECT_EQ(pair.receiver.oversizeDrops(), 2u);

    ASSERT_EQ(pair.receiver.receiveFrom(buffer, sizeof(buffer), &from), kBuffer);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), largest);
    ASSERT_EQ(pair.receiver.receiveFrom(buffer, sizeof(buffer), &from), 4);
    EXPECT_EQ(std::string(buffer, 4), next);
    EXPECT_EQ(from, static_cast<int>(ipv4(kSenderIp)));
}

TEST(UdpSocketExchange, NonBlockingReceiveWithNothingQueuedFailsWithNoSender) {
    KVUdpSocket socket;
    socket.setLocalIp(kReceiverIp);
    ASSERT_TRUE(socket.open(kReceiverPort));
    char buffer[64];
    // Neither a real key nor -1, so the check below proves that the failed call wrote to it.
    int from = 12345;
    EXPECT_LT(socket.receiveFrom(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(from, -1);
}

TEST(UdpSocketLifecycle, ShutdownWakesAReaderBlockedInReceive) {
    KVUdpSocket socket;
    socket.setLocalIp(kReceiverIp);
    ASSERT_TRUE(socket.open(kReceiverPort));
    // A newly opened socket does not block, so the reader would return at once without this.
    ASSERT_TRUE(socket.setNonBlocking(false));

    std::atomic<bool> returned{false};
    // Starts above 0, so the check below fails if the reader never stores a result.
    int result = 1;
    int from = 0;
    std::thread reader([&] {
        char buffer[KVUdpSocket::kMaxDatagram];
        result = socket.receiveFrom(buffer, sizeof(buffer), &from);
        returned = true;
    });
    // Gives the reader time to enter the receive; the check after it shows that the call is really
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(socket.shutdown());
    // result and from are plain variables, so they may be read only after the join.
    reader.join();
    EXPECT_LE(result, 0);
    EXPECT_EQ(from, -1);
    // shutdown wakes the reader but keeps the descriptor; close is still needed, and after it
    // shutdown has nothing to act on.
    EXPECT_TRUE(socket.isOpen());
    EXPECT_TRUE(socket.close());
    EXPECT_FALSE(socket.shutdown());
}

TEST(UdpSocketLifecycle, CloseAndOpenStatesAndSettingsThatPersist) {
    KVUdpSocket socket;
    EXPECT_FALSE(socket.isOpen());
    EXPECT_FALSE(socket.close());
    EXPECT_FALSE(socket.setNonBlocking(true));
    char buffer[16];
    int from = 0;
    EXPECT_LT(socket.receiveFrom(buffer, sizeof(buffer), &from), 0);
    EXPECT_EQ(socket.sendTo("x", 1, ipv4(kReceiverIp)), -1);

    socket.setLocalIp(kReceiverIp);
    ASSERT_TRUE(socket.setRemotePort(kSenderPort));
    ASSERT_TRUE(socket.open(kReceiverPort));
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(socket.localPort(), kReceiverPort);
    // A second open would leak the first descriptor.
    EXPECT_FALSE(socket.open(kReceiverPort + 10));
    // The refused open must not store its port number either.
    EXPECT_EQ(socket.localPort(), kReceiverPort);
    EXPECT_TRUE(socket.close());
    EXPECT_FALSE(socket.isOpen());
    EXPECT_FALSE(socket.close());

    // Neither address nor remote port is set again: the datagram reaches the peer because both
    // outlived the close.
    ASSERT_TRUE(socket.open(kReceiverPort));
    EXPECT_EQ(socket.localIp(), ipv4(kReceiverIp));
    KVUdpSocket peer;
    peer.setLocalIp(kSenderIp);
    ASSERT_TRUE(peer.open(kSenderPort));
    ASSERT_EQ(socket.sendTo("kept", 4, ipv4(kSenderIp)), 4);
    ASSERT_TRUE(peer.setNonBlocking(false));
    EXPECT_EQ(peer.receive(buffer, sizeof(buffer)), 4);
}

TEST(UdpSocketLifecycle, RepeatedOpenAndCloseLeaksNoDescriptor) {
    KVUdpSocket socket;
    socket.setLocalIp(kReceiverIp);
    // The first open may allocate process-wide things (the once-only note on stdout).
    ASSERT_TRUE(socket.open(kReceiverPort));
    ASSERT_TRUE(socket.close());
    // Counted after one full cycle, so that one-time allocations are not taken for a leak.
    const int before = openDescriptorCount();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(socket.open(kReceiverPort));
        ASSERT_TRUE(socket.shutdown());
        ASSERT_TRUE(socket.close());
    }
    {
        // Never closed by hand, so the destructor has to do it.
        KVUdpSocket dropped;
        dropped.setLocalIp(kSenderIp);
        ASSERT_TRUE(dropped.open(kSenderPort));
    }
    EXPECT_EQ(openDescriptorCount(), before);

    // A bind that fails gives its descriptor back as well: the address is taken by a socket
    // that does not share it.
    const int occupier = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in taken{};
    taken.sin_family = AF_INET;
    taken.sin_addr.s_addr = ipv4(kThirdIp);
    taken.sin_port = htons(kSenderPort);
    ASSERT_EQ(::bind(occupier, reinterpret_cast<const sockaddr*>(&taken), sizeof(taken)), 0);
    // Counted with the occupier open, so the failed open must leave the number exactly as it is.
    const int withOccupier = openDescriptorCount();
    KVUdpSocket unbindable;
    unbindable.setLocalIp(kThirdIp);
    EXPECT_FALSE(unbindable.open(kSenderPort));
    EXPECT_FALSE(unbindable.isOpen());
    EXPECT_EQ(openDescriptorCount(), withOccupier);
    ::close(occupier);
}

TEST(UdpSocketLifecycle, ReceiveBufferIsEnlargedAsFarAsTheSystemAllows) {
    KVUdpSocket socket;
    EXPECT_EQ(socket.receiveBufferSize(), 0);
    socket.setLocalIp(kReceiverIp);
    ASSERT_TRUE(socket.open(kReceiverPort));
    int systemLimit = 0;
    // If the file cannot be read the limit stays 0, and the weaker check below applies.
    std::ifstream("/proc/sys/net/core/rmem_max") >> systemLimit;
    if (systemLimit >= KVUdpSocket::kWantedReceiveBuffer) {
        EXPECT_GE(socket.receiveBufferSize(), KVUdpSocket::kWantedReceiveBuffer);
    } else {
        // The system caps the request at its limit, so the wanted size cannot be expected here.
        EXPECT_GT(socket.receiveBufferSize(), 0);
    }
}

}  // namespace
