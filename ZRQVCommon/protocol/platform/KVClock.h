#pragma once
// The SDK's one millisecond clock: steady, 64-bit, for send stamps, reply windows and the
// heartbeat. Thread periods sleep to absolute deadlines on the same steady clock.

#include <chrono>
#include <cstdint>

inline std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
