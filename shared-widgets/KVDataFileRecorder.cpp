#include "KVDataFileRecorder.h"

#include "FixedSixText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace kvc {

namespace {

// Waits for a task's result; nothing when the task was discarded before it ran.
template <class T>
std::optional<T> resultOf(std::future<T>& future) {
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

// "name.csv" -> "name_<n>.csv": the extension stays last so the file still opens as CSV.
std::string numberedPath(const std::string& path, int number) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    std::string numbered = hasExtension ? path.substr(0, dot) : path;
    numbered += '_';
    numbered += std::to_string(number);
    if (hasExtension) {
        numbered.append(path, dot, std::string::npos);
    }
    return numbered;
}

// Formats rows into one large buffer and hands it to the file in blocks. The buffer belongs to
// the recorder and lives across batches: allocating it per batch would map and unmap memory
// every 25 ms, and the address-space lock that takes stalls the data thread.
class RowWriter {
  public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    RowWriter(WholeLineFile& file, std::vector<char>& buffer) : m_file(file), m_buffer(buffer) {
        m_buffer.resize(kBufferSize);
    }

    // Where the next row goes, with room for length characters; commit() takes the row's end.
    char* room(std::size_t length) {
        if (m_buffer.size() - m_used < length) {
            flush();
            if (m_buffer.size() < length) {
                m_buffer.resize(length);
            }
        }
        return m_buffer.data() + m_used;
    }
    // The end of a row written at room(); the row ends with its line end.
    void commit(const char* end) {
        m_used = static_cast<std::size_t>(end - m_buffer.data());
        ++m_rows;
    }
    // False once a block could not be written: the file has failed and takes nothing more.
    bool ok() const { return m_ok; }
    bool finish() {
        flush();
        return m_ok;
    }

  private:
    void flush() {
        if (m_used > 0 && m_ok) {
            m_ok = m_file.write(std::string_view(m_buffer.data(), m_used), m_rows);
        }
        m_used = 0;
        m_rows = 0;
    }

    WholeLineFile& m_file;
    std::vector<char>& m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_rows = 0;  // rows in the buffer
    bool m_ok = true;
};

// A column of the batch as the row loop reads it.
template <class Column>
struct ColumnView {
    const Column* values;
    std::uint64_t size;
};

}  // namespace

KVDataFileRecorder::~KVDataFileRecorder() {
    close();
}

bool KVDataFileRecorder::open(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path filePath(path);
    if (!fs::exists(filePath, error)) {
        const fs::path folder = filePath.parent_path();
        // One level only: a missing parent of the folder makes the open fail below.
        if (!folder.empty() && !fs::exists(folder, error)) {
            fs::create_directory(folder, error);
        }
    }
    // A file that did not open must not be taken for the last one, which is already closed.
    m_path.clear();
    if (!m_pool) {
        return false;
    }

    TaskOption option{0, taskKey(), false};
    auto opened = m_pool->submit(option, [this, path] {
        closeFileTask();
        m_writeError.store(0, std::memory_order_release);
        // Created new or not at all, so a restart within the same second or a second channel
        // of the same name never empties a file that is already there.
        std::string candidate = path;
        bool created = m_file.open(candidate, WholeLineFile::OpenMode::CreateNew);
        for (int number = 1; !created && m_file.error() == EEXIST && number < 1000; ++number) {
            candidate = numberedPath(path, number);
            created = m_file.open(candidate, WholeLineFile::OpenMode::CreateNew);
        }
        m_openError.store(created ? 0 : m_file.error(), std::memory_order_release);
        if (!created) {
            return false;
        }
        m_openedPath = candidate;
        m_open.store(true, std::memory_order_release);
        return true;
    });
    const bool created = option.accepted && resultOf(opened).value_or(false);
    // Reset after the open's wait, which comes behind every task of the previous file: its rows
    // and a cut batch of it belong neither to the new file nor to a recording whose file did not
    // open (the counter would show the last recording's rows as this one's).
    m_rowsWritten.store(0, std::memory_order_release);
    m_status.store(NothingWritten, std::memory_order_release);
    if (!created) {
        return false;
    }
    m_path = m_openedPath;
    return true;
}

