// Data-file recorders: CSV bytes, the row limit, order of batches against close, new files on
// name clashes, the locale, and the sample table they are fed with.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FixedSixText.h"
#include "KVDataFileRecorder.h"
#include "KVDataFileRecorderGroup.h"
#include "KVMultiQueueThreadPool.h"
#include "SampleTable.h"

using kvc::KVDataFileRecorder;
using kvc::KVDataFileRecorderGroup;
using kvc::KVMultiQueueThreadPool;

namespace {

// Each test works in a fresh temporary working directory.
class RecorderTest : public ::testing::Test {
  protected:
    // The working directory belongs to the whole process, so the old one is stored before the
    // switch. From then on the relative paths in the tests resolve inside m_dir.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // directory by the time QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(m_previous); }

    // Returns "<missing>" when the file cannot be opened, so a test that expects an empty file
    // does not pass on an absent one.
    static std::string readAll(const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            return "<missing>";
        }
        return file.readAll().toStdString();
    }

  private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Builds a table with a single group. The inner lists are columns, not rows: {{1.5, 2}, {3, 4}}
// stands for the rows "1.5,3" and "2,4".
SampleTable table(const QList<QList<double>>& columns) {
    SampleTable t;
    t.setColumnCounts({static_cast<int>(columns.size())});
    for (int c = 0; c < columns.size(); ++c) {
        t.append(0, c, columns[c]);
    }
    return t;
}

// A recorder with its own one-worker pool and an open file.
struct OpenRecorder {
    // The pool must be set before open, because the recorder runs the open on it and fails without
    // one. A failed open is kept in opened for the test to check, since a constructor cannot
    // return it.
    explicit OpenRecorder(const std::string& path, std::uint64_t maxRows = 1000000) {
        pool = std::make_shared<KVMultiQueueThreadPool>(1);
        recorder.setThreadPool(pool);
        recorder.setMaxRows(maxRows);
        opened = recorder.open(path);
    }
    // Runs a record task on the pool the way the group does, and waits for its status.
    int recordAndWait(const SampleTable& t) {
        // Counted up before the task is queued, because record lowers the pending count when it
        // runs. Tests that expect pending() to be 0 afterwards rely on the two being paired.
        recorder.addPending(1);
        kvc::TaskOption option{0, recorder.taskKey(), false};
        // The task holds its own copy of the table but only a pointer to this object. Blocking in
        // get() keeps the object alive until the task has finished.
        return pool->submit(option, [this, t] { return recorder.record(t); }).get();
    }
    // Declared before the recorder, so it is destroyed after the recorder.
    std::shared_ptr<KVMultiQueueThreadPool> pool;
    KVDataFileRecorder recorder;
    bool opened = false;
};

}  // namespace

TEST(SampleTableTest, LayoutAppendTrimAndNonEmptyColumns) {
    SampleTable t;
    t.setColumnCounts({2, 3});
    EXPECT_EQ(t.groupCount(), 2);
    t.append(0, 1, {1, 2, 3});
    t.append(1, 2, {4});
    t.append(2, 0, {9});  // no such group
    t.append(0, 2, {9});  // no such column
    t.append(-1, 0, {9});
    // The row count is that of the longest column, here the three values in group 0, column 1. The
    // three appends to places outside the layout changed nothing.
    EXPECT_EQ(t.rowCount(), 3u);

    std::vector<bool> nonEmpty;
    t.nonEmptyColumns(nonEmpty);
    // The flags run through the groups in order: indices 0 and 1 are group 0, indices 2 to 4 are
    // group 1. Group 1, column 2 therefore lands at 2 + 2 = 4.
    EXPECT_EQ(nonEmpty, (std::vector<bool>{false, true, false, false, true}));

    // Trimming drops the oldest values of each column separately: {1, 2, 3} becomes {2, 3}, while
    // {4} is already short enough and stays.
    t.trimRows(2);
    EXPECT_EQ(t.groups()[0][1], (QList<double>{2, 3}));
    EXPECT_EQ(t.groups()[1][2], (QList<double>{4}));

    // Shrinking drops surplus columns and groups; the columns that stay keep their values.
    t.setColumnCounts({2});
    EXPECT_EQ(t.groupCount(), 1);
    EXPECT_EQ(t.groups().size(), 1);
    EXPECT_EQ(t.groups()[0][1], (QList<double>{2, 3}));
    // column gives access to the stored list itself, so a value appended through it shows up in
    // groups().
    t.column(0, 0).append(7);
    EXPECT_EQ(t.groups()[0][0], (QList<double>{7}));

    t.trimRows(0);
    EXPECT_EQ(t.rowCount(), 0u);
    EXPECT_EQ(SampleTable().rowCount(), 0u);
}

