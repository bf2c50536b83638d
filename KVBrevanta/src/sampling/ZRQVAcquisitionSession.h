#pragma once
// The acquisition of measured values and the controllers it reads, with no widget of its own: a
// small front over parts that each hold one concern, and the one place the window connects to.
//  - AcquisitionRun: a run and its batches (the sampling threads, the display queue, recording,
//    save tables, interval statistics, the MATH combination's feeding).
//  - the controllers listed, their links and the current controller (below);
//  - ControllerWatches: the watches and checks that judge a controller (sample gaps and
//    restarts, silences, frame checks, the recovery's checks of what the program set);
//  - ControllerStateModel: what every view shows of each controller; the session and its parts
//    are its one writer.
// The session wires the parts together (each batch passes the watches before it is kept, and
// the state model hears of each one shown) and carries their signals to the window.
//
// Controllers' state: the session holds the controllers the last search listed, links and
// unlinks them for the window's device strip, holds the current controller, and is the one
// writer of the state model (ControllerStateModel) and of the device group that publishes these
// facts (currentDevice()). It reads the links from the SDK for the listed controllers (pollLinks,
// on its watches' timer and right after it changed one), what each controller is asked to send
// (the program's selection writes tell it, and the SDK's cached selection), notes the runs, the
// batches it shows, the silences and restarts its watches find, the checks of what the program
// set, and the SDK's frame checks. A link's end ends every check of its controller.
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
#include "ControllerRecovery.h"
#include "ControllerStateModel.h"
#include "ControllerWatches.h"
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
    // The session holds them and is their one writer; it publishes them in the device group
    // (currentDevice(): the current id, the linked controllers ascending with their names), which
    // every window, dialog and thread reads. A link is the SDK's: read for the listed controllers
    // into the state model (pollLinks) on the watches' timer and right after the session changed
    // one; a controller not listed is linked for nobody.

    // The controllers a search found, in the strip's order, each named by its serial number (its
    // id when the SDK knows none). A linked controller the search did not find is unlinked: the
    // program talks to it no longer (its address may answer as another controller now), and
    // when it was current, the lowest controller still linked becomes current.
    void setListedControllers(const QVector<int>& ids);
    const QVector<int>& listedControllers() const { return listed; }
    // The name the strip lists the controller under; the last one it was linked under once it
    // left the strip; its id when it was never listed.
    QString name(int deviceId) const;
    // Links a listed controller as the strip's connect does: the link, then the time stamp added
    // to its outputs through the program's selection writes (what that write gives is not told:
    // the link stands). The link's result.
    ZRQV_ERRCODE linkController(int deviceId);
    // Ends the link of a controller: the checks about it end first and say nothing (the
    // operator ended them); the SDK ends the link whatever the controller answers, whose answer
    // is returned.
    ZRQV_ERRCODE unlinkController(int deviceId);
    // Reads the listed controllers' links from the SDK now; the model, the device group and
    // linksChanged follow what changed.
    void pollLinks();
    // The current controller (-1: none), read by the sampling threads in every cycle. The caller
    // stopped its run first: a single-device run switches off the current controller's output.
    int currentController() const;
    void setCurrentController(int deviceId);
    // The lowest linked controller, -1 when none is linked.
    int lowestLinkedController() const;

    // ---- Controllers set up again (GUI thread) ---------------------------------------------
    // What the MATH page sets on its pair, as the page shows it now; none while the page is not
    // shown. A check after a restart or a silence of a probe during a run sets it again.
    void setMathSetUp(const std::optional<ControllerRecovery::MathSetUp>& setUp) {
        mathSetUpNow = setUp;
    }
    // The MATH page's run started: its pair's set-up is checked, and set again where it is gone,
    // on the recovery's thread; neither probe's values are live until then.
    void checkMathSetUp(const ControllerRecovery::MathSetUp& setUp);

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
    // The links read now differ from the last look: the model, the device group and
    // linksChanged follow.
    void noteLinks(const QHash<int, QString>& linked);
    // The linked controllers and their names into the device group.
    void publishLinks();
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

    // The device strip's controllers in its order, their names, and those of them the SDK
    // held linked at the last look; GUI thread.
    QVector<int> listed;
    QHash<int, QString> listedNames;
    QHash<int, QString> polledLinks;
    std::optional<ControllerRecovery::MathSetUp> mathSetUpNow;
    // Controllers on which the MATH start's check of this run found something gone and set it
    // again, and said so; GUI thread.
    QSet<int> setAgainInRun;
    // The program's selection writes tell the model what each controller is asked to send.
    int selectionWatcher = 0;
};
