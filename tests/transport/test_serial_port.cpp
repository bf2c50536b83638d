/*
 * Drives KVSerialPort against a pseudo-terminal that stands in for a serial line. The fixture
 * registers one under a COM number, a test opens the port by that number, and the test itself
 * plays the far device on the master side. Bytes sent in at one end are compared at the other,
 * while line settings and the exclusive hold are read back through the slave descriptor. Other
 * tests cover closed, missing and already held devices and check that no descriptor is left
 * behind.
 */
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "KVSerialPort.h"
#include "TransportTestHelpers.h"

namespace {

constexpr int kCom = 141;

// Runs from 0 to 255, so it covers NUL and the values with the high bit set, which a signed char
// holds as negative numbers.
std::string allByteValues() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

class SerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_pty.valid()); }

    // One read may bring just a part of the data, so the bytes are gathered over repeated reads.
    std::string readPort(KVSerialPort& port, std::size_t count) {
        return readUntil([&](char* buffer, int max) { return port.read(buffer, max); }, count);
    }

    RegisteredPty m_pty{kCom};
};

TEST_F(SerialPortTest, EveryByteValuePassesUnchangedBothWays) {
    KVSerialPort port;
    ASSERT_TRUE(port.open(kCom, 115200, 'N', 8, 1));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portNumber(), kCom);

    // NUL, XON, XOFF, CR and LF first: the bytes a cooked line would eat or rewrite.
    const std::string bytes = std::string("\x00\x11\x13\x0D\x0A", 5) + allByteValues();
    ASSERT_EQ(port.write(bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    EXPECT_EQ(m_pty.readMaster(bytes.size()), bytes);

    ASSERT_TRUE(m_pty.writeMaster(bytes));
    EXPECT_EQ(readPort(port, bytes.size()), bytes);
}

TEST_F(SerialPortTest, IdleReadReturnsZeroAndAReadTakesAtMostItsMaximum) {
    KVSerialPort port;
    ASSERT_TRUE(port.open(kCom, 115200, 'N', 8, 1));
    char buffer[8];
    // Nothing has been sent yet: a newly opened port does not block, and an idle line counts as 0
    // bytes, not as an error.
    EXPECT_EQ(port.read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(port.bytesAvailable(), 0);

    ASSERT_TRUE(m_pty.writeMaster("12345"));
    // The bytes need a moment to cross the pseudo-terminal. Waiting for all five, for up to 3000
    // sleeps of 1 ms, makes the counts below exact.
    for (int i = 0; i < 3000 && port.bytesAvailable() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(port.bytesAvailable(), 5);
    // Takes two of the five bytes; the other three must stay queued for the next read.
    ASSERT_EQ(port.read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "12");
    EXPECT_EQ(port.bytesAvailable(), 3);
    ASSERT_EQ(port.read(buffer, sizeof(buffer)), 3);
    EXPECT_EQ(std::string(buffer, 3), "345");
}

TEST_F(SerialPortTest, BlockingReadWaitsForTheFirstBytes) {
    KVSerialPort port;
    ASSERT_TRUE(port.open(kCom, 115200, 'N', 8, 1));
    // Without this switch the read below would return 0 before the writer has woken up.
    EXPECT_TRUE(port.setNonBlocking(false));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_pty.writeMaster("late");
    });
    char buffer[16];
    const int got = port.read(buffer, sizeof(buffer));
    // Join before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    writer.join();
    ASSERT_GT(got, 0);
    // The read may return with the first bytes alone, so a result of 2 is compared with "la" and a
    // result of 4 with "late".
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
              std::string("late").substr(0, static_cast<std::size_t>(got)));
}

TEST_F(SerialPortTest, ClosedPortRefusesQuietly) {
    KVSerialPort port;
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.portNumber(), -1);
    EXPECT_EQ(port.write("x", 1), 0);
    char buffer[4];
    EXPECT_EQ(port.read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(port.bytesAvailable(), 0);
    EXPECT_FALSE(port.closePort());
    EXPECT_FALSE(port.setReadIntervalTimeout(50));
    // On a closed port this stores the number and opens nothing.
    port.setPortNumber(kCom);
    EXPECT_EQ(port.portNumber(), kCom);
    EXPECT_FALSE(port.isOpen());

    ASSERT_TRUE(port.open(kCom, 9600, 'N', 8, 1));
    EXPECT_TRUE(port.closePort());
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.closePort());
}

TEST_F(SerialPortTest, MissingDeviceDoesNotOpen) {
    // The number is valid but its path does not exist, so opening fails at the device. Number 0 at
    // the end has no path at all.
    setenv("ZRQV_COM143", "/nonexistent/ttyMissing", 1);
    KVSerialPort port;
    EXPECT_FALSE(port.open(143, 115200, 'N', 8, 1));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.openPort(143));
    EXPECT_FALSE(port.isOpen());
    unsetenv("ZRQV_COM143");
    EXPECT_FALSE(port.open(0, 115200, 'N', 8, 1));
}

