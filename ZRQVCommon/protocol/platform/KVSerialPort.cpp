#include "KVSerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "ComPortMap.h"

namespace {

// Line-setting codes as the control block of the original platform numbers them; unknown
// letters and codes fall back to no parity and one stop bit.
enum ParityCode { kParityNone = 0, kParityOdd = 1, kParityEven = 2, kParityMark = 3 };
enum StopBitsCode { kOneStopBit = 0, kOneAndHalfStopBits = 1, kTwoStopBits = 2 };

constexpr int parityCode(char letter) {
    switch (letter) {
        case 'O':
            return kParityOdd;
        case 'E':
            return kParityEven;
        case 'M':
            return kParityMark;
        default:
            return kParityNone;
    }
}

constexpr int stopBitsCode(int stopBits) {
    switch (stopBits) {
        case 2:
            return kTwoStopBits;
        case 3:
            return kOneAndHalfStopBits;
        default:
            return kOneStopBit;
    }
}

constexpr std::array<std::pair<int, speed_t>, 31> kBaudRates = {{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
    {1152000, B1152000},
    {1500000, B1500000},
    {2000000, B2000000},
    {2500000, B2500000},
    {3000000, B3000000},
    {3500000, B3500000},
    {4000000, B4000000},
    {0, B0},
}};

bool speedOf(int baudRate, speed_t* speed) {
    for (const auto& [rate, code] : kBaudRates) {
        if (rate == baudRate && rate != 0) {
            *speed = code;
            return true;
        }
    }
    return false;
}

tcflag_t characterSize(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// Ends the exclusive hold, then closes. A terminal that stays in use elsewhere (a pseudo-terminal
// whose other side is open, as the simulator's) would otherwise refuse this program's next open
// of it unless it runs privileged.
void releaseDevice(int fd) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

}  // namespace

KVSerialPort::KVSerialPort() = default;

KVSerialPort::~KVSerialPort() {
    close();
}

int KVSerialPort::openDevice(int portNumber) const {
    if (isOpen()) {
        return -1;
    }
    const std::string path = ComPortMap::devicePath(portNumber);
    if (path.empty()) {
        return -1;
    }
    // O_NONBLOCK only for the open itself: a line without carrier must not hold it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // TIOCEXCL refuses later opens by other users, but not by a privileged process; the flock
    // covers that case among the programs that honour it, this one included.
    if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        releaseDevice(fd);
        return -1;
    }
    return fd;
}

void KVSerialPort::publish(int fd, int portNumber) {
    std::lock_guard lock(m_closeMutex);
    m_fd.store(fd);
    m_portNumber.store(portNumber);
}

bool KVSerialPort::applyLineSettings(int fd, int baudRate, char parity, int dataBits,
                                     int stopBits) {
    speed_t speed = B0;
    termios settings{};
    if (!speedOf(baudRate, &speed) || tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD | characterSize(dataBits);
    switch (parityCode(parity)) {
        case kParityOdd:
            settings.c_cflag |= PARENB | PARODD;
            break;
        case kParityEven:
            settings.c_cflag |= PARENB;
            break;
        case kParityMark:
            settings.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        default:
            break;
    }
    // termios has no one and a half stop bits; two is the nearest that a receiver set to one
    // and a half still accepts.
    if (stopBitsCode(stopBits) != kOneStopBit) {
        settings.c_cflag |= CSTOPB;
    }
    // Reads only ask for bytes already queued, so they return at once whatever VMIN says.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0 ||
        tcsetattr(fd, TCSANOW, &settings) != 0) {
        return false;
    }
    // A pseudo-terminal has no modem lines and answers ENOTTY or EINVAL.
    const int rts = TIOCM_RTS;
    if (ioctl(fd, TIOCMBIS, &rts) != 0 && errno != ENOTTY && errno != EINVAL) {
        return false;
    }
    tcflush(fd, TCIOFLUSH);
    return true;
}

bool KVSerialPort::open(int portNumber, int baudRate, char parity, int dataBits, int stopBits) {
    const int fd = openDevice(portNumber);
    if (fd < 0) {
        return false;
    }
    // The device is closed again rather than left open half configured.
    if (!applyLineSettings(fd, baudRate, parity, dataBits, stopBits)) {
        releaseDevice(fd);
        return false;
    }
    publish(fd, portNumber);
    return true;
}

bool KVSerialPort::openPort(int portNumber) {
    const int fd = openDevice(portNumber);
    if (fd < 0) {
        return false;
    }
    publish(fd, portNumber);
    return true;
}

void KVSerialPort::close() {
    std::lock_guard lock(m_closeMutex);
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        releaseDevice(fd);
    }
}

bool KVSerialPort::closePort() {
    if (!isOpen()) {
        return false;
    }
    close();
    return true;
}

bool KVSerialPort::isOpen() const {
    return m_fd.load() >= 0;
}

int KVSerialPort::portNumber() const {
    return m_portNumber.load();
}

void KVSerialPort::setPortNumber(int portNumber) {
    m_portNumber.store(portNumber);
}

int KVSerialPort::bytesAvailable() const {
    const int fd = m_fd.load();
    int queued = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &queued) != 0 || queued < 0) {
        return 0;
    }
    return queued;
}

bool KVSerialPort::setReadIntervalTimeout(int milliseconds) {
    const int fd = m_fd.load();
    termios settings{};
    if (fd < 0 || tcgetattr(fd, &settings) != 0) {
        return false;
    }
    // The inter-byte timer counts tenths of a second; a started tenth counts whole.
    const int tenths = milliseconds <= 0 ? 0 : (milliseconds + 99) / 100;
    settings.c_cc[VTIME] = static_cast<cc_t>(tenths > 255 ? 255 : tenths);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool KVSerialPort::setNonBlocking(bool nonBlocking) {
    m_nonBlocking.store(nonBlocking);
    return true;
}

int KVSerialPort::read(char* buffer, int maxLength) {
    if (buffer == nullptr || maxLength <= 0) {
        return 0;
    }
    int queued = bytesAvailable();
    while (queued <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (m_nonBlocking.load() || !isOpen()) {
            return 0;
        }
        queued = bytesAvailable();
    }
    const int fd = m_fd.load();
    const std::size_t wanted = static_cast<std::size_t>(queued < maxLength ? queued : maxLength);
    ssize_t got;
    do {
        got = ::read(fd, buffer, wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        tcflush(fd, TCIFLUSH);
        return -1;
    }
    return static_cast<int>(got);
}

int KVSerialPort::write(const char* data, int length) {
    std::lock_guard lock(m_closeMutex);
    const int fd = m_fd.load();
    if (fd < 0) {
        return 0;
    }
    if (data == nullptr || length < 0) {
        return -1;
    }
    std::size_t written = 0;
    const std::size_t total = static_cast<std::size_t>(length);
    while (written < total) {
        const ssize_t n = ::write(fd, data + written, total - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            tcflush(fd, TCOFLUSH);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    return length;
}
