#pragma once
// One controller's UDP socket, bound to its own address and port 8001.

#include <string>

#include "zrqvsim/Transport.h"

namespace zrqvsim {

class UdpTransport final : public Transport {
  public:
    // Takes ownership of a bound socket.
    explicit UdpTransport(int fd) : m_fd(fd) {}
    ~UdpTransport() override;
    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    void send(const Peer& peer, const std::vector<std::string>& datagrams) override;
    int fd() const { return m_fd; }

    // A UDP socket bound to address:port, non-blocking, with a large send buffer; -1 and errno
    // on failure. SO_REUSEADDR is deliberately not set: a second simulator on the same
    // network must fail to bind, which is how parallel tests find a free network.
    static int bindSocket(const std::string& address, int port);

  private:
    int m_fd = -1;
};

}  // namespace zrqvsim
