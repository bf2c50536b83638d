// The record panel's stop and start against a data thread that keeps feeding: a batch that was
// told "recording" is in the file, however the stop falls, and a start right after a stop
// neither waits for the stopped files nor loses what it is fed meanwhile.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "KVMessageSink.h"
#include "TemporaryWorkingDirectory.h"

namespace {

constexpr int kWaitMs = 15000;

// One row holding one value: the file shows which batches reached it.
SampleTable oneRow(int value) {
    SampleTable table;
    table.setColumnCounts({1});
    table.append(0, 0, {static_cast<double>(value)});
    return table;
}

QByteArray rowsOf(const std::vector<int>& values) {
    QByteArray text;
    for (const int value : values) {
        text += QByteArray::number(value) + ".000000\n";
    }
    return text;
}

// Waits on any thread for a condition another thread makes true; false after the bound.
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class RecordStopStartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        widget.setObjectName("m_recordWidgetSingle");
        KVFilePathReserve::instance().folders[widget.objectName()] = m_dir.path();
        widget.recorders[0].setName("dev-");
        recordButton = widget.findChild<QToolButton*>("m_pBtnRecord");
        ASSERT_NE(recordButton, nullptr);
        KVMessageSink::instance().sink = [this](const QString& line) {
            std::lock_guard lock(m_logMutex);
            m_log.append(line);
        };
    }
    void TearDown() override {
        KVMessageSink::instance().sink = [](const QString&) {};
    }

    void click() { QTest::mouseClick(recordButton, Qt::LeftButton); }
    QString path() { return QString::fromStdString(widget.recorders[0].path()); }
    QStringList log() const {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }

    TemporaryWorkingDirectory m_dir;
    KVDataFileRecordWidget widget;
    QToolButton* recordButton = nullptr;
    mutable std::mutex m_logMutex;
    QStringList m_log;
};

// A data thread queues one-row batches without pause while the panel is started and stopped
// again and again. In the lingering case the feeder, once told "recording", stays between that
// answer and its queueing until the stop has returned (at most a second): a stop that did not
// wait for the feeder's step would have queued the close first and the batch would reach no
// file. Each file holds exactly the batches told "recording" during its recording.
TEST_F(RecordStopStartTest, EveryBatchToldRecordingIsInTheFileWhereverTheStopFalls) {
    struct Case {
        const char* name;
        bool linger;
        int recordings;
    };
    const Case cases[] = {
        {"feeder lingers after its answer", true, 3},
        {"feeder feeds without pause", false, 40},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::mutex toldMutex;
        std::vector<int> toldOn;  // the batches told "recording", in the order fed
        std::atomic<bool> quit{false};
        std::atomic<int> calls{0};
        std::atomic<bool> lingerArmed{false};
        std::atomic<bool> lingering{false};
        std::atomic<bool> stopReturned{false};
        const std::function<bool()> isOn = [&] { return widget.isRecording(); };

        std::thread feeder([&] {
            for (int value = 0; !quit.load(); ++value) {
                const SampleTable table = oneRow(value);
                widget.recorders.recordIfOn(
                    [&] {
                        const bool on = isOn();
                        if (on) {
                            {
                                std::lock_guard lock(toldMutex);
                                toldOn.push_back(value);
                            }
                            if (lingerArmed.exchange(false)) {
                                lingering.store(true);
                                waitFor([&] { return stopReturned.load(); },
                                        std::chrono::seconds(1));
                            }
                        }
                        return on;
                    },
                    table, 0);
                calls.fetch_add(1);
            }
        });

        // A lambda, so that a failed assertion still stops and joins the feeder below.
        const auto recordAndStop = [&] {
            for (int recording = 0; recording < test.recordings; ++recording) {
                SCOPED_TRACE(recording);
                {
                    std::lock_guard lock(toldMutex);
                    toldOn.clear();
                }
                stopReturned.store(false);
                lingering.store(false);
                click();
                ASSERT_TRUE(widget.isRecording());
                // Stops after a different number of batches each time.
                const int before = calls.load();
                ASSERT_TRUE(waitFor([&] { return calls.load() >= before + 1 + recording % 7; },
                                    std::chrono::milliseconds(kWaitMs)));
                if (test.linger) {
                    lingerArmed.store(true);
                    ASSERT_TRUE(waitFor([&] { return lingering.load(); },
                                        std::chrono::milliseconds(kWaitMs)));
                }
                QSignalSpy finished(&widget, &KVDataFileRecordWidget::sigStopFinished);
                click();
                stopReturned.store(true);
                ASSERT_FALSE(widget.isRecording());
                ASSERT_TRUE(finished.count() > 0 || finished.wait(kWaitMs));
                // Two whole calls after the stop: every answer "recording" has been noted.
                const int afterStop = calls.load();
                ASSERT_TRUE(waitFor([&] { return calls.load() >= afterStop + 2; },
                                    std::chrono::milliseconds(kWaitMs)));
                std::vector<int> expected;
                {
                    std::lock_guard lock(toldMutex);
                    expected = toldOn;
                }
                EXPECT_FALSE(expected.empty());
                EXPECT_EQ(TemporaryWorkingDirectory::read(path()), "\n" + rowsOf(expected));
            }
        };
        recordAndStop();
        quit.store(true);
        feeder.join();
    }
}

