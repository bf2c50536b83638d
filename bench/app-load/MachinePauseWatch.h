#pragma once
// Pauses of the whole machine. A virtual machine's host can stop every virtual CPU at once for
// tens of milliseconds; the guest does not count that as steal time, and a thread that was on a
// CPU then looks as if it ran (or waited for a core) the whole time. Two threads, each held on a
// CPU of its own, sleep kIntervalMs at a time and note every wake-up that came more than
// kLateAboveMs late; a span in which both were late is a span in which neither CPU ran, and a
// late tick of the GUI thread that falls in it says nothing about the program.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class MachinePauseWatch {
  public:
    MachinePauseWatch();
    ~MachinePauseWatch();
    MachinePauseWatch(const MachinePauseWatch&) = delete;
    MachinePauseWatch& operator=(const MachinePauseWatch&) = delete;

    // The watching threads (their CPU is the bench's, not the program's).
    std::set<int> threadIds() const;
    // Milliseconds of [fromNs, toNs] (steady clock) in which neither watcher ran.
    double pausedMs(std::int64_t fromNs, std::int64_t toNs) const;

    static std::int64_t nowNs();

  private:
    static constexpr int kIntervalMs = 5;
    static constexpr int kLateAboveMs = 10;

    struct Gap {
        std::int64_t fromNs;  // the wake-up was due
        std::int64_t toNs;    // it came
    };
    struct Watcher {
        std::thread thread;
        std::atomic<pid_t> tid{0};
        std::vector<Gap> gaps;  // guarded by m_mutex
    };
    void watch(Watcher& watcher, int cpu);

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    Watcher m_watchers[2];
};
