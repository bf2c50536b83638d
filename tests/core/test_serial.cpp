// The exchange over a serial port: a pseudo-terminal registered as a COM number stands in for
// a controller's line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "ScriptedPeer.h"

using coretest::bytes;
using coretest::replyFrame;
using Access = ZRQVProtocolImplTestAccess;

namespace {

// The controller's end of a pseudo-terminal whose other end is COM number.
class PseudoTerminal {
  public:
    explicit PseudoTerminal(int number) : m_number(number) {
        // Non-blocking: an open of the port flushes the line, which can empty the master's input
        // between a poll that saw bytes and the read.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(m_master);
        ::unlockpt(m_master);
        m_path = ::ptsname(m_master);
        // Raw at once, so nothing is echoed or translated before the SDK configures the line.
        const int slave = ::open(m_path.c_str(), O_RDWR | O_NOCTTY);
        termios settings{};
        ::tcgetattr(slave, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(slave, TCSANOW, &settings);
        ::close(slave);
        ::setenv(("ZRQV_COM" + std::to_string(number)).c_str(), m_path.c_str(), 1);
    }
    ~PseudoTerminal() {
        ::unsetenv(("ZRQV_COM" + std::to_string(m_number)).c_str());
        ::close(m_master);
    }

    void write(const std::string& data) const {
        ASSERT_EQ(::write(m_master, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }

    // Reads one request frame (the length field says how long it is).
    std::optional<coretest::Request> readRequest(int timeoutMs) {
        const std::int64_t end = steadyMilliseconds() + timeoutMs;
        while (steadyMilliseconds() < end) {
            if (m_buffer.size() >= 4) {
                const std::size_t length = (static_cast<unsigned char>(m_buffer[2]) << 8) |
                                           static_cast<unsigned char>(m_buffer[3]);
                if (m_buffer.size() >= length + 6) {
                    const std::string frame = m_buffer.substr(0, length + 6);
                    m_buffer.erase(0, length + 6);
                    return coretest::parseRequest(frame);
                }
            }
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char chunk[4096];
                const ssize_t n = ::read(m_master, chunk, sizeof chunk);
                if (n > 0) {
                    m_buffer.append(chunk, static_cast<std::size_t>(n));
                }
            }
        }
        return std::nullopt;
    }

  private:
    int m_number;
    int m_master = -1;
    std::string m_path;
    std::string m_buffer;
};

constexpr int kCom = 187;
constexpr int kDevice = 21;

bool connectSerial(ZRQVProtocolImpl& sdk, PseudoTerminal& line, int com, int id) {
    const auto receiver = Access::receiver(sdk, com);
    line.write(replyFrame(id, 0x0A04, 0, {}));
    if (!coretest::waitUntil([&] { return receiver->deviceId() == id; }, 2000)) {
        return false;
    }
    Access::route(sdk, id, com);
    receiver->connected.store(true);
    receiver->setPrinting(false);
    return true;
}

}  // namespace

TEST(SerialExchange, RequestAndReplyPassThePseudoTerminalUnchanged) {
    PseudoTerminal line(kCom);
    ZRQVProtocolImpl sdk;
    int ports[] = {kCom};
    ASSERT_EQ(sdk.OpenConnectionUSB(ports, 1, 115200), ZRQV_SUCCESS);
    EXPECT_EQ(Access::threadCount(sdk), 2u);  // one listener per port and the heartbeat
    ASSERT_TRUE(connectSerial(sdk, line, kCom, kDevice));

    // Bytes a cooked line would eat or translate: LF, CR, XON, XOFF.
    const std::string tricky = bytes({0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF});
    std::thread controller([&] {
        const auto request = line.readRequest(2000);
        ASSERT_TRUE(request.has_value());
        EXPECT_TRUE(request->crcValid);
        EXPECT_EQ(request->cmd, 0x0C50);
        EXPECT_EQ(request->payload, tricky);
        line.write(replyFrame(kDevice, 0x0C50, 0x10, tricky));
    });
    std::string reply;
    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0C50, zrqv::kFlagWrite, tricky, reply), ZRQV_SUCCESS);
    controller.join();
    EXPECT_EQ(reply, tricky);
    EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
    EXPECT_EQ(Access::threadCount(sdk), 0u);
}

