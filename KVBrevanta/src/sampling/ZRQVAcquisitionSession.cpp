#include "ZRQVAcquisitionSession.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "KVDataFileRecorderGroup.h"
#include "SampleTable.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVUtilities.h"

namespace {

constexpr int kSampleNumberChannel = 1;
constexpr int kPositionChannel = 2;

bool recordingOn(const ZRQVAcquisitionSession::Recorder& recorder) {
    return recorder.files != nullptr && recorder.isRecording && recorder.isRecording();
}

// Queues the table on the recording's channel; neither the disk nor the GUI thread is waited for.
// The switch is asked again as one step with the queueing: a stop that fell after the first
// question would otherwise have queued its close ahead of the batch, which then reached no file.
template <class Table>
void feedRecorder(const ZRQVAcquisitionSession::Recorder& recorder, const Table& table,
                  int channel) {
    if (recorder.files->recordIfOn(recorder.isRecording, table, channel) && recorder.fed) {
        recorder.fed();
    }
}

}  // namespace

ZRQVAcquisitionSession::ZRQVAcquisitionSession(QObject* threadParent)
    : dataSampling(std::make_unique<ZRQVSingleDataSampleThrd>(threadParent)),
      frameSampling(std::make_unique<ZRQVFrameSampleThrd>(threadParent)),
      controllerLinks(stateModel, linkHooks()) {
    registerDataBatchMetaType();
    qRegisterMetaType<ZRQVAcquisitionSession::RunMode>("ZRQVAcquisitionSession::RunMode");
    qRegisterMetaType<ZRQVAcquisitionSession::StopCause>("ZRQVAcquisitionSession::StopCause");
    qRegisterMetaType<QVector<int>>("QVector<int>");
    dataSampling->singleDeviceCallback = [this](int deviceId, const QVector<ZRQV_DataNode>& data,
                                                int count) {
        receiveSingleDeviceData(deviceId, data, count);
    };
    dataSampling->multiDeviceCallback = [this](int deviceId, const QVector<ZRQV_DataNode>& data,
                                               int count) {
        receiveDeviceData(deviceId, data, count);
    };
    resetSaveTable(singleSampleTable);
    sampleGapClock.start();
    sampleGapTimer.setInterval(kSampleWatchPeriodMs);
    connect(&sampleGapTimer, &QTimer::timeout, this, &ZRQVAcquisitionSession::reportSampleGaps);
    sampleGapTimer.start();
    connect(&controllerLinks, &ControllerLinks::linksChanged, this,
            &ZRQVAcquisitionSession::linksChanged);
    selectionWatcher = outputSelectionWrites().setWatcher([this](int id, std::uint16_t selection) {
        QMetaObject::invokeMethod(
            this, [this, id, selection] { stateModel.noteSelection(id, selection); },
            Qt::QueuedConnection);
    });
    recovery = std::make_unique<ControllerRecovery>(
        *sdkInstance(), outputSelectionWrites(),
        [this](const ControllerRecovery::Report& report) {
            // Behind the batches handed over before it: they were measured while the set-up
            // was not confirmed, and show as such. Let go by a full queue, it goes on its own.
            display.handOver([this, report] { settleRecovery(report); }, 0,
                             [this, report] {
                                 QMetaObject::invokeMethod(
                                     this, [this, report] { settleRecovery(report); },
                                     Qt::QueuedConnection);
                             });
        },
        [this](int deviceId) {
            // The restart is told by the check that found it: its numbers, which start again
            // once its output is on, count afresh.
            std::lock_guard<std::mutex> guard(sampleGapMutex);
            sampleGapWatches[deviceId] = SampleGapWatch{};
        });
}

ZRQVAcquisitionSession::~ZRQVAcquisitionSession() {
    // The threads call into this session; they end (and are waited for) before it goes, however
    // long that takes, and call nothing of it afterwards. The recovery's check stops after its
    // SDK call and reports nothing; its thread is joined here.
    dataSampling->stopSampling();
    frameSampling->stopFrameSampling();
    while (!waitForThreads(kThreadStopWaitMs)) {
        qWarning("sampling threads still running at the acquisition session's end");
    }
    recovery.reset();
    outputSelectionWrites().clearWatcher(selectionWatcher);
    dataSampling->singleDeviceCallback = nullptr;
    dataSampling->multiDeviceCallback = nullptr;
}

