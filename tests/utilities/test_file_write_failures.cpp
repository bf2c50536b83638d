// Files for the operator at their edges, every writer against the real failures: a file size
// limit (the write fails with EFBIG), /dev/full (ENOSPC), the folder removed while the file is
// written, and a read-only folder. Whatever the failure, the writer says so with the system's
// reason, the file ends on its last whole line, and the rows it reports are the rows on disk.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ColumnTextFile.h"
#include "FileSizeLimit.h"
#include "KVDataFileRecorder.h"
#include "KVMultiQueueThreadPool.h"
#include "SampleTable.h"
#include "WholeLineFile.h"
#include "ZRQVMainWindow.h"

namespace {

enum class Failure { SizeLimit, DeviceFull, FolderRemoved, ReadOnlyFolder };

const char* nameOf(Failure failure) {
    switch (failure) {
        case Failure::SizeLimit:
            return "size limit";
        case Failure::DeviceFull:
            return "/dev/full";
        case Failure::FolderRemoved:
            return "folder removed";
        case Failure::ReadOnlyFolder:
            return "read-only folder";
    }
    return "?";
}

constexpr int kRows = 4000;           // about 60 KiB of rows
constexpr rlim_t kSizeLimit = 16384;  // far below that, and not on a line end

std::string rowText(int row) {
    return std::to_string(row) + "," + std::to_string(row * 0.5);
}

// How a write ended as the writer reports it.
struct Outcome {
    bool written = false;
    int error = 0;
    std::uint64_t rows = 0;  // data rows the writer says the file holds
    int headerLines = 0;     // lines before the rows
    int reports = 1;         // failure reports the writer made (the recorder's handler)
};

// A writer writes kRows rows to path; a streaming writer calls midway() after half of them.
struct Writer {
    const char* name;
    bool createsNew;  // never replaces a file, so /dev/full is no path for it
    bool streams;
    std::function<Outcome(const std::string& path, const std::function<void()>& midway)> write;
};

Outcome writeLineFile(const std::string& path, const std::function<void()>& midway) {
    WholeLineFile file;
    Outcome outcome;
    outcome.headerLines = 1;
    bool ok = file.open(path, WholeLineFile::OpenMode::Replace) && file.write("a,b\n");
    // Blocks of 1000 bytes: lines cross from one write into the next.
    std::string text;
    for (int row = 0; row < kRows; ++row) {
        text += rowText(row) + "\n";
        if (row == kRows / 2 && ok) {
            ok = file.write(text);
            text.clear();
            midway();
        }
    }
    for (std::size_t at = 0; ok && at < text.size(); at += 1000) {
        ok = file.write(std::string_view(text).substr(at, 1000));
    }
    outcome.written = file.close() && ok;
    outcome.error = file.error();
    outcome.rows = file.lines() > 0 ? file.lines() - 1 : 0;
    return outcome;
}

Outcome writeRecorder(const std::string& path, const std::function<void()>& midway) {
    auto pool = std::make_shared<kvc::KVMultiQueueThreadPool>(1);
    kvc::KVDataFileRecorder recorder;
    recorder.setThreadPool(pool);
    recorder.setMaxRows(1000000);
    Outcome outcome;
    outcome.headerLines = 1;
    outcome.reports = 0;
    std::uint64_t reportedRows = 0;
    recorder.setFailureHandler([&](const std::string& failedPath, int error, std::uint64_t rows) {
        ++outcome.reports;
        reportedRows = rows;
        EXPECT_EQ(failedPath, path);
        EXPECT_EQ(error, recorder.writeError());
    });
    if (!recorder.open(path)) {
        outcome.error = recorder.openError();
        return outcome;
    }
    const std::string header = "a,b\n";
    recorder.writeRaw(header.data(), header.size());
    for (int first = 0; first < kRows; first += 100) {
        SampleTable table;
        table.setColumnCounts({2});
        for (int row = first; row < first + 100; ++row) {
            table.append(0, 0, {static_cast<double>(row)});
            table.append(0, 1, {row * 0.5});
        }
        recorder.addPending(1);
        kvc::TaskOption option{0, recorder.taskKey(), false};
        pool->submit(option, [&recorder, table] { return recorder.record(table); }).get();
        if (first + 100 == kRows / 2) {
            midway();
        }
    }
    recorder.close();
    outcome.error = recorder.writeError();
    outcome.written = outcome.error == 0;
    outcome.rows = recorder.rowsWritten();
    if (outcome.reports > 0) {
        EXPECT_EQ(reportedRows, outcome.rows);
    }
    return outcome;
}

Outcome writeColumnFile(const std::string& path, const std::function<void()>&) {
    std::vector<std::vector<std::string>> columns(2);
    for (int row = 0; row < kRows; ++row) {
        columns[0].push_back(std::to_string(row));
        columns[1].push_back(std::to_string(row * 0.5));
    }
    TextFileOutcome written;
    Outcome outcome;
    outcome.written = writeStringColumnsToTextFile(columns, path, &written);
    outcome.error = written.error;
    outcome.rows = written.rows;
    return outcome;
}

Outcome writeTableCsv(const std::string& path, const std::function<void()>&) {
    SampleTable table;
    table.setColumnCounts({2});
    for (int row = 0; row < kRows; ++row) {
        table.append(0, 0, {static_cast<double>(row)});
        table.append(0, 1, {row * 0.5});
    }
    TextFileOutcome written;
    Outcome outcome;
    outcome.headerLines = 1;
    double lastProgress = 0;
    outcome.written = ZRQVMainWindow::writeTableCsv(
        table, QFile::decodeName(path.c_str()), QStringLiteral("a,b"),
        [&](double p) { lastProgress = p; }, &written);
    EXPECT_EQ(lastProgress, outcome.written ? 100.0 : -1.0);
    outcome.error = written.error;
    outcome.rows = written.rows;
    return outcome;
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all{
        {"whole-line file", false, true, writeLineFile},
        {"recorder", true, true, writeRecorder},
        {"column file", false, false, writeColumnFile},
        {"table CSV", false, false, writeTableCsv},
    };
    return all;
}

QByteArray contentOf(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(FileWriteFailures, EveryWriterEndsOnAWholeLineAndReportsTheRowsOnDisk) {
    for (const Failure failure : {Failure::SizeLimit, Failure::DeviceFull, Failure::FolderRemoved,
                                  Failure::ReadOnlyFolder}) {
        for (const Writer& writer : writers()) {
            SCOPED_TRACE(std::string(writer.name) + " / " + nameOf(failure));
            if (failure == Failure::DeviceFull && writer.createsNew) {
                continue;  // a writer that only creates new files cannot be given a device
            }
            if (failure == Failure::FolderRemoved && !writer.streams) {
                continue;  // a one-shot writer gives no moment to remove the folder in
            }
            if (failure == Failure::ReadOnlyFolder && geteuid() == 0) {
                continue;  // permissions stop no write of root's
            }
            QTemporaryDir top;
            ASSERT_TRUE(top.isValid());
            const QString folder = top.path() + QStringLiteral("/records");
            ASSERT_TRUE(QDir().mkpath(folder));
            std::string path =
                QFile::encodeName(folder + QStringLiteral("/data.csv")).toStdString();
            std::function<void()> midway = [] {};
            std::unique_ptr<FileSizeLimit> limit;
            int expectedError = 0;
            switch (failure) {
                case Failure::SizeLimit:
                    expectedError = EFBIG;
                    limit = std::make_unique<FileSizeLimit>(kSizeLimit);
                    ASSERT_TRUE(limit->active());
                    break;
                case Failure::DeviceFull:
                    expectedError = ENOSPC;
                    path = "/dev/full";
                    break;
                case Failure::FolderRemoved:
                    expectedError = ENOENT;
                    midway = [folder] { ASSERT_TRUE(QDir(folder).removeRecursively()); };
                    break;
                case Failure::ReadOnlyFolder:
                    expectedError = EACCES;
                    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                    break;
            }

            const Outcome outcome = writer.write(path, midway);
            limit.reset();

            EXPECT_FALSE(outcome.written);
            EXPECT_EQ(outcome.error, expectedError);
            if (failure != Failure::ReadOnlyFolder) {
                EXPECT_EQ(outcome.reports, 1);  // once, however many writes came after
            }
            switch (failure) {
                case Failure::SizeLimit: {
                    const QByteArray content = contentOf(path);
                    ASSERT_FALSE(content.isEmpty());
                    EXPECT_LE(content.size(), static_cast<int>(kSizeLimit));
                    EXPECT_TRUE(content.endsWith('\n')) << content.right(40).toStdString();
                    EXPECT_EQ(outcome.rows + outcome.headerLines,
                              static_cast<std::uint64_t>(content.count('\n')));
                    // The last line is the last row counted, whole.
                    const QList<QByteArray> lines = content.split('\n');
                    const QList<QByteArray> last = lines.value(lines.size() - 2).split(',');
                    ASSERT_GE(last.size(), 2);
                    EXPECT_EQ(last[0].toDouble(), static_cast<double>(outcome.rows) - 1);
                    EXPECT_EQ(last[1].toDouble(), (static_cast<double>(outcome.rows) - 1) * 0.5);
                    EXPECT_GT(outcome.rows, 100u);
                    break;
                }
                case Failure::DeviceFull:
                    EXPECT_EQ(outcome.rows, 0u);
                    break;
                case Failure::FolderRemoved:
                    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(path.c_str())));
                    EXPECT_GE(outcome.rows, static_cast<std::uint64_t>(kRows / 2));
                    break;
                case Failure::ReadOnlyFolder:
                    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(path.c_str())));
                    EXPECT_EQ(outcome.rows, 0u);
                    QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                    break;
            }
        }
    }
}

