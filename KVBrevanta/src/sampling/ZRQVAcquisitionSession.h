#pragma once
// The acquisition of measured values between the sampling thread and what shows, records and
// keeps them; no widget of its own. It turns each batch the sampling thread reads into one
// ZRQVDataBatch whose values every subscriber shares, and it owns what must see every batch
// whether or not the display keeps up: the recorders' feeding, the interval statistics, the save
// tables and their lock, the running indexes, the sample-gap watch and the MATH combination.
// All of that is fed on the sampling thread, before a batch is handed to the GUI thread, so a
// GUI thread held elsewhere never holds a recording.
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
// (frequencyBatchReady, on the sampling thread), or else to the display queue, which emits
// singleBatchReady on the GUI thread. The display skips a batch while a redraw is pending, at
// most kMaxDroppedBatches in a row.
//
// Listed devices: receiveDeviceData records the batch and keeps it in the controller's save
// table (or, while the MATH page combines, adds it to the MATH combination, whose results are
// recorded in the single device's file), then hands it to the display queue, which passes each
// entry on (deviceBatchReady for the sub-windows, mathResultsReady for the MATH page). A MATH
// read with no pair makes an entry of no rows; the queue's entry bound keeps those few.
//
// Runs: the session owns and drives both sampling threads, whose callbacks hand it their batches
// under the id of the controller they read. start() switches the controllers' outputs on and
// starts the thread, stop() switches them off and lets the thread end after its last read;
// stopThreads() ends both threads before the SDK's port may close. A run keeps the controllers it
// started with until it stops. What went wrong comes back as a RunResult, which the caller
// shows. The session owns the threads and ends them before it goes, as they call into it; their
// QObject parent, when one is given, only places them in the caller's object tree and must
// outlive the session.
//
// Recording: the session hands every batch to the recording's files itself, by channel (0 for
// the single device and the MATH results, the controller's id for listed devices), while the
// recording is on.
//
// Controllers' state: the session's ControllerLinks holds the controllers the last search
// listed, links and unlinks them for the window's device strip, knows why each link ended and
// holds the current controller; it publishes these facts in the device group (currentDevice())
// and the state model. The session is the one writer of the rest of the state model
// (ControllerStateModel): the links read from the SDK for the listed controllers (pollLinks,
// on its watches' timer and right after a link changed), what each controller is asked to send
// (the program's selection writes tell it, and the SDK's cached selection), notes the runs, the
// batches it shows, the silences and restarts its watches find, the checks of what the program
// set, and the SDK's frame checks. A link's end ends every check of its controller.
//
// A controller that comes back from a restart holds the parameters it last stored, and its output
// is off. Its sample numbers show the restart when they come (SampleGapWatch: they start again
// near 0, at any count, in a run or between runs; never the counter's wrap, a late datagram, nor
// the operator's reset the window announces with expectSampleNumberReset); the first batch shown
// after them, or the watches' next report, recognises it, and from then on none of its values is
// live until the check is done. A controller of the run that falls silent is checked once per
// silence: if it answers and what the program had set on it is gone, it restarted. Either way
// the session's ControllerRecovery reads its configuration again and sets again what the program
// had set (the time stamp; on the MATH page's pair what the page set), on a thread of its own, and
// after a silence switches the output on again, last, so the run goes on without the operator's
// stop and start. A delivery after a named silence shows no restart by itself (a link that dropped
// for a while comes back with its count going on); only a controller that streams no sample
// numbers is taken to have restarted then, as nothing can tell. What a check does for a run (the
// MATH set-up, the output) ends with the run.
//
// Ending: stopThreads() first refuses new checks and has the one under way stop after its
// SDK call (a bounded wait), then ends the sampling threads; the port may close after that.
//
// The session lives on the GUI thread; its timers, the takes and the runs' switches run there.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ControllerLinks.h"
#include "ControllerRecovery.h"
#include "ControllerStateModel.h"
#include "DisplayQueue.h"
#include "MathCombination.h"
#include "MathPair.h"
#include "OutputSelectionWrites.h"
#include "SampleGapWatch.h"
#include "SampleSilenceWatch.h"
#include "StatisticsAccumulator.h"
#include "ZRQVDataBatch.h"
#include "ZRQVErrorCode.h"
#include "ZRQVSaveTable.h"

namespace kvc {
class KVDataFileRecorderGroup;
}
class SampleTable;
class ZRQVFrameSampleThrd;
class ZRQVSingleDataSampleThrd;

class ZRQVAcquisitionSession : public QObject {
    Q_OBJECT