TEST_F(RecorderTest, WritesHeaderAndRowsAsFixedSixDecimals) {
    OpenRecorder r("data/ch-1.csv");
    ASSERT_TRUE(r.opened);
    const std::string header = "t,x\n";
    EXPECT_TRUE(r.recorder.writeRaw(header.data(), header.size()));
    EXPECT_EQ(r.recordAndWait(table({{1.5, 2}, {3, 4}})), KVDataFileRecorder::AllRowsWritten);
    // Columns 0 and 2 hold no values at all, so they get no field: the row is
    // "-0.250000,1000000.000000" without extra commas.
    EXPECT_EQ(r.recordAndWait(table({{}, {-0.25}, {}, {1e6}})), 1);
    // Text written through writeRaw is not counted as a row, so the header is left out and the
    // total is 2 + 1 = 3.
    EXPECT_EQ(r.recorder.rowsWritten(), 3u);
    EXPECT_EQ(r.recorder.pending(), 0);
    r.recorder.close();
    EXPECT_FALSE(r.recorder.isOpen());
    EXPECT_EQ(r.recorder.path(), "data/ch-1.csv");
    EXPECT_EQ(readAll("data/ch-1.csv"),
              "t,x\n1.500000,3.000000\n2.000000,4.000000\n-0.250000,1000000.000000\n");
}

// A column that is shorter than the others keeps its place in the row, so the third row reads
// "3.000000,,8.000000" and later values stay under their own heading. Only a column without any
// value in the batch is dropped.
TEST_F(RecorderTest, ShortColumnLeavesItsFieldEmptyInsteadOfAnInventedZero) {
    OpenRecorder r("short.csv");
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.recordAndWait(table({{1, 2, 3}, {4, 5}, {6, 7, 8}})), 1);
    r.recorder.close();
    EXPECT_EQ(readAll("short.csv"),
              "1.000000,4.000000,6.000000\n2.000000,5.000000,7.000000\n3.000000,,8.000000\n");
}

TEST_F(RecorderTest, VectorFormWritesLikeTheSampleTable) {
    OpenRecorder r("vector.csv");
    ASSERT_TRUE(r.opened);
    // Nested as groups, columns, values. Group 0 has a filled and an empty column, group 1 has one
    // column. The empty column is skipped, so 1.5 and 3 become neighbours in the first row.
    SampleVectorTable v{{{1.5, 2}, {}}, {{3, 4}}};
    r.recorder.addPending(1);
    kvc::TaskOption option{0, r.recorder.taskKey(), false};
    // Capturing v by reference works only because get() waits for the task before v goes out of
    // scope.
    EXPECT_EQ(r.pool->submit(option, [&] { return r.recorder.record(v); }).get(), 1);
    r.recorder.close();
    EXPECT_EQ(readAll("vector.csv"), "1.500000,3.000000\n2.000000,4.000000\n");
}

