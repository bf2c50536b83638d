// The record panel driven through its buttons: files and headers per channel, the counter, the
// row limit, restarts, an unusable folder and the folder dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "KVMessageSink.h"
#include "KVSpinBox.h"
#include "TemporaryWorkingDirectory.h"

namespace {

// Collects the lines the panel logs; the data thread logs too.
class LogCapture {
  public:
    LogCapture() {
        KVMessageSink::instance().sink = [this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        };
    }
    ~LogCapture() {
        KVMessageSink::instance().sink = [](const QString&) {};
    }
    QStringList lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int count(const QString& start) const {
        int n = 0;
        for (const QString& line : lines())
            n += line.startsWith(start) ? 1 : 0;
        return n;
    }

  private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

SampleTable batch(double first, int rows, int columns = 2) {
    SampleTable t;
    t.setColumnCounts({columns});
    for (int c = 0; c < columns; ++c) {
        QList<double> values;
        for (int r = 0; r < rows; ++r)
            values.append(first + r + 1000 * c);
        t.append(0, c, values);
    }
    return t;
}

QStringList csvFiles(const QString& folder) {
    return QDir(folder).entryList({"*.csv"}, QDir::Files, QDir::Name);
}

void waitUntilIdle(kvc::KVDataFileRecorder& recorder) {
    for (int i = 0; i < 5000 && recorder.pending() > 0; ++i) {
        QTest::qWait(1);
    }
}

class RecordWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        folder = m_dir.path() + "/records";
        QDir().mkpath(folder);
        widget.setObjectName("m_recordWidgetSingle");
        KVFilePathReserve::instance().folders[widget.objectName()] = folder;
        recordButton = widget.findChild<QToolButton*>("m_pBtnRecord");
        folderButton = widget.findChild<QToolButton*>("m_pBtnSelectRecordPath");
        counter = widget.findChild<KVSpinBox*>("m_pSbxCounter");
        range = widget.findChild<KVSpinBox*>("m_pSbxRecordRange");
        ASSERT_TRUE(recordButton && folderButton && counter && range);
    }
    void click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Clicks stop and waits until the workers have written and closed every file, also those
    // of earlier stops that a start left to close (each stop signals its own end).
    void stopAndWait() {
        QSignalSpy finished(&widget, &KVDataFileRecordWidget::sigStopFinished);
        click(recordButton);
        ASSERT_FALSE(widget.isRecording());
        while (widget.isStopping()) {
            ASSERT_TRUE(finished.wait(15000));
        }
        ASSERT_FALSE(finished.isEmpty());
    }

    TemporaryWorkingDirectory m_dir;
    LogCapture log;
    QString folder;
    KVDataFileRecordWidget widget;
    QToolButton* recordButton = nullptr;
    QToolButton* folderButton = nullptr;
    KVSpinBox* counter = nullptr;
    KVSpinBox* range = nullptr;
};

}  // namespace

