#pragma once
// Polling with a deadline: tests wait for an outcome instead of sleeping a fixed time.

#include <chrono>
#include <functional>
#include <thread>

namespace testwait {

// Checks condition every millisecond until it holds (true) or timeoutMs passed (false).
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testwait