TEST_F(SerialPortTest, SecondOpenOfAHeldDeviceIsRefused) {
    KVSerialPort holder;
    ASSERT_TRUE(holder.open(kCom, 115200, 'N', 8, 1));
    KVSerialPort other;
    EXPECT_FALSE(other.open(kCom, 115200, 'N', 8, 1));
    EXPECT_FALSE(other.openPort(kCom));
    EXPECT_FALSE(other.isOpen());

    // Re-opening the open object keeps its first descriptor working.
    EXPECT_FALSE(holder.open(kCom, 115200, 'N', 8, 1));
    EXPECT_TRUE(holder.isOpen());
    ASSERT_EQ(holder.write("ok", 2), 2);
    EXPECT_EQ(m_pty.readMaster(2), "ok");

    // Once the holder lets go, the same object that was refused before can take the device.
    holder.close();
    EXPECT_TRUE(other.open(kCom, 115200, 'N', 8, 1));
}

// The terminal is held exclusively while the port is open and given up on close, so the line,
// which stays in use on its other side, can be opened again without privileges.
TEST_F(SerialPortTest, ExclusiveHoldEndsWithThePort) {
    // Asks the terminal itself through the slave descriptor. A failed ioctl gives -1, which
    // matches neither expected value.
    const auto exclusive = [this] {
        int held = -1;
        return ioctl(m_pty.slave(), TIOCGEXCL, &held) == 0 ? held : -1;
    };
    KVSerialPort port;
    ASSERT_TRUE(port.open(kCom, 115200, 'N', 8, 1));
    EXPECT_EQ(exclusive(), 1);
    EXPECT_TRUE(port.closePort());
    EXPECT_EQ(exclusive(), 0);
}

// A pseudo-terminal keeps the speed, the stop bits and the odd and mark bits of the parity, but
// forces 8 data bits and clears the parity-enable bit, so only those kept bits are checked here.
TEST_F(SerialPortTest, LineSettingsReachTheTerminal) {
    struct Case {
        char parity;
        int stopBits;
        tcflag_t keptParityFlags;
        bool twoStopBits;
    };
    // 'E' keeps no flag here: even parity differs from none just in the enable bit, which is lost.
    // 'M' is told from 'O' by CMSPAR.
    const Case cases[] = {
        {'N', 1, 0, false},
        {'X', 0, 0, false},  // unknown letter and code: no parity, one stop bit
        {'O', 2, PARODD, true},
        {'E', 1, 0, false},
        {'M', 3, PARODD | CMSPAR, true},  // one and a half stop bits become two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.parity) + std::to_string(c.stopBits));
        // Closed again at the end of each round; otherwise its exclusive hold would make the next
        // open fail.
        KVSerialPort port;
        ASSERT_TRUE(port.open(kCom, 9600, c.parity, 8, c.stopBits));
        termios settings{};
        ASSERT_EQ(tcgetattr(m_pty.slave(), &settings), 0);
        EXPECT_EQ(settings.c_cflag & (PARODD | CMSPAR), c.keptParityFlags);
        EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
        // The line must be raw: flow control, echo, line editing, signals or newline translation
        // would swallow or change bytes of binary data.
        EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    }
}

TEST_F(SerialPortTest, RefusedLineSettingsLeaveThePortClosedAndFree) {
    const int before = openDescriptorCount();
    KVSerialPort port;
    // 12345 is not a termios speed. The descriptor count shows that the refused open left nothing
    // behind, and the last open shows that no hold remained.
    EXPECT_FALSE(port.open(kCom, 12345, 'N', 8, 1));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_TRUE(port.open(kCom, 115200, 'N', 8, 1));
}

TEST_F(SerialPortTest, OpenPortKeepsTheLineSettingsAndReadIntervalIsStored) {
    KVSerialPort port;
    ASSERT_TRUE(port.open(kCom, 19200, 'O', 8, 2));
    port.close();
    // openPort takes no line settings, so those of the earlier open must still hold after the
    // close.
    ASSERT_TRUE(port.openPort(kCom));
    EXPECT_EQ(port.portNumber(), kCom);
    termios settings{};
    ASSERT_EQ(tcgetattr(m_pty.slave(), &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));
    EXPECT_NE(settings.c_cflag & PARODD, 0u);
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);

    ASSERT_TRUE(port.setReadIntervalTimeout(250));
    ASSERT_EQ(tcgetattr(m_pty.slave(), &settings), 0);
    // VTIME counts tenths of a second, so 250 ms is 2.5 units and is rounded up to 3.
    EXPECT_EQ(settings.c_cc[VTIME], 3);
}

TEST_F(SerialPortTest, RepeatedOpenAndCloseLeaksNoDescriptor) {
    KVSerialPort port;
    const int before = openDescriptorCount();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(port.open(kCom, 115200, 'N', 8, 1));
        ASSERT_TRUE(port.closePort());
    }
    {
        // Left open on purpose: the destructor has to give the descriptor back.
        KVSerialPort dropped;
        ASSERT_TRUE(dropped.open(kCom, 115200, 'N', 8, 1));
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
