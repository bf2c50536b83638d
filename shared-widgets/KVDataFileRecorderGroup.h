#pragma once
// The recorders of one recording, by channel number, with the thread pool they share. The
// owner names the channels and sets their headers on the interface thread; its data thread
// hands every batch to record() without waiting.

#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "KVDataFileRecorder.h"
#include "KVMultiQueueThreadPool.h"
#include "SampleTable.h"

namespace kvc {

class KVDataFileRecorderGroup {
  public:
    // Channel 0 exists from the start.
    KVDataFileRecorderGroup();
    // Closes every file (after its queued rows), then stops the pool.
    ~KVDataFileRecorderGroup();

    KVDataFileRecorderGroup(const KVDataFileRecorderGroup&) = delete;
    KVDataFileRecorderGroup& operator=(const KVDataFileRecorderGroup&) = delete;

    bool contains(int channel) const;
    // The channel's recorder, created when missing.
    KVDataFileRecorder& operator[](int channel);
    void setHeader(const std::string& header, int channel);
    // Removes every channel, channel 0 included; open files are closed first.
    void clear();
    // Channel numbers in the group's iteration order.
    std::vector<int> channels() const;

    // A new pool with one requested worker per channel, shared by every recorder. The channels
    // are dealt over the workers in the group's iteration order, so the files of one recording
    // are written in parallel.
    void createThreadPool();
    std::shared_ptr<KVMultiQueueThreadPool> threadPool() const;

    // Queues every open file's close behind the batches already queued for it and returns at
    // once. closed runs exactly once when every file is closed: on the worker that closed the
    // last one, or before this returns when no file needed a task. The pool keeps running.
    // Waits for a recordIfOn that is queueing: the owner turns its switch off first, so every
    // batch that found the switch on is queued before the close.
    void closeAll(std::function<void()> closed);

    // Moves this group's recorders and pool, with their files still closing, into a new group
    // and leaves in their place fresh recorders of the same channels, names, headers and row
    // limits, without a pool: a new recording can open its files at once while the old ones
    // write their backlog. Only while nothing is queued on this group any more.
    std::unique_ptr<KVDataFileRecorderGroup> handOver();

    // Queues the table on the channel's recorder. 0 when the channel does not exist; with wait
    // set and the task accepted, the task's status; otherwise 1.
    int record(const SampleTable& table, int channel, bool wait);
    int record(const SampleVectorTable& table, int channel, bool wait);
    // Asks isOn and queues the table on the channel's recorder when it says yes, as one step
    // with respect to closeAll. Never waits for the disk. Whether isOn said yes.
    bool recordIfOn(const std::function<bool()>& isOn, const SampleTable& table, int channel);
    bool recordIfOn(const std::function<bool()>& isOn, const SampleVectorTable& table, int channel);

    // Runs visit with the channel's recorder, or does nothing when the channel does not exist,
    // while no handOver can take the recorder away: for readers on other threads.
    template <class Visit>
    void visit(int channel, Visit&& reader) const {
        std::shared_lock lock(m_mutex);
        const auto found = m_recorders.find(channel);
        if (found != m_recorders.end()) {
            reader(static_cast<const KVDataFileRecorder&>(*found->second));
        }
    }

  private:
    template <class Table>
    int submitRecord(const Table& table, int channel, bool wait);
    template <class Table>
    bool submitIfOn(const std::function<bool()>& isOn, const Table& table, int channel);
    void closeAndStop();

    // Guards the channel map and the pool pointer: the data thread records while the interface
    // thread may add channels.
    mutable std::shared_mutex m_mutex;
    std::unordered_map<int, std::unique_ptr<KVDataFileRecorder>> m_recorders;
    std::shared_ptr<KVMultiQueueThreadPool> m_pool;
    // Held by a feeder from its question to its batch's post and by closeAll while it queues
    // the closes: a stop cannot fall between a feeder's "on" and its queueing. Never held
    // across a wait for the disk.
    std::mutex m_feedGate;
};

}  // namespace kvc
