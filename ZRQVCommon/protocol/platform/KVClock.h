#pragma once
// The SDK's one millisecond clock: steady, 64-bit, for send stamps, reply windows and the
// heartbeat. Thread periods sleep to absolute deadlines on the same steady clock.
//
// A receiver (and its frame parser) reads the steady clock directly unless it was given a KVClock
// of its own: a clock that a test moves by hand, so that what depends on time passing (a pause in
// the traffic, the once-a-second reports, a reply's deadline, a callback interval) happens when
// the test says so instead of after a sleep. Without one, a time read costs a null test and the
// inline steady read, no call through a pointer.

#include <chrono>
#include <cstdint>

inline std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline std::int64_t steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class KVClock {
  public:
    virtual ~KVClock() = default;
    // Microseconds on this clock; only differences between readings mean anything. Read from
    // several threads at once.
    virtual std::int64_t microseconds() const = 0;

    // Time on the given clock, or on the steady clock when there is none.
    static std::int64_t readMilliseconds(const KVClock* clock) {
        return clock != nullptr ? clock->microseconds() / 1000 : steadyMilliseconds();
    }
    static std::int64_t readMicroseconds(const KVClock* clock) {
        return clock != nullptr ? clock->microseconds() : steadyMicroseconds();
    }
    // The steady moment to wake at for deadlineMs on the given clock: the deadline itself on the
    // steady clock; on another clock, when it would come if that clock ran at the steady pace
    // from now. A waiter reads the clock again when it wakes, so a clock moved meanwhile is
    // seen at the next wake (or notification) at the latest.
    static std::chrono::steady_clock::time_point wakeAt(const KVClock* clock,
                                                        std::int64_t deadlineMs) {
        if (clock == nullptr) {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs));
        }
        return std::chrono::steady_clock::now() +
               std::chrono::milliseconds(deadlineMs - readMilliseconds(clock));
    }

  protected:
    KVClock() = default;
    KVClock(const KVClock&) = default;
    KVClock& operator=(const KVClock&) = default;
};
