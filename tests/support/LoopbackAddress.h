#pragma once
// Loopback addresses and ports for tests that open sockets: a free UDP port on an address, and
// dotted text as the SDK's address record and address key.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ZRQVTypes.h"

namespace loopback {

// A UDP port nobody uses on this address right now: the kernel picks one for a probe socket.
// Tests take addresses of a simulator network of their own, so nobody else takes the port
// meanwhile. 0 when none could be had.
inline int freeUdpPort(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    int port = 0;
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        port = ntohs(local.sin_port);
    }
    ::close(fd);
    return port;
}

inline ZRQV_IPAddr parseAddress(const std::string& dotted) {
    ZRQV_IPAddr address{};
    unsigned octets[4] = {0, 0, 0, 0};
    std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &octets[0], &octets[1], &octets[2], &octets[3]);
    for (int i = 0; i < 4; ++i) {
        address.octets[i] = static_cast<std::uint8_t>(octets[i]);
    }
    return address;
}

// The SDK's address key: the IPv4 address with its first octet in the lowest byte.
inline int addressKeyOf(const ZRQV_IPAddr& address) {
    return static_cast<int>(
        std::uint32_t{address.octets[0]} | (std::uint32_t{address.octets[1]} << 8) |
        (std::uint32_t{address.octets[2]} << 16) | (std::uint32_t{address.octets[3]} << 24));
}

}  // namespace loopback