ControllerLinks::Hooks ZRQVAcquisitionSession::linkHooks() {
    ControllerLinks::Hooks hooks;
    hooks.linked = [this](int deviceId) { recovery->resumeChecksOf(deviceId); };
    // What the checks would still do for it is the operator's (or the search's) to end:
    // nothing of them follows and nothing is said of them.
    hooks.unlinking = [this](int deviceId) { endChecksOf(deviceId); };
    // A check of a controller whose link ended has nothing left to do, and a silence it could
    // not look into is told by the link's end.
    hooks.ended = [this](int deviceId) {
        endChecksOf(deviceId);
        silencesAwaitingLinkEnd.remove(deviceId);
    };
    return hooks;
}

// ---- Runs ---------------------------------------------------------------------------------

bool ZRQVAcquisitionSession::isRunning() const {
    return dataSampling->isSampling();
}

ZRQVAcquisitionSession::RunMode ZRQVAcquisitionSession::runMode() const {
    return dataSampling->sampleMode() == 1 ? RunMode::ListedDevices : RunMode::SingleDevice;
}

ZRQVAcquisitionSession::RunResult ZRQVAcquisitionSession::start(RunMode mode,
                                                                const QVector<int>& devices) {
    using Outcome = RunResult::Outcome;
    RunResult result;
    result.mode = mode;
    ZRQVProtocolImpl* sdk = sdkInstance();
    QVector<int> ids;
    for (const int id : devices) {
        if (id != -1) {
            ids.append(id);
        }
    }
    if (mode == RunMode::ListedDevices && devices.isEmpty()) {
        result.outcome = Outcome::NoDevices;
        return result;
    }
    if (mode == RunMode::SingleDevice) {
        result.deviceId = devices.value(0, -1);
        std::uint16_t mask = 0;
        result.code = sdk->GetOutputDataSelection(result.deviceId, &mask);
        if (result.code != ZRQV_SUCCESS) {
            // Without the selection the controller's state is unknown; "nothing selected" would
            // be a wrong reason.
            result.outcome = Outcome::SelectionUnread;
            return result;
        }
        if (mask == 0 || mask == 0x0001) {
            result.outcome = Outcome::NothingSelected;
            return result;
        }
        ids = {result.deviceId};
        result.deviceId = -1;
    }
    // A run told to stop may still be handing over the batches it read last; output-on clears
    // the SDK's rings, so that run ends first (events are processed meanwhile), and what it read
    // reaches the recorder and the tables before they start anew.
    dataSampling->waitUntilStopped(kThreadStopWaitMs);
    takeWaitingDeviceData();
    QVector<int> switchedOn;
    for (const int id : qAsConst(ids)) {
        const bool printing = sdk->printData(id).load();
        sdk->printData(id) = false;
        const ZRQV_ERRCODE started = sdk->SetDataOutputOn(id);
        if (started == ZRQV_SUCCESS) {
            switchedOn.append(id);
        } else if (started != DATA_COLLECTING) {
            // "Already streaming" is no reason to refuse: the thread reads what streams anyway.
            // A refusal leaves everything as it was: the controllers this start switched on stop
            // again, and the last run's tables and indexes stay for saving.
            sdk->printData(id) = printing;
            for (const int on : qAsConst(switchedOn)) {
                sdk->SetDataOutputOff(on);
            }
            result.outcome = Outcome::Refused;
            result.deviceId = id;
            result.code = started;
            return result;
        }
    }
    runDevices = ids;
    runsStarted += 1;
    setAgainInRun.clear();
    // The port is open and controllers stream: what they hold may be checked again.
    recovery->allow();
    recovery->setRun(runsStarted);
    if (mode == RunMode::ListedDevices) {
        startDeviceRun(devices);
    }
    stateModel.runStarted(ids);
    emit runStarting(mode);
    restartSampleGapWatches();
    mathCombination.restart();
    dataSampling->setSampleMode(static_cast<int>(mode));
    if (mode == RunMode::ListedDevices) {
        dataSampling->setSampleDeviceIds(devices);
    }
    dataSampling->startSampling();
    displayPending.store(false);
    return result;
}

