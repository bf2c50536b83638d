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
                        }) {
    qRegisterMetaType<ZRQVAcquisitionSession::RunMode>("ZRQVAcquisitionSession::RunMode");
    qRegisterMetaType<ZRQVAcquisitionSession::StopCause>("ZRQVAcquisitionSession::StopCause");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    connect(&controllerWatches, &ControllerWatches::samplesMissing, this,
            &ZRQVAcquisitionSession::samplesMissing);
    connect(&controllerWatches, &ControllerWatches::samplesStopped, this,
            &ZRQVAcquisitionSession::samplesStopped);
    connect(&controllerWatches, &ControllerWatches::setUpChecked, this,
            &ZRQVAcquisitionSession::setUpChecked);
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

namespace {

// The serial number a controller answered its last connection request with; its id when the SDK
// knows none (a strip button naming nothing would say nothing).
QString controllerName(int deviceId) {
    ZRQV_SerialNumber serial{};
    QString name;
    if (sdkInstance()->GetDeviceSerialNumber(deviceId, &serial) == ZRQV_SUCCESS) {
        // All 19 bytes may be used, with no terminating zero.
        name = QString::fromUtf8(serial.text,
                                 static_cast<int>(strnlen(serial.text, sizeof serial.text)));
    }
    return name.isEmpty() ? QString::number(deviceId) : name;
}

}  // namespace

void ZRQVAcquisitionSession::setListedControllers(const QVector<int>& ids) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    // A controller the search no longer found leaves the program: its link ends in the SDK too,
    // or the heartbeat, the checks and every call for it would go on to its address, which may
    // answer as another controller now.
    for (auto it = listedNames.constBegin(); it != listedNames.constEnd(); ++it) {
        if (!ids.contains(it.key()) && sdk->isConnected(it.key())) {
            unlinkController(it.key());
        }
    }
    listed = ids;
    listedNames.clear();
    for (const int id : ids) {
        listedNames.insert(id, controllerName(id));
    }
    pollLinks();
}

QString ZRQVAcquisitionSession::name(int deviceId) const {
    const auto it = listedNames.constFind(deviceId);
    return it != listedNames.constEnd() ? *it : stateModel.name(deviceId);
}

ZRQV_ERRCODE ZRQVAcquisitionSession::linkController(int deviceId) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const ZRQV_ERRCODE result = sdk->SetConnectionOn(deviceId);
    if (result == ZRQV_SUCCESS) {
        controllerWatches.resumeChecksOf(deviceId);
        // Its serial number, as it answered the link's request.
        if (listedNames.contains(deviceId)) {
            listedNames.insert(deviceId, controllerName(deviceId));
        }
        // The read refreshes the SDK's cached copy, which the write below starts from; written
        // even when the bit is set already, as the link always did. A selection another thread
        // writes meanwhile stays beside the time stamp.
        if (sdk->GetOutputDataSelection(deviceId, nullptr) == ZRQV_SUCCESS) {
            QThread::msleep(5);
            outputSelectionWrites().write(deviceId, [](std::uint16_t cached) {
                return static_cast<std::uint16_t>(cached | 0x0001);
            });
        }
    }
    pollLinks();
    return result;
}

ZRQV_ERRCODE ZRQVAcquisitionSession::unlinkController(int deviceId) {
    // What the checks would still do for it is the operator's to end: nothing of them follows
    // and nothing is said of them.
    endChecksOf(deviceId);
    const ZRQV_ERRCODE result = sdkInstance()->SetConnectionOff(deviceId);
    pollLinks();
    return result;
}

void ZRQVAcquisitionSession::pollLinks() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    QHash<int, QString> linked;
    for (auto it = listedNames.constBegin(); it != listedNames.constEnd(); ++it) {
        if (sdk->isConnected(it.key())) {
            linked.insert(it.key(), it.value());
        }
    }
    // What each linked controller is asked to send, as the SDK's cache holds it: the program's
    // selection writes tell it at once (the watcher), a read of the whole configuration after
    // a restart here. Known before its link is said to begin.
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it) {
        stateModel.noteSelection(it.key(), sdk->GetDeviceConfig(it.key()).outputDataSelection);
    }
    if (linked != polledLinks) {
        noteLinks(linked);
    }
}

void ZRQVAcquisitionSession::noteLinks(const QHash<int, QString>& linked) {
    QVector<int> ended;
    QVector<int> begun;
    for (auto it = polledLinks.constBegin(); it != polledLinks.constEnd(); ++it) {
        if (!linked.contains(it.key())) {
            ended.append(it.key());
        }
    }
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it) {
        if (!polledLinks.contains(it.key())) {
            begun.append(it.key());
        }
    }
    std::sort(ended.begin(), ended.end());
    std::sort(begun.begin(), begun.end());
    polledLinks = linked;
    for (const int id : qAsConst(ended)) {
        controllerWatches.linkEnded(id);
    }
    publishLinks();
    stateModel.setLinkedControllers(linked);
    // A new name of a linked controller is no change of its link.
    if (!ended.isEmpty() || !begun.isEmpty()) {
        emit linksChanged(ended, begun);
    }
}

void ZRQVAcquisitionSession::publishLinks() {
    ZRQVDeviceGroup* group = currentDevice();
    QVector<int> ids = polledLinks.keys().toVector();
    std::sort(ids.begin(), ids.end());
    group->deviceIds = ids;
    group->names.clear();
    for (const int id : qAsConst(ids)) {
        group->names.push_back(DeviceName{id, polledLinks.value(id)});
    }
}

int ZRQVAcquisitionSession::currentController() const {
    return currentDevice()->currentDeviceId.load();
}

void ZRQVAcquisitionSession::setCurrentController(int deviceId) {
    currentDevice()->currentDeviceId.store(deviceId);
}

int ZRQVAcquisitionSession::lowestLinkedController() const {
    const QVector<int>& ids = currentDevice()->deviceIds;
    return ids.isEmpty() ? -1 : ids.first();
}

// ---- Controllers set up again -------------------------------------------------------------

void ZRQVAcquisitionSession::checkMathSetUp(const ControllerRecovery::MathSetUp& setUp) {
    controllerWatches.requestRecovery({}, setUp, ControllerRecovery::Cause::RunStart);
}

std::optional<ControllerRecovery::MathSetUp> ZRQVAcquisitionSession::mathSetUpOf(
    int deviceId) const {
    if (!isRunning() || !mathSetUpNow || !mathSetUpNow->involves(deviceId)) {
        return std::nullopt;
    }
    return mathSetUpNow;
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
