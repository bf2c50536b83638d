#pragma once
// The SDK's one-byte locks: 0 free, 1 held, not recursive. A waiter spins briefly and then
// yields its processor, so on a two-core machine a waiting caller never starves the listener or
// worker that would let it go on.

#include <atomic>
#include <cstdint>
#include <thread>

using SpinLockByte = std::atomic<std::uint8_t>;

inline void acquireSpinLock(SpinLockByte& lock) {
    for (unsigned spins = 0;; ++spins) {
        std::uint8_t expected = 0;
        if (lock.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
            return;
        }
        if (spins >= 64) {
            std::this_thread::yield();
        }
    }
}

inline bool tryAcquireSpinLock(SpinLockByte& lock) {
    std::uint8_t expected = 0;
    return lock.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                        std::memory_order_relaxed);
}

inline void releaseSpinLock(SpinLockByte& lock) { lock.exchange(0, std::memory_order_release); }

// Scope guard: releases on every path, the exception path included.
class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLockByte& lock) : m_lock(lock) { acquireSpinLock(m_lock); }
    ~SpinLockGuard() { releaseSpinLock(m_lock); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLockByte& m_lock;
};