TEST_F(RecordWidgetTest, FormDefaults) {
    EXPECT_EQ(widget.size(), QSize(388, 60));
    EXPECT_EQ(recordButton->text(), "开始记录");
    EXPECT_EQ(folderButton->text(), "选择保存路径");
    EXPECT_EQ(range->maximum(), 2147483647);
    EXPECT_EQ(range->value(), 2000000000);
    EXPECT_EQ(counter->maximum(), 2147483647);
    EXPECT_TRUE(counter->isReadOnly());
    EXPECT_EQ(counter->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_FALSE(widget.isRecording());
    EXPECT_TRUE(widget.recorders.contains(0));
}

TEST_F(RecordWidgetTest, StartAndStopByClicksWriteEveryChannelsFile) {
    std::vector<std::string> calls;
    widget.setRecordCallbacks(
        [&] {
            calls.push_back("before");
            // As the application does: one channel per device, named, with its header.
            widget.recorders.clear();
            widget.recorders[0].setName("devA-");
            widget.recorders.setHeader("timestamp,position", 0);
            widget.recorders[5].setName("devB-");
            widget.recorders.setHeader("timestamp,thickness", 5);
        },
        [&] { calls.push_back("after"); });

    click(recordButton);
    ASSERT_TRUE(widget.isRecording());
    EXPECT_EQ(recordButton->text(), "停止记录");
    EXPECT_FALSE(range->isEnabled());
    EXPECT_EQ(log.count("开始向"), 2);
    EXPECT_EQ(csvFiles(folder).size(), 2);

    constexpr int kBatches = 200;
    std::thread dataThread([&] {
        for (int b = 0; b < kBatches; ++b) {
            widget.addData(batch(b * 3, 3), 0);
            widget.addData(batch(b * 3, 3, 1), 5);
            widget.addData(batch(0, 1), 9);  // no such channel: ignored
            widget.refreshRecordCount(0);
        }
    });
    dataThread.join();
    stopAndWait();  // stop right after the burst
    EXPECT_EQ(recordButton->text(), "开始记录");
    EXPECT_TRUE(range->isEnabled());
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(log.count("保存数据到:"), 2);

    const QByteArray first =
        TemporaryWorkingDirectory::read(QString::fromStdString(widget.recorders[0].path()));
    const QByteArray second =
        TemporaryWorkingDirectory::read(QString::fromStdString(widget.recorders[5].path()));
    EXPECT_TRUE(QString::fromStdString(widget.recorders[0].path()).startsWith(folder + "/devA--"));
    EXPECT_TRUE(first.startsWith("timestamp,position\n0.000000,1000.000000\n"));
    EXPECT_TRUE(second.startsWith("timestamp,thickness\n0.000000\n1.000000\n"));
    EXPECT_EQ(first.count('\n'), 1 + 3 * kBatches);
    EXPECT_EQ(second.count('\n'), 1 + 3 * kBatches);
    EXPECT_TRUE(first.endsWith("599.000000,1599.000000\n"));

    // The counter shows the rows once the queued display update arrives.
    widget.refreshRecordCount(0);
    QTRY_COMPARE_WITH_TIMEOUT(counter->value(), 3 * kBatches, 3000);
    widget.refreshRecordCount(42);
    QTRY_COMPARE_WITH_TIMEOUT(counter->value(), 0, 3000);

    // Batches after the stop are not recorded.
    widget.addData(batch(0, 5), 0);
    EXPECT_EQ(widget.recorders[0].rowsWritten(), 3u * kBatches);
}

TEST_F(RecordWidgetTest, RangeLimitsEachFileAndTheCutIsLogged) {
    range->setValue(10);
    click(recordButton);
    for (int b = 0; b < 4; ++b) {
        widget.addData(batch(b * 4, 4), 0);
        waitUntilIdle(widget.recorders[0]);
    }
    stopAndWait();
    EXPECT_EQ(widget.recorders[0].rowsWritten(), 10u);
    const QByteArray text =
        TemporaryWorkingDirectory::read(QString::fromStdString(widget.recorders[0].path()));
    EXPECT_EQ(text.count('\n'), 1 + 10);
    EXPECT_TRUE(text.endsWith("9.000000,1009.000000\n"));
    // The widget asks for the recorder's state right after queueing a batch, without waiting:
    // the full file is noted with the batch that fills it or with the next one, once.
    const int notes = log.count("达到最大存储点数，不再记录");
    EXPECT_GE(notes, 1);
    EXPECT_LE(notes, 2);
}

TEST_F(RecordWidgetTest, AFileFilledExactlyIsNotedOnceAndANewRecordingNotesAgain) {
    range->setValue(8);
    for (int recording = 0; recording < 2; ++recording) {
        click(recordButton);
        for (int b = 0; b < 4; ++b) {  // the second batch fills the file, nothing is cut
            widget.addData(batch(b * 4, 4), 0);
            waitUntilIdle(widget.recorders[0]);
        }
        stopAndWait();
        EXPECT_EQ(widget.recorders[0].rowsWritten(), 8u);
        EXPECT_EQ(log.count("达到最大存储点数，不再记录"), recording + 1);
    }
}

TEST_F(RecordWidgetTest, RestartWithinTheSameSecondKeepsTheFirstFile) {
    widget.recorders[0].setName("dev");
    click(recordButton);
    widget.addData(batch(1, 1), 0);
    click(recordButton);
    const QString firstPath = QString::fromStdString(widget.recorders[0].path());
    click(recordButton);
    widget.addData(batch(2, 1), 0);
    stopAndWait();
    const QString secondPath = QString::fromStdString(widget.recorders[0].path());
    EXPECT_NE(firstPath, secondPath);
    EXPECT_EQ(csvFiles(folder).size(), 2);
    EXPECT_EQ(TemporaryWorkingDirectory::read(firstPath), QByteArray("\n1.000000,1001.000000\n"));
    EXPECT_EQ(TemporaryWorkingDirectory::read(secondPath), QByteArray("\n2.000000,1002.000000\n"));
}

TEST_F(RecordWidgetTest, AFolderThatRefusesEveryFileLeavesTheButtonInItsStartState) {
    // Refusals that hold also for root, for whom a read-only mode refuses nothing: a folder
    // that does not exist, and a "folder" that is a regular file.
    QFile plain(m_dir.path() + "/plain-file");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        const char* what;
        QString folder;
    } cases[] = {
        {"no such folder", m_dir.path() + "/no/such/folder"},
        {"a path under a regular file", plain.fileName() + "/records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int refusals = log.count("打开文件");
        KVFilePathReserve::instance().folders[widget.objectName()] = c.folder;
        QSignalSpy finished(&widget, &KVDataFileRecordWidget::sigStopFinished);
        click(recordButton);
        EXPECT_EQ(log.count("打开文件"), refusals + 1);
        EXPECT_FALSE(widget.isRecording());
        EXPECT_EQ(recordButton->text(), "开始记录");
        EXPECT_TRUE(range->isEnabled());
        widget.addData(batch(0, 3), 0);
        ASSERT_TRUE(finished.size() > 0 || finished.wait(15000));
        EXPECT_EQ(widget.recorders[0].rowsWritten(), 0u);
        EXPECT_EQ(counter->value(), 0);
    }

    // The next click into a folder that takes files records.
    KVFilePathReserve::instance().folders[widget.objectName()] = folder;
    click(recordButton);
    EXPECT_TRUE(widget.isRecording());
    EXPECT_EQ(recordButton->text(), "停止记录");
    widget.addData(batch(0, 3), 0);
    stopAndWait();
    EXPECT_EQ(widget.recorders[0].rowsWritten(), 3u);
}

// The counter of a start the folder refuses says that nothing is recorded, not how much the
// recording before it held: the count of the last file is no count of this start's.
TEST_F(RecordWidgetTest, ARefusedStartAfterARecordingCountsNoneOfItsRows) {
    constexpr int kRows = 2277;
    click(recordButton);
    ASSERT_TRUE(widget.isRecording());
    for (int first = 0; first < kRows; first += 99) {
        widget.addData(batch(first, 99), 0);
    }
    stopAndWait();
    widget.refreshRecordCount(0);
    QTRY_COMPARE_WITH_TIMEOUT(counter->value(), kRows, 5000);

    // The record folder replaced by a regular file.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(TemporaryWorkingDirectory::write(folder, "not a folder\n"));
    QSignalSpy finished(&widget, &KVDataFileRecordWidget::sigStopFinished);
    click(recordButton);
    EXPECT_FALSE(widget.isRecording());
    EXPECT_EQ(recordButton->text(), "开始记录");
    ASSERT_TRUE(finished.size() > 0 || finished.wait(15000));
    EXPECT_EQ(widget.recorders[0].rowsWritten(), 0u);
    // The stop shows its count before it says it has finished.
    EXPECT_EQ(counter->value(), 0);

    // The warning names the file and why it was refused.
    const auto boxTexts = [this] {
        QStringList texts;
        for (QMessageBox* box : widget.findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                texts << box->text();
            }
        }
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(boxTexts().size(), 1, 5000);
    EXPECT_TRUE(boxTexts()[0].startsWith(QStringLiteral("打开文件%1/").arg(folder)))
        << boxTexts()[0].toStdString();
    EXPECT_TRUE(boxTexts()[0].endsWith(QStringLiteral("\n路径中有一项不是文件夹")))
        << boxTexts()[0].toStdString();
    // The log's one line for it gives the same reason.
    const QStringList refusals = log.lines().filter(QStringLiteral("打开文件%1/").arg(folder));
    ASSERT_EQ(refusals.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(refusals[0].endsWith(QStringLiteral("失败：路径中有一项不是文件夹")))
        << refusals[0].toStdString();
}

TEST_F(RecordWidgetTest, RefreshRepeatsAtMostTenTimesWhileWritesArePending) {
    QSignalSpy shown(counter, &KVSpinBox::sigSetValue);
    widget.recorders[0].setPending(3);  // as if three record tasks were still queued
    std::thread dataThread([&] { widget.refreshRecordCount(0); });
    dataThread.join();
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 11, 15000);
    QTest::qWait(1500);
    EXPECT_EQ(shown.count(), 11);

    // Nothing pending: one update, no repetition.
    widget.recorders[0].setPending(0);
    widget.refreshRecordCount(0);
    QTest::qWait(800);
    EXPECT_EQ(shown.count(), 12);
}

TEST_F(RecordWidgetTest, FolderDialogRemembersAChoiceAndCancelChangesNothing) {
    const QString chosen = m_dir.path() + "/chosen";
    QDir().mkpath(chosen);
    const auto answer = [](const QString& folderToChoose) {
        QTimer::singleShot(50, [folderToChoose] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            if (folderToChoose.isEmpty()) {
                dialog->reject();
                return;
            }
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                name->setText(folderToChoose);
            }
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };

    answer(QString());
    click(folderButton);
    EXPECT_EQ(KVFilePathReserve::instance().getPath(widget.objectName()), folder);
    EXPECT_TRUE(log.lines().isEmpty());

    answer(chosen);
    click(folderButton);
    EXPECT_EQ(KVFilePathReserve::instance().getPath(widget.objectName()), chosen);
    EXPECT_EQ(log.lines(), QStringList{"更改保存路径为:" + chosen});

    // The line belongs to the interface: under another language it is that language's sentence.
    class English : public QTranslator {
      public:
        QString translate(const char* context, const char* source, const char*,
                          int) const override {
            if (QLatin1String(context) == QLatin1String("KVDataFileRecordWidget") &&
                QString::fromUtf8(source) == QStringLiteral("更改保存路径为:%1")) {
                return QStringLiteral("Save folder changed to %1");
            }
            return QString();
        }
    } english;
    QCoreApplication::installTranslator(&english);
    answer(chosen);
    click(folderButton);
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(log.lines().value(1), "Save folder changed to " + chosen);
}

// A file that goes away while it is recorded (its name removed, as with a removed folder) stops
// only its own channel: one box and one log line name it, the other channel keeps every row,
// and the stop announces only the file that was saved.
TEST_F(RecordWidgetTest, AFailedFileStopsOnlyItsChannelAndIsReportedOnce) {
    widget.setRecordCallbacks(
        [&] {
            widget.recorders.clear();
            widget.recorders[0].setName("devA-");
            widget.recorders[5].setName("devB-");
        },
        {});
    click(recordButton);
    const QString lost = QString::fromStdString(widget.recorders[5].path());
    const QString kept = QString::fromStdString(widget.recorders[0].path());
    for (int b = 0; b < 10; ++b) {
        widget.addData(batch(b * 3, 3), 0);
        widget.addData(batch(b * 3, 3), 5);
        if (b == 4) {
            waitUntilIdle(widget.recorders[5]);
            ASSERT_TRUE(QFile::remove(lost));
        }
    }
    waitUntilIdle(widget.recorders[0]);
    waitUntilIdle(widget.recorders[5]);
    EXPECT_EQ(widget.recorders[5].writeError(), ENOENT);
    EXPECT_EQ(widget.recorders[5].rowsWritten(), 18u);  // up to the batch that found it gone

    // The report crosses to the GUI thread.
    const auto boxes = [] {
        QStringList texts;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                texts << box->text();
            }
        }
        return texts;
    };
    QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, 5000);
    EXPECT_TRUE(boxes()[0].startsWith(QStringLiteral("文件%1写入失败：").arg(lost)))
        << boxes()[0].toStdString();
    EXPECT_EQ(log.count(QStringLiteral("文件%1写入失败").arg(lost)), 1);

    stopAndWait();
    EXPECT_EQ(log.count("保存数据到:"), 1);
    EXPECT_EQ(log.count(QStringLiteral("保存数据到:%1").arg(kept)), 1);
    EXPECT_EQ(TemporaryWorkingDirectory::read(kept).count('\n'), 1 + 30);
    EXPECT_EQ(widget.recorders[0].rowsWritten(), 30u);
    QTest::qWait(50);
    EXPECT_EQ(boxes().size(), 1);  // the stop adds none
}