ZRQVAcquisitionSession::RunResult ZRQVAcquisitionSession::stop(RunMode outputs, StopCause cause) {
    RunResult result;
    result.mode = outputs;
    if (!dataSampling->isSampling()) {
        return result;
    }
    // The run's checks take no step for it from now on (its MATH set-up, an output switched on
    // again): an output-off below is never followed by one.
    recovery->setRun(0);
    ZRQVProtocolImpl* sdk = sdkInstance();
    if (outputs == RunMode::ListedDevices) {
        // A run of listed devices stops the controllers it started, whatever the connection
        // list became meanwhile; the listed switch stops a single device's run with the list.
        const QVector<int> ids =
            runMode() == RunMode::ListedDevices ? runDevices : currentDevice()->deviceIds;
        for (const int id : ids) {
            if (id == -1) {
                continue;
            }
            sdk->printData(id) = false;
            noteOutputOff(result, id, sdk->SetDataOutputOff(id));
        }
    } else {
        // The single-device thread reads whichever device is current, so that is the one
        // streaming now.
        const int id = currentDevice()->currentDeviceId.load();
        noteOutputOff(result, id, sdk->SetDataOutputOff(id));
        sdk->printData(id) = true;
    }
    dataSampling->stopSampling();
    const QVector<int> stopped = runDevices;
    stateModel.runStopped(cause == StopCause::Operator);
    if (cause != StopCause::Operator) {
        emit runEnded(cause, stopped);
    }
    return result;
}

void ZRQVAcquisitionSession::noteOutputOff(RunResult& result, int deviceId,
                                           ZRQV_ERRCODE code) const {
    // The SDK declines the output-off of a controller whose link ended (the operator unlinked
    // it, the heartbeat lost it, the port closed): no news, the log pane says that it is gone.
    // Nor is it news that a controller named silent does not answer: its silence, or the end of
    // its link, is told.
    if (code == ZRQV_SUCCESS || code == DEVICE_NOT_CONNECTED ||
        (code == TIMEOUT &&
         stateModel.controller(deviceId).quiet == ControllerStateModel::Quiet::Silent)) {
        return;
    }
    result.outputOffFailures.append({deviceId, code});
}

bool ZRQVAcquisitionSession::stopThreads(int timeoutMs) {
    dataSampling->stopSampling();
    frameSampling->stopFrameSampling();
    sleepMs(10);
    if (!waitForThreads(timeoutMs)) {
        return false;
    }
    // The last entries for the display may still wait for the GUI thread (the recorder had them
    // on the sampling thread): they are shown before the port closes.
    takeWaitingDeviceData();
    return true;
}

bool ZRQVAcquisitionSession::waitForThreads(int timeoutMs) {
    // First, before the waits below let events in: a restart the gap timer recognises meanwhile
    // must not start a check that would run while the port closes.
    const bool recoveryStopped = cancelRecovery();
    // A sampling thread may wait a moment for the GUI thread to take its display entry, so the
    // waits keep processing events.
    const bool dataEnded = dataSampling->waitUntilStopped(timeoutMs);
    const bool frameEnded = frameSampling->waitUntilStopped(timeoutMs);
    return recoveryStopped && dataEnded && frameEnded;
}

// ---- The device list, the links and the current controller -------------------------------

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
        requestRecovery({}, setUp, ControllerRecovery::Cause::RunStart);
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
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    ownOutputSwitches.insert(deviceId);
}

void ZRQVAcquisitionSession::endOwnOutputSwitch(int deviceId) {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    ownOutputSwitches.remove(deviceId);
    // Its numbers from before the switch may still be on their way: the count starts at the
    // first batch read from now on.
    numbersNotSent.insert(deviceId);
}