  public:
    // Rows a save table keeps; the oldest go first.
    static constexpr int kSaveTableMaxRows = 500000;
    // Display hand-overs skipped in a row while a redraw is pending; the next one goes anyway.
    static constexpr int kMaxDroppedBatches = 10;
    // Shortest time between two reports of one controller's missing samples.
    static constexpr int kSampleGapReportMs = 1000;
    // The heartbeat ends the link of a controller that stopped answering within three of its
    // 800 ms periods, and the session reads the links every kSampleWatchPeriodMs: a silence whose
    // check got no answer waits this long for that end before it is told on its own.
    static constexpr int kHeartbeatLossMs = 3000;
    // How often the watches look for gaps and silent controllers: a silence is named within
    // this much after the controller's silence time (SampleSilenceWatch::silenceMs: its own
    // output pace, never under 2 s).
    static constexpr int kSampleWatchPeriodMs = 250;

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

    // How long a start waits for the previous run's thread to leave, and stopThreads() for
    // both threads: a cycle takes well under a second even when a controller is silent.
    static constexpr int kThreadStopWaitMs = 10000;
    // How long a cancel waits for the recovery's check to stop: its longest single SDK call
    // (the whole-configuration read, four exchanges of at most 300 ms) and the hand-over of
    // its report.
    static constexpr int kRecoveryStopWaitMs = 2000;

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

    explicit ZRQVAcquisitionSession(QObject* threadParent = nullptr);
    ~ZRQVAcquisitionSession() override;

    // ---- Runs (GUI thread) ------------------------------------------------------------------
    // Starts a run: the single device streams the current device (devices names it), listed
    // devices each of devices. Nothing changes when a controller refuses.
    RunResult start(RunMode mode, const QVector<int>& devices);
    // Stops the run, whatever its mode, after switching off the outputs the asking switch
    // stands for: the current device's (SingleDevice) or every device of the current list
    // (ListedDevices); the thread ends after one last read. Nothing when no run is on. A stop
    // for any cause but the operator's emits runEnded.
    RunResult stop(RunMode outputs, StopCause cause = StopCause::Operator);
    bool isRunning() const;
    RunMode runMode() const;
    // The controllers the run that is on (or the last one) started with.
    const QVector<int>& runControllers() const { return runDevices; }
    // Both threads told to stop and waited for (events processed meanwhile); then the batches
    // that still wait for the display are taken. False when a thread still ran after timeoutMs
    // or a check still ran after kRecoveryStopWaitMs: the SDK's port must stay open then.
    bool stopThreads(int timeoutMs);
    // Cancels the recovery's checks (cancelRecovery), then waits for both threads, already told
    // to stop, to end; false when one still ran after timeoutMs, or a check after
    // kRecoveryStopWaitMs.
    bool waitForThreads(int timeoutMs);
    ZRQVSingleDataSampleThrd* dataThread() const { return dataSampling.get(); }
    ZRQVFrameSampleThrd* frameThread() const { return frameSampling.get(); }

    // ---- Controllers' state (GUI thread) --------------------------------------------------
    // What every view shows of each controller: linked, checked, restarted, live per channel.
    ControllerStateModel& states() { return stateModel; }
    const ControllerStateModel& states() const { return stateModel; }

    // ---- The device list, the links and the current controller (GUI thread) ---------------
    // Held by ControllerLinks, their one writer (why a link ended, the next current controller:
    // links()); the session forwards the strip's and the watches' calls. A link's end ends every
    // check of its controller.
    ControllerLinks& links() { return controllerLinks; }
    const ControllerLinks& links() const { return controllerLinks; }
    void setListedControllers(const QVector<int>& ids);
    const QVector<int>& listedControllers() const { return controllerLinks.listedControllers(); }
    QString name(int deviceId) const;
    ZRQV_ERRCODE linkController(int deviceId);
    // The checks about it end first and say nothing (the operator ended them).
    ZRQV_ERRCODE unlinkController(int deviceId);
    void pollLinks();
    int currentController() const;
    void setCurrentController(int deviceId);
    int lowestLinkedController() const;

