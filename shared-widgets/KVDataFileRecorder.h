#pragma once
// One channel's CSV file. Every file operation (open, header, rows, close) runs as a task on the
// shared thread pool under this recorder's own key, so the thread that delivers data never waits
// for the disk and the tasks of one file never overlap.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KVMultiQueueThreadPool.h"
#include "SampleTable.h"
#include "WholeLineFile.h"

namespace kvc {

class KVDataFileRecorder {
  public:
    // Results of a record task.
    enum Status : std::int32_t {
        NothingWritten = 0,  // no file, or the row limit was already reached
        AllRowsWritten = 1,
        CutAtLimit = 2,
        WriteFailed = 3,  // the file failed in this task or before: nothing more goes to it
    };

    // Runs once per file, on the pool's worker, when a write or the close of the file fails:
    // the file's path, the errno and the data rows the file holds. The file has then been cut
    // back to its last whole line and closed; later batches write nothing.
    using FailureHandler =
        std::function<void(const std::string& path, int error, std::uint64_t rows)>;

    KVDataFileRecorder() = default;
    ~KVDataFileRecorder();

    KVDataFileRecorder(const KVDataFileRecorder&) = delete;
    KVDataFileRecorder& operator=(const KVDataFileRecorder&) = delete;

    // Creates a new file at path (bytes in the local 8-bit encoding) on the pool and waits for
    // it. An existing file is never truncated: a clash gets "_1", "_2", ... before the
    // extension, and path() tells the name actually used. The path's folder is created when
    // missing, one level only.
    bool open(const std::string& path);
    // Writes the bytes as they are, through the pool, and waits. False when no file is open.
    bool writeRaw(const char* bytes, std::size_t length);
    // The record task: appends the table's rows to the file (runs on the pool).
    int record(SampleTable table);
    int record(SampleVectorTable table);
    // Closes the file after every task already queued for it has run, and waits.
    void close();
    // The same without waiting: closed runs on the pool's worker right after the file is
    // closed. The function object is released once its task has run or was discarded; when no
    // task is needed (no file, or the pool takes nothing) the file is closed here, closed runs
    // here, and nothing is left to release later.
    void closeLater(std::function<void()> closed);

    void setName(const std::string& name) { m_name = name; }
    const std::string& name() const { return m_name; }
    void setHeader(const std::string& header) { m_header = header; }
    const std::string& header() const { return m_header; }
    // The file of the last successful open; read it after the recording has stopped.
    const std::string& path() const { return m_path; }
    bool isOpen() const { return m_open.load(std::memory_order_acquire); }
    // errno of the current file's failure, 0 while it has none.
    int writeError() const { return m_writeError.load(std::memory_order_acquire); }
    // errno of the last open that failed, 0 after one that succeeded.
    int openError() const { return m_openError.load(std::memory_order_acquire); }
    // Set while no task of this recorder can run (before a start).
    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

    // Data rows whole in the current file (the header is no data row); 0 from an open on, also
    // from one that failed.
    std::uint64_t rowsWritten() const { return m_rowsWritten.load(std::memory_order_acquire); }
    void setMaxRows(std::uint64_t maxRows) { m_maxRows = maxRows; }
    std::uint64_t maxRows() const { return m_maxRows; }
    int status() const { return m_status.load(std::memory_order_acquire); }
    // Record tasks accepted and neither finished nor discarded.
    int pending() const { return m_pending.load(std::memory_order_acquire); }
    void addPending(int delta) { m_pending.fetch_add(delta, std::memory_order_acq_rel); }
    void setPending(int pending) { m_pending.store(pending, std::memory_order_release); }

    void setThreadPool(std::shared_ptr<KVMultiQueueThreadPool> pool) { m_pool = std::move(pool); }
    const std::shared_ptr<KVMultiQueueThreadPool>& threadPool() const { return m_pool; }
    std::intptr_t taskKey() const { return reinterpret_cast<std::intptr_t>(this); }

  private:
    template <class Table>
    int writeRows(const Table& table);
    // Tasks only: ends the file after its write or close failed and tells the handler.
    void fileFailed();
    void closeFileTask();

    WholeLineFile m_file;  // tasks only
    std::atomic<bool> m_open{false};
    std::atomic<int> m_writeError{0};
    std::atomic<int> m_openError{0};
    FailureHandler m_failureHandler;
    std::string m_name;
    std::string m_header;
    std::string m_path;
    std::string m_openedPath;  // written by the open task, taken over by open() after the wait
    std::atomic<std::uint64_t> m_rowsWritten{0};
    std::uint64_t m_maxRows = 0;
    std::atomic<std::int32_t> m_status{NothingWritten};
    std::atomic<std::int32_t> m_pending{0};
    std::shared_ptr<KVMultiQueueThreadPool> m_pool;
    std::vector<char> m_rowBuffer;  // record tasks only
};

}  // namespace kvc