TEST_F(RecorderTest, RowLimitCutsTheCrossingBatchThenWritesNothing) {
    struct Case {
        // Status 1 means the whole batch was written, 2 that it was cut at the limit, 0 that
        // nothing was written. In the first case 3 of 5 rows are used up, so the second batch of 4
        // has room for 2: status 2 and 5 rows in all.
        std::uint64_t maxRows;
        int firstRows;
        int secondRows;
        int firstStatus;
        int secondStatus;
        std::uint64_t written;
    };
    const Case cases[] = {
        {5, 3, 4, 1, 2, 5},   // the batch crossing the limit is cut
        {5, 5, 1, 1, 0, 5},   // limit reached exactly, then nothing
        {0, 1, 1, 0, 0, 0},   // no rows at all
        {10, 2, 3, 1, 1, 5},  // far from the limit
    };
    for (const Case& c : cases) {
        // Limit and first batch size together differ in each case. With a repeated name the
        // recorder would pick a new file name, and readAll(path) would look at the earlier case's
        // file.
        const std::string path =
            "limit-" + std::to_string(c.maxRows) + "-" + std::to_string(c.firstRows) + ".csv";
        OpenRecorder r(path, c.maxRows);
        ASSERT_TRUE(r.opened);
        QList<double> first;
        QList<double> second;
        for (int i = 0; i < c.firstRows; ++i)
            first.append(i);
        for (int i = 0; i < c.secondRows; ++i)
            second.append(100 + i);
        EXPECT_EQ(r.recordAndWait(table({first})), c.firstStatus) << path;
        EXPECT_EQ(r.recordAndWait(table({second})), c.secondStatus) << path;
        EXPECT_EQ(r.recorder.rowsWritten(), c.written) << path;
        // status() repeats the result of the latest batch, so callers that do not wait for a batch
        // can still learn that the limit was reached.
        EXPECT_EQ(r.recorder.status(), c.secondStatus);
        r.recorder.close();
        const std::string text = readAll(path);
        EXPECT_EQ(static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')), c.written)
            << path;
    }
}

TEST_F(RecorderTest, NewFileStartsWithoutTheLastFilesLimitStatus) {
    // The limit of 2 cuts the three-row batch. It stays in force for the second file, where the
    // row count starts again from 0 and the single row fits.
    OpenRecorder r("first.csv", 2);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.recordAndWait(table({{1, 2, 3}})), KVDataFileRecorder::CutAtLimit);
    r.recorder.close();
    ASSERT_TRUE(r.recorder.open("second.csv"));
    EXPECT_EQ(r.recorder.status(), KVDataFileRecorder::NothingWritten);
    EXPECT_EQ(r.recorder.rowsWritten(), 0u);
    EXPECT_EQ(r.recordAndWait(table({{4}})), KVDataFileRecorder::AllRowsWritten);
    r.recorder.close();
    EXPECT_EQ(readAll("second.csv"), "4.000000\n");
}

TEST_F(RecorderTest, AllEmptyBatchWritesNothingButLowersPending) {
    OpenRecorder r("empty.csv");
    ASSERT_TRUE(r.opened);
    SampleTable t;
    t.setColumnCounts({3});
    // A batch without values reports 1, like a fully written one. 0 would be wrong here, because
    // the file is open and the limit is not reached.
    EXPECT_EQ(r.recordAndWait(t), 1);
    EXPECT_EQ(r.recorder.pending(), 0);
    EXPECT_EQ(r.recorder.rowsWritten(), 0u);
    r.recorder.close();
    EXPECT_EQ(readAll("empty.csv"), "");
}

TEST_F(RecorderTest, WithoutFileNothingIsWritten) {
    KVDataFileRecorder recorder;
    EXPECT_FALSE(recorder.writeRaw("x", 1));
    recorder.addPending(1);
    // Called directly, without a pool, so it runs on the test's thread. Pending still has to drop
    // although nothing is written, or the count would never return to 0.
    EXPECT_EQ(recorder.record(table({{1}})), 0);
    EXPECT_EQ(recorder.pending(), 0);
    EXPECT_FALSE(recorder.open("nopool.csv"));  // no pool to run the open
    recorder.close();
}

TEST_F(RecorderTest, FolderIsCreatedOneLevelOnly) {
    OpenRecorder oneLevel("new-folder/a.csv");
    EXPECT_TRUE(oneLevel.opened);
    // Two folder levels are absent here. The open fails and must not leave the upper folder behind
    // as a half-made path.
    OpenRecorder twoLevels("missing/also-missing/a.csv");
    EXPECT_FALSE(twoLevels.opened);
    EXPECT_FALSE(QDir("missing").exists());
    EXPECT_FALSE(twoLevels.recorder.isOpen());
    // A recorder whose open failed still takes batches; they report 0 rather than fail.
    EXPECT_EQ(twoLevels.recordAndWait(table({{1}})), 0);
}

