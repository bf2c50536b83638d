#include "ControllerRecovery.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <thread>
#include <type_traits>

#include "MapSettingWrites.h"
#include "MathPairSyncSetUp.h"
#include "OutputSelectionWrites.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kTimestampBit = 0x0001;
// The thickness offset travels in millionths: two values that round to the same one are equal.
constexpr double kOffsetResolution = 1.5e-6;
// Anti-interference: both probes sample on every second host tick, the host on its own first one
// (as the page's switch sets it).
constexpr std::uint8_t kAntiInterferenceTick = 2;

static_assert(std::is_trivially_copyable_v<ZRQV_DeviceConfig>);

using Setting = ControllerRecovery::Setting;
using Sync = ControllerRecovery::Sync;

// Whether the controller's record differs from the one before. The SDK keeps one record per
// controller and hands out copies of it whole, so two copies of an unchanged record are equal
// byte for byte; a changed byte between fields at worst says "changed" once too often.
bool differs(const ZRQV_DeviceConfig& before, const ZRQV_DeviceConfig& after) {
    return std::memcmp(&before, &after, sizeof before) != 0;
}

ZRQVProtocolImpl::ZRQV_DeviceConfig configOf(ZRQVProtocolImpl& sdk, int deviceId) {
    return sdk.GetDeviceConfig(deviceId);
}

// A setting the check set again, or found gone and named as not set again.
bool named(Setting setting) {
    return setting == Setting::SetAgain || setting == Setting::Failed ||
           setting == Setting::LeftAtRunEnd;
}

// The configuration as the controller holds it now, with what the check set again, or tried to
// and names, as the program held it before: only what else differs is lost without a word.
ZRQV_DeviceConfig withWhatTheCheckNames(ZRQV_DeviceConfig now, const ZRQV_DeviceConfig& before,
                                        const ControllerRecovery::Report& report,
                                        const ControllerRecovery::ControllerFinding& finding) {
    if (named(finding.timestamp)) {
        now.outputDataSelection =
            static_cast<std::uint16_t>((now.outputDataSelection & ~kTimestampBit) |
                                       (before.outputDataSelection & kTimestampBit));
    }
    if (!report.math || !report.math->involves(finding.deviceId)) {
        return now;
    }
    if (report.sync != Sync::NotChecked && report.sync != Sync::InPlace) {
        // What the pairing's set-up writes on either probe, the MATH outputs among them.
        now.outputDataSelection = before.outputDataSelection;
        now.syncPortResistanceEnable = before.syncPortResistanceEnable;
        now.syncPortMode = before.syncPortMode;
        now.syncSlaveDataChoose = before.syncSlaveDataChoose;
        now.syncHostMeasureDataType = before.syncHostMeasureDataType;
        now.syncHostDataChoose = before.syncHostDataChoose;
        now.syncLocalSampleTick = before.syncLocalSampleTick;
        now.samplingInterval = before.samplingInterval;
        now.filterSetting = before.filterSetting;
    }
    if (named(report.formula) && finding.deviceId == report.math->probe1) {
        now.mathSetting = before.mathSetting;
        now.mapSetting[ZRQV_MAP_THICKNESS].offset = before.mapSetting[ZRQV_MAP_THICKNESS].offset;
    }
    if (named(report.antiInterference)) {
        now.syncHostSampleTick = before.syncHostSampleTick;
        now.syncLocalSampleTick = before.syncLocalSampleTick;
    }
    return now;
}

}  // namespace

const ControllerRecovery::ControllerFinding* ControllerRecovery::Report::findingOf(
    int deviceId) const {
    for (const ControllerFinding& finding : controllers) {
        if (finding.deviceId == deviceId) {
            return &finding;
        }
    }
    return nullptr;
}

bool ControllerRecovery::Report::mathSetUpLost() const {
    return std::any_of(controllers.begin(), controllers.end(),
                       [](const ControllerFinding& finding) { return finding.lostMathPart; });
}