    // ---- The MATH page's pair and its set-up (GUI thread) -----------------------------------
    // The session is their one writer (MathPair): the page shows the set-up, the MATH
    // combination computes with it, and a check after a restart or a silence of a probe during
    // the page's run sets it again.
    const MathPair& mathPair() const { return mathPairFacts; }
    // The pairing confirmed these probes (both linked): a pair of other probes starts from the
    // signs, offset and anti-interference probe 1 holds now; the same probes keep the set-up the
    // program had. Probe 1 is the controller to make current.
    void pairMath(const MathPair::Pair& pair);
    // The page's signs and offset, or its anti-interference, as the controllers accepted them (or
    // as they hold them, when a check could not set the page's again).
    void setMathSetUp(const MathPair::SetUp& setUp);
    // The MATH page is shown, or left; while shown, its pair's set-up is what checks set again.
    void setMathPageShown(bool shown);
    // Both probes of the pair are linked: a MATH run can compute.
    bool mathPairLinked() const;
    // The MATH page is shown with fewer than two controllers linked: it is left, and a run that
    // ends with it says so.
    bool mathPageLosesPair() const;
    // The program switches a controller's outputs or its selection itself (a calibration): no
    // sample number counts as missing from now until endOwnOutputSwitch, and the first numbers
    // after it start the count afresh.
    void beginOwnOutputSwitch(int deviceId);
    void endOwnOutputSwitch(int deviceId);

    // ---- Controllers set up again (GUI thread) ---------------------------------------------
    // The MATH page's run started: its pair's set-up is checked, and set again where it is gone,
    // on the recovery's thread; neither probe's values are live until then.
    void checkMathSetUp();
    // The controller restarted (its sample numbers started again): the state model hears of it,
    // and the recovery checks it, with the MATH page's pair when it is one of its probes.
    void noteRestarted(int deviceId);
    // Checks are refused, those not begun dropped and the one under way stopped after its
    // SDK call, until allowRecovery() or the next start(); true when none runs after
    // kRecoveryStopWaitMs. The controllers it held show their values as they come again.
    bool cancelRecovery();
    void allowRecovery();
    // The runs started so far: the run that is on, or the last one, by its number.
    quint64 runNumber() const { return runsStarted; }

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
    // The queue the frequency view hands its drawings to.
    DisplayQueue& displayQueue() { return display; }

    // ---- Listed devices (continued) -------------------------------------------------------
    // An all-device run starts for ids: their tables empty, their indexes at 0.
    void startDeviceRun(const QVector<int>& ids);
    // Empties every device's table; the running indexes stay.
    void clearDeviceTables();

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

    // ---- Sample-gap and silence watches ---------------------------------------------------
    // A run starts: every controller's next sample number starts its count afresh, and the
    // run's controllers are watched for silence from now on.
    void restartSampleGapWatches();
    // Reports what is missing now and the run's controllers that fell silent, and tells the
    // state model of each controller that restarted (the timer does it every
    // kSampleWatchPeriodMs).
    void reportSampleGaps();
    // GUI thread, right after the controller confirmed the operator's reset of its sample
    // number: the count's start again that follows is that reset, neither a restart nor missing
    // samples. Numbers of the reset read before this call count too, as the reports run on the
    // GUI thread, which the reset held; a restart noted within the same report period before
    // the reset would be taken for it.
    void expectSampleNumberReset(int deviceId);