TEST_F(RecorderTest, RestartWithinTheSameSecondKeepsTheFirstFile) {
    {
        OpenRecorder first("rec-2024-01-31-08-05-09.csv");
        ASSERT_TRUE(first.opened);
        first.recordAndWait(table({{1}}));
        first.recorder.close();
    }
    OpenRecorder second("rec-2024-01-31-08-05-09.csv");
    ASSERT_TRUE(second.opened);
    // An existing file is never overwritten: the number goes in front of the extension, and it
    // counts up until a name is free. With the plain name and "_1" taken, the third recorder gets
    // "_2".
    EXPECT_EQ(second.recorder.path(), "rec-2024-01-31-08-05-09_1.csv");
    second.recordAndWait(table({{2}}));
    second.recorder.close();
    OpenRecorder third("rec-2024-01-31-08-05-09.csv");
    EXPECT_EQ(third.recorder.path(), "rec-2024-01-31-08-05-09_2.csv");
    EXPECT_EQ(readAll("rec-2024-01-31-08-05-09.csv"), "1.000000\n");
    EXPECT_EQ(readAll("rec-2024-01-31-08-05-09_1.csv"), "2.000000\n");

    // Reopening a recorder whose file is still open closes the first file with its rows.
    third.recordAndWait(table({{3}}));
    ASSERT_TRUE(third.recorder.open("other.csv"));
    third.recorder.close();
    EXPECT_EQ(readAll("rec-2024-01-31-08-05-09_2.csv"), "3.000000\n");
}

