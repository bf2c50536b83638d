#pragma once
// Shared by the transport tests: descriptor counting and a pseudo-terminal registered under a
// COM number.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

inline int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// A pseudo-terminal whose device path stands under ZRQV_COM<n> for its lifetime. The slave
// descriptor stays open here so the terminal's settings can be inspected and the line does not
// hang up between opens of the port under test.
class RegisteredPty {
  public:
    explicit RegisteredPty(int comNumber) : m_variable("ZRQV_COM" + std::to_string(comNumber)) {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        // The master side raw as well, so test bytes are not echoed back or edited.
        termios settings{};
        tcgetattr(m_master, &settings);
        cfmakeraw(&settings);
        tcsetattr(m_master, TCSANOW, &settings);
        m_path = ttyname(m_slave);
        setenv(m_variable.c_str(), m_path.c_str(), 1);
    }
    ~RegisteredPty() {
        unsetenv(m_variable.c_str());
        if (m_master >= 0) {
            close(m_master);
        }
        if (m_slave >= 0) {
            close(m_slave);
        }
    }
    RegisteredPty(const RegisteredPty&) = delete;
    RegisteredPty& operator=(const RegisteredPty&) = delete;

    bool valid() const { return m_master >= 0 && !m_path.empty(); }
    int master() const { return m_master; }
    int slave() const { return m_slave; }
    const std::string& path() const { return m_path; }

    bool writeMaster(const std::string& bytes) const {
        return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Waits until the terminal holds `count` input bytes for whoever reads the slave side.
    bool waitQueued(int count, int timeoutMs = 3000) const {
        for (int waited = 0; waited < timeoutMs; ++waited) {
            int queued = 0;
            if (ioctl(m_slave, FIONREAD, &queued) == 0 && queued >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Reads from the master until `count` bytes came or a generous deadline passed.
    std::string readMaster(std::size_t count, int timeoutMs = 3000) const {
        std::string got;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd waiting{m_master, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof(buffer));
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return got;
    }

  private:
    std::string m_variable;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

// Repeats `read` (a callable taking buffer and maximum) until `count` bytes came or the
// deadline passed.
template <typename Read>
std::string readUntil(Read read, std::size_t count, int timeoutMs = 3000) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        char buffer[4096];
        const int n = read(buffer, static_cast<int>(sizeof(buffer)));
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return got;
}
