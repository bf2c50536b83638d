#include "KVMultiQueueThreadPool.h"

#include <algorithm>
#include <system_error>

namespace kvc {

KVMultiQueueThreadPool::KVMultiQueueThreadPool(unsigned requestedWorkers) {
    if (requestedWorkers == 0) {
        return;
    }
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t count = std::max(1u, std::min(requestedWorkers, hardware));
    m_queues.resize(count);
    m_wakeups = std::make_unique<std::condition_variable[]>(count);
    m_workers.reserve(count);
    m_running.store(true, std::memory_order_release);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            m_workers.emplace_back(&KVMultiQueueThreadPool::workerLoop, this, i);
        }
    } catch (...) {
        shutdown();
        throw;
    }
}

KVMultiQueueThreadPool::~KVMultiQueueThreadPool() {
    shutdown();
}

std::size_t KVMultiQueueThreadPool::workerCount() const {
    std::lock_guard lock(m_mutex);
    return m_workers.size();
}

int KVMultiQueueThreadPool::queueOf(std::intptr_t key) const {
    std::lock_guard lock(m_mutex);
    const auto known = m_keyQueues.find(key);
    return known == m_keyQueues.end() ? -1 : static_cast<int>(known->second);
}

bool KVMultiQueueThreadPool::assignQueue(std::intptr_t key, std::size_t index) {
    std::lock_guard lock(m_mutex);
    if (index >= m_workers.size() || m_keyQueues.count(key) != 0) {
        return false;
    }
    m_keyQueues.emplace(key, index);
    return true;
}

bool KVMultiQueueThreadPool::post(Task task, const TaskOption& option) {
    if (!m_running.load(std::memory_order_acquire) || !task) {
        return false;
    }
    std::size_t index = 0;
    {
        std::lock_guard lock(m_mutex);
        // Tested again under the lock: a post racing shutdown is either refused here or queued
        // before the queues are emptied, never left in a queue nobody serves.
        if (!m_running.load(std::memory_order_relaxed)) {
            return false;
        }
        const auto known = m_keyQueues.find(option.key);
        if (known != m_keyQueues.end() && known->second < m_workers.size()) {
            index = known->second;
        } else {
            // Only waiting tasks count, not the one a worker is running; ties go to the lowest
            // index.
            for (std::size_t i = 1; i < m_queues.size(); ++i) {
                if (m_queues[i].size() < m_queues[index].size()) {
                    index = i;
                }
            }
            m_keyQueues[option.key] = index;
        }
        if (option.toFront != 0) {
            m_queues[index].push_front(std::move(task));
        } else {
            m_queues[index].push_back(std::move(task));
        }
    }
    m_wakeups[index].notify_one();
    return true;
}

void KVMultiQueueThreadPool::workerLoop(std::size_t index) {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wakeups[index].wait(lock, [&] {
                return !m_running.load(std::memory_order_relaxed) || !m_queues[index].empty();
            });
            if (!m_running.load(std::memory_order_relaxed)) {
                return;
            }
            task = std::move(m_queues[index].front());
            m_queues[index].pop_front();
        }
        task();
    }
}

void KVMultiQueueThreadPool::shutdown() {
    std::lock_guard serial(m_shutdownMutex);
    {
        // Cleared under the mutex: a worker between its predicate test and its wait cannot miss
        // the wake-up, so the joins below never hang.
        std::lock_guard lock(m_mutex);
        m_running.store(false, std::memory_order_release);
    }
    for (std::size_t i = 0; i < m_queues.size(); ++i) {
        m_wakeups[i].notify_all();
    }

    const auto self = std::this_thread::get_id();
    for (const auto& worker : m_workers) {
        if (worker.get_id() == self) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                    "thread pool shut down from its own worker");
        }
    }
    for (auto& worker : m_workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }

    std::vector<std::deque<Task>> discarded;
    {
        std::lock_guard lock(m_mutex);
        m_workers.clear();
        for (auto& queue : m_queues) {
            discarded.emplace_back(std::move(queue));
            queue.clear();
        }
    }
    // Destroyed outside the lock: a discarded submit task breaks its promise here, which may
    // wake a waiter.
    discarded.clear();
}

}  // namespace kvc
