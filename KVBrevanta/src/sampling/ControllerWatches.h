#pragma once
// The watches and checks that judge a controller: its sample numbers (SampleGapWatch: missing
// samples, a restart), its silence in a run (SampleSilenceWatch), the SDK's checks of its frames,
// and the recovery's checks of what the program had set on it (ControllerRecovery), which it asks
// for and settles. What they find goes to the state model and, as lines for the log pane, out
// through its signals.
//
// A controller that comes back from a restart holds the parameters it last stored, and its output
// is off. Its sample numbers show the restart when they come (SampleGapWatch: they start again
// near 0, at any count, in a run or between runs; never the counter's wrap, a late datagram, nor
// the operator's reset the window announces with expectSampleNumberReset); the first batch shown
// after them, or the watches' next report, recognises it, and from then on none of its values is
// live until the check is done. A controller of the run that falls silent is checked once per
// silence: if it answers and what the program had set on it is gone, it restarted. Either way
// the recovery reads its configuration again and sets again what the program had set (the time
// stamp; on the MATH page's pair what the page set), on a thread of its own, and after a silence
// switches the output on again, last, so the run goes on without the operator's stop and start.
// A delivery after a named silence shows no restart by itself (a link that dropped for a while
// comes back with its count going on); only a controller that streams no sample numbers is taken
// to have restarted then, as nothing can tell. What a check does for a run (the MATH set-up, the
// output) ends with the run. A link's end ends every check of its controller.
//
// Ending: cancelRecovery() refuses new checks and has the one under way stop after its SDK call
// (a bounded wait); the session does it before it ends the sampling threads and the port closes.
//
// The sample numbers are fed on the sampling thread (watchSampleNumbers); everything else, the
// timer's reports and the checks' settlement included, runs on the GUI thread.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ControllerRecovery.h"
#include "SampleGapWatch.h"
#include "SampleSilenceWatch.h"

class AcquisitionRun;
class ControllerStateModel;
class DisplayQueue;
class ZRQVDataBatch;

class ControllerWatches : public QObject {
    Q_OBJECT

  public:
    // Shortest time between two reports of one controller's missing samples.
    static constexpr int kSampleGapReportMs = 1000;
    // The heartbeat ends the link of a controller that stopped answering within three of its
    // 800 ms periods, and the links are read every kSampleWatchPeriodMs: a silence whose check
    // got no answer waits this long for that end before it is told on its own.
    static constexpr int kHeartbeatLossMs = 3000;
    // How often the watches look for gaps and silent controllers: a silence is named within
    // this much after the controller's silence time (SampleSilenceWatch::silenceMs: its own
    // output pace, never under 2 s).
    static constexpr int kSampleWatchPeriodMs = 250;
    // How long a cancel waits for the recovery's check to stop: its longest single SDK call
    // (the whole-configuration read, four exchanges of at most 300 ms) and the hand-over of
    // its report.
    static constexpr int kRecoveryStopWaitMs = 2000;

    // What the watches ask of the rest of the session; GUI thread.
    struct Wiring {
        // Reads the listed controllers' links now: a controller whose link ended is no silence
        // to check.
        std::function<void()> pollLinks;
        // The MATH page's set-up when the controller is one of its probes and a run is on.
        std::function<std::optional<ControllerRecovery::MathSetUp>(int deviceId)> mathSetUpOf;
        // A check is done: what the MATH set-up's keeper notes of it (and marks in it) before
        // it is told.
        std::function<void(ControllerRecovery::Report& report)> noteCheck;
    };

    // The run says which controllers stream and which run a check belongs to; the checks'
    // reports reach the GUI thread through displayQueue behind the batches handed over before
    // them.
    ControllerWatches(ControllerStateModel& states, const AcquisitionRun& run,
                      DisplayQueue& displayQueue, Wiring wiring);
    // Ends the recovery's thread (its check stops after its SDK call and reports nothing).
    ~ControllerWatches() override;

    // ---- Sample numbers -------------------------------------------------------------------
    // Sampling thread (or the GUI thread when it feeds a batch itself): every batch read, before
    // anything else sees it.
    void watchSampleNumbers(const ZRQVDataBatch& batch);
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
    // GUI thread, as one of the controller's batches is shown: a restart its numbers showed is
    // recognised now, before the batch could mark a value live.
    void takeRestartOf(int deviceId);

    // ---- Checks ---------------------------------------------------------------------------
    // The controller restarted (its sample numbers started again): the state model hears of it,
    // and the recovery checks it, with the MATH page's pair when it is one of its probes.
    void noteRestarted(int deviceId);
    // Asks the recovery for a check of the linked ones of deviceIds (and of the MATH pair, when
    // both probes are linked); its controllers show no live value until it is done.
    // True when a check of them is queued or waits already.
    bool requestRecovery(const std::vector<int>& deviceIds,
                         std::optional<ControllerRecovery::MathSetUp> math,
                         ControllerRecovery::Cause cause);
    // Checks are refused, those not begun dropped and the one under way stopped after its
    // SDK call, until allowRecovery() or the next run; true when none runs after
    // kRecoveryStopWaitMs. The controllers it held show their values as they come again.
    bool cancelRecovery();
    void allowRecovery();
    // A run starts (checks are allowed again, and a check of it takes its steps), or ends (0:
    // no check takes a step for it from now on).
    void setRecoveryRun(quint64 runNumber);
    // The controller's link ended: its checks stop before their next exchange and say nothing,
    // and a silence its check could not look into is told by the link's end.
    void linkEnded(int deviceId);
    // The operator ends the controller's link: its checks stop and say nothing.
    void endChecksOf(int deviceId) { recovery->endChecksOf(deviceId); }
    // A controller linked again may be checked again.
    void resumeChecksOf(int deviceId) { recovery->resumeChecksOf(deviceId); }
    // The program switches a controller's outputs or its selection itself (a calibration): no
    // sample number counts as missing from now until endOwnOutputSwitch, and the first numbers
    // after it start the count afresh.
    void beginOwnOutputSwitch(int deviceId);
    void endOwnOutputSwitch(int deviceId);

  signals:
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
    // The SDK's judgement of each linked controller's frames, to the state model.
    void watchFrameChecks();
    // Whether the controller's trigger setting lets it be silent while it waits.
    static bool waitsForTrigger(int deviceId);
    // GUI thread: a check is done.
    void settleRecovery(const ControllerRecovery::Report& checked);

    ControllerStateModel& stateModel;
    const AcquisitionRun& run;
    DisplayQueue& display;
    const Wiring wiring;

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
    // Reports through the display queue to the state model: ended before this goes.
    std::unique_ptr<ControllerRecovery> recovery;
};