// The row formatter gives printf's "%f" text for every double: ties at the sixth decimal
// (printf rounds the exact binary value, half to even), carries into the integer part, signed
// zeros, the edges of the fast range and the values beyond it.
TEST(FixedSixTextTest, MatchesPrintfForEdgesAndAWideSweep) {
    // 400 characters are enough for the longest text: the largest double has 309 integer digits,
    // and sign, point and six decimals bring it to 317, plus the terminating zero.
    const auto printfText = [](double v) {
        std::vector<char> text(400);
        std::snprintf(text.data(), text.size(), "%f", v);
        return std::string(text.data());
    };
    // The string is built from the returned length, so the test does not depend on writeFixedSix
    // ending its text with a zero.
    const auto ownText = [](double v) {
        std::vector<char> text(kvc::kFixedSixMaxLength);
        return std::string(text.data(), kvc::writeFixedSix(text.data(), v));
    };
    // 0.0078125 is 2 to the power of -7 and so is stored exactly. It lies halfway between 0.007812
    // and 0.007813, and half to even gives 0.007812. Decimals such as 0.0000005 have no exact
    // binary form, so their stored value decides the direction.
    const double edges[] = {0.0,
                            -0.0,
                            1.5,
                            -0.25,
                            1e6,
                            0.0000005,
                            0.0000015,
                            0.0000025,
                            0.0078125,
                            -0.0078125,
                            2.5e-7,
                            7.5e-7,
                            0.9999995,
                            0.99999949999,
                            0.9999999999,
                            9.9999995,
                            123456.7890125,
                            -1e-9,
                            4.9e-324,
                            0x1p53 - 1,
                            0x1p53 - 0.5,
                            0x1p53,
                            0x1p53 + 2,
                            1e300,
                            -1.7976931348623157e308,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (const double v : edges) {
        EXPECT_EQ(ownText(v), printfText(v)) << std::hexfloat << v;
    }
    // A fixed seed gives the same bit patterns on each run, so a failure can be reproduced.
    std::mt19937_64 random(34);
    std::uniform_real_distribution<double> measured(-100000.0, 100000.0);
    std::uniform_int_distribution<int> tieNumerator(0, 2000000);
    for (int i = 0; i < 200000; ++i) {
        // Any bit pattern, values a sensor gives, and exact halves of the last decimal.
        const std::uint64_t bits = random();
        double anyDouble;
        std::memcpy(&anyDouble, &bits, sizeof anyDouble);
        const double tie = (tieNumerator(random) + 0.5) / 1024.0 / 1e3;
        // ldexp by -20 divides by 1048576, which brings the measured range of 100000 down to about
        // 0.095, where most of the digits are decimals. The two nextafter values are the closest
        // doubles below and above tie, where rounding could tip the other way.
        for (const double v : {anyDouble, measured(random), std::ldexp(measured(random), -20), tie,
                               std::nextafter(tie, 0.0), std::nextafter(tie, 1.0)}) {
            if (std::isnan(v)) {
                continue;  // the text of a NaN's sign is no measured value
            }
            // Stops at the first mismatch, since the sweep makes up to 1.2 million comparisons and
            // one fault could otherwise flood the log. Hexfloat shows the exact value that failed.
            ASSERT_EQ(ownText(v), printfText(v)) << std::hexfloat << v;
        }
    }
}

TEST_F(RecorderTest, NumbersIgnoreADecimalCommaLocale) {
    // Copied into a string at once, because the buffer that setlocale returns may be overwritten
    // by the next call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 1.5);
    EXPECT_STREQ(probe, "1,500000");  // the locale really writes commas
    {
        OpenRecorder r("de.csv");
        ASSERT_TRUE(r.opened);
        r.recordAndWait(table({{1.5, -2.125}, {3}}));
        r.recorder.close();
    }
    // The locale is process-wide, so it is put back before the result is compared and before later
    // tests run.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(readAll("de.csv"), "1.500000,3.000000\n-2.125000,\n");
}

// Eight files, as eight controllers record: the files are dealt over the workers, and each one
// still gets every row of its batches in order.
TEST_F(RecorderTest, GroupRecordsSeveralChannelsFromOneDataThread) {
    KVDataFileRecorderGroup group;
    const std::vector<int> channels{0, 3, 7, 12, 13, 20, 21, 40};
    for (const int ch : channels) {
        // The channels must exist before createThreadPool, because the number of workers follows
        // from the number of channels. A new group holds channel 0 only; the others are added by
        // being used here.
        group[ch].setName("dev");
        group.setHeader("ch" + std::to_string(ch) + ",v", ch);
        group[ch].setMaxRows(1000000);
    }
    group.createThreadPool();
    ASSERT_TRUE(group.threadPool());
    // One worker per channel, but no more than the hardware threads: 8 channels on 4 threads give
    // 4 workers. hardware_concurrency may return 0 when the number is unknown, hence the lower
    // bound of 1.
    EXPECT_EQ(
        group.threadPool()->workerCount(),
        std::min<std::size_t>(channels.size(), std::max(1u, std::thread::hardware_concurrency())));

    // Equal names and one time stamp: every channel still gets a file of its own.
    std::vector<std::string> paths;
    for (const int ch : group.channels()) {
        ASSERT_TRUE(group[ch].open("out/dev-2024-01-31-08-05-09.csv"));
        const std::string header = group[ch].header() + "\n";
        ASSERT_TRUE(group[ch].writeRaw(header.data(), header.size()));
        paths.push_back(group[ch].path());
    }
    std::sort(paths.begin(), paths.end());
    // unique only finds neighbouring duplicates, which is why the paths are sorted first. It
    // returns the end when no two are equal.
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
    // Every worker has files, and no two files share one while another worker has fewer.
    std::vector<int> filesPerWorker(group.threadPool()->workerCount());
    for (const int ch : channels) {
        // The task key ties a file to one queue, which is what keeps its batches in order. The
        // files must also be spread evenly: 8 files over 3 workers have to come out as 3, 3 and 2.
        const int queue = group.threadPool()->queueOf(group[ch].taskKey());
        ASSERT_GE(queue, 0);
        ++filesPerWorker[static_cast<std::size_t>(queue)];
    }
    const auto [fewest, most] = std::minmax_element(filesPerWorker.begin(), filesPerWorker.end());
    EXPECT_GE(*fewest, 1);
    EXPECT_LE(*most - *fewest, 1);

    constexpr int kBatches = 300;
    std::thread dataThread([&] {
        for (int b = 0; b < kBatches; ++b) {
            for (const int ch : channels) {
                SampleTable t;
                t.setColumnCounts({2});
                // Column 0 carries the channel and column 1 a running row number, so a lost,
                // swapped or misdirected batch changes the text. Batch 3 of channel 7 gives the
                // rows "7,6" and "7,7" before formatting.
                t.append(0, 0, {double(ch), double(ch)});
                t.append(0, 1, {double(2 * b), double(2 * b + 1)});
                // With false as the last argument the 1 does not tell whether the rows were
                // written; the file contents are checked after the close instead.
                EXPECT_EQ(group.record(t, ch, false), 1);
            }
        }
        EXPECT_EQ(group.record(SampleTable(), 99, false), 0);  // no such channel
    });
    dataThread.join();
    for (const int ch : channels) {
        // Closing waits for the batches queued for this file, so the counts and the text below are
        // final: 2 rows times 300 batches is 600.
        group[ch].close();
        EXPECT_EQ(group[ch].rowsWritten(), 2u * kBatches);
        EXPECT_EQ(group[ch].pending(), 0);
        const std::string text = readAll(group[ch].path());
        std::string expected = "ch" + std::to_string(ch) + ",v\n";
        char line[64];
        for (int row = 0; row < 2 * kBatches; ++row) {
            // Both values are whole numbers, so the expected text can be printed from integers,
            // independently of the formatter being tested.
            std::snprintf(line, sizeof line, "%d.000000,%d.000000\n", ch, row);
            expected += line;
        }
        EXPECT_EQ(text, expected) << "channel " << ch;
    }
}

TEST_F(RecorderTest, CloseRightAfterABurstKeepsEveryAcceptedRow) {
    // Whether a close overtakes queued rows depends on thread timing, so the burst is repeated to
    // give a wrong order more chances to show.
    for (int run = 0; run < 20; ++run) {
        KVDataFileRecorderGroup group;
        // Far above the 500 * 10 = 5000 rows of a burst, so a missing row cannot be blamed on the
        // limit.
        group[0].setMaxRows(100000000);
        group.createThreadPool();
        const std::string path = "burst-" + std::to_string(run) + ".csv";
        ASSERT_TRUE(group[0].open(path));
        int accepted = 0;
        for (int b = 0; b < 500; ++b) {
            SampleTable t;
            t.setColumnCounts({1});
            QList<double> values;
            for (int i = 0; i < 10; ++i)
                values.append(b * 10 + i);
            t.append(0, 0, values);
            accepted += group.record(t, 0, false);
        }
        group[0].close();
        group.threadPool()->shutdown();
        EXPECT_EQ(group[0].rowsWritten(), 10u * accepted);
        const std::string text = readAll(path);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10 * accepted);
        // The last value is 499 * 10 + 9 = 4999, and "4999.000000" with its newline is 12
        // characters. Finding it at the end shows that the tail of the burst was not cut off.
        EXPECT_EQ(text.substr(text.size() - 12), "4999.000000\n");
    }
}

