/*
 * Creates a pseudo-terminal pair and sends reply bytes by writing to its master side. open must
 * succeed before send has a descriptor to write to; both descriptors belong to this object and are
 * closed with it.
 */
#include "zrqvsim/PtyTransport.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zrqvsim {

PtyTransport::~PtyTransport() {
    if (m_slave >= 0) {
        ::close(m_slave);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}

bool PtyTransport::open(std::string* error) {
    // Zeroed first, because cfmakeraw only adjusts flags and leaves other members as they were.
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&raw, B115200);
    char name[256] = {};
    // Passing the settings here makes the slave raw from the moment it is handed over. The name
    // buffer has to hold the whole path, as openpty is given no size.
    if (::openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        if (error != nullptr) {
            *error = std::string("openpty: ") + std::strerror(errno);
        }
        return false;
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = name;
    return true;
}

// The peer is ignored, since a serial line has a single far end.
void PtyTransport::send(const Peer&, const std::vector<std::string>& datagrams) {
    for (const std::string& datagram : datagrams) {
        std::size_t written = 0;
        while (written < datagram.size()) {
            const ssize_t n =
                ::write(m_master, datagram.data() + written, datagram.size() - written);
            if (n > 0) {
                // The master is non-blocking and may take only part of a datagram, so the loop
                // resumes behind the bytes accepted.
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The line is full (nobody reads the slave side): the rest is lost, as on a wire.
            m_sendErrors.fetch_add(1, std::memory_order_relaxed);
            // If 60 of 100 bytes went out, 40 are counted; the next datagram is still tried.
            m_droppedBytes.fetch_add(datagram.size() - written, std::memory_order_relaxed);
            break;
        }
    }
}

}  // namespace zrqvsim
