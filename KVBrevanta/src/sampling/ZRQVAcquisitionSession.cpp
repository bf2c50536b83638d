#include "ZRQVAcquisitionSession.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVUtilities.h"

ZRQVAcquisitionSession::ZRQVAcquisitionSession(QObject* threadParent)
    : acquisitionRun(
          AcquisitionRun::Wiring{
              [this](const ZRQVDataBatch& batch) { controllerWatches.watchSampleNumbers(batch); },
              [this](int deviceId, quint16 channels) {
                  controllerWatches.takeRestartOf(deviceId);
                  stateModel.noteBatch(deviceId, channels);
              },
              [this](int deviceId) {
                  return stateModel.controller(deviceId).quiet ==
                         ControllerStateModel::Quiet::Silent;
              },
              [this](const ZRQVDataBatch& batch) { emit singleBatchReady(batch); },
              [this](const ZRQVDataBatch& batch) { emit frequencyBatchReady(batch); },
              [this](const ZRQVDataBatch& batch) { emit deviceBatchReady(batch); },
              [this](const MathCombination::Results& results) { emit mathResultsReady(results); },
          },
          threadParent),
      controllerWatches(stateModel, acquisitionRun, acquisitionRun.displayQueue(),
                        ControllerWatches::Wiring{
                            [this] { pollLinks(); },
                            [this](int deviceId) { return mathSetUpOf(deviceId); },
                            [this](ControllerRecovery::Report& report) { noteCheck(report); },
                        }),
      controllerLinks(stateModel, linkHooks()) {
    qRegisterMetaType<ZRQVAcquisitionSession::RunMode>("ZRQVAcquisitionSession::RunMode");
    qRegisterMetaType<ZRQVAcquisitionSession::StopCause>("ZRQVAcquisitionSession::StopCause");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    connect(&controllerWatches, &ControllerWatches::samplesMissing, this,
            &ZRQVAcquisitionSession::samplesMissing);
    connect(&controllerWatches, &ControllerWatches::samplesStopped, this,
            &ZRQVAcquisitionSession::samplesStopped);
    connect(&controllerWatches, &ControllerWatches::setUpChecked, this,
            &ZRQVAcquisitionSession::setUpChecked);
    connect(&controllerLinks, &ControllerLinks::linksChanged, this,
            &ZRQVAcquisitionSession::linksChanged);
    selectionWatcher = outputSelectionWrites().setWatcher([this](int id, std::uint16_t selection) {
        QMetaObject::invokeMethod(
            this, [this, id, selection] { stateModel.noteSelection(id, selection); },
            Qt::QueuedConnection);
    });
}

ZRQVAcquisitionSession::~ZRQVAcquisitionSession() {
    // The threads call into this session; they end (and are waited for) before it goes, however
    // long that takes, and call nothing of it afterwards. The recovery's check stops after its
    // SDK call and reports nothing; the watches join its thread as they go.
    acquisitionRun.askThreadsToStop();
    while (!waitForThreads(AcquisitionRun::kThreadStopWaitMs)) {
        qWarning("sampling threads still running at the acquisition session's end");
    }
    outputSelectionWrites().clearWatcher(selectionWatcher);
}

// ---- Runs ---------------------------------------------------------------------------------

ZRQVAcquisitionSession::RunResult ZRQVAcquisitionSession::start(RunMode mode,
                                                                const QVector<int>& devices) {
    RunResult result = acquisitionRun.switchOutputsOn(mode, devices);
    if (!result.ok()) {
        return result;
    }
    setAgainInRun.clear();
    controllerWatches.setRecoveryRun(acquisitionRun.runNumber());
    stateModel.runStarted(acquisitionRun.runControllers());
    emit runStarting(mode);
    controllerWatches.restartSampleGapWatches();
    acquisitionRun.startReading(mode, devices);
    return result;
}

ZRQVAcquisitionSession::RunResult ZRQVAcquisitionSession::stop(RunMode outputs, StopCause cause) {
    if (!acquisitionRun.isRunning()) {
        RunResult result;
        result.mode = outputs;
        return result;
    }
    // The run's checks take no step for it from now on (its MATH set-up, an output switched on
    // again): an output-off below is never followed by one.
    controllerWatches.setRecoveryRun(0);
    const RunResult result = acquisitionRun.stop(outputs);
    const QVector<int> stopped = acquisitionRun.runControllers();
    stateModel.runStopped(cause == StopCause::Operator);
    if (cause != StopCause::Operator) {
        emit runEnded(cause, stopped);
    }
    return result;
}

bool ZRQVAcquisitionSession::stopThreads(int timeoutMs) {
    acquisitionRun.askThreadsToStop();
    sleepMs(10);
    if (!waitForThreads(timeoutMs)) {
        return false;
    }
    // The last entries for the display may still wait for the GUI thread (the recorder had them
    // on the sampling thread): they are shown before the port closes.
    acquisitionRun.takeWaitingDeviceData();
    return true;
}

bool ZRQVAcquisitionSession::waitForThreads(int timeoutMs) {
    // First, before the waits below let events in: a restart the gap timer recognises meanwhile
    // must not start a check that would run while the port closes.
    const bool recoveryStopped = controllerWatches.cancelRecovery();
    const bool threadsEnded = acquisitionRun.waitForThreads(timeoutMs);
    return recoveryStopped && threadsEnded;
}

