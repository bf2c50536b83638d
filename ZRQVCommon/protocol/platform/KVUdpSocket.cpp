#include "KVUdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kMinPort = 1024;
constexpr int kMaxPort = 65535;

// Asks for the wanted receive buffer (past the system limit where the process may) and returns
// the payload room the kernel granted: Linux reports twice the room it reserves for payload.
int enlargeReceiveBuffer(int socket) {
    const int wanted = KVUdpSocket::kWantedReceiveBuffer;
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof(wanted)) != 0) {
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
    }
    int reported = 0;
    socklen_t length = sizeof(reported);
    if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &reported, &length) != 0) {
        return 0;
    }
    return reported / 2;
}

}  // namespace

KVUdpSocket::KVUdpSocket() = default;

KVUdpSocket::~KVUdpSocket() {
    close();
}

bool KVUdpSocket::open(int localPort) {
    if (isOpen()) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        return false;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
    // No address reuse: on Linux the last socket bound to a shared port takes every unicast
    // reply, so a second program on this port would silently cut the first one off its
    // controllers. The second bind fails instead.

    // A smaller grant is no failure; the caller reads receiveBufferSize() and tells the user.
    m_receiveBufferSize = enlargeReceiveBuffer(fd);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = m_localIp;
    local.sin_port = htons(static_cast<std::uint16_t>(localPort));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(fd);
        return false;
    }
    m_localPort = localPort;
    m_socket.store(fd);
    if (!setNonBlocking(true)) {
        close();
        return false;
    }
    return true;
}

bool KVUdpSocket::close() {
    std::lock_guard lock(m_closeMutex);
    const int fd = m_socket.exchange(-1);
    if (fd < 0) {
        return false;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return true;
}

bool KVUdpSocket::isOpen() const {
    return m_socket.load() >= 0;
}

bool KVUdpSocket::shutdown() {
    const int fd = m_socket.load();
    if (fd < 0) {
        return false;
    }
    // An unconnected UDP socket answers ENOTCONN, but the reader is woken all the same.
    ::shutdown(fd, SHUT_RDWR);
    return true;
}

bool KVUdpSocket::setLocalPort(int port) {
    if (port < kMinPort || port > kMaxPort) {
        return false;
    }
    m_localPort = port;
    return true;
}

int KVUdpSocket::localPort() const {
    return m_localPort;
}

bool KVUdpSocket::setRemotePort(int port) {
    if (port < kMinPort || port > kMaxPort) {
        return false;
    }
    m_remotePortNet = htons(static_cast<std::uint16_t>(port));
    return true;
}

std::uint32_t KVUdpSocket::setLocalIp(const char* dottedText) {
    m_localIp = dottedText != nullptr ? inet_addr(dottedText) : INADDR_NONE;
    return m_localIp;
}

std::uint32_t KVUdpSocket::localIp() const {
    return m_localIp;
}

bool KVUdpSocket::setRemoteIp(const char* dottedText) {
    in_addr address{};
    if (dottedText == nullptr || inet_pton(AF_INET, dottedText, &address) != 1) {
        return false;
    }
    m_remoteIp = address.s_addr;
    m_hasRemoteIp = true;
    return true;
}

std::uint32_t KVUdpSocket::remoteIp() const {
    return m_remoteIp;
}

bool KVUdpSocket::setNonBlocking(bool nonBlocking) {
    const int fd = m_socket.load();
    if (fd < 0) {
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, wanted) == 0;
}

int KVUdpSocket::receive(char* buffer, int size) {
    int sender = -1;
    return receiveFrom(buffer, size, &sender);
}

int KVUdpSocket::receiveFrom(char* buffer, int size, int* sender) {
    if (sender != nullptr) {
        *sender = -1;
    }
    const int fd = m_socket.load();
    if (fd < 0 || buffer == nullptr || size < 0) {
        return -1;
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // MSG_TRUNC makes recvfrom report the datagram's real length, so a longer one is noticed
    // instead of being cut silently to the buffer.
    const ssize_t received = ::recvfrom(fd, buffer, static_cast<std::size_t>(size), MSG_TRUNC,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received > size) {
        m_oversizeDrops.fetch_add(1, std::memory_order_relaxed);
        errno = EMSGSIZE;
        return -1;
    }
    if (received > 0 && sender != nullptr) {
        *sender = static_cast<int>(from.sin_addr.s_addr);
    }
    return static_cast<int>(received);
}

KVUdpSocket::Batch::Batch()
    : m_storage(std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(kCapacity) *
                                                       kMaxDatagram)) {
    for (int i = 0; i < kCapacity; ++i) {
        m_buffers[i].iov_base = m_storage.get() + i * kMaxDatagram;
        m_buffers[i].iov_len = kMaxDatagram;
    }
}

int KVUdpSocket::receiveBatch(Batch& batch, bool wait) {
    batch.m_count = 0;
    const int fd = m_socket.load();
    if (fd < 0) {
        return 0;
    }
    for (int i = 0; i < Batch::kCapacity; ++i) {
        msghdr& header = batch.m_messages[i].msg_hdr;
        header = msghdr{};
        header.msg_name = &batch.m_senders[i];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &batch.m_buffers[i];
        header.msg_iovlen = 1;
        batch.m_messages[i].msg_len = 0;
    }
    // MSG_WAITFORONE: block for the first datagram only; MSG_TRUNC: report a datagram's real
    // length, so a longer one is noticed instead of being cut silently to the buffer.
    const int received = ::recvmmsg(fd, batch.m_messages.data(), Batch::kCapacity,
                                    (wait ? MSG_WAITFORONE : MSG_DONTWAIT) | MSG_TRUNC, nullptr);
    if (received <= 0) {
        return 0;
    }
    // Oversized datagrams leave the batch; the others close up behind them.
    int kept = 0;
    for (int i = 0; i < received; ++i) {
        const mmsghdr& message = batch.m_messages[i];
        if (message.msg_len > static_cast<unsigned>(kMaxDatagram) ||
            (message.msg_hdr.msg_flags & MSG_TRUNC) != 0 || message.msg_len == 0) {
            if (message.msg_len != 0) {
                m_oversizeDrops.fetch_add(1, std::memory_order_relaxed);
            }
            continue;
        }
        if (kept != i) {
            std::memcpy(batch.m_storage.get() + kept * kMaxDatagram,
                        batch.m_storage.get() + i * kMaxDatagram, message.msg_len);
            batch.m_messages[kept].msg_len = message.msg_len;
            batch.m_senders[kept] = batch.m_senders[i];
        }
        ++kept;
    }
    batch.m_count = kept;
    return kept;
}

bool KVUdpSocket::setReceiveTimeout(int milliseconds) {
    const int fd = m_socket.load();
    if (fd < 0) {
        return false;
    }
    timeval timeout{};
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

int KVUdpSocket::send(const char* data, int length) {
    if (!m_hasRemoteIp) {
        return -1;
    }
    return sendTo(data, length, m_remoteIp);
}

int KVUdpSocket::sendTo(const char* data, int length, std::uint32_t ipv4) {
    std::lock_guard lock(m_closeMutex);
    const int fd = m_socket.load();
    if (fd < 0 || data == nullptr || length < 0) {
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ipv4;
    to.sin_port = m_remotePortNet;
    return static_cast<int>(::sendto(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
}

int KVUdpSocket::receiveBufferSize() const {
    return m_receiveBufferSize;
}

std::uint64_t KVUdpSocket::oversizeDrops() const {
    return m_oversizeDrops.load(std::memory_order_relaxed);
}