// After the failure nothing more reaches the file, and the row count stays that of the file.
TEST(FileWriteFailures, ARecorderWritesNothingAfterItsFileFailed) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const std::string path = QFile::encodeName(top.path() + QStringLiteral("/r.csv")).toStdString();
    auto pool = std::make_shared<kvc::KVMultiQueueThreadPool>(1);
    kvc::KVDataFileRecorder recorder;
    recorder.setThreadPool(pool);
    recorder.setMaxRows(1000000);
    int reports = 0;
    recorder.setFailureHandler([&](const std::string&, int, std::uint64_t) { ++reports; });
    ASSERT_TRUE(recorder.open(path));
    const auto recordRows = [&](int count) {
        SampleTable table;
        table.setColumnCounts({1});
        QList<double> values;
        for (int i = 0; i < count; ++i) {
            values << 123456.5;
        }
        table.append(0, 0, values);
        recorder.addPending(1);
        kvc::TaskOption option{0, recorder.taskKey(), false};
        return pool->submit(option, [&recorder, table] { return recorder.record(table); }).get();
    };
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(recordRows(200), kvc::KVDataFileRecorder::WriteFailed);
    }
    const std::uint64_t rows = recorder.rowsWritten();
    const auto sizeAfterFailure = QFileInfo(QFile::decodeName(path.c_str())).size();
    // Whole rows of "123456.500000\n" only.
    EXPECT_EQ(sizeAfterFailure % 14, 0);
    EXPECT_EQ(rows, static_cast<std::uint64_t>(sizeAfterFailure / 14));
    EXPECT_FALSE(recorder.isOpen());
    EXPECT_EQ(recordRows(10), kvc::KVDataFileRecorder::WriteFailed);
    recorder.close();
    EXPECT_EQ(recorder.rowsWritten(), rows);
    EXPECT_EQ(QFileInfo(QFile::decodeName(path.c_str())).size(), sizeAfterFailure);
    EXPECT_EQ(reports, 1);

    // A new file starts clean.
    ASSERT_TRUE(recorder.open(path));
    EXPECT_EQ(recorder.writeError(), 0);
    EXPECT_EQ(recordRows(3), kvc::KVDataFileRecorder::AllRowsWritten);
    EXPECT_EQ(recorder.rowsWritten(), 3u);
    recorder.close();
}

