/*
 * Two threads, pinned to the first and the last CPU, sleep towards absolute deadlines and note
 * each late wake-up as a gap in their own list, under one shared mutex. A query intersects the two
 * lists and reports the longest span they share. The constructor returns only when both threads
 * have published their ids, so threadIds() is complete from then on; the destructor raises the
 * stop flag and joins them.
 */
#include "MachinePauseWatch.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

MachinePauseWatch::MachinePauseWatch() {
    // The first and the last CPU: a pause of one CPU alone is not a pause of the machine.
    const long cpus = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    const int cpu[2] = {0, static_cast<int>(cpus - 1)};
    for (int i = 0; i < 2; ++i) {
        // The index and the CPU are captured by value, since the loop moves on before the thread
        // may have read them.
        m_watchers[i].thread = std::thread([this, i, c = cpu[i]] { watch(m_watchers[i], c); });
    }
    for (Watcher& watcher : m_watchers) {
        while (watcher.tid.load() == 0) {
            std::this_thread::yield();
        }
    }
}

MachinePauseWatch::~MachinePauseWatch() {
    m_stop.store(true);
    for (Watcher& watcher : m_watchers) {
        watcher.thread.join();
    }
}

// On Linux this is CLOCK_MONOTONIC, the clock watch() sleeps on; deadlines and wake-up times
// compare only because both agree.
std::int64_t MachinePauseWatch::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::set<int> MachinePauseWatch::threadIds() const {
    std::set<int> ids;
    for (const Watcher& watcher : m_watchers) {
        ids.insert(watcher.tid.load());
    }
    return ids;
}

void MachinePauseWatch::watch(Watcher& watcher, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
    watcher.tid.store(::gettid());
    constexpr std::int64_t kIntervalNs = std::int64_t{kIntervalMs} * 1000000;
    constexpr std::int64_t kLateAboveNs = std::int64_t{kLateAboveMs} * 1000000;
    while (!m_stop.load()) {
        // Taken afresh each round, so one long pause leaves one gap and not a chain of missed
        // deadlines.
        const std::int64_t due = nowNs() + kIntervalNs;
        const timespec wake{static_cast<time_t>(due / 1000000000),
                            static_cast<long>(due % 1000000000)};
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
        const std::int64_t woke = nowNs();
        // Waking 8 ms late is ignored, 12 ms late is kept. The gap starts at the due time, so it
        // holds the full 12 ms.
        if (woke - due > kLateAboveNs) {
            std::lock_guard<std::mutex> guard(m_mutex);
            watcher.gaps.push_back(Gap{due, woke});
        }
    }
}

// A watcher's gaps follow one another in time, so the gaps that reach into [fromNs, toNs] are a
// run found by a binary search; on a loaded machine there can be many thousands of them.
double MachinePauseWatch::pausedMs(std::int64_t fromNs, std::int64_t toNs) const {
    // Held to the end, because a watcher's push_back could invalidate the iterators used below.
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto reaching = [&](const std::vector<Gap>& gaps) {
        auto first = std::partition_point(gaps.begin(), gaps.end(),
                                          [&](const Gap& gap) { return gap.toNs <= fromNs; });
        auto last = std::partition_point(first, gaps.end(),
                                         [&](const Gap& gap) { return gap.fromNs < toNs; });
        return std::make_pair(first, last);
    };
    const auto [firstA, lastA] = reaching(m_watchers[0].gaps);
    const auto [firstB, lastB] = reaching(m_watchers[1].gaps);
    // The longest single overlap, not the sum: shared pauses of 20 and 30 ms give 30. Gaps of
    // 100–130 and 110–140 ms asked for up to 125 give 15. Starting at 0 drops pairs that do not
    // overlap, whose difference is negative.
    std::int64_t most = 0;
    for (auto a = firstA; a != lastA; ++a) {
        for (auto b = firstB; b != lastB; ++b) {
            const std::int64_t from = std::max({a->fromNs, b->fromNs, fromNs});
            const std::int64_t to = std::min({a->toNs, b->toNs, toNs});
            most = std::max(most, to - from);
        }
    }
    return static_cast<double>(most) / 1e6;
}
