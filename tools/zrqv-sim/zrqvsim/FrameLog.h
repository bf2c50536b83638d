#pragma once
// Every request frame a controller received, in arrival order, for tests to inspect. Bounded:
// past kCapacity entries the oldest are dropped and counted.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zrqvsim/Request.h"

namespace zrqvsim {

enum class Arrival { Unicast, Broadcast, Serial };

struct LoggedFrame {
    std::chrono::steady_clock::time_point time;
    Arrival arrival = Arrival::Unicast;
    std::string sourceAddress;  // "a.b.c.d:port", or the pseudo-terminal path
    Request request;
    bool addressed = false;  // the id was the controller's own or -1
    bool known = false;      // a command row matched code, flag and payload length
};

class FrameLog {
  public:
    static constexpr std::size_t kCapacity = 65536;

    void append(LoggedFrame frame);
    std::vector<LoggedFrame> snapshot() const;
    void clear();
    std::uint64_t dropped() const;

    // Waits until a frame logged from now on or already present matches; returns it.
    std::optional<LoggedFrame> waitFor(const std::function<bool(const LoggedFrame&)>& match,
                                       std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<LoggedFrame> m_frames;
    std::uint64_t m_dropped = 0;
};

}  // namespace zrqvsim
