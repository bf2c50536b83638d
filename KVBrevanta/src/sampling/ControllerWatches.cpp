#include "ControllerWatches.h"

#include <QMetaObject>

#include "AcquisitionRun.h"
#include "ControllerStateModel.h"
#include "DisplayQueue.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataBatch.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr int kSampleNumberChannel = 1;

}  // namespace

ControllerWatches::ControllerWatches(ControllerStateModel& states, const AcquisitionRun& run,
                                     DisplayQueue& displayQueue, Wiring wiring)
    : stateModel(states), run(run), display(displayQueue), wiring(std::move(wiring)) {
    sampleGapClock.start();
    sampleGapTimer.setInterval(kSampleWatchPeriodMs);
    connect(&sampleGapTimer, &QTimer::timeout, this, &ControllerWatches::reportSampleGaps);
    sampleGapTimer.start();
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

ControllerWatches::~ControllerWatches() {
    // The check under way stops after its SDK call and reports nothing; its thread is joined.
    recovery.reset();
}

void ControllerWatches::setRecoveryRun(quint64 runNumber) {
    if (runNumber != 0) {
        // The port is open and controllers stream: what they hold may be checked again.
        recovery->allow();
    }
    recovery->setRun(runNumber);
}

void ControllerWatches::linkEnded(int deviceId) {
    // A check of a controller whose link ended has nothing left to do, and a silence it could
    // not look into is told by the link's end.
    endChecksOf(deviceId);
    silencesAwaitingLinkEnd.remove(deviceId);
}

void ControllerWatches::noteRestarted(int deviceId) {
    stateModel.noteRestarted(deviceId);
    requestRecovery({deviceId}, wiring.mathSetUpOf(deviceId), ControllerRecovery::Cause::Restart);
}

bool ControllerWatches::requestRecovery(const std::vector<int>& deviceIds,
                                        std::optional<ControllerRecovery::MathSetUp> math,
                                        ControllerRecovery::Cause cause) {
    ControllerRecovery::Request request;
    request.cause = cause;
    request.run = run.isRunning() ? run.runNumber() : 0;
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

void ControllerWatches::settleRecovery(const ControllerRecovery::Report& checked) {
    // Handed on before a cancel that has since let its controllers go: nothing to say of a port
    // that may be closed now.
    if (!recovery->isCurrent(checked)) {
        return;
    }
    ControllerRecovery::Report report = checked;
    for (ControllerRecovery::ControllerFinding& finding : report.controllers) {
        if (report.cause == ControllerRecovery::Cause::Restart &&
            outputResumedBeforeRestart.remove(finding.deviceId)) {
            finding.outputResumed = true;
        }
    }
    wiring.noteCheck(report);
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

bool ControllerWatches::cancelRecovery() {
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

void ControllerWatches::allowRecovery() {
    recovery->allow();
}

void ControllerWatches::watchSampleNumbers(const ZRQVDataBatch& batch) {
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

bool ControllerWatches::waitsForTrigger(int deviceId) {
    // The cached configuration, as the controller last reported it: a controller triggered by
    // its SYNC counter or its NPN input samples only when the trigger comes.
    const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(deviceId);
    return config.syncTriggerSource != ZRQV_SYNC_TRIG_INTERNAL ||
           config.npnInputFunc == ZRQV_NPN_INPUT_TRIGGER;
}

void ControllerWatches::reportSampleGaps() {
    // Links first: a controller whose link ended is no silence to check.
    wiring.pollLinks();
    QVector<QPair<int, quint64>> gaps;
    QVector<int> silent;
    QVector<QPair<int, quint16>> silentChannels;
    QSet<int> restarted;
    // The single-device thread reads whichever device is current, so that is the one watched.
    const bool running = run.isRunning();
    const QVector<int> watched = !running ? QVector<int>{}
                                 : run.runMode() == AcquisitionRun::RunMode::SingleDevice
                                     ? QVector<int>{currentDevice()->currentDeviceId.load()}
                                     : run.runControllers();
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
            silent = silenceWatch.takeSilent(now, &ControllerWatches::waitsForTrigger, silenceMsOf);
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
        if (requestRecovery({id}, wiring.mathSetUpOf(id), ControllerRecovery::Cause::Silence)) {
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

void ControllerWatches::takeRestartOf(int deviceId) {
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

void ControllerWatches::expectSampleNumberReset(int deviceId) {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    const auto it = sampleGapWatches.find(deviceId);
    // A controller whose numbers were never read has no count to be taken back.
    if (it != sampleGapWatches.end()) {
        it->expectReset(sampleGapClock.elapsed());
    }
}

void ControllerWatches::watchFrameChecks() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    for (const int id : stateModel.linkedControllers()) {
        stateModel.noteFrameCheck(id, sdk->frameCheck(id));
    }
}

void ControllerWatches::restartSampleGapWatches() {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    for (SampleGapWatch& watch : sampleGapWatches) {
        watch.restart();
    }
    silenceWatch.start(run.runControllers(), sampleGapClock.elapsed());
}

void ControllerWatches::beginOwnOutputSwitch(int deviceId) {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    ownOutputSwitches.insert(deviceId);
}

void ControllerWatches::endOwnOutputSwitch(int deviceId) {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    ownOutputSwitches.remove(deviceId);
    // Its numbers from before the switch may still be on their way: the count starts at the
    // first batch read from now on.
    numbersNotSent.insert(deviceId);
}
