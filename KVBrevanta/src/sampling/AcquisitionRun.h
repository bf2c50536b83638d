#pragma once
// A run and its batches: the two sampling threads, the run they read, and everything a read
// batch must reach whether or not the display keeps up. It turns each batch the sampling thread
// reads into one ZRQVDataBatch whose values every subscriber shares, and it feeds, on the
// sampling thread and before the batch is handed to the GUI thread, the recorders, the interval
// statistics, the save tables and their lock, the running indexes and the MATH combination, so a
// GUI thread held elsewhere never holds a recording. What judges the batches (the sample-gap and
// silence watches) sees each one first, through the session's wiring.
//
// Display: every road hands what it shows to the GUI thread through one DisplayQueue (the
// single device's curve, the listed devices' sub-windows and MATH results, and the frequency
// view, which hands its own drawings to displayQueue()). The sampling thread waits a moment for
// its batch to be taken while the GUI thread keeps up; held elsewhere, the GUI thread holds
// nothing: the thread reads on, and the queue, which carries display only, lets its oldest
// entries go beyond its rows or entries, counted in undisplayedRows. No road hands over by a
// blocking call.
//
// Single device: receiveSingleDeviceData runs on the sampling thread; after the recorder, the
// statistics and the save table it hands the batch to the frequency view while that refreshes
// (frequencyBatchReady, on the sampling thread), or else to the display queue, which shows it
// (singleBatchReady) on the GUI thread. The display skips a batch while a redraw is pending, at
// most kMaxDroppedBatches in a row.
//
// Listed devices: receiveDeviceData records the batch and keeps it in the controller's save
// table (or, while the MATH page combines, adds it to the MATH combination, whose results are
// recorded in the single device's file), then hands it to the display queue, which passes each
// entry on (deviceBatchReady for the sub-windows, mathResultsReady for the MATH page). A MATH
// read with no pair makes an entry of no rows; the queue's entry bound keeps those few.
//
// Runs: the run owns and drives both sampling threads, whose callbacks hand it their batches
// under the id of the controller they read. A start switches the controllers' outputs on
// (switchOutputsOn) and then starts the thread (startReading); stop() switches them off and lets
// the thread end after its last read. A run keeps the controllers it started with until it
// stops. What went wrong comes back as a RunResult, which the caller shows. The run ends its
// threads before it goes, as they call into it; their QObject parent, when one is given, only
// places them in the caller's object tree and must outlive the run.
//
// Recording: the run hands every batch to the recording's files itself, by channel (0 for the
// single device and the MATH results, the controller's id for listed devices), while the
// recording is on.
//
// The run lives on the GUI thread; its runs' switches and the takes of the display run there.

#include <QHash>
#include <QObject>
#include <QPair>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "DisplayQueue.h"
#include "MathCombination.h"
#include "StatisticsAccumulator.h"
#include "ZRQVDataBatch.h"
#include "ZRQVErrorCode.h"
#include "ZRQVSaveTable.h"

namespace kvc {
class KVDataFileRecorderGroup;
}
class ZRQVFrameSampleThrd;
class ZRQVSingleDataSampleThrd;

class AcquisitionRun : public QObject {
    Q_OBJECT

  public:
    // Rows a save table keeps; the oldest go first.
    static constexpr int kSaveTableMaxRows = 500000;
    // Display hand-overs skipped in a row while a redraw is pending; the next one goes anyway.
    static constexpr int kMaxDroppedBatches = 10;
    // How long a start waits for the previous run's thread to leave, and a stop of the threads
    // for both of them: a cycle takes well under a second even when a controller is silent.
    static constexpr int kThreadStopWaitMs = 10000;

    // Where the batches are recorded: the recording's files by channel, asked whether the
    // recording is on first, so a recorder that is off costs nothing. The batches are queued on
    // the files from the sampling thread (the GUI thread when it feeds a batch itself), with
    // isRecording asked again in the same step as the queueing, so a stop between the two
    // cannot leave the batch behind the files' close; fed runs there after each batch queued,
    // for the record panel's notes.
    struct Recorder {
        kvc::KVDataFileRecorderGroup* files = nullptr;
        std::function<bool()> isRecording;
        std::function<void()> fed;
    };

    struct DeviceSampleEntry {
        quint64 sampleIndex = 0;  // running sample index of the controller
        ZRQVSaveTable table;      // its newest values since all-device acquisition started
    };

    enum class RunMode { SingleDevice = 0, ListedDevices = 1 };
    // Why a run stops: the operator's stop holds the last values; every other end says why in
    // the log pane and leaves the views with no value.
    enum class StopCause {
        Operator,        // a stop switch
        CurrentChanged,  // another controller became the current one
        Search,          // a device search
        PortChanged,     // the local port closes or changes
        PageChanged,     // the page that ran it was left
        Unlinked,        // a controller of the run was unlinked
    };

