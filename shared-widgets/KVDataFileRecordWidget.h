#pragma once
// The record panel: start/stop, the record folder, the count of recorded points and the
// maximum points per file. The application names the channels and sets their headers through
// `recorders`, hands every batch to them (or to addData) from its data thread while recording,
// and may install callbacks that run before a start and after a stop.
//
// Threads: start, stop and the folder dialog run on the GUI thread; addData runs on the data
// thread and only queues work; refreshRecordCount may run on either.

#include <QWidget>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "KVDataFileRecorderGroup.h"
#include "SampleTable.h"

namespace Ui {
class KVDataFileRecordWidgetClass;
}

class KVDataFileRecordWidget : public QWidget {
    Q_OBJECT

  public:
    explicit KVDataFileRecordWidget(QWidget* parent = nullptr);
    ~KVDataFileRecordWidget() override;

    // Opens one new CSV file per channel in the remembered record folder; a file that cannot be
    // opened is logged and shown with the reason, and its channel writes nothing. A file whose
    // write fails later stops alone and is reported once (box and log line). False when no file
    // opened: the widget is then back in its start state, as after a stop.
    bool startRecording();
    // Ends the recording at once and returns without waiting for the disk: the pool's workers
    // write every batch already accepted and close the files, then, back on the GUI thread,
    // the pool ends, the after-stop callback runs, the files that opened and did not fail are
    // logged as saved and sigStopFinished is emitted. A start before that does not wait: it
    // runs the after-stop callback itself, hands the closing files to the stop and opens new
    // ones, and the stop's lines follow when its files are closed. The widget's destruction
    // waits for every file.
    void stopRecording();
    // True from a stop until its files are closed and logged.
    bool isStopping() const { return !m_stops.empty(); }
    // GUI thread: completes every stop still writing its files, waiting for them here. Nothing
    // when no stop is under way.
    void waitUntilStopped();
    // Queues the batch on the channel's recorder while recording, as one step with respect to
    // a stop: a batch that found the recording on is in its file. Never waits for the disk.
    // Whether the batch was queued.
    bool addData(const SampleTable& table, int channel);
    bool addData(const SampleVectorTable& table, int channel);
    // Shows the channel's written rows, and looks again every 500 ms (at most 10 times in a
    // row) while its writes are pending.
    void refreshRecordCount(int channel);
    void setRecordCallbacks(std::function<void()> beforeStart, std::function<void()> afterStop);
    // The log tag of a channel's lines (the controller it records), asked for every channel at
    // each start; without it the lines carry the current device's tag.
    void setLogTags(std::function<QString(int channel)> tagOf) { m_tagOf = std::move(tagOf); }

    // True between a finished start and a finished stop.
    bool isRecording() const { return m_recording.load(std::memory_order_acquire); }
    // Logs once per recording that channel 0's file is full; asked after each batch that went
    // to the recorders, on the thread that fed it (addData does it itself).
    void noteFullFile();

  signals:
    // A stop's files are closed and logged.
    void sigStopFinished();

  public slots:
    void onSelectRecordPath();
    void onSwitchRecordState();

  private:
    // A stop whose files are still being written.
    struct PendingStop {
        std::shared_future<void> filesClosed;
        // The stopped files once a start has taken new ones; empty while they are `recorders`.
        std::unique_ptr<kvc::KVDataFileRecorderGroup> files;
        // The stopped recording's log tags and full-file note, kept when a start has begun
        // another recording.
        std::map<int, QString> tags;
        bool limitNoted = false;
        bool afterStopRun = false;
    };

    // One line about a channel's file, with the channel's tag of this recording. Any thread.
    void logChannel(int channel, const QString& text, bool warning = false) const;
    void logChannel(const std::map<int, QString>& tags, int channel, const QString& text,
                    bool warning) const;
    // GUI thread: a start's first step. A stop still writing the files that `recorders` hold
    // takes them, so the recorders are free for new files without waiting for the disk.
    void handOverClosingFiles();
    // GUI thread: waits for the stop's files (closed already when their close called it),
    // ends its pool and logs what it saved. Nothing for a stop finished before.
    void finishStop(unsigned stop);

    std::unique_ptr<Ui::KVDataFileRecordWidgetClass> ui;

  public:
    kvc::KVDataFileRecorderGroup recorders;

  private:
    std::atomic<bool> m_recording{false};
    std::function<void()> m_beforeStart;
    std::function<void()> m_afterStop;
    std::atomic<int> m_retryCount{0};
    std::function<QString(int)> m_tagOf;
    // The channels' log tags of the current recording: set by a start on the GUI thread, read
    // by the data thread's full-file note too.
    mutable std::mutex m_tagLock;
    std::map<int, QString> m_tags;
    // Channel 0's full file has been logged in this recording.
    std::atomic<bool> m_limitNoted{false};
    // The channel the counter shows, refreshed once more when a stop has finished.
    std::atomic<int> m_shownChannel{0};
    unsigned m_stopNumber = 0;  // GUI thread only: counts the stops
    // GUI thread only: the stops still writing their files, oldest first, and the one of them
    // whose files `recorders` still hold (0 for none).
    std::map<unsigned, PendingStop> m_stops;
    unsigned m_closingStop = 0;
};
