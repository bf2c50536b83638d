#pragma once
// Worker threads with one queue each. Tasks that carry the same key always land on the same queue,
// so they run one after another in posting order; different keys may run in parallel. The
// data-file recorders use the recorder's address as the key so that one file's open, rows and
// close never overlap.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvc {

struct TaskOption {
    std::int32_t toFront = 0;  // non-zero: run before everything already waiting in the queue
    std::intptr_t key = 0;     // tasks with equal keys share one queue
    bool accepted = false;     // written by submit: whether the pool took the task
};

class KVMultiQueueThreadPool {
  public:
    using Task = std::function<void()>;

    // Starts max(1, min(requested, hardware threads)) workers; 0 gives a pool that refuses
    // everything. A worker that cannot be started stops the ones already running before the
    // error reaches the caller.
    explicit KVMultiQueueThreadPool(unsigned requestedWorkers);
    ~KVMultiQueueThreadPool();

    KVMultiQueueThreadPool(const KVMultiQueueThreadPool&) = delete;
    KVMultiQueueThreadPool& operator=(const KVMultiQueueThreadPool&) = delete;

    // Queues the task on its key's queue. False when the pool is stopped or the task is empty;
    // a refused task is destroyed without running.
    bool post(Task task, const TaskOption& option);

    // Wraps the call in a task that fulfils the returned future and posts it. option.accepted
    // tells whether it was queued; the future of a refused or discarded task reports a broken
    // promise, so callers wait on it only when accepted is true.
    template <class F, class... Args>
    auto submit(TaskOption& option, F&& function, Args&&... args)
        -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>>;

    // Stops taking and running tasks, joins the workers and discards what still waits. Calling
    // it from one of the pool's own workers raises resource_deadlock_would_occur. Idempotent.
    void shutdown();

    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    std::size_t workerCount() const;
    // The queue a key was given on its first task, -1 for a key never seen.
    int queueOf(std::intptr_t key) const;
    // Gives a key its queue before its first task, so that submitters known in advance can be
    // spread over the workers: the shortest-queue choice sees only waiting tasks, and a
    // submitter that waits for its first task (a file's open) leaves every queue empty for
    // the next one. False, and nothing changes, when the key already has a queue or the index
    // names no worker.
    bool assignQueue(std::intptr_t key, std::size_t index);

  private:
    void workerLoop(std::size_t index);

    std::unordered_map<std::intptr_t, std::size_t> m_keyQueues;
    std::vector<std::deque<Task>> m_queues;
    std::vector<std::thread> m_workers;
    mutable std::mutex m_mutex;
    // One per worker: a post wakes only the worker whose queue it filled, not every worker
    // (eight recorders on eight workers would otherwise all wake for each batch of one).
    std::unique_ptr<std::condition_variable[]> m_wakeups;
    std::atomic<bool> m_running{false};
    std::mutex m_shutdownMutex;  // one shutdown at a time, so no worker is joined twice
};

template <class F, class... Args>
auto KVMultiQueueThreadPool::submit(TaskOption& option, F&& function, Args&&... args)
    -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> {
    using Result = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
    // A shared packaged task, because std::function needs a copyable target.
    auto task = std::make_shared<std::packaged_task<Result()>>(
        [call = std::forward<F>(function),
         arguments = std::make_tuple(std::forward<Args>(args)...)]() mutable -> Result {
            return std::apply(call, std::move(arguments));
        });
    auto future = task->get_future();
    option.accepted = post([task] { (*task)(); }, option);
    return future;
}

}  // namespace kvc