void ZRQVAcquisitionSession::noteRestarted(int deviceId) {
    stateModel.noteRestarted(deviceId);
    requestRecovery({deviceId}, mathSetUpOf(deviceId), ControllerRecovery::Cause::Restart);
}

std::optional<ControllerRecovery::MathSetUp> ZRQVAcquisitionSession::mathSetUpOf(
    int deviceId) const {
    if (!isRunning() || !mathPairFacts.isPageShown() || !mathPairFacts.involves(deviceId)) {
        return std::nullopt;
    }
    return mathPairFacts.recoverySetUp();
}

bool ZRQVAcquisitionSession::requestRecovery(const std::vector<int>& deviceIds,
                                             std::optional<ControllerRecovery::MathSetUp> math,
                                             ControllerRecovery::Cause cause) {
    ControllerRecovery::Request request;
    request.cause = cause;
    request.run = isRunning() ? runsStarted : 0;
    for (const int id : deviceIds) {
        if (stateModel.isLinked(id)) {
            request.deviceIds.push_back(id);
        }
    }
    if (math && stateModel.isLinked(math->probe1) && stateModel.isLinked(math->probe2)) {
        request.math = math;
    }
    if (request.deviceIds.empty() && !request.math) {
        return false;
    }
    const ControllerRecovery::Requested requested = recovery->request(request);
    if (requested != ControllerRecovery::Requested::Queued) {
        return requested == ControllerRecovery::Requested::AlreadyWaiting;
    }
    QSet<int> held(request.deviceIds.begin(), request.deviceIds.end());
    if (request.math) {
        held << request.math->probe1 << request.math->probe2;
    }
    for (const int id : qAsConst(held)) {
        stateModel.noteSettingUp(id);
    }
    return true;
}