bool KVDataFileRecorder::writeRaw(const char* bytes, std::size_t length) {
    if (!isOpen()) {
        return false;
    }
    if (!m_pool || !m_pool->isRunning()) {
        return true;
    }
    TaskOption option{0, taskKey(), false};
    auto written = m_pool->submit(option, [this, bytes, length] {
        if (isOpen() && !m_file.write(std::string_view(bytes, length))) {
            fileFailed();
        }
    });
    if (option.accepted) {
        // The bytes stay the caller's until the task has run or was discarded.
        written.wait();
    }
    return true;
}

void KVDataFileRecorder::close() {
    if (!isOpen()) {
        return;
    }
    const auto closeFile = [this] { closeFileTask(); };
    if (m_pool) {
        // Queued at the back: every batch accepted before the close is written first.
        TaskOption option{0, taskKey(), false};
        auto closed = m_pool->submit(option, closeFile);
        if (option.accepted) {
            closed.wait();
        }
        if (!isOpen()) {
            return;
        }
        // The pool is stopping or stopped: once its workers are joined no task touches the
        // file, and closing it here keeps the rows already buffered.
        m_pool->shutdown();
    }
    closeFile();
}

void KVDataFileRecorder::closeLater(std::function<void()> closed) {
    if (isOpen() && m_pool) {
        // Queued at the back, as in close(): the file's backlog is written first.
        const TaskOption option{0, taskKey(), false};
        if (m_pool->post(
                [this, closed] {
                    closeFileTask();
                    closed();
                },
                option)) {
            return;
        }
    }
    close();
    closed();
}

void KVDataFileRecorder::closeFileTask() {
    if (!m_open.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    if (!m_file.close()) {
        fileFailed();
    }
}

void KVDataFileRecorder::fileFailed() {
    m_file.close();
    m_open.store(false, std::memory_order_release);
    const int error = m_file.error() != 0 ? m_file.error() : EIO;
    m_writeError.store(error, std::memory_order_release);
    if (m_failureHandler) {
        m_failureHandler(m_file.path(), error, m_rowsWritten.load(std::memory_order_acquire));
    }
}

int KVDataFileRecorder::record(SampleTable table) {
    return writeRows(table.groups());
}

int KVDataFileRecorder::record(SampleVectorTable table) {
    return writeRows(table);
}

template <class Table>
int KVDataFileRecorder::writeRows(const Table& table) {
    using Column = typename Table::value_type::value_type;
    const std::uint64_t written = m_rowsWritten.load(std::memory_order_acquire);
    std::int32_t status =
        m_writeError.load(std::memory_order_acquire) != 0 ? WriteFailed : NothingWritten;

    if (isOpen() && written < m_maxRows) {
        std::vector<ColumnView<Column>> columns;
        std::uint64_t rows = 0;
        for (const auto& group : table) {
            for (const Column& column : group) {
                if (!column.isEmpty()) {
                    const auto size = static_cast<std::uint64_t>(column.size());
                    columns.push_back({&column, size});
                    rows = std::max(rows, size);
                }
            }
        }
        status = AllRowsWritten;
        if (rows > m_maxRows - written) {
            rows = m_maxRows - written;
            status = CutAtLimit;
        }
        if (!columns.empty() && rows > 0) {
            const std::uint64_t linesBefore = m_file.lines();
            RowWriter writer(m_file, m_rowBuffer);
            // Every value and its separator fit in this, whatever the values are.
            const std::size_t rowLength = columns.size() * (kFixedSixMaxLength + 1);
            for (std::uint64_t row = 0; row < rows && writer.ok(); ++row) {
                char* out = writer.room(rowLength);
                for (const ColumnView<Column>& column : columns) {
                    // A column shorter than the batch leaves its field empty: an invented 0
                    // would read as a measured value.
                    if (row < column.size) {
                        out = writeFixedSix(out, (*column.values)[static_cast<int>(row)]);
                    }
                    *out++ = ',';
                }
                out[-1] = '\n';
                writer.commit(out);
            }
            const bool whole = writer.finish();
            // Only rows whole on disk count: after a failure the file ends on its last one.
            m_rowsWritten.fetch_add(m_file.lines() - linesBefore, std::memory_order_acq_rel);
            if (!whole) {
                status = WriteFailed;
                fileFailed();
            }
        }
    }
    m_status.store(status, std::memory_order_release);
    m_pending.fetch_sub(1, std::memory_order_acq_rel);
    return status;
}

}  // namespace kvc
