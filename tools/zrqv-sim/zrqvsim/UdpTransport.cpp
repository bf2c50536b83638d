/*
 * Opens non-blocking IPv4 datagram sockets and sends lists of datagrams through them in batches. A
 * descriptor from bindSocket belongs to the caller until a UdpTransport is built on it, whose
 * destructor then closes it.
 */
#include "zrqvsim/UdpTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace zrqvsim {

std::string Peer::text() const {
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, buffer, sizeof buffer);
    return std::string(buffer) + ":" + std::to_string(ntohs(address.sin_port));
}

UdpTransport::~UdpTransport() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int UdpTransport::bindSocket(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int sendBuffer = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    const int receiveBuffer = 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        ::close(fd);
        // inet_pton returns 0 for malformed text without setting errno, so the reason is set here
        // for the caller.
        errno = EINVAL;
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // close may overwrite errno, so the bind error is saved first and restored for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Works through the list in groups of up to 64, one system call each. The message headers only
// point at the caller's strings and address, which must stay unchanged until the call returns.
void UdpTransport::send(const Peer& peer, const std::vector<std::string>& datagrams) {
    if (!peer.valid || datagrams.empty()) {
        return;
    }
    constexpr std::size_t kBatch = 64;
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    std::size_t next = 0;
    while (next < datagrams.size()) {
        const std::size_t count = std::min(kBatch, datagrams.size() - next);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& datagram = datagrams[next + i];
            vectors[i].iov_base = const_cast<char*>(datagram.data());
            vectors[i].iov_len = datagram.size();
            messages[i] = mmsghdr{};
            messages[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&peer.address);
            messages[i].msg_hdr.msg_namelen = sizeof peer.address;
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(m_fd, messages, static_cast<unsigned>(count), 0);
        if (sent <= 0) {
            // A full send buffer or an unreachable host: this batch is lost.
            m_sendErrors.fetch_add(count, std::memory_order_relaxed);
            next += count;
            continue;
        }
        // The kernel may accept only part of a batch, so the next one starts at the first datagram
        // not taken: if 40 of the first 64 go out, it starts at index 40.
        next += static_cast<std::size_t>(sent);
    }
}

}  // namespace zrqvsim