void ZRQVAcquisitionSession::settleRecovery(const ControllerRecovery::Report& checked) {
    // Handed on before a cancel that has since let its controllers go: nothing to say of a port
    // that may be closed now.
    if (!recovery->isCurrent(checked)) {
        return;
    }
    ControllerRecovery::Report report = checked;
    const bool start = report.cause == ControllerRecovery::Cause::RunStart;
    for (ControllerRecovery::ControllerFinding& finding : report.controllers) {
        if (report.cause == ControllerRecovery::Cause::Restart &&
            outputResumedBeforeRestart.remove(finding.deviceId)) {
            finding.outputResumed = true;
        }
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
    {
        // Channels could not come while the controller was set up: their stop counts from now.
        std::lock_guard<std::mutex> guard(sampleGapMutex);
        const qint64 now = sampleGapClock.elapsed();
        for (const int id : report.held) {
            silenceWatch.rearmChannels(id, now);
        }
        // A restart this check tells and no numbers of the controller have shown yet (its output
        // stayed off, or came on with the run's start): its numbers start again from 0 once they
        // come, whatever run reads them, and that start is the restart told now, not another.
        if (!report.ended && report.cause != ControllerRecovery::Cause::Restart) {
            for (const ControllerRecovery::ControllerFinding& finding : report.controllers) {
                if (finding.restarted && !finding.outputResumed) {
                    sampleGapWatches[finding.deviceId] = SampleGapWatch{};
                }
            }
        }
    }
    for (const int id : report.held) {
        stateModel.noteSetUp(id);
    }
    // Ended with a controller's link: the operator or the heartbeat ended it, and the log pane
    // hears of that from the link's end.
    if (report.ended) {
        for (const int id : report.held) {
            silencesBeingChecked.remove(id);
        }
        return;
    }
    // A silence the check found no restart behind is said now, with what the check did.
    if (report.cause == ControllerRecovery::Cause::Silence) {
        for (const ControllerRecovery::ControllerFinding& finding : report.controllers) {
            if (!silencesBeingChecked.remove(finding.deviceId) || finding.restarted) {
                continue;
            }
            // A controller that restarted with nothing of the program's lost answers alike: its
            // first numbers after the output came on again tell (takeRestartOf), and a restart's
            // one line then says it all.
            if (finding.outputResumed) {
                silencesAwaitingNumbers.insert(finding.deviceId, sampleGapClock.elapsed());
            } else if (!finding.readOk() && sdkInstance()->GetHeartCheckSwitch()) {
                // It does not answer either: the heartbeat is about to end its link, and the
                // line of that end then tells it all.
                silencesAwaitingLinkEnd.insert(finding.deviceId, sampleGapClock.elapsed());
            } else {
                emit samplesStopped(finding.deviceId, false);
            }
        }
    }
    // A restart the silence's check found; one the numbers showed was noted when it was seen.
    if (report.cause == ControllerRecovery::Cause::Silence) {
        for (const ControllerRecovery::ControllerFinding& finding : report.controllers) {
            if (finding.restarted) {
                stateModel.noteRestarted(finding.deviceId);
            }
        }
    }
    emit setUpChecked(report);
}

bool ZRQVAcquisitionSession::cancelRecovery() {
    const bool stopped = recovery->cancel(kRecoveryStopWaitMs);
    // What no check will confirm now comes as it is; nothing is said of silences it would have
    // looked into (the port closes).
    stateModel.noteAllSetUp();
    silencesBeingChecked.clear();
    silencesAwaitingNumbers.clear();
    silencesAwaitingLinkEnd.clear();
    outputResumedBeforeRestart.clear();
    return stopped;
}

void ZRQVAcquisitionSession::allowRecovery() {
    recovery->allow();
}

void ZRQVAcquisitionSession::startFrames() {
    frameSampling->startFrameSampling();
}

void ZRQVAcquisitionSession::stopFrames() {
    frameSampling->stopFrameSampling();
}

bool ZRQVAcquisitionSession::framesRunning() const {
    return frameSampling->isSampling();
}

// ---- Recording ----------------------------------------------------------------------------

ZRQVDataBatch ZRQVAcquisitionSession::makeBatch(int deviceId, const QVector<ZRQV_DataNode>& data,
                                                int count) const {
    ZRQVDataBatch batch;
    batch.deviceId = deviceId;
    batch.columns =
        ZRQVDataBatch::columnsOf(data.constData(), std::clamp(count, 0, int(data.size())));
    batch.node = timeSpanOfColumn(batch.column(0));
    return batch;
}

void ZRQVAcquisitionSession::watchSampleNumbers(const ZRQVDataBatch& batch) {
    if (batch.rowCount() == 0) {
        return;
    }
    const QVector<double>& numbers = batch.column(kSampleNumberChannel);
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    // A stream without sample numbers still shows that it delivers.
    const bool silenceEnded = silenceWatch.delivered(
        batch.deviceId, ControllerStateModel::channelsOf(batch), sampleGapClock.elapsed());
    if (!numbers.isEmpty()) {
        SampleGapWatch& watch = sampleGapWatches[batch.deviceId];
        // The operator took the sample number out of the selection for a while: what was not
        // sent meanwhile is no gap.
        // So are the numbers around the program's own switch of its outputs.
        if (numbersNotSent.remove(batch.deviceId) || ownOutputSwitches.contains(batch.deviceId)) {
            watch.restart();
        }
        watch.add(numbers, sampleGapClock.elapsed());
        return;
    }
    numbersNotSent.insert(batch.deviceId);
    if (silenceEnded) {
        // Nothing tells a restart from a link that came back: the side taken is the one where
        // a lost setting is found, at the cost of a few exchanges.
        silencesEndedUnnumbered.insert(batch.deviceId);
    }
}

bool ZRQVAcquisitionSession::waitsForTrigger(int deviceId) {
    // The cached configuration, as the controller last reported it: a controller triggered by
    // its SYNC counter or its NPN input samples only when the trigger comes.
    const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(deviceId);
    return config.syncTriggerSource != ZRQV_SYNC_TRIG_INTERNAL ||
           config.npnInputFunc == ZRQV_NPN_INPUT_TRIGGER;
}

void ZRQVAcquisitionSession::reportSampleGaps() {
    // Links first: a controller whose link ended is no silence to check.
    pollLinks();
    QVector<QPair<int, quint64>> gaps;
    QVector<int> silent;
    QVector<QPair<int, quint16>> silentChannels;
    QSet<int> restarted;
    // The single-device thread reads whichever device is current, so that is the one watched.
    const bool running = isRunning();
    const QVector<int> watched = !running ? QVector<int>{}
                                 : runMode() == RunMode::SingleDevice
                                     ? QVector<int>{currentDevice()->currentDeviceId.load()}
                                     : runDevices;
    {
        std::lock_guard<std::mutex> guard(sampleGapMutex);
        const qint64 now = sampleGapClock.elapsed();
        for (auto it = sampleGapWatches.begin(); it != sampleGapWatches.end(); ++it) {
            const quint64 missing = it->takeReport(now, kSampleGapReportMs);
            if (missing > 0) {
                gaps.append({it.key(), missing});
            }
            if (it->takeRestarted()) {
                restarted.insert(it.key());
            }
        }
        restarted.unite(silencesEndedUnnumbered);
        silencesEndedUnnumbered.clear();
        silenceWatch.watchOnly(watched, now);
        if (running) {
            // Against each controller's own pace, from the cached configuration, which follows
            // the operator's changes during the run.
            const auto silenceMsOf = [](int id) {
                return SampleSilenceWatch::silenceMs(sdkInstance()->GetDeviceConfig(id));
            };
            silent =
                silenceWatch.takeSilent(now, &ZRQVAcquisitionSession::waitsForTrigger, silenceMsOf);
            // A controller being set up again may lack a channel until its set-up is back: its
            // channels are judged once it is done.
            silentChannels = silenceWatch.takeSilentChannels(
                now, [this](int id) { return stateModel.controller(id).settingUp > 0; },
                silenceMsOf);
        }
    }
    for (const auto& gap : qAsConst(gaps)) {
        emit samplesMissing(gap.first, gap.second);
    }
    for (const int id : qAsConst(restarted)) {
        noteRestarted(id);
    }
    for (const int id : qAsConst(silent)) {
        stateModel.noteSilent(id);
        // It may have restarted, its output off: a check finds out, and switches it on again.
        // What it finds decides what the log pane says: a restart, or the silence.
        if (requestRecovery({id}, mathSetUpOf(id), ControllerRecovery::Cause::Silence)) {
            silencesBeingChecked.insert(id);
        } else {
            emit samplesStopped(id, false);
        }
    }
    for (const auto& channels : qAsConst(silentChannels)) {
        stateModel.noteChannelsSilent(channels.first, channels.second);
    }
    // A silence whose switched-on output brought no numbers to tell a restart by (none sent, or
    // nothing came), or whose link the heartbeat kept, is told as it stands.
    const qint64 now = sampleGapClock.elapsed();
    const auto tellDue = [&](QHash<int, qint64>& waiting, qint64 waitMs, bool outputSwitchedOn) {
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (now - it.value() < waitMs) {
                ++it;
                continue;
            }
            const int id = it.key();
            it = waiting.erase(it);
            emit samplesStopped(id, outputSwitchedOn);
        }
    };
    tellDue(silencesAwaitingNumbers, SampleSilenceWatch::kSilenceMs, true);
    tellDue(silencesAwaitingLinkEnd, kHeartbeatLossMs, false);
    watchFrameChecks();
}

