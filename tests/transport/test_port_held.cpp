// One program per port: a UDP port or a serial port that another SDK object or another process
// holds is not opened again, and the first holder keeps everything that arrives on it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ScriptedPeer.h"
#include "TransportTestHelpers.h"

extern char** environ;

namespace {

using coretest::hostIp;
using coretest::replyFrame;

// A port of this test program's own (the controllers' frames go to it), never the program's 8002.
const int kPort = coretest::sdkPort();
constexpr int kCom = 151;

// zrqv-port-holder as a child process: its answers come line by line on a pipe; closing its
// standard input ends it.
class PortHolder {
  public:
    explicit PortHolder(const std::vector<std::string>& arguments) {
        // A holder that ended early must fail the test, not end it with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<std::string> words{PORT_HOLDER};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, PORT_HOLDER, &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~PortHolder() {
        release();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_output);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    // The next line that starts with one of the prefixes (the SDK's own notes pass by).
    std::string lineStartingWith(const std::vector<std::string>& prefixes, int timeoutMs = 15000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            for (std::size_t at; (at = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, at);
                m_buffer.erase(0, at + 1);
                for (const std::string& prefix : prefixes) {
                    if (line.rfind(prefix, 0) == 0) {
                        return line;
                    }
                }
            }
            pollfd waiting{m_output, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
        return {};
    }
    std::string answer() { return lineStartingWith({"open", "refused"}); }
    // The device ids the holder's receivers have learned once they are `expected` (asked again
    // until then, within the time limit), or the last answer.
    std::string idsLearned(const std::string& expected, int timeoutMs = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string ids;
        do {
            if (::write(m_input, "\n", 1) != 1) {
                break;
            }
            ids = lineStartingWith({"ids:"});
        } while (ids != expected && std::chrono::steady_clock::now() < end);
        return ids;
    }

  private:
    void release() {
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

// A controller on the test's loopback network names itself to whoever holds the port.
void heartbeatReplyFrom(int host, int id) {
    coretest::ScriptedPeer controller(host);
    controller.send(replyFrame(id, 0x0A04, 0, {}));
}

TEST(PortHeld, SecondSdkObjectOnTheUdpPortIsRefusedAndTheFirstKeepsItsTraffic) {
    ZRQVProtocolImpl first;
    ZRQVProtocolImplTestAccess::bindLocal(first, hostIp(1));
    ASSERT_EQ(first.OpenConnectionEthernet(kPort), ZRQV_SUCCESS);

    struct Case {
        const char* what;
        std::string bind;
    };
    const Case cases[] = {{"same address", hostIp(1)}, {"any address", "0.0.0.0"}};
    for (const Case& c : cases) {
        ZRQVProtocolImpl second;
        ZRQVProtocolImplTestAccess::bindLocal(second, c.bind);
        EXPECT_EQ(second.OpenConnectionEthernet(kPort), CMD_FAILED) << c.what;
        EXPECT_FALSE(second.isPortOpen()) << c.what;
    }

    heartbeatReplyFrom(5, 5);
    EXPECT_TRUE(coretest::waitUntil(
        [&] {
            const auto receiver =
                ZRQVProtocolImplTestAccess::findReceiver(first, coretest::addressKey(hostIp(5)));
            return receiver && receiver->deviceId() == 5;
        },
        5000));

    // Given up, the port is free for the next one at once.
    ASSERT_EQ(first.CloseConnectionPort(), ZRQV_SUCCESS);
    ZRQVProtocolImpl next;
    ZRQVProtocolImplTestAccess::bindLocal(next, hostIp(1));
    EXPECT_EQ(next.OpenConnectionEthernet(kPort), ZRQV_SUCCESS);
}

TEST(PortHeld, UdpPortOfAnotherProcessIsRefusedBothWays) {
    {
        // This process first: the other one is refused and learns nothing.
        ZRQVProtocolImpl sdk;
        ZRQVProtocolImplTestAccess::bindLocal(sdk, hostIp(1));
        ASSERT_EQ(sdk.OpenConnectionEthernet(kPort), ZRQV_SUCCESS);
        PortHolder other({"udp", hostIp(1), std::to_string(kPort)});
        EXPECT_EQ(other.answer(), "refused");
        heartbeatReplyFrom(6, 6);
        EXPECT_EQ(other.idsLearned("ids:"), "ids:");
        EXPECT_TRUE(coretest::waitUntil(
            [&] {
                const auto receiver =
                    ZRQVProtocolImplTestAccess::findReceiver(sdk, coretest::addressKey(hostIp(6)));
                return receiver && receiver->deviceId() == 6;
            },
            5000));
    }
    {
        // The other process first: this one is refused, on its address or on any address.
        PortHolder other({"udp", hostIp(1), std::to_string(kPort)});
        ASSERT_EQ(other.answer(), "open");
        for (const std::string& bind : {hostIp(1), std::string("0.0.0.0")}) {
            ZRQVProtocolImpl sdk;
            ZRQVProtocolImplTestAccess::bindLocal(sdk, bind);
            EXPECT_EQ(sdk.OpenConnectionEthernet(kPort), CMD_FAILED) << bind;
        }
        heartbeatReplyFrom(7, 7);
        EXPECT_EQ(other.idsLearned("ids: 7"), "ids: 7");
    }
}

TEST(PortHeld, SerialPortOfAnotherProcessIsRefusedBothWays) {
    const RegisteredPty line(kCom);
    ASSERT_TRUE(line.valid());
    int port = kCom;
    {
        ZRQVProtocolImpl sdk;
        ASSERT_EQ(sdk.OpenConnectionUSB(&port, 1, 115200), ZRQV_SUCCESS);
        PortHolder other({"com", std::to_string(kCom)});
        EXPECT_EQ(other.answer(), "refused");
    }
    {
        PortHolder other({"com", std::to_string(kCom)});
        ASSERT_EQ(other.answer(), "open");
        ZRQVProtocolImpl sdk;
        EXPECT_EQ(sdk.OpenConnectionUSB(&port, 1, 115200), CMD_FAILED);
        EXPECT_FALSE(sdk.isPortOpen());
        // What the line brings goes to the holder.
        ASSERT_TRUE(line.writeMaster(replyFrame(8, 0x0A04, 0, {})));
        EXPECT_EQ(other.idsLearned("ids: 8"), "ids: 8");
    }
}

}  // namespace
