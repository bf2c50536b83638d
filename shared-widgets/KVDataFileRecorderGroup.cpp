#include "KVDataFileRecorderGroup.h"

#include <algorithm>
#include <future>
#include <mutex>

namespace kvc {

KVDataFileRecorderGroup::KVDataFileRecorderGroup() {
    m_recorders.emplace(0, std::make_unique<KVDataFileRecorder>());
}

KVDataFileRecorderGroup::~KVDataFileRecorderGroup() {
    closeAndStop();
}

bool KVDataFileRecorderGroup::contains(int channel) const {
    std::shared_lock lock(m_mutex);
    return m_recorders.count(channel) != 0;
}

KVDataFileRecorder& KVDataFileRecorderGroup::operator[](int channel) {
    std::unique_lock lock(m_mutex);
    auto& recorder = m_recorders[channel];
    if (!recorder) {
        recorder = std::make_unique<KVDataFileRecorder>();
        recorder->setThreadPool(m_pool);
    }
    return *recorder;
}

void KVDataFileRecorderGroup::setHeader(const std::string& header, int channel) {
    (*this)[channel].setHeader(header);
}

void KVDataFileRecorderGroup::clear() {
    closeAndStop();
    std::unique_lock lock(m_mutex);
    m_recorders.clear();
}

// Tasks hold plain pointers to their recorder, so no recorder may die while its tasks can
// still run: close each file, then stop the pool, and only then let the recorders go.
void KVDataFileRecorderGroup::closeAndStop() {
    std::shared_ptr<KVMultiQueueThreadPool> pool;
    {
        std::shared_lock lock(m_mutex);
        pool = m_pool;
    }
    for (const int channel : channels()) {
        (*this)[channel].close();
    }
    if (pool) {
        pool->shutdown();
    }
}

std::vector<int> KVDataFileRecorderGroup::channels() const {
    std::shared_lock lock(m_mutex);
    std::vector<int> result;
    result.reserve(m_recorders.size());
    for (const auto& entry : m_recorders) {
        result.push_back(entry.first);
    }
    return result;
}

void KVDataFileRecorderGroup::createThreadPool() {
    std::unique_lock lock(m_mutex);
    m_pool.reset();
    m_pool = std::make_shared<KVMultiQueueThreadPool>(static_cast<unsigned>(m_recorders.size()));
    const std::size_t workers = std::max<std::size_t>(1, m_pool->workerCount());
    std::size_t next = 0;
    for (auto& entry : m_recorders) {
        entry.second->setThreadPool(m_pool);
        m_pool->assignQueue(entry.second->taskKey(), next++ % workers);
    }
}

namespace {

// Runs the group's completion when the last close task lets go of it, whether that task ran or
// was discarded by a shutdown: the completion can never be lost or run twice.
class CloseCompletion {
  public:
    explicit CloseCompletion(std::function<void()> closed) : m_closed(std::move(closed)) {}
    ~CloseCompletion() {
        if (m_closed) {
            m_closed();
        }
    }
    CloseCompletion(const CloseCompletion&) = delete;
    CloseCompletion& operator=(const CloseCompletion&) = delete;

  private:
    std::function<void()> m_closed;
};

}  // namespace

void KVDataFileRecorderGroup::closeAll(std::function<void()> closed) {
    auto completion = std::make_shared<CloseCompletion>(std::move(closed));
    const std::lock_guard gate(m_feedGate);
    for (const int channel : channels()) {
        (*this)[channel].closeLater([completion] {});
    }
}

std::unique_ptr<KVDataFileRecorderGroup> KVDataFileRecorderGroup::handOver() {
    auto previous = std::make_unique<KVDataFileRecorderGroup>();
    std::unique_lock lock(m_mutex);
    // The recorders keep their addresses: the tasks still queued hold plain pointers to them.
    previous->m_recorders.swap(m_recorders);
    previous->m_pool = std::move(m_pool);
    m_recorders.clear();
    for (const auto& entry : previous->m_recorders) {
        auto fresh = std::make_unique<KVDataFileRecorder>();
        fresh->setName(entry.second->name());
        fresh->setHeader(entry.second->header());
        fresh->setMaxRows(entry.second->maxRows());
        m_recorders.emplace(entry.first, std::move(fresh));
    }
    return previous;
}

std::shared_ptr<KVMultiQueueThreadPool> KVDataFileRecorderGroup::threadPool() const {
    std::shared_lock lock(m_mutex);
    return m_pool;
}

int KVDataFileRecorderGroup::record(const SampleTable& table, int channel, bool wait) {
    return submitRecord(table, channel, wait);
}

int KVDataFileRecorderGroup::record(const SampleVectorTable& table, int channel, bool wait) {
    return submitRecord(table, channel, wait);
}

bool KVDataFileRecorderGroup::recordIfOn(const std::function<bool()>& isOn,
                                         const SampleTable& table, int channel) {
    return submitIfOn(isOn, table, channel);
}

bool KVDataFileRecorderGroup::recordIfOn(const std::function<bool()>& isOn,
                                         const SampleVectorTable& table, int channel) {
    return submitIfOn(isOn, table, channel);
}

template <class Table>
bool KVDataFileRecorderGroup::submitIfOn(const std::function<bool()>& isOn, const Table& table,
                                         int channel) {
    // A post only takes the pool's queue lock, so a stop waits here for at most one post.
    const std::lock_guard gate(m_feedGate);
    if (!isOn || !isOn()) {
        return false;
    }
    submitRecord(table, channel, false);
    return true;
}

template <class Table>
int KVDataFileRecorderGroup::submitRecord(const Table& table, int channel, bool wait) {
    std::future<int> result;
    {
        std::shared_lock lock(m_mutex);
        const auto found = m_recorders.find(channel);
        if (found == m_recorders.end()) {
            return 0;
        }
        KVDataFileRecorder* recorder = found->second.get();
        const auto& pool = recorder->threadPool();
        if (!pool) {
            return 1;
        }
        // Counted before the post so that a reader never sees the task's own decrement first.
        recorder->addPending(1);
        TaskOption option{0, recorder->taskKey(), false};
        result = pool->submit(option, [recorder, table] { return recorder->record(table); });
        if (!option.accepted) {
            recorder->addPending(-1);
            return 1;
        }
        if (!wait) {
            return 1;
        }
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return 0;  // discarded by a shutdown before it ran
    }
}

}  // namespace kvc