ControllerRecovery::ControllerRecovery(ZRQVProtocolImpl& sdk, OutputSelectionWrites& writes,
                                       ReportFunction report, ResumeFunction beforeResume)
    : sdk(sdk),
      writes(writes),
      report(std::move(report)),
      beforeResume(std::move(beforeResume)),
      worker([this] { run(); }) {}

ControllerRecovery::~ControllerRecovery() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
        pending.clear();
        generation.fetch_add(1);
    }
    wake.notify_all();
    worker.join();
}

ControllerRecovery::Requested ControllerRecovery::request(const Request& asked) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ending || refusing) {
            return Requested::Refused;
        }
        const auto same = [&](const Request& waiting) {
            return waiting.cause == asked.cause && waiting.deviceIds == asked.deviceIds &&
                   waiting.math == asked.math && waiting.run == asked.run;
        };
        if (asked.cause != Cause::RunStart &&
            std::find_if(pending.begin(), pending.end(), same) != pending.end()) {
            return Requested::AlreadyWaiting;
        }
        pending.push_back(asked);
    }
    wake.notify_one();
    return Requested::Queued;
}

bool ControllerRecovery::cancel(int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock);
    refusing = true;
    pending.clear();
    generation.fetch_add(1);
    return idle.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !busy; });
}

void ControllerRecovery::endChecksOf(int deviceId) {
    std::lock_guard<std::mutex> guard(lock);
    if (std::find(endedIds.begin(), endedIds.end(), deviceId) == endedIds.end()) {
        endedIds.push_back(deviceId);
    }
}

void ControllerRecovery::resumeChecksOf(int deviceId) {
    std::lock_guard<std::mutex> guard(lock);
    endedIds.erase(std::remove(endedIds.begin(), endedIds.end(), deviceId), endedIds.end());
}

bool ControllerRecovery::endedFor(const Request& request) const {
    const auto ended = [this](int id) {
        return std::find(endedIds.begin(), endedIds.end(), id) != endedIds.end();
    };
    return std::any_of(request.deviceIds.begin(), request.deviceIds.end(), ended) ||
           (request.math && (ended(request.math->probe1) || ended(request.math->probe2)));
}

void ControllerRecovery::allow() {
    std::lock_guard<std::mutex> guard(lock);
    refusing = false;
}

bool ControllerRecovery::accepting() const {
    std::lock_guard<std::mutex> guard(lock);
    return !ending && !refusing;
}

void ControllerRecovery::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return ending || !pending.empty(); });
        if (ending) {
            return;
        }
        const Request job = pending.front();
        pending.pop_front();
        busy = true;
        const std::uint64_t taken = generation.load();
        guard.unlock();
        Steps steps;
        // Asked before every exchange: neither cancelled nor ended for one of its controllers.
        bool endedOnTheWay = false;
        steps.goOn = [this, taken, &job, &endedOnTheWay] {
            if (generation.load() != taken) {
                return false;
            }
            std::lock_guard<std::mutex> guard(lock);
            endedOnTheWay = endedOnTheWay || endedFor(job);
            return !endedOnTheWay;
        };
        steps.runGoesOn = [this, run = job.run] { return run != 0 && currentRun.load() == run; };
        steps.beforeResume = beforeResume;
        Report found = steps.goOn() ? check(sdk, writes, job, steps) : Report{};
        found.generation = taken;
        // Asked once more: a link that ended during the last exchange ended the check too.
        steps.goOn();
        if (endedOnTheWay) {
            // Only that it ended: its reader lets go of the controllers it held.
            found = Report{};
            found.cause = job.cause;
            found.generation = taken;
            found.held = job.deviceIds;
            if (job.math) {
                for (const int probe : {job.math->probe1, job.math->probe2}) {
                    if (std::find(found.held.begin(), found.held.end(), probe) ==
                        found.held.end()) {
                        found.held.push_back(probe);
                    }
                }
            }
            found.ended = true;
        }
        // A check cancelled on its way is not reported: what it found may be the port closing.
        if (generation.load() == taken && report) {
            report(found);
        }
        guard.lock();
        busy = false;
        idle.notify_all();
    }
}

