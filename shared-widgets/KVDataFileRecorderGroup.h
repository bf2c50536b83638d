#pragma once
// The recorders of one recording, by channel number, with the thread pool they share. The
// owner names the channels and sets their headers on the interface thread; its data thread
// hands every batch to record() without waiting.

#include <functional>
#include <memory>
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
    void closeAll(std::function<void()> closed);

    // Queues the table on the channel's recorder. 0 when the channel does not exist; with wait
    // set and the task accepted, the task's status; otherwise 1.
    int record(const SampleTable& table, int channel, bool wait);
    int record(const SampleVectorTable& table, int channel, bool wait);

  private:
    template <class Table>
    int submitRecord(const Table& table, int channel, bool wait);
    void closeAndStop();

    // Guards the channel map and the pool pointer: the data thread records while the interface
    // thread may add channels.
    mutable std::shared_mutex m_mutex;
    std::unordered_map<int, std::unique_ptr<KVDataFileRecorder>> m_recorders;
    std::shared_ptr<KVMultiQueueThreadPool> m_pool;
};

}  // namespace kvc