void ZRQVAcquisitionSession::takeRestartOf(int deviceId) {
    bool restarted = false;
    {
        std::lock_guard<std::mutex> guard(sampleGapMutex);
        const auto it = sampleGapWatches.find(deviceId);
        restarted = it != sampleGapWatches.end() && it->takeRestarted();
    }
    const bool silenceToTell = silencesAwaitingNumbers.remove(deviceId) > 0;
    if (restarted) {
        if (silenceToTell) {
            // The silence's check switched its output on again: the restart's line names it.
            outputResumedBeforeRestart.insert(deviceId);
        }
        noteRestarted(deviceId);
    } else if (silenceToTell) {
        emit samplesStopped(deviceId, true);
    }
}

void ZRQVAcquisitionSession::expectSampleNumberReset(int deviceId) {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    const auto it = sampleGapWatches.find(deviceId);
    // A controller whose numbers were never read has no count to be taken back.
    if (it != sampleGapWatches.end()) {
        it->expectReset(sampleGapClock.elapsed());
    }
}

void ZRQVAcquisitionSession::watchFrameChecks() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    for (const int id : stateModel.linkedControllers()) {
        stateModel.noteFrameCheck(id, sdk->frameCheck(id));
    }
}

void ZRQVAcquisitionSession::restartSampleGapWatches() {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    for (SampleGapWatch& watch : sampleGapWatches) {
        watch.restart();
    }
    silenceWatch.start(runDevices, sampleGapClock.elapsed());
}

