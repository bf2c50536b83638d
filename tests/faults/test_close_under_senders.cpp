// Closing a transport while other threads send on it. The SDK's command threads write whenever
// they like, and the port may be closed (and opened again) at the same time: a close must wait
// for the sends in progress, or the freed descriptor number can be handed to the next open and
// a frame meant for the old one goes out on it. The thread sanitizer build sees such a close as
// a race on the descriptor; here every result is also checked to be one the call may give.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "KVSerialPort.h"
#include "KVUdpSocket.h"

namespace {

constexpr int kSenders = 4;
constexpr int kCloseRounds = 40;
const std::string kFrame("\x3F\xF3\x00\x09\x00\x00\x00\x01\x0A\x04\x10\x00\x00", 13);

// A UDP socket of the test on 127.0.0.1 with a port the kernel chose: the senders' target.
class LoopbackSink {
  public:
    LoopbackSink() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            m_port = ntohs(local.sin_port);
        }
    }
    ~LoopbackSink() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    LoopbackSink(const LoopbackSink&) = delete;
    LoopbackSink& operator=(const LoopbackSink&) = delete;

    int port() const { return m_port; }
    void drain() const {
        char buffer[2048];
        while (::recv(m_fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

  private:
    int m_fd = -1;
    int m_port = 0;
};

// A port number nobody holds on 127.0.0.1 at this moment.
int freeLoopbackPort() {
    LoopbackSink probe;
    return probe.port();
}

TEST(CloseUnderSenders, UdpCloseWaitsForSendsInProgress) {
    LoopbackSink sink;
    ASSERT_GE(sink.port(), 1024);
    const int localPort = freeLoopbackPort();
    ASSERT_GE(localPort, 1024);
    KVUdpSocket socket;
    socket.setLocalIp("127.0.0.1");
    ASSERT_TRUE(socket.setRemotePort(sink.port()));
    ASSERT_TRUE(socket.open(localPort));

    const std::uint32_t target = htonl(INADDR_LOOPBACK);
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([&] {
            while (!stop.load()) {
                const int result =
                    socket.sendTo(kFrame.data(), static_cast<int>(kFrame.size()), target);
                if (result == static_cast<int>(kFrame.size())) {
                    sent.fetch_add(1);
                } else if (result != -1) {
                    unexpected.fetch_add(1);
                }
            }
        });
    }
    int reopened = 0;
    for (int round = 0; round < kCloseRounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(socket.close());
        sink.drain();
        reopened += socket.open(localPort) ? 1 : 0;
    }
    stop.store(true);
    for (std::thread& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(reopened, kCloseRounds);
    EXPECT_GT(sent.load(), 0);
    EXPECT_TRUE(socket.close());
    EXPECT_EQ(socket.sendTo(kFrame.data(), static_cast<int>(kFrame.size()), target), -1);
}

// A pseudo-terminal standing under ZRQV_COM<n>, its master side read empty by a thread so the
// writers never fill it.
class DrainedPty {
  public:
    explicit DrainedPty(int comNumber) : m_variable("ZRQV_COM" + std::to_string(comNumber)) {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        termios settings{};
        ::tcgetattr(m_master, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(m_master, TCSANOW, &settings);
        // Non-blocking: every open of the port flushes the line, which can empty the master's
        // input between the poll that saw bytes and the read; a blocking read would then wait
        // for bytes that never come once the writers have stopped.
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        ::setenv(m_variable.c_str(), ::ttyname(m_slave), 1);
        m_reader = std::thread([this] {
            char buffer[4096];
            while (!m_stop.load()) {
                pollfd ready{m_master, POLLIN, 0};
                if (::poll(&ready, 1, 10) > 0 && ::read(m_master, buffer, sizeof buffer) <= 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    }
    ~DrainedPty() {
        m_stop.store(true);
        if (m_reader.joinable()) {
            m_reader.join();
        }
        ::unsetenv(m_variable.c_str());
        if (m_master >= 0) {
            ::close(m_master);
        }
        if (m_slave >= 0) {
            ::close(m_slave);
        }
    }
    DrainedPty(const DrainedPty&) = delete;
    DrainedPty& operator=(const DrainedPty&) = delete;

    bool valid() const { return m_master >= 0 && m_slave >= 0; }

  private:
    std::string m_variable;
    int m_master = -1;
    int m_slave = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

TEST(CloseUnderSenders, SerialCloseWaitsForWritesInProgress) {
    constexpr int kComNumber = 187;
    DrainedPty pty(kComNumber);
    ASSERT_TRUE(pty.valid());
    KVSerialPort port;
    ASSERT_TRUE(port.open(kComNumber, 115200, 'N', 8, 1));

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kSenders; ++i) {
        writers.emplace_back([&] {
            while (!stop.load()) {
                // The whole frame, 0 on a closed port; -1 only if the line itself failed.
                const int result = port.write(kFrame.data(), static_cast<int>(kFrame.size()));
                if (result == static_cast<int>(kFrame.size())) {
                    written.fetch_add(1);
                } else if (result != 0) {
                    unexpected.fetch_add(1);
                }
                std::this_thread::yield();
            }
        });
    }
    int reopened = 0;
    for (int round = 0; round < kCloseRounds; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(port.closePort());
        reopened += port.open(kComNumber, 115200, 'N', 8, 1) ? 1 : 0;
    }
    stop.store(true);
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(reopened, kCloseRounds);
    EXPECT_GT(written.load(), 0);
    EXPECT_TRUE(port.closePort());
    EXPECT_EQ(port.write(kFrame.data(), static_cast<int>(kFrame.size())), 0);
}

}  // namespace