  signals:
    // GUI thread: links read from the SDK changed: those that ended and those that began,
    // ascending, after the state model and the device group were updated; a search's changes
    // come from the event loop once it returned (links().whyEnded tells each end's cause).
    void linksChanged(const QVector<int>& ended, const QVector<int>& begun);
    // GUI thread: the run stopped for a cause other than the operator's stop; the views show
    // no value of its controllers.
    void runEnded(ZRQVAcquisitionSession::StopCause cause, const QVector<int>& deviceIds);
    // GUI thread: a run's controllers accepted output-on and its tables are new; the thread
    // starts next. Views clear what they showed of the last run.
    void runStarting(ZRQVAcquisitionSession::RunMode mode);
    // GUI thread: a single-device batch to draw, after the recorder and the save table; the
    // redraw clears the pending flag (setRedrawPending(false)).
    void singleBatchReady(const ZRQVDataBatch& batch);
    // Sampling thread, connect directly: a single-device batch for the frequency view.
    void frequencyBatchReady(const ZRQVDataBatch& batch);
    // GUI thread: a listed device's batch, after the recorder and the save table.
    void deviceBatchReady(const ZRQVDataBatch& batch);
    // GUI thread: what one listed device's batch added to the MATH combination (perhaps
    // nothing), after the recorder.
    void mathResultsReady(const MathCombination::Results& results);
    // GUI thread: samples missing from a controller's stream since its last report.
    void samplesMissing(int deviceId, quint64 count);
    // GUI thread: a controller of the running run delivered no sample for its silence time
    // (SampleSilenceWatch::silenceMs; once per silence; not while a trigger setting makes it
    // wait), and the check that silence asks for found no restart (a restart is told by the
    // check's report alone). Said when that check is done, or at once when none can run;
    // outputSwitchedOn: the check switched the controller's output on again.
    void samplesStopped(int deviceId, bool outputSwitchedOn);
    // GUI thread: what a check of the recovery found and set again, after the controllers it
    // held are let go.
    void setUpChecked(const ControllerRecovery::Report& report);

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
    void watchSampleNumbers(const ZRQVDataBatch& batch);
    // The SDK's judgement of each linked controller's frames, to the state model.
    void watchFrameChecks();
    // What the session does beside a link's start and end: the recovery's checks.
    ControllerLinks::Hooks linkHooks();
    // Sampling thread: a single-device batch went to the frequency view; the state model hears
    // of its channels on the GUI thread.
    void noteFrequencyBatch(int deviceId, quint16 channels);
    // Whether the controller's trigger setting lets it be silent while it waits.
    static bool waitsForTrigger(int deviceId);
    // Asks the recovery for a check of the linked ones of deviceIds (and of the MATH pair, when
    // both probes are linked); its controllers show no live value until it is done.
    // True when a check of them is queued or waits already.
    bool requestRecovery(const std::vector<int>& deviceIds,
                         std::optional<ControllerRecovery::MathSetUp> math,
                         ControllerRecovery::Cause cause);
    // The MATH page's set-up when the controller is one of its probes and a run is on.
    std::optional<ControllerRecovery::MathSetUp> mathSetUpOf(int deviceId) const;
    // GUI thread, as one of the controller's batches is shown: a restart its numbers showed is
    // recognised now, before the batch could mark a value live.
    void takeRestartOf(int deviceId);
    // GUI thread: a check is done.
    void settleRecovery(const ControllerRecovery::Report& checked);
    // The controller's link ended: its checks stop before their next exchange and say nothing.
    void endChecksOf(int deviceId) { recovery->endChecksOf(deviceId); }
    static void resetSaveTable(ZRQVSaveTable& table);
    static void appendToSaveTable(ZRQVSaveTable& target, const ZRQVDataBatch& batch);

    std::unique_ptr<ZRQVSingleDataSampleThrd> dataSampling;
    std::unique_ptr<ZRQVFrameSampleThrd> frameSampling;

    Recorder singleRecorder;
    Recorder deviceRecorder;
    std::function<bool()> frequencyRefreshing;
    std::atomic<bool> mathCombiningOn{false};
    MathCombination mathCombination;
    // The controllers the current (or last) run started with; GUI thread.
    QVector<int> runDevices;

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

    std::mutex sampleGapMutex;
    QHash<int, SampleGapWatch> sampleGapWatches;
    SampleSilenceWatch silenceWatch;
    // Controllers that streamed no sample numbers when their named silence ended, since the
    // last report.
    QSet<int> silencesEndedUnnumbered;
    // Controllers whose last batch carried no sample numbers (not selected then).
    QSet<int> numbersNotSent;
    // Controllers whose outputs the program switches itself now (beginOwnOutputSwitch).
    QSet<int> ownOutputSwitches;
    // Silent controllers whose check is still to tell whether they restarted; GUI thread.
    QSet<int> silencesBeingChecked;
    // Those whose check found nothing lost and switched their output on again, with when (on
    // sampleGapClock): their first numbers tell a restart from an output switched off; GUI
    // thread.
    QHash<int, qint64> silencesAwaitingNumbers;
    // Those whose check got no answer while the heartbeat watches their link, with when: the
    // link's end tells them, or they are told once the heartbeat would have ended it; GUI
    // thread.
    QHash<int, qint64> silencesAwaitingLinkEnd;
    // Controllers whose restart their numbers showed after a silence's check switched their
    // output on again: the restart's line names the output; GUI thread.
    QSet<int> outputResumedBeforeRestart;
    QTimer sampleGapTimer;
    QElapsedTimer sampleGapClock;
    // Fed on the GUI thread only.
    ControllerStateModel stateModel;
    // The listed controllers, their links and the current controller; GUI thread.
    ControllerLinks controllerLinks;

    // The MATH page's pair, its set-up and whether the page is shown; GUI thread.
    MathPair mathPairFacts;
    // Runs started so far (the run on, while one is); GUI thread.
    quint64 runsStarted = 0;
    // Controllers on which the MATH start's check of this run found something gone and set it
    // again, and said so; GUI thread.
    QSet<int> setAgainInRun;
    // The program's selection writes tell the model what each controller is asked to send.
    int selectionWatcher = 0;
    // Reports through the display queue to the state model: the destructor ends it before them.
    std::unique_ptr<ControllerRecovery> recovery;
};
