// The keyed multi-queue pool: per-key order, queue choice, front tasks, refusal and shutdown.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "KVMultiQueueThreadPool.h"

using kvc::KVMultiQueueThreadPool;
using kvc::TaskOption;

namespace {

// A task that blocks until the test opens the gate; tells when it has started.
class Gate {
  public:
    void waitOpen() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void waitForWaiters(int count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waiting >= count; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

TaskOption keyed(std::intptr_t key, int toFront = 0) {
    return TaskOption{toFront, key, false};
}

unsigned hardwareThreads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

TEST(ThreadPool, WorkerCountIsCappedByHardwareAndZeroRefusesEverything) {
    KVMultiQueueThreadPool capped(100);
    EXPECT_EQ(capped.workerCount(), std::min(100u, hardwareThreads()));
    EXPECT_TRUE(capped.isRunning());

    KVMultiQueueThreadPool one(1);
    EXPECT_EQ(one.workerCount(), 1u);

    KVMultiQueueThreadPool none(0);
    EXPECT_EQ(none.workerCount(), 0u);
    EXPECT_FALSE(none.isRunning());
    bool ran = false;
    EXPECT_FALSE(none.post([&] { ran = true; }, keyed(1)));
    TaskOption option = keyed(1);
    option.accepted = true;
    auto future = none.submit(option, [] { return 7; });
    EXPECT_FALSE(option.accepted);
    EXPECT_THROW(future.get(), std::future_error);
    EXPECT_FALSE(ran);
}

TEST(ThreadPool, EmptyTaskIsRefused) {
    KVMultiQueueThreadPool pool(2);
    EXPECT_FALSE(pool.post(KVMultiQueueThreadPool::Task(), keyed(1)));
}

TEST(ThreadPool, SubmitPassesArgumentsAndKeepsExceptionsInTheFuture) {
    KVMultiQueueThreadPool pool(2);
    TaskOption option = keyed(3);
    auto sum = pool.submit(
        option, [](int a, int b) { return a + b; }, 2, 5);
    ASSERT_TRUE(option.accepted);
    EXPECT_EQ(sum.get(), 7);

    auto failing = pool.submit(option, []() -> int { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(option.accepted);
    EXPECT_THROW(failing.get(), std::runtime_error);

    // The worker survives a throwing submit task.
    auto after = pool.submit(option, [] { return true; });
    EXPECT_TRUE(after.get());
}

TEST(ThreadPool, TasksOfOneKeyRunInOrderAndNeverOverlap) {
    constexpr int kKeys = 16;
    constexpr int kTasksPerKey = 1000;
    KVMultiQueueThreadPool pool(100);

    std::vector<std::vector<int>> sequences(kKeys);
    std::vector<std::atomic<int>> inFlight(kKeys);
    std::atomic<int> overlaps{0};
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    // Two producers, each owning half the keys, so each key's posting order is well defined.
    for (int producer = 0; producer < 2; ++producer) {
        producers.emplace_back([&, producer] {
            std::mt19937 random(static_cast<unsigned>(producer + 1));
            for (int i = 0; i < kTasksPerKey; ++i) {
                for (int key = producer; key < kKeys; key += 2) {
                    const bool spin = random() % 8 == 0;
                    const bool posted = pool.post(
                        [&, key, i, spin] {
                            if (inFlight[key].fetch_add(1) != 0) {
                                ++overlaps;
                            }
                            sequences[key].push_back(i);
                            if (spin) {
                                std::this_thread::yield();
                            }
                            inFlight[key].fetch_sub(1);
                            ++done;
                        },
                        keyed(1000 + key));
                    ASSERT_TRUE(posted);
                }
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    // Every task was queued; a barrier task per key drains them.
    for (int key = 0; key < kKeys; ++key) {
        TaskOption option = keyed(1000 + key);
        pool.submit(option, [] {}).wait();
    }
    EXPECT_EQ(done.load(), kKeys * kTasksPerKey);
    EXPECT_EQ(overlaps.load(), 0);
    for (int key = 0; key < kKeys; ++key) {
        ASSERT_EQ(sequences[key].size(), static_cast<std::size_t>(kTasksPerKey));
        EXPECT_TRUE(std::is_sorted(sequences[key].begin(), sequences[key].end())) << key;
    }
}

// Two workers are what a two-core machine gives a pool; both queue-choice rules show with two.
TEST(ThreadPool, NewKeyTakesTheQueueWithFewestWaitingTasks) {
    if (hardwareThreads() < 2) {
        GTEST_SKIP() << "needs two workers";
    }
    KVMultiQueueThreadPool pool(2);
    Gate gate;
    enum : std::intptr_t { A = 1, B, C, D };

    // Every queue empty: a new key gets queue 0 although worker 0 is busy.
    ASSERT_TRUE(pool.post([&] { gate.waitOpen(); }, keyed(A)));
    gate.waitForWaiters(1);
    ASSERT_TRUE(pool.post([] {}, keyed(B)));
    EXPECT_EQ(pool.queueOf(B), 0);
    ASSERT_TRUE(pool.post([] {}, keyed(A)));  // queue 0 now holds two waiting tasks

    ASSERT_TRUE(pool.post([&] { gate.waitOpen(); }, keyed(C)));
    EXPECT_EQ(pool.queueOf(C), 1);
    gate.waitForWaiters(2);
    ASSERT_TRUE(pool.post([] {}, keyed(C)));  // waiting tasks per queue: 2, 1

    // Not the lowest queue: the one with fewer waiting tasks.
    ASSERT_TRUE(pool.post([] {}, keyed(D)));
    EXPECT_EQ(pool.queueOf(D), 1);
    EXPECT_EQ(pool.queueOf(999), -1);
    gate.open();
}

TEST(ThreadPool, TiesGoToTheLowestQueueAndAKeyKeepsItsQueue) {
    if (hardwareThreads() < 2) {
        GTEST_SKIP() << "needs two workers";
    }
    Gate gate;
    std::mutex orderMutex;
    std::vector<int> order;
    const auto note = [&](int value) {
        std::lock_guard lock(orderMutex);
        order.push_back(value);
    };
    // Declared after what its tasks write to, so it joins its workers before that goes: the
    // front task on queue 1 is not waited for and may note itself after the check.
    KVMultiQueueThreadPool pool(2);
    enum : std::intptr_t { A = 1, B, F };

    ASSERT_TRUE(pool.post(
        [&] {
            gate.waitOpen();
            note(1);
        },
        keyed(A)));
    gate.waitForWaiters(1);
    // No task waits anywhere: queue 0 wins the tie, although its worker is busy.
    ASSERT_TRUE(pool.post([&] { note(2); }, keyed(B)));
    EXPECT_EQ(pool.queueOf(B), 0);
    ASSERT_TRUE(pool.post([&] { note(3); }, keyed(A)));

    // A stays on queue 0 although it is the longer queue.
    ASSERT_TRUE(pool.post([&] { note(4); }, keyed(A)));
    EXPECT_EQ(pool.queueOf(A), 0);

    // A front task runs right after the running one, before everything waiting.
    ASSERT_TRUE(pool.post([&] { note(5); }, keyed(F, 0)));
    EXPECT_EQ(pool.queueOf(F), 1);
    ASSERT_TRUE(pool.post([&] { note(0); }, keyed(A, 1)));
    gate.open();
    TaskOption option = keyed(A);
    pool.submit(option, [] {}).wait();
    std::lock_guard lock(orderMutex);
    const std::vector<int> onQueueZero = [&] {
        std::vector<int> result;
        std::copy_if(order.begin(), order.end(), std::back_inserter(result),
                     [](int v) { return v != 5; });
        return result;
    }();
    EXPECT_EQ(onQueueZero, (std::vector<int>{1, 0, 2, 3, 4}));
}

// Submitters known in advance are placed on queues of their own before their first task; the
// choice by waiting tasks then never sees them.
TEST(ThreadPool, AKeyGivenAQueueInAdvanceKeepsIt) {
    if (hardwareThreads() < 2) {
        GTEST_SKIP() << "needs two workers";
    }
    KVMultiQueueThreadPool pool(2);
    enum : std::intptr_t { A = 1, B, C };
    EXPECT_TRUE(pool.assignQueue(A, 1));
    EXPECT_EQ(pool.queueOf(A), 1);
    EXPECT_FALSE(pool.assignQueue(A, 0));  // already placed
    EXPECT_FALSE(pool.assignQueue(B, 2));  // no such worker
    EXPECT_EQ(pool.queueOf(B), -1);
    TaskOption option = keyed(A);
    pool.submit(option, [] {}).wait();
    EXPECT_EQ(pool.queueOf(A), 1);
    ASSERT_TRUE(pool.post([] {}, keyed(C)));
    EXPECT_EQ(pool.queueOf(C), 0);

    pool.shutdown();
    EXPECT_FALSE(pool.assignQueue(B, 0));
}

TEST(ThreadPool, ShutdownDiscardsWaitingTasksAndRefusesLaterPosts) {
    KVMultiQueueThreadPool pool(1);
    Gate gate;
    ASSERT_TRUE(pool.post([&] { gate.waitOpen(); }, keyed(1)));
    gate.waitForWaiters(1);
    std::atomic<int> ran{0};
    std::vector<std::future<void>> waiting;
    for (int i = 0; i < 10; ++i) {
        TaskOption option = keyed(1);
        waiting.push_back(pool.submit(option, [&] { ++ran; }));
        ASSERT_TRUE(option.accepted);
    }
    std::thread stopper([&] { pool.shutdown(); });
    while (pool.isRunning()) {
        std::this_thread::yield();
    }
    gate.open();
    stopper.join();

    EXPECT_EQ(ran.load(), 0);
    for (auto& future : waiting) {
        try {
            future.get();
            ADD_FAILURE() << "a discarded task delivered a result";
        } catch (const std::future_error& error) {
            EXPECT_EQ(error.code(), std::future_errc::broken_promise);
        }
    }
    EXPECT_EQ(pool.workerCount(), 0u);
    EXPECT_FALSE(pool.post([] {}, keyed(1)));
    pool.shutdown();  // a second call changes nothing
}

TEST(ThreadPool, ShutdownFromOwnWorkerIsAnError) {
    KVMultiQueueThreadPool pool(1);
    TaskOption option = keyed(1);
    auto code = pool.submit(option, [&pool] {
        try {
            pool.shutdown();
        } catch (const std::system_error& error) {
            return error.code();
        }
        return std::error_code();
    });
    EXPECT_EQ(code.get(), std::make_error_code(std::errc::resource_deadlock_would_occur));
    pool.shutdown();
    EXPECT_EQ(pool.workerCount(), 0u);
}

// Producers keep posting while the pool stops. Every accepted task either runs or is
// discarded (its promise breaks); none is left behind and the join never hangs.
TEST(ThreadPool, ShutdownRacingPostsNeverHangsNorLosesATask) {
    for (int run = 0; run < 1000; ++run) {
        auto pool = std::make_unique<KVMultiQueueThreadPool>(4);
        std::atomic<bool> go{false};
        std::atomic<int> ran{0};
        std::vector<std::vector<std::future<void>>> futures(3);
        std::vector<std::thread> producers;
        for (int p = 0; p < 3; ++p) {
            producers.emplace_back([&, p] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                for (int i = 0; i < 40; ++i) {
                    TaskOption option = keyed(p * 100 + i % 7);
                    auto future = pool->submit(option, [&] { ++ran; });
                    if (option.accepted) {
                        futures[p].push_back(std::move(future));
                    }
                }
            });
        }
        go = true;
        if (run % 2 == 0) {
            std::this_thread::yield();
        }
        pool->shutdown();
        for (auto& producer : producers) {
            producer.join();
        }
        int accepted = 0;
        int discarded = 0;
        for (auto& list : futures) {
            for (auto& future : list) {
                ++accepted;
                try {
                    future.get();
                } catch (const std::future_error&) {
                    ++discarded;
                }
            }
        }
        ASSERT_EQ(ran.load() + discarded, accepted) << "run " << run;
        ASSERT_FALSE(pool->post([] {}, keyed(1)));
    }
}
