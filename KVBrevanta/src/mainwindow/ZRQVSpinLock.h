#pragma once
// Holds a one-byte spin lock (0 free, 1 held) for a scope. The holders keep it for a few list
// operations only, so a waiter spins and yields instead of sleeping.

#include <atomic>
#include <thread>

class ZRQVSpinLock {
  public:
    explicit ZRQVSpinLock(std::atomic<char>& flag) : m_flag(flag) {
        char expected = 0;
        while (!m_flag.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            expected = 0;
            std::this_thread::yield();
        }
    }
    ~ZRQVSpinLock() { m_flag.store(0, std::memory_order_release); }
    ZRQVSpinLock(const ZRQVSpinLock&) = delete;
    ZRQVSpinLock& operator=(const ZRQVSpinLock&) = delete;

  private:
    std::atomic<char>& m_flag;
};