// The close that does not wait: it returns with the rows still queued, its completion runs once
// when the last file is closed, and every accepted row is in its file.
TEST_F(RecorderTest, GroupCloseAllReturnsAtOnceAndCompletesOnceEveryFileIsClosed) {
    KVDataFileRecorderGroup group;
    group[0].setMaxRows(100000000);
    group[1].setMaxRows(100000000);
    group[2].setMaxRows(100000000);  // never opened: needs no close
    group.createThreadPool();
    ASSERT_TRUE(group[0].open("late-0.csv"));
    ASSERT_TRUE(group[1].open("late-1.csv"));

    // Channel 0's worker is held, so its rows cannot have been written when closeAll returns.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Posted with channel 0's task key, so it sits in the same queue ahead of the rows and blocks
    // them until release is set.
    ASSERT_TRUE(group.threadPool()->post([released] { released.wait(); },
                                         kvc::TaskOption{0, group[0].taskKey(), false}));
    for (int b = 0; b < 50; ++b) {
        ASSERT_EQ(group.record(table({{double(b)}}), 0, false), 1);
        ASSERT_EQ(group.record(table({{double(b)}}), 1, false), 1);
    }
    // Atomic because the completion can run on a pool thread while the test reads the count.
    std::atomic<int> completions{0};
    std::promise<void> closed;
    group.closeAll([&] {
        // A second set_value on the same promise would throw. Guarding it lets a repeated
        // completion show up as a wrong count below.
        if (++completions == 1) {
            closed.set_value();
        }
    });
    EXPECT_TRUE(group[0].isOpen());
    EXPECT_EQ(completions, 0);
    // Released only after closeAll has returned. If closeAll waited for the rows, the test would
    // never get here and would hang.
    release.set_value();
    closed.get_future().wait();
    EXPECT_FALSE(group[0].isOpen());
    EXPECT_FALSE(group[1].isOpen());
    // Shutting the pool down before counting again leaves no task that could still run the
    // completion a second time.
    group.threadPool()->shutdown();
    EXPECT_EQ(completions, 1);
    std::string expected;
    for (int b = 0; b < 50; ++b) {
        expected += std::to_string(b) + ".000000\n";
    }
    EXPECT_EQ(readAll("late-0.csv"), expected);
    EXPECT_EQ(readAll("late-1.csv"), expected);

    // Nothing open: the completion runs before closeAll returns.
    group.closeAll([&] { ++completions; });
    EXPECT_EQ(completions, 2);
}