// The stop leaves the backlog to the workers: with the first file's worker held, the stop
// returns on the GUI thread while nothing of that file is written yet, the window keeps
// handling events, and once the worker goes on every accepted row is written, in order, before
// the files are announced as saved.
TEST_F(RecordWidgetTest, StopReturnsWhileTheWorkersWriteTheBacklogAndLosesNothing) {
    widget.setRecordCallbacks(
        [&] {
            widget.recorders.clear();
            for (int channel = 0; channel < 8; ++channel) {
                widget.recorders[channel].setName("dev" + std::to_string(channel) + "-");
            }
        },
        {});
    click(recordButton);
    ASSERT_TRUE(widget.isRecording());

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldToTheEnd{false};
    const kvc::TaskOption held{0, widget.recorders[0].taskKey(), false};
    ASSERT_TRUE(widget.recorders.threadPool()->post(
        [released, &heldToTheEnd] {
            // Bounded, so that a stop that waits for the disk fails instead of hanging.
            heldToTheEnd = released.wait_for(std::chrono::seconds(15)) != std::future_status::ready;
        },
        held));

    constexpr int kBatches = 100;
    for (int b = 0; b < kBatches; ++b) {
        for (int channel = 0; channel < 8; ++channel) {
            widget.addData(batch(b * 10, 10), channel);
        }
    }
    QSignalSpy finished(&widget, &KVDataFileRecordWidget::sigStopFinished);
    click(recordButton);
    // Back on the GUI thread with channel 0's rows still queued behind the held task.
    EXPECT_FALSE(heldToTheEnd);
    EXPECT_FALSE(widget.isRecording());
    EXPECT_TRUE(widget.isStopping());
    EXPECT_EQ(recordButton->text(), "开始记录");
    EXPECT_EQ(widget.recorders[0].rowsWritten(), 0u);
    EXPECT_EQ(log.count("保存数据到:"), 0);
    QTest::qWait(20);  // events keep flowing meanwhile
    EXPECT_TRUE(finished.isEmpty());

    release.set_value();
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_FALSE(heldToTheEnd);
    EXPECT_FALSE(widget.isStopping());
    EXPECT_EQ(log.count("保存数据到:"), 8);
    QByteArray expected;
    for (int row = 0; row < 10 * kBatches; ++row) {
        expected +=
            QByteArray::number(row) + ".000000," + QByteArray::number(row + 1000) + ".000000\n";
    }
    for (int channel = 0; channel < 8; ++channel) {
        EXPECT_EQ(widget.recorders[channel].rowsWritten(), 10u * kBatches) << channel;
        EXPECT_EQ(TemporaryWorkingDirectory::read(
                      QString::fromStdString(widget.recorders[channel].path())),
                  "\n" + expected)
            << channel;
    }
    // The counter comes right once the backlog is written.
    QTRY_COMPARE_WITH_TIMEOUT(counter->value(), 10 * kBatches, 5000);
}

// A panel that goes away (the window closing) right after a stop, or while still recording,
// waits for its files: every accepted row is on disk when it is gone.
TEST_F(RecordWidgetTest, DestructionRightAfterAStopOrDuringARecordingWaitsForEveryRow) {
    for (const bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stopped" : "recording");
        std::string path;
        {
            KVDataFileRecordWidget panel;
            panel.setObjectName(widget.objectName());
            panel.recorders[0].setName(stopFirst ? "stopped-" : "recording-");
            QTest::mouseClick(panel.findChild<QToolButton*>("m_pBtnRecord"), Qt::LeftButton);
            ASSERT_TRUE(panel.isRecording());
            path = panel.recorders[0].path();
            for (int b = 0; b < 300; ++b) {
                panel.addData(batch(b * 100, 100), 0);
            }
            if (stopFirst) {
                panel.stopRecording();
            }
        }
        const QByteArray text = TemporaryWorkingDirectory::read(QString::fromStdString(path));
        EXPECT_EQ(text.count('\n'), 1 + 300 * 100);
        EXPECT_TRUE(text.endsWith("29999.000000,30999.000000\n"));
    }
}