// The first recording's backlog is held on its worker when the operator stops and at once
// starts again. The start returns while the backlog is still held and the window goes on
// handling events; the new recording gets a file of its own beside the first (a numbered name
// when the clock is still in the first one's second, the next second's name on a busy machine)
// and every batch fed after the start; the first file ends whole once its worker goes on, and
// both are logged as saved. The stop's callback runs before the new start's.
TEST_F(RecordStopStartTest, AStartRightAfterAStopDoesNotWaitForTheStoppedFiles) {
    QStringList callbacks;
    widget.setRecordCallbacks([&] { callbacks << "before start"; },
                              [&] { callbacks << "after stop"; });
    click();
    ASSERT_TRUE(widget.isRecording());
    const QString firstPath = path();

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldToTheEnd{false};
    std::atomic<bool> holdOver{false};
    const kvc::TaskOption held{0, widget.recorders[0].taskKey(), false};
    ASSERT_TRUE(widget.recorders.threadPool()->post(
        [released, &heldToTheEnd, &holdOver] {
            // Bounded, so that a start that waits for the disk fails instead of hanging.
            heldToTheEnd = released.wait_for(std::chrono::seconds(15)) != std::future_status::ready;
            holdOver = true;
        },
        held));

    constexpr int kBatches = 200;
    std::vector<int> first;
    for (int b = 0; b < kBatches; ++b) {
        first.push_back(b);
        ASSERT_TRUE(widget.addData(oneRow(b), 0));
    }
    click();
    ASSERT_FALSE(widget.isRecording());
    ASSERT_TRUE(widget.isStopping());
    click();
    ASSERT_TRUE(widget.isRecording());
    bool handled = false;
    QTimer::singleShot(0, &widget, [&] { handled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(handled, kWaitMs);
    EXPECT_FALSE(holdOver) << "the start waited for the stopped files";
    const QString secondPath = path();
    EXPECT_NE(secondPath, firstPath);
    const QFileInfo secondFile(secondPath);
    EXPECT_EQ(secondFile.absolutePath(), QFileInfo(firstPath).absolutePath());
    EXPECT_TRUE(secondFile.fileName().startsWith("dev--")) << secondPath.toStdString();
    EXPECT_EQ(secondFile.suffix(), "csv");

    std::vector<int> second;
    for (int b = 0; b < kBatches; ++b) {
        second.push_back(100000 + b);
        ASSERT_TRUE(widget.addData(oneRow(100000 + b), 0));
    }
    release.set_value();
    click();
    ASSERT_FALSE(widget.isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(!widget.isStopping(), kWaitMs);
    EXPECT_FALSE(heldToTheEnd);

    EXPECT_EQ(TemporaryWorkingDirectory::read(firstPath), "\n" + rowsOf(first));
    EXPECT_EQ(TemporaryWorkingDirectory::read(secondPath), "\n" + rowsOf(second));
    // Two files, each of one recording.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"*.csv"}, QDir::Files).size(), 2);
    EXPECT_EQ(widget.recorders[0].rowsWritten(), static_cast<std::uint64_t>(kBatches));
    const QStringList lines = log();
    EXPECT_EQ(lines.filter("保存数据到:" + firstPath).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("保存数据到:" + secondPath).size(), 1);
    EXPECT_EQ(callbacks, QStringList({"before start", "after stop", "before start", "after stop"}));
}

}  // namespace
