#pragma once
// A clock a test moves by hand. A receiver given it sees time pass only when the test moves it:
// a pause in the traffic, the next second of reports or a callback interval comes when the test
// says so, never after a sleep, and a slow machine cannot stretch the time a test measures.

#include <atomic>
#include <cstdint>

#include "KVClock.h"

class ManualClock final : public KVClock {
  public:
    std::int64_t microseconds() const override { return m_microseconds.load(); }
    std::int64_t milliseconds() const { return microseconds() / 1000; }
    void advanceMs(std::int64_t milliseconds) { m_microseconds.fetch_add(milliseconds * 1000); }

  private:
    // Far from zero, like the steady clock: the receiver takes a zero stamp for "never".
    std::atomic<std::int64_t> m_microseconds{1'000'000'000'000};
};