void ZRQVAcquisitionSession::resetSaveTable(ZRQVSaveTable& table) {
    // A table already laid out keeps its layout and lets go of its values.
    if (table.columnCount() == ZRQVDataBatch::kChannels) {
        table.clear();
    } else {
        table = ZRQVSaveTable(ZRQVDataBatch::kChannels, kSaveTableMaxRows);
    }
}

void ZRQVAcquisitionSession::appendToSaveTable(ZRQVSaveTable& target, const ZRQVDataBatch& batch) {
    if (target.columnCount() != ZRQVDataBatch::kChannels) {
        resetSaveTable(target);
    }
    for (int channel = 0; channel < ZRQVDataBatch::kChannels; ++channel) {
        target.append(channel, batch.column(channel));
    }
}

ZRQVSaveTable ZRQVAcquisitionSession::singleDeviceTable() const {
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    return singleSampleTable;
}

QHash<int, ZRQVSaveTable> ZRQVAcquisitionSession::deviceTables() const {
    QHash<int, ZRQVSaveTable> tables;
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    for (auto it = deviceSamples.cbegin(); it != deviceSamples.cend(); ++it) {
        tables.insert(it.key(), it->table);
    }
    return tables;
}

// ---- Single device ------------------------------------------------------------------------

void ZRQVAcquisitionSession::startSingleDeviceRun() {
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        resetSaveTable(singleSampleTable);
    }
    singleSampleIndex.store(0);
    displayPending.store(false);
}

void ZRQVAcquisitionSession::receiveSingleDeviceData(int deviceId,
                                                     const QVector<ZRQV_DataNode>& data,
                                                     int count) {
    // The display may skip a batch while a redraw is pending; what follows still sees it.
    bool skipDisplay = false;
    if (displayPending.load() && droppedBatchCount.load() < kMaxDroppedBatches) {
        droppedBatchCount.fetch_add(1);
        skipDisplay = true;
    } else {
        droppedBatchCount.store(0);
    }

    ZRQVDataBatch batch = makeBatch(deviceId, data, count);
    watchSampleNumbers(batch);
    batch.node.startIndex = singleSampleIndex.fetch_add(batch.rowCount());

    if (recordingOn(singleRecorder)) {
        feedRecorder(singleRecorder, batch.recordTable(), 0);
    }
    if (intervalStatisticsOn.load()) {
        addIntervalValues(batch.column(intervalStatisticsChannel.load()));
    }
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        singleSampleTable.setDeviceId(batch.deviceId);
        appendToSaveTable(singleSampleTable, batch);
    }
    // The frequency view is a display too: while it refreshes it takes the batches the curve
    // would draw, and what records the batch has had it already.
    if (frequencyRefreshing && frequencyRefreshing()) {
        emit frequencyBatchReady(batch);
        displayPending.store(false);
        noteFrequencyBatch(batch.deviceId, ControllerStateModel::channelsOf(batch));
        return;
    }
    const quint64 rows = batch.rowCount();
    if (skipDisplay) {
        display.countSkipped(rows);
        return;
    }
    // Pending from here: on the GUI thread the redraw runs (and clears it) inside the hand-over.
    displayPending.store(true);
    display.handOver(
        [this, batch = std::move(batch)] {
            takeRestartOf(batch.deviceId);
            stateModel.noteBatch(batch.deviceId, ControllerStateModel::channelsOf(batch));
            emit singleBatchReady(batch);
        },
        rows);
}