TEST_F(RecorderTest, BatchesQueuedAfterTheCloseWriteNothing) {
    KVDataFileRecorderGroup group;
    group[0].setMaxRows(1000);
    group.createThreadPool();
    ASSERT_TRUE(group[0].open("after-close.csv"));
    EXPECT_EQ(group.record(table({{1}}), 0, true), 1);
    group[0].close();
    // With true the call reports the outcome of the write, so a batch that arrives after the close
    // gives 0. Its pending count must be lowered all the same.
    EXPECT_EQ(group.record(table({{2}}), 0, true), 0);
    EXPECT_EQ(group[0].pending(), 0);
    EXPECT_EQ(readAll("after-close.csv"), "1.000000\n");
}

TEST_F(RecorderTest, RecordRefusedByAStoppedPoolLeavesPendingUnchanged) {
    KVDataFileRecorderGroup group;
    group.createThreadPool();
    ASSERT_TRUE(group[0].open("stopped.csv"));
    group.threadPool()->shutdown();
    // The stopped pool never runs the task, so record cannot lower the count itself and the group
    // has to take its increment back. The returned 1 does not reveal the refusal.
    EXPECT_EQ(group.record(table({{1}}), 0, false), 1);
    EXPECT_EQ(group[0].pending(), 0);
    // Header writes to a stopped pool report success without writing.
    EXPECT_TRUE(group[0].writeRaw("h\n", 2));
    // Closing through a stopped pool still closes the file.
    group[0].close();
    EXPECT_FALSE(group[0].isOpen());
    EXPECT_EQ(readAll("stopped.csv"), "");
}

// No close is called. Leaving the block destroys the group, which must write the queued rows and
// close both files before the pool goes away.
TEST_F(RecorderTest, GroupDestructionFlushesOpenFiles) {
    {
        KVDataFileRecorderGroup group;
        group[0].setMaxRows(10);
        group[4].setMaxRows(10);
        group.createThreadPool();
        ASSERT_TRUE(group[0].open("g0.csv"));
        ASSERT_TRUE(group[4].open("g4.csv"));
        group.record(table({{1}}), 0, false);
        group.record(table({{4}}), 4, false);
    }
    EXPECT_EQ(readAll("g0.csv"), "1.000000\n");
    EXPECT_EQ(readAll("g4.csv"), "4.000000\n");
}

TEST_F(RecorderTest, GroupChannelsAndClear) {
    KVDataFileRecorderGroup group;
    EXPECT_TRUE(group.contains(0));
    EXPECT_FALSE(group.contains(2));
    // Setting a header for an unknown channel adds that channel.
    group.setHeader("a,b", 2);
    EXPECT_TRUE(group.contains(2));
    EXPECT_EQ(group[2].header(), "a,b");
    // A newly added channel has a row limit of 0, which writes no rows at all, so setMaxRows has
    // to be called before recording.
    EXPECT_EQ(group[2].maxRows(), 0u);
    EXPECT_EQ(group.channels().size(), 2u);
    // Clearing also removes channel 0, which a new group starts with, so recording to it is then
    // refused with 0.
    group.clear();
    EXPECT_TRUE(group.channels().empty());
    EXPECT_EQ(group.record(table({{1}}), 0, false), 0);
}