// The count of whole lines follows every line end, wherever the blocks split the text, and no
// other byte counts: bytes that differ from a line end in one bit only, high bytes of UTF-8,
// and line ends next to each other.
TEST(FileWriteFailures, WholeLinesCountEveryLineEndAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 random(9);
    const char alphabet[] = {'\n', '\n', 'a', ',', '\x0b', '\x08', '\x8a', '\x0e', '\xe6', '\x00'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<std::size_t> blockLength(0, 70);
    WholeLineFile file;
    ASSERT_TRUE(
        file.open(dir.filePath("lines.csv").toStdString(), WholeLineFile::OpenMode::Replace));
    std::uint64_t expected = 0;
    for (int block = 0; block < 400; ++block) {
        std::string bytes(blockLength(random), ' ');
        for (char& byte : bytes) {
            byte = alphabet[pick(random)];
            expected += byte == '\n' ? 1 : 0;
        }
        ASSERT_TRUE(file.write(bytes));
        ASSERT_EQ(file.lines(), expected) << "after block " << block;
    }
    EXPECT_TRUE(file.close());
}

// A file longer than a few write-behind windows, written in blocks that end anywhere: every byte
// is in it as written, the count of lines follows, and a size limit past the first windows still
// leaves it on its last whole line. A device that takes no write-behind is written as usual.
TEST(FileWriteFailures, AFileWrittenBehindHoldsEveryByteAndFailsOnAWholeLine) {
    constexpr std::uint64_t kWindow = WholeLineFile::kWriteBehindWindow;
    std::string text;
    std::uint64_t lines = 0;
    while (text.size() < 3 * kWindow + kWindow / 2) {
        text += rowText(static_cast<int>(lines)) + "\n";
        ++lines;
    }
    constexpr std::size_t kBlock = 1000003;  // a prime: the blocks end anywhere in a line
    const auto writeAll = [&](WholeLineFile& file) {
        for (std::size_t at = 0; at < text.size(); at += kBlock) {
            if (!file.write(std::string_view(text).substr(at, kBlock))) {
                return false;
            }
        }
        return true;
    };
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    {
        SCOPED_TRACE("whole");
        const QString path = dir.filePath("long.csv");
        WholeLineFile file;
        ASSERT_TRUE(file.open(path.toStdString(), WholeLineFile::OpenMode::Replace));
        EXPECT_TRUE(writeAll(file));
        EXPECT_EQ(file.lines(), lines);
        EXPECT_TRUE(file.close());
        EXPECT_TRUE(contents(path) == text);
    }
    {
        SCOPED_TRACE("cut by a size limit");
        const QString path = dir.filePath("cut.csv");
        const std::size_t limit = 2 * kWindow + kWindow / 2 + 7;
        FileSizeLimit sizeLimit(limit);
        ASSERT_TRUE(sizeLimit.active());
        WholeLineFile file;
        ASSERT_TRUE(file.open(path.toStdString(), WholeLineFile::OpenMode::Replace));
        EXPECT_FALSE(writeAll(file));
        EXPECT_EQ(file.error(), EFBIG);
        const std::size_t wholeEnd = text.rfind('\n', limit - 1) + 1;
        const std::string kept = text.substr(0, wholeEnd);
        EXPECT_EQ(file.lines(),
                  static_cast<std::uint64_t>(std::count(kept.begin(), kept.end(), '\n')));
        EXPECT_TRUE(contents(path) == kept);
    }
    {
        SCOPED_TRACE("/dev/null");
        WholeLineFile file;
        ASSERT_TRUE(file.open("/dev/null", WholeLineFile::OpenMode::Replace));
        EXPECT_TRUE(writeAll(file));
        EXPECT_EQ(file.error(), 0);
        EXPECT_EQ(file.lines(), lines);
        EXPECT_TRUE(file.close());
    }
}
