// A controller on a pseudo-terminal, reached through the path its COM number names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "KVCtrlCmd.h"
#include "SimFixture.h"

using simtest::ReplyFrame;
using simtest::SimTestClient;
using simtest::unhex;
using namespace std::chrono_literals;

namespace {

// Runs a simulator whose single controller sits on a pseudo-terminal and talks to it as a client
// would. The test takes the terminal's path from the environment variable ZRQV_COM7, opens it,
// writes a value in two pieces, reads it back, then stops the simulator and expects the variable
// gone. Replies pass through a byte buffer that is parsed until the wanted code turns up.
constexpr int kCom = 7;

class SerialLine {
  public:
    explicit SerialLine(const std::string& path) {
        // No terminal modes are set here, so bytes pass unchanged only if the line is already raw.
        // O_NOCTTY keeps it from becoming the process's controlling terminal.
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~SerialLine() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool isOpen() const { return m_fd >= 0; }
    void write(const std::string& bytes) {
        // A short write fails too. ASSERT leaves only this helper, so the calling test runs on.
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until a whole reply frame with this code has arrived.
    std::optional<ReplyFrame> readReply(std::uint16_t code, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const ReplyFrame& frame : SimTestClient::parse({"serial", m_buffer})) {
                if (frame.code == code) {
                    // Drops everything received so far; otherwise a second wait for the same code
                    // would return this old reply.
                    m_buffer.clear();
                    return frame;
                }
            }
            pollfd fd{m_fd, POLLIN, 0};
            // Waits in slices of 20 ms, so the deadline is overrun by about one slice at most.
            if (::poll(&fd, 1, 20) > 0) {
                char chunk[512];
                const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
                if (n > 0) {
                    m_buffer.append(chunk, static_cast<std::size_t>(n));
                }
            }
        }
        return std::nullopt;
    }

  private:
    int m_fd = -1;
    std::string m_buffer;
};

TEST(SimSerial, ControllerOnAPseudoTerminalIsRegisteredUnderItsComNumber) {
    zrqvsim::SimulatorOptions options;
    options.controllers = 0;
    options.broadcastListener = false;
    options.serial.push_back({kCom, {}});
    options.serial[0].config.deviceId = 9;
    auto sim = simtest::startSimulator(options);
    ASSERT_NE(sim, nullptr);
    ASSERT_EQ(sim->controllerCount(), 1u);
    EXPECT_TRUE(sim->isSerial(0));
    const char* registered = std::getenv("ZRQV_COM7");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered, sim->controllerAddress(0));

    SerialLine line(registered);
    ASSERT_TRUE(line.isOpen());

    // A request cut over two writes, holding the bytes a cooked line would change or swallow
    // (CR, LF, XON, XOFF).
    const std::string mac = unhex("0A 0D 11 13 00 01");
    const std::string request = SimTestClient::request(9, 0x0A1B, zrqv::kFlagWrite, mac);
    line.write(request.substr(0, 6));
    std::this_thread::sleep_for(20ms);
    line.write(request.substr(6));
    auto reply = line.readReply(0x0A1B, 1000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->payload, mac);

    // Sent to ID -1, yet the reply must carry the controller's own ID, 9, and the six bytes
    // written above.
    line.write(SimTestClient::request(-1, 0x0A1B, zrqv::kFlagRead));
    reply = line.readReply(0x0A1B, 1000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->deviceId, 9);
    EXPECT_EQ(reply->payload, mac);

    sim->stop();
    EXPECT_EQ(std::getenv("ZRQV_COM7"), nullptr);
}

}  // namespace