    struct RunResult {
        enum class Outcome {
            Done,
            NoDevices,        // a listed-devices start without a device
            SelectionUnread,  // the single device's output-data selection could not be read
            NothingSelected,  // the single device streams no channel but the timestamp
            Refused,          // a controller refused output-on; nothing runs
        };
        Outcome outcome = Outcome::Done;
        RunMode mode = RunMode::SingleDevice;
        int deviceId = -1;  // the controller that refused or could not be read
        ZRQV_ERRCODE code = ZRQV_SUCCESS;
        // Output-off refusals of a stop; the run stopped all the same.
        QVector<QPair<int, ZRQV_ERRCODE>> outputOffFailures;
        bool ok() const { return outcome == Outcome::Done; }
    };

    // Where the run's batches go beyond what it keeps itself, given by its owner before the
    // first run. Each is called once per batch, never per sample.
    struct Wiring {
        // Sampling thread (or the GUI thread when it feeds a batch itself): every batch as it is
        // made, before it is recorded, kept or shown.
        std::function<void(const ZRQVDataBatch&)> batchRead;
        // GUI thread: a controller's batch reaches a view now (the frequency view's newest, at
        // most one note at a time), carrying these channels.
        std::function<void(int deviceId, quint16 channels)> batchShown;
        // GUI thread: whether the controller is named silent now; its output-off's timeout is
        // no news then.
        std::function<bool(int deviceId)> silent;
        std::function<void(const ZRQVDataBatch&)> singleBatchReady;             // GUI thread
        std::function<void(const ZRQVDataBatch&)> frequencyBatchReady;          // sampling thread
        std::function<void(const ZRQVDataBatch&)> deviceBatchReady;             // GUI thread
        std::function<void(const MathCombination::Results&)> mathResultsReady;  // GUI thread
    };

    AcquisitionRun(Wiring wiring, QObject* threadParent = nullptr);
    // Ends both threads (waiting for them) before anything they call into goes.
    ~AcquisitionRun() override;

    // ---- Runs (GUI thread) ------------------------------------------------------------------
    // A start's first step: the single device streams the controller devices names, listed
    // devices each of devices; their outputs are switched on. Nothing changes when one refuses
    // or the single device cannot stream; done, the run's number and controllers are new and
    // a listed-devices run's tables are empty.
    RunResult switchOutputsOn(RunMode mode, const QVector<int>& devices);
    // A start's last step, once the rest of the session knows of the run: the thread reads.
    void startReading(RunMode mode, const QVector<int>& devices);
    // Switches off the outputs the asking switch stands for: the current device's
    // (SingleDevice) or every device of the run, or of the current list when the run is a
    // single device's (ListedDevices); the thread ends after one last read. Nothing when no run
    // is on.
    RunResult stop(RunMode outputs);
    bool isRunning() const;
    RunMode runMode() const;
    // The controllers the run that is on (or the last one) started with.
    const QVector<int>& runControllers() const { return runDevices; }
    // The runs started so far: the run that is on, or the last one, by its number.
    quint64 runNumber() const { return runsStarted; }
    // Tells both threads to stop; their loops end after one last read.
    void askThreadsToStop();
    // Waits for both threads, already told to stop (events processed meanwhile); false when one
    // still ran after timeoutMs.
    bool waitForThreads(int timeoutMs);
    ZRQVSingleDataSampleThrd* dataThread() const { return dataSampling.get(); }
    ZRQVFrameSampleThrd* frameThread() const { return frameSampling.get(); }

    // ---- Spectrum frames (GUI thread) -----------------------------------------------------
    // The frame thread polls the current device's spectrum; its frames come through its own
    // signals.
    void startFrames();
    void stopFrames();
    bool framesRunning() const;

    // ---- Recording ------------------------------------------------------------------------
    void setSingleDeviceRecorder(Recorder recorder) { singleRecorder = std::move(recorder); }
    void setDeviceRecorder(Recorder recorder) { deviceRecorder = std::move(recorder); }
    // While this says so, the single-device batches go to frequencyBatchReady instead of the
    // curve's display (asked on the sampling thread).
    void setFrequencyViewRefreshing(std::function<bool()> refreshing) {
        frequencyRefreshing = std::move(refreshing);
    }

    // ---- MATH page (GUI thread) -----------------------------------------------------------
    // While on, listed devices' batches go to the MATH combination instead of the recorder, the
    // save tables and the sub-windows; its results are recorded on the single device's channel 0
    // and reach mathResultsReady. Takes effect with the next batch.
    void setMathCombining(bool on) { mathCombiningOn.store(on); }
    bool isMathCombining() const { return mathCombiningOn.load(); }
    void setMathSettings(const MathCombination::Settings& settings) {
        mathCombination.setSettings(settings);
    }