// ---- The device list, the links and the current controller -------------------------------

ControllerLinks::Hooks ZRQVAcquisitionSession::linkHooks() {
    ControllerLinks::Hooks hooks;
    hooks.linked = [this](int deviceId) { controllerWatches.resumeChecksOf(deviceId); };
    // What the checks would still do for it is the operator's (or the search's) to end:
    // nothing of them follows and nothing is said of them.
    hooks.unlinking = [this](int deviceId) { endChecksOf(deviceId); };
    // A check of a controller whose link ended has nothing left to do, and a silence it could
    // not look into is told by the link's end.
    hooks.ended = [this](int deviceId) { controllerWatches.linkEnded(deviceId); };
    return hooks;
}

void ZRQVAcquisitionSession::setListedControllers(const QVector<int>& ids) {
    controllerLinks.setListedControllers(ids);
}

QString ZRQVAcquisitionSession::name(int deviceId) const {
    return controllerLinks.name(deviceId);
}

ZRQV_ERRCODE ZRQVAcquisitionSession::linkController(int deviceId) {
    return controllerLinks.linkController(deviceId);
}

ZRQV_ERRCODE ZRQVAcquisitionSession::unlinkController(int deviceId) {
    return controllerLinks.unlinkController(deviceId);
}

ZRQV_ERRCODE ZRQVAcquisitionSession::controllerTookNewId(int deviceId, int newId) {
    return controllerLinks.controllerTookNewId(deviceId, newId);
}

void ZRQVAcquisitionSession::pollLinks() {
    controllerLinks.pollLinks();
}

int ZRQVAcquisitionSession::currentController() const {
    return controllerLinks.currentController();
}

void ZRQVAcquisitionSession::setCurrentController(int deviceId) {
    controllerLinks.setCurrentController(deviceId);
}

int ZRQVAcquisitionSession::lowestLinkedController() const {
    return controllerLinks.lowestLinkedController();
}

// ---- Controllers set up again -------------------------------------------------------------

void ZRQVAcquisitionSession::checkMathSetUp() {
    const std::optional<ControllerRecovery::MathSetUp> setUp = mathPairFacts.recoverySetUp();
    if (setUp) {
        controllerWatches.requestRecovery({}, setUp, ControllerRecovery::Cause::RunStart);
    }
}

void ZRQVAcquisitionSession::pairMath(const MathPair::Pair& pair) {
    const ZRQV_DeviceConfig held1 = sdkInstance()->GetDeviceConfig(pair.probe1);
    const ZRQV_DeviceConfig held2 = sdkInstance()->GetDeviceConfig(pair.probe2);
    MathPair::SetUp held;
    held.sign1 = held1.mathSetting.sign1;
    held.sign2 = held1.mathSetting.sign2;
    held.offset = held1.mapSetting[ZRQV_MAP_THICKNESS].offset;
    // As the parameter view reads the switch: the probes' own ticks differ while it is on.
    held.antiInterference = held2.syncLocalSampleTick != held1.syncLocalSampleTick;
    mathPairFacts.setPair(pair, held);
}

void ZRQVAcquisitionSession::setMathSetUp(const MathPair::SetUp& setUp) {
    mathPairFacts.setSetUp(setUp);
}

void ZRQVAcquisitionSession::setMathPageShown(bool shown) {
    mathPairFacts.setPageShown(shown);
}

bool ZRQVAcquisitionSession::mathPairLinked() const {
    return mathPairFacts.hasPair() && stateModel.isLinked(mathPairFacts.probe1()) &&
           stateModel.isLinked(mathPairFacts.probe2());
}

bool ZRQVAcquisitionSession::mathPageLosesPair() const {
    return mathPairFacts.isPageShown() && currentDevice()->deviceIds.size() < 2;
}

void ZRQVAcquisitionSession::beginOwnOutputSwitch(int deviceId) {
    controllerWatches.beginOwnOutputSwitch(deviceId);
}

void ZRQVAcquisitionSession::endOwnOutputSwitch(int deviceId) {
    controllerWatches.endOwnOutputSwitch(deviceId);
}

std::optional<ControllerRecovery::MathSetUp> ZRQVAcquisitionSession::mathSetUpOf(
    int deviceId) const {
    if (!isRunning() || !mathPairFacts.isPageShown() || !mathPairFacts.involves(deviceId)) {
        return std::nullopt;
    }
    return mathPairFacts.recoverySetUp();
}

void ZRQVAcquisitionSession::noteCheck(ControllerRecovery::Report& report) {
    const bool start = report.cause == ControllerRecovery::Cause::RunStart;
    for (ControllerRecovery::ControllerFinding& finding : report.controllers) {
        const bool setAgain =
            finding.timestampWasOff ||
            (report.math && report.math->involves(finding.deviceId) && report.mathSetUpLost());
        if (start && setAgain) {
            setAgainInRun.insert(finding.deviceId);
        } else if (!start && finding.restarted && !setAgain && !finding.configurationChanged &&
                   setAgainInRun.contains(finding.deviceId)) {
            // The run's start found what the restart took, set it again and said so.
            finding.toldBefore = true;
        }
    }
}
