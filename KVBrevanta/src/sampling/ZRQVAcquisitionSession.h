#pragma once
// The acquisition of measured values and the controllers it reads, with no widget of its own: a
// small front over parts that each hold one concern, and the one place the window connects to.
//  - AcquisitionRun: a run and its batches (the sampling threads, the display queue, recording,
//    save tables, interval statistics, the MATH combination's feeding).
//  - ControllerLinks: the controllers listed, their links and why each one ended, the current
//    controller;
//  - MathPair: the MATH page's pair of probes, its one set-up and whether the page is shown;
//  - ControllerWatches: the watches and checks that judge a controller (sample gaps and
//    restarts, silences, frame checks, the recovery's checks of what the program set);
//  - ControllerStateModel: what every view shows of each controller; the session and its parts
//    are its one writer.
// The session wires the parts together (each batch passes the watches before it is kept, and
// the state model hears of each one shown) and carries their signals to the window.
//
// Controllers' state: the session and its parts are the one writer of the state model and of the
// device group that publishes the links (currentDevice()). The model hears what each controller
// is asked to send (the program's selection writes tell it, and the SDK's cached selection), the
// runs, the batches shown, the silences and restarts the watches find, the checks of what the
// program set, and the SDK's frame checks. A link's end ends every check of its controller.
//
// Ending: stopThreads() first has the watches cancel their checks (a bounded wait), then ends the
// sampling threads; the port may close after that.
//
// The session lives on the GUI thread, as do its parts but for their sampling-thread feeding.

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AcquisitionRun.h"
#include "ControllerLinks.h"
#include "ControllerRecovery.h"
#include "ControllerStateModel.h"
#include "ControllerWatches.h"
#include "MathPair.h"
#include "OutputSelectionWrites.h"
#include "ZRQVErrorCode.h"

class ZRQVAcquisitionSession : public QObject {
    Q_OBJECT

  public:
    using RunMode = AcquisitionRun::RunMode;
    using StopCause = AcquisitionRun::StopCause;
    using RunResult = AcquisitionRun::RunResult;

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
    bool isRunning() const { return acquisitionRun.isRunning(); }
    // Both threads told to stop and waited for (events processed meanwhile); then the batches
    // that still wait for the display are taken. False when a thread still ran after timeoutMs
    // or a check still ran after ControllerWatches::kRecoveryStopWaitMs: the SDK's port must
    // stay open then.
    bool stopThreads(int timeoutMs);
    // Cancels the recovery's checks (ControllerWatches::cancelRecovery), then waits for both
    // threads, already told to stop, to end; false when one still ran after timeoutMs, or a
    // check after ControllerWatches::kRecoveryStopWaitMs.
    bool waitForThreads(int timeoutMs);

    // ---- The parts ----------------------------------------------------------------------------
    // A run and its batches: the run's controllers and number, the threads, the display queue,
    // recording, save tables, interval statistics and the MATH combination's feeding.
    AcquisitionRun& run() { return acquisitionRun; }
    const AcquisitionRun& run() const { return acquisitionRun; }
    // The watches and checks that judge a controller: sample gaps, restarts, silences, frame
    // checks, and the recovery's checks of what the program had set.
    ControllerWatches& watches() { return controllerWatches; }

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
    // The operator gave the controller a new id: its link ends as by the operator's unlink.
    ZRQV_ERRCODE controllerTookNewId(int deviceId, int newId);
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

  signals:
    // GUI thread: links read from the SDK changed: those that ended and those that began,
    // ascending, after the state model and the device group were updated.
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
    // What the session does beside a link's start and end: the recovery's checks.
    ControllerLinks::Hooks linkHooks();
    // The MATH page's set-up when the controller is one of its probes and a run is on.
    std::optional<ControllerRecovery::MathSetUp> mathSetUpOf(int deviceId) const;
    // A check is done: what the MATH start's check of this run set again, and a restart's
    // finding that the start told already.
    void noteCheck(ControllerRecovery::Report& report);
    // The controller's link ended: its checks stop before their next exchange and say nothing.
    void endChecksOf(int deviceId) { controllerWatches.endChecksOf(deviceId); }

    // Fed on the GUI thread only.
    ControllerStateModel stateModel;
    AcquisitionRun acquisitionRun;
    ControllerWatches controllerWatches;

    // The listed controllers, their links and the current controller; GUI thread.
    ControllerLinks controllerLinks;
    // The MATH page's pair, its set-up and whether the page is shown; GUI thread.
    MathPair mathPairFacts;
    // Controllers on which the MATH start's check of this run found something gone and set it
    // again, and said so; GUI thread.
    QSet<int> setAgainInRun;
    // The program's selection writes tell the model what each controller is asked to send.
    int selectionWatcher = 0;
};