    // ---- Single device --------------------------------------------------------------------
    // Sampling thread (or the GUI thread, which shows the batch at once): the first count nodes
    // of data, read from the device deviceId.
    void receiveSingleDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data, int count);
    // Set from a batch's hand-over to the display until its redraw has run.
    bool isRedrawPending() const { return displayPending.load(); }
    void setRedrawPending(bool pending) { displayPending.store(pending); }
    // A single-device run starts: an empty save table, the running index at 0, no redraw
    // pending.
    void startSingleDeviceRun();

    // ---- Listed devices -------------------------------------------------------------------
    // Sampling thread (or the GUI thread, which shows the batch at once): records the batch and
    // keeps it in the device's save table, or adds it to the MATH combination, then hands it to
    // the GUI thread for display.
    void receiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data, int count);
    // An all-device run starts for ids: their tables empty, their indexes at 0.
    void startDeviceRun(const QVector<int>& ids);
    // Empties every device's table; the running indexes stay.
    void clearDeviceTables();

    // ---- Display (every road) -------------------------------------------------------------
    // GUI thread: shows every batch of every road that still waits now (a stopped run's last
    // ones).
    void takeWaitingDeviceData() { display.takeWaiting(); }
    // Rows, and entries, waiting for display beyond which the oldest entries are let go
    // (DisplayQueue::kRowLimit, DisplayQueue::kEntryLimit).
    void setDisplayQueueLimit(quint64 rows) { display.setRowLimit(rows); }
    void setDisplayQueueEntryLimit(std::size_t entries) { display.setEntryLimit(entries); }
    // Rows of any road never shown because the GUI thread fell behind; the recording and the
    // tables had them all.
    quint64 undisplayedRows() const { return display.undisplayedRows(); }
    // The queue the frequency view hands its drawings to, and the checks their reports.
    DisplayQueue& displayQueue() { return display; }

    // ---- Save tables (copies share the values) --------------------------------------------
    ZRQVSaveTable singleDeviceTable() const;
    QHash<int, ZRQVSaveTable> deviceTables() const;

    // ---- Interval statistics --------------------------------------------------------------
    // From now on the values of channel join the statistics, from an empty start.
    void startIntervalStatistics(int channel);
    // Ends them; what they saw.
    StatisticsAccumulator stopIntervalStatistics();
    bool intervalStatisticsRunning() const { return intervalStatisticsOn.load(); }
    // Values computed elsewhere from the batches (the MATH results) join them while they run.
    void addIntervalValues(const QVector<double>& values);

  private:
    // A listed device's batch, or the MATH results made of one, on its way to the display.
    struct DisplayEntry {
        ZRQVDataBatch batch;
        std::shared_ptr<const MathCombination::Results> math;  // set for MATH results
        quint64 rows = 0;
        // The controller whose batch this is, and its channels, for the state model.
        int deviceId = -1;
        quint16 channels = 0;
    };

    ZRQVDataBatch makeBatch(int deviceId, const QVector<ZRQV_DataNode>& data, int count) const;
    // An output-off's result, kept in the stop's result when it is worth telling.
    void noteOutputOff(RunResult& result, int deviceId, ZRQV_ERRCODE code) const;
    // Everything a listed device's batch must reach whether or not it is shown; what to show.
    DisplayEntry keepDeviceBatch(ZRQVDataBatch batch);
    void handOverForDisplay(DisplayEntry entry);
    void showEntry(const DisplayEntry& entry);
    // Sampling thread: a single-device batch went to the frequency view; the state model hears
    // of its channels on the GUI thread.
    void noteFrequencyBatch(int deviceId, quint16 channels);
    static void resetSaveTable(ZRQVSaveTable& table);
    static void appendToSaveTable(ZRQVSaveTable& target, const ZRQVDataBatch& batch);

    const Wiring wiring;
    std::unique_ptr<ZRQVSingleDataSampleThrd> dataSampling;
    std::unique_ptr<ZRQVFrameSampleThrd> frameSampling;

    Recorder singleRecorder;
    Recorder deviceRecorder;
    std::function<bool()> frequencyRefreshing;
    std::atomic<bool> mathCombiningOn{false};
    MathCombination mathCombination;
    // The controllers the current (or last) run started with; GUI thread.
    QVector<int> runDevices;
    // Runs started so far (the run on, while one is); GUI thread.
    quint64 runsStarted = 0;

    // Set while a displayed batch waits for its redraw.
    std::atomic<bool> displayPending{false};
    // The frequency view's newest batch for the state model, and whether a note of it waits.
    std::atomic<int> frequencyNoteDevice{-1};
    std::atomic<quint16> frequencyNoteChannels{0};
    std::atomic<bool> frequencyNotePending{false};
    std::atomic<int> droppedBatchCount{0};
    std::atomic<quint64> singleSampleIndex{0};

    // What every road hands to the GUI thread for display.
    DisplayQueue display;

    // Guards singleSampleTable and deviceSamples (the save threads copy them).
    mutable std::mutex saveTablesMutex;
    ZRQVSaveTable singleSampleTable;
    QHash<int, DeviceSampleEntry> deviceSamples;

    std::mutex intervalStatisticsMutex;
    StatisticsAccumulator intervalStatistics;
    std::atomic<bool> intervalStatisticsOn{false};
    std::atomic<int> intervalStatisticsChannel{1};
};
