#pragma once
// Datagrams a controller sends later (delayed, late and duplicate replies, slow commands). The
// pump thread sends what is due every tick. Bounded: beyond kCapacity entries a new one is
// dropped and counted.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zrqvsim/Transport.h"

namespace zrqvsim {

class TimedQueue {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kCapacity = 65536;

    void push(Clock::time_point due, Transport* transport, const Peer& peer, std::string datagram);
    // Sends every entry due at now, earliest first.
    void sendDue(Clock::time_point now);
    void clear();
    std::size_t size() const;
    std::uint64_t dropped() const;

  private:
    struct Entry {
        Transport* transport;
        Peer peer;
        std::string datagram;
    };
    mutable std::mutex m_mutex;
    std::multimap<Clock::time_point, Entry> m_entries;
    std::uint64_t m_dropped = 0;
};

}  // namespace zrqvsim