void ZRQVAcquisitionSession::noteFrequencyBatch(int deviceId, quint16 channels) {
    // The frequency view draws through the display queue on its own terms; the model hears of
    // its batches through one queued call at a time, which takes the newest channels then.
    frequencyNoteDevice.store(deviceId);
    frequencyNoteChannels.store(channels);
    if (frequencyNotePending.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            frequencyNotePending.store(false);
            takeRestartOf(frequencyNoteDevice.load());
            stateModel.noteBatch(frequencyNoteDevice.load(), frequencyNoteChannels.load());
        },
        Qt::QueuedConnection);
}

// ---- Listed devices -----------------------------------------------------------------------

void ZRQVAcquisitionSession::receiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data,
                                               int count) {
    handOverForDisplay(keepDeviceBatch(makeBatch(deviceId, data, count)));
}

ZRQVAcquisitionSession::DisplayEntry ZRQVAcquisitionSession::keepDeviceBatch(ZRQVDataBatch batch) {
    watchSampleNumbers(batch);
    DisplayEntry entry;
    entry.deviceId = batch.deviceId;
    entry.channels = ControllerStateModel::channelsOf(batch);
    if (mathCombiningOn.load()) {
        auto results = std::make_shared<MathCombination::Results>(
            mathCombination.add(batch.deviceId, batch.column(kPositionChannel)));
        if (!results->isEmpty()) {
            addIntervalValues(results->values[2]);
            if (recordingOn(singleRecorder)) {
                feedRecorder(singleRecorder, results->recordTable(), 0);
            }
        }
        entry.rows = static_cast<quint64>(results->values[2].size());
        entry.math = std::move(results);
        return entry;
    }
    if (recordingOn(deviceRecorder)) {
        feedRecorder(deviceRecorder, batch.recordTable(), batch.deviceId);
    }
    entry.rows = batch.rowCount();
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        DeviceSampleEntry& kept = deviceSamples[batch.deviceId];
        batch.node.startIndex = kept.sampleIndex;
        appendToSaveTable(kept.table, batch);
        kept.sampleIndex += entry.rows;
    }
    entry.batch = std::move(batch);
    return entry;
}

void ZRQVAcquisitionSession::handOverForDisplay(DisplayEntry entry) {
    const quint64 rows = entry.rows;
    display.handOver([this, entry = std::move(entry)] { showEntry(entry); }, rows);
}

void ZRQVAcquisitionSession::showEntry(const DisplayEntry& entry) {
    takeRestartOf(entry.deviceId);
    stateModel.noteBatch(entry.deviceId, entry.channels);
    if (entry.math) {
        emit mathResultsReady(*entry.math);
    } else {
        emit deviceBatchReady(entry.batch);
    }
}

void ZRQVAcquisitionSession::startDeviceRun(const QVector<int>& ids) {
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    for (const int id : ids) {
        if (id == -1) {
            continue;
        }
        DeviceSampleEntry& entry = deviceSamples[id];
        resetSaveTable(entry.table);
        entry.sampleIndex = 0;
    }
}

void ZRQVAcquisitionSession::clearDeviceTables() {
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    for (DeviceSampleEntry& entry : deviceSamples) {
        entry.table.clear();
    }
}

// ---- Interval statistics ------------------------------------------------------------------

void ZRQVAcquisitionSession::startIntervalStatistics(int channel) {
    {
        std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
        intervalStatistics.reset();
    }
    intervalStatisticsChannel.store(channel);
    intervalStatisticsOn.store(true);
}

StatisticsAccumulator ZRQVAcquisitionSession::stopIntervalStatistics() {
    intervalStatisticsOn.store(false);
    std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
    StatisticsAccumulator seen = intervalStatistics;
    intervalStatistics.reset();
    return seen;
}

void ZRQVAcquisitionSession::addIntervalValues(const QVector<double>& values) {
    if (!intervalStatisticsOn.load() || values.isEmpty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
    intervalStatistics.add(values);
}
