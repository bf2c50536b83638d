#pragma once
// Where a controller's frames go: its own UDP socket (replies leave from the controller's
// address to the requester's address and port) or the master side of its pseudo-terminal.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zrqvsim {

struct Peer {
    sockaddr_in address{};
    bool valid = false;

    std::string text() const;
};

class Transport {
  public:
    virtual ~Transport() = default;
    // Sends each datagram whole. Errors and short writes are counted, never retried: a
    // controller does not wait for a slow host.
    virtual void send(const Peer& peer, const std::vector<std::string>& datagrams) = 0;

    std::uint64_t sendErrors() const { return m_sendErrors.load(std::memory_order_relaxed); }

  protected:
    std::atomic<std::uint64_t> m_sendErrors{0};
};

}  // namespace zrqvsim