TEST(SerialExchange, BadPortFailsTheOpenAndALaterOpenWithoutItWorks) {
    PseudoTerminal line(kCom);
    ZRQVProtocolImpl sdk;
    ::setenv("ZRQV_COM188", "/nonexistent/tty", 1);
    int withBad[] = {kCom, 188};
    EXPECT_EQ(sdk.OpenConnectionUSB(withBad, 2, 115200), CMD_FAILED);
    EXPECT_FALSE(sdk.isPortOpen());
    int good[] = {kCom};
    ASSERT_EQ(sdk.OpenConnectionUSB(good, 1, 115200), ZRQV_SUCCESS);
    int listed[4] = {-7, -7, -7, -7};
    int count = 4;
    sdk.getUSBPorts(listed, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(listed[0], kCom);
    EXPECT_EQ(listed[1], -7);
    ASSERT_TRUE(connectSerial(sdk, line, kCom, kDevice));
    std::thread controller([&] {
        const auto request = line.readRequest(2000);
        ASSERT_TRUE(request.has_value());
        line.write(replyFrame(kDevice, request->cmd, 0, bytes({0x05})));
    });
    std::string reply;
    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0D00, 0, {}, reply), ZRQV_SUCCESS);
    controller.join();
    EXPECT_EQ(reply, bytes({0x05}));
    ::unsetenv("ZRQV_COM188");
}

TEST(SerialExchange, DeviceRoutedToAPortOutsideTheSetTimesOut) {
    PseudoTerminal line(kCom);
    ZRQVProtocolImpl sdk;
    int ports[] = {kCom};
    ASSERT_EQ(sdk.OpenConnectionUSB(ports, 1, 115200), ZRQV_SUCCESS);
    // An IPv4 route left over from an earlier UDP session names no serial port.
    Access::route(sdk, 30, coretest::addressKey("127.0.0.255"));
    Access::receiver(sdk, coretest::addressKey("127.0.0.255"))->connected.store(true);
    std::string reply;
    EXPECT_EQ(Access::cmdData(sdk, 30, 0x0D00, 0, {}, reply, 1, 50), TIMEOUT);
    Access::receiver(sdk, coretest::addressKey("127.0.0.255"))->connected.store(false);
}

TEST(SerialExchange, UsbPortListIsBoundedByTheCallersRoom) {
    ZRQVProtocolImpl sdk;
    const int ports[] = {3, 7, 9};
    EXPECT_EQ(sdk.setUSBPorts(ports, 3), ZRQV_SUCCESS);
    int listed[3] = {0, 0, -7};
    int count = 2;
    sdk.getUSBPorts(listed, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(listed[1], 7);
    EXPECT_EQ(listed[2], -7);
    const int replaced[] = {5};
    sdk.setUSBPorts(replaced, 1);  // replaces the set
    count = 3;
    sdk.getUSBPorts(listed, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(listed[0], 5);
}

TEST(SerialHeartbeat, TheSwitchDecidesOverSerialPortsAsOverUdp) {
    // One driver, the heartbeat thread, for both transports: with the switch on a serial device
    // gets heartbeats; with it off it gets none and is never taken for lost, however long it is
    // silent.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        const int com = kCom + 1;
        PseudoTerminal line(com);
        ZRQVProtocolImpl sdk;
        sdk.SetHeartCheckSwitch(on);
        int ports[] = {com};
        ASSERT_EQ(sdk.OpenConnectionUSB(ports, 1, 115200), ZRQV_SUCCESS);
        ASSERT_TRUE(connectSerial(sdk, line, com, kDevice));
        if (on) {
            // Due after 800 ms without a send; three times that is a generous bound.
            const auto request = line.readRequest(2400);
            ASSERT_TRUE(request.has_value()) << "no heartbeat";
            EXPECT_EQ(request->cmd, 0x0A04);
        } else {
            // Longer than the 2400 ms silence limit: nothing is sent, the link stays.
            EXPECT_FALSE(line.readRequest(3000).has_value()) << "sent with the switch off";
            EXPECT_TRUE(sdk.isConnected(kDevice));
        }
        sdk.SetHeartCheckSwitch(true);  // closing then sends nothing to the silent line
        EXPECT_EQ(sdk.CloseConnectionPort(), ZRQV_SUCCESS);
    }
}