ControllerRecovery::Report ControllerRecovery::check(ZRQVProtocolImpl& sdk,
                                                     OutputSelectionWrites& writes,
                                                     const Request& request, const Steps& steps) {
    Report report;
    report.cause = request.cause;
    report.held = request.deviceIds;
    const std::optional<MathSetUp>& math = request.math;
    if (math) {
        report.math = math;
        for (const int probe : {math->probe1, math->probe2}) {
            if (std::find(report.held.begin(), report.held.end(), probe) == report.held.end()) {
                report.held.push_back(probe);
            }
        }
    }

    // Asked right before every exchange. A check of a run sends nothing once its run ended; one
    // of no run takes no step for a run. The first "no" of the run stays: what is left is no
    // longer its to do.
    enum class Gate { Go, Cancelled, RunEnded };
    const auto gate = [&](bool forTheRun) {
        if (steps.goOn && !steps.goOn()) {
            return Gate::Cancelled;
        }
        const bool runBound = forTheRun || request.run != 0;
        if (runBound && (report.runEnded || (steps.runGoesOn && !steps.runGoesOn()))) {
            report.runEnded = true;
            return Gate::RunEnded;
        }
        return Gate::Go;
    };
    const auto goesOn = [&](bool forTheRun) { return gate(forTheRun) == Gate::Go; };
    const auto cancelled = [&steps] { return steps.goOn && !steps.goOn(); };

    // The controllers the request names (the pair's probes may be read beside them).
    const auto asked = [&request](int id) {
        return std::find(request.deviceIds.begin(), request.deviceIds.end(), id) !=
               request.deviceIds.end();
    };

    // ---- What each controller holds now, as linking reads it ----------------------------------
    std::map<int, ZRQVProtocolImpl::ZRQV_DeviceConfig> before;
    // As the read found it: what the operator writes while the check goes on is no difference.
    std::map<int, ZRQVProtocolImpl::ZRQV_DeviceConfig> found;
    for (const int id : report.held) {
        ControllerFinding finding;
        finding.deviceId = id;
        finding.restarted = request.cause == Cause::Restart && asked(id);
        before[id] = configOf(sdk, id);
        const Gate read = gate(false);
        if (read == Gate::Cancelled) {
            return report;
        }
        if (read == Gate::Go) {
            finding.read = true;
            finding.readCode = sdk.GetAllDeviceParam(id);
            found[id] = configOf(sdk, id);
        }
        report.controllers.push_back(finding);
    }
    const auto findingOf = [&report](int id) {
        for (ControllerFinding& finding : report.controllers) {
            if (finding.deviceId == id) {
                return &finding;
            }
        }
        return static_cast<ControllerFinding*>(nullptr);
    };

    // Runs the steps of a setting found gone, in order, up to the first refusal, each asking
    // first: the setting ends SetAgain, Failed (code the refusal) or LeftAtRunEnd. False when the
    // check was cancelled.
    const auto setAgain = [&](std::initializer_list<std::function<ZRQV_ERRCODE()>> exchanges,
                              Setting& setting, ZRQV_ERRCODE& code) {
        setting = Setting::SetAgain;
        for (const auto& exchange : exchanges) {
            const Gate next = gate(true);
            if (next == Gate::Cancelled) {
                return false;
            }
            if (next == Gate::RunEnded) {
                setting = Setting::LeftAtRunEnd;
                return true;
            }
            code = exchange();
            if (code != ZRQV_SUCCESS) {
                setting = Setting::Failed;
                return true;
            }
        }
        return true;
    };

    // ---- What the MATH page set on the pair, while its run is on ------------------------------
    if (math) {
        const int probe1 = math->probe1;
        const int probe2 = math->probe2;
        ControllerFinding* one = findingOf(probe1);
        ControllerFinding* two = findingOf(probe2);
        const bool bothRead = one->read && two->read;
        // The first failed read of the two, for a setting that lives on both.
        const ZRQV_ERRCODE pairReadCode =
            one->readCode != ZRQV_SUCCESS ? one->readCode : two->readCode;

        if (math->syncMeasure && bothRead) {
            if (pairReadCode != ZRQV_SUCCESS) {
                report.sync = Sync::Unreadable;
                report.syncCode = pairReadCode;
            } else {
                one->lostMathPart = !MathPairSyncSetUp::slaveHolds(configOf(sdk, probe1));
                two->lostMathPart = !MathPairSyncSetUp::hostHolds(configOf(sdk, probe2));
                if (!one->lostMathPart && !two->lostMathPart) {
                    report.sync = Sync::InPlace;
                } else if (!math->syncSetUpSent) {
                    report.sync = Sync::MissingNotSent;
                } else {
                    MathPairSyncSetUp::Options options;
                    options.selectMathOutputs = math->selectMathOutputs;
                    options.goOn = [&] { return goesOn(true); };
                    MathPairSyncSetUp::Report sent;
                    const bool done =
                        MathPairSyncSetUp(sdk, writes).sendAgain(probe2, probe1, options, &sent);
                    if (sent.stopped) {
                        if (cancelled()) {
                            return report;
                        }
                        report.sync = Sync::LeftAtRunEnd;
                    } else {
                        report.sync = done ? Sync::SentAgain : Sync::SendRefused;
                        report.syncCode = sent.refusal;
                        report.refusedStep = sent.refusedStep;
                        report.rangeShrinks = sent.rangeShrinks;
                        report.channelsLeftOut = sent.channelsLeftOut;
                    }
                }
            }
        }

        // Probe 1 computes MATH with its own signs and thickness offset: those the page shows.
        if (one->read && one->readCode != ZRQV_SUCCESS) {
            report.formula = Setting::Failed;
            report.formulaCode = one->readCode;
        } else if (one->read) {
            const ZRQVProtocolImpl::ZRQV_DeviceConfig held = configOf(sdk, probe1);
            const bool inPlace =
                held.mathSetting.sign1 == math->sign1 && held.mathSetting.sign2 == math->sign2 &&
                std::abs(held.mapSetting[ZRQV_MAP_THICKNESS].offset - math->offset) <
                    kOffsetResolution;
            one->lostMathPart = one->lostMathPart || !inPlace;
            report.formula = Setting::InPlace;
            // The offset goes into the record as the controller holds it when the write's step
            // begins: a slope the operator set meanwhile stays.
            MapSettingWrites maps(sdk, writes);
            bool offsetStopped = false;
            const auto writeOffset = [&] {
                const MapSettingWrites::Written written = maps.write(
                    probe1, ZRQV_MAP_THICKNESS,
                    [&](ZRQV_MapSetting record) {
                        record.offset = math->offset;
                        return std::optional<ZRQV_MapSetting>(record);
                    },
                    [&] { return goesOn(true); });
                offsetStopped = written.stopped;
                return written.stopped ? ZRQV_SUCCESS : written.code;
            };
            if (!inPlace &&
                !setAgain({[&] {
                               return sdk.SetMathSetting(probe1, {math->sign1, math->sign2});
                           },
                           writeOffset},
                          report.formula, report.formulaCode)) {
                return report;
            }
            if (offsetStopped) {
                if (cancelled()) {
                    return report;
                }
                report.formula = Setting::LeftAtRunEnd;
            }
        }

        if (math->syncMeasure && math->antiInterference && bothRead) {
            if (pairReadCode != ZRQV_SUCCESS) {
                report.antiInterference = Setting::Failed;
                report.antiInterferenceCode = pairReadCode;
            } else {
                const ZRQVProtocolImpl::ZRQV_DeviceConfig held1 = configOf(sdk, probe1);
                const ZRQVProtocolImpl::ZRQV_DeviceConfig held2 = configOf(sdk, probe2);
                const bool inPlace1 = held1.syncHostSampleTick == kAntiInterferenceTick &&
                                      held1.syncLocalSampleTick == kAntiInterferenceTick;
                const bool inPlace2 = held2.syncHostSampleTick == kAntiInterferenceTick &&
                                      held2.syncLocalSampleTick == 1;
                one->lostMathPart = one->lostMathPart || !inPlace1;
                two->lostMathPart = two->lostMathPart || !inPlace2;
                report.antiInterference = Setting::InPlace;
                if (!(inPlace1 && inPlace2) &&
                    !setAgain(
                        {
                            [&] {
                                return sdk.SetSyncHostSampleTick(probe1, kAntiInterferenceTick);
                            },
                            [&] {
                                return sdk.SetSyncHostSampleTick(probe2, kAntiInterferenceTick);
                            },
                            [&] { return sdk.SetSyncLocalSampleTick(probe2, 1); },
                            [&] {
                                return sdk.SetSyncLocalSampleTick(probe1, kAntiInterferenceTick);
                            },
                        },
                        report.antiInterference, report.antiInterferenceCode)) {
                    return report;
                }
            }
        }
    }

    // ---- The time stamp, switched on when the program linked the controller ------------------
    for (ControllerFinding& finding : report.controllers) {
        if (!finding.readOk()) {
            continue;
        }
        if ((configOf(sdk, finding.deviceId).outputDataSelection & kTimestampBit) != 0) {
            finding.timestamp = Setting::InPlace;
            continue;
        }
        finding.timestampWasOff = true;
        const Gate next = gate(false);
        if (next == Gate::Cancelled) {
            return report;
        }
        if (next == Gate::RunEnded) {
            finding.timestamp = Setting::LeftAtRunEnd;
            continue;
        }
        // The pause the panel leaves between the read and the write on linking.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Added to what the controller holds at the write: a selection written meanwhile stays.
        // Asked again inside the step, which may have waited for another writer's exchange.
        bool stopped = false;
        const OutputSelectionWrites::Written written =
            writes.write(finding.deviceId, [&](std::uint16_t cached) {
                if (!goesOn(false)) {
                    stopped = true;
                    return std::optional<std::uint16_t>();
                }
                return (cached & kTimestampBit) != 0
                           ? std::nullopt
                           : std::optional<std::uint16_t>(cached | kTimestampBit);
            });
        if (stopped) {
            if (cancelled()) {
                return report;
            }
            finding.timestamp = Setting::LeftAtRunEnd;
            continue;
        }
        // Switched on meanwhile by another writer: it was not off for long.
        finding.timestampWasOff = written.sent.has_value();
        finding.timestampCode = written.code;
        finding.timestamp = !written.sent                  ? Setting::InPlace
                            : written.code == ZRQV_SUCCESS ? Setting::SetAgain
                                                           : Setting::Failed;
    }

    // ---- Whether each restarted, and after a silence its output, last -------------------------
    for (ControllerFinding& finding : report.controllers) {
        // A controller that does not answer is left to its link's heartbeat.
        if (!finding.readOk()) {
            continue;
        }
        const int id = finding.deviceId;
        // What the program had set is gone: the time stamp it switched on when it linked the
        // controller, or its part of the MATH set-up of its pair.
        finding.restarted = finding.restarted || finding.timestampWasOff || finding.lostMathPart;
        if (request.cause != Cause::Silence || !asked(id)) {
            continue;
        }
        const Gate next = gate(true);
        if (next == Gate::Cancelled) {
            return report;
        }
        if (next == Gate::RunEnded) {
            continue;
        }
        if (finding.restarted && steps.beforeResume) {
            steps.beforeResume(id);
        }
        bool sent = false;
        finding.outputCode = sdk.resumeDataOutput(id, &sent);
        finding.outputResumed = sent;
    }

    for (ControllerFinding& finding : report.controllers) {
        finding.configurationChanged =
            finding.readOk() &&
            differs(before[finding.deviceId],
                    withWhatTheCheckNames(found[finding.deviceId], before[finding.deviceId], report,
                                          finding));
    }
    return report;
}
