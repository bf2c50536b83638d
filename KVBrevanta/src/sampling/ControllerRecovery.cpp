#include "ControllerRecovery.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <thread>
#include <type_traits>

#include "OutputSelectionWrites.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kTimestampBit = 0x0001;
// The thickness offset travels in millionths: two values that round to the same one are equal.
constexpr double kOffsetResolution = 1.5e-6;

static_assert(std::is_trivially_copyable_v<ZRQV_DeviceConfig>);

// Whether the controller's record differs from the one before. The SDK keeps one record per
// controller and hands out copies of it whole, so two copies of an unchanged record are equal
// byte for byte; a changed byte between fields at worst says "changed" once too often.
bool differs(const ZRQV_DeviceConfig& before, const ZRQV_DeviceConfig& after) {
    return std::memcmp(&before, &after, sizeof before) != 0;
}

ZRQVProtocolImpl::ZRQV_DeviceConfig configOf(ZRQVProtocolImpl& sdk, int deviceId) {
    return sdk.GetDeviceConfig(deviceId);
}

// The configuration as the controller holds it now, with what the check set again as the program
// held it before: a setting the program set again is not lost, whatever the restart left of it.
// One it could not set again is.
ZRQV_DeviceConfig withWhatWasSetAgain(ZRQV_DeviceConfig now, const ZRQV_DeviceConfig& before,
                                      const ControllerRecovery::Report& report,
                                      const ControllerRecovery::ControllerFinding& finding) {
    using Setting = ControllerRecovery::Setting;
    if (finding.timestampWasOff && finding.timestampCode == ZRQV_SUCCESS) {
        now.outputDataSelection =
            static_cast<std::uint16_t>((now.outputDataSelection & ~kTimestampBit) |
                                       (before.outputDataSelection & kTimestampBit));
    }
    if (!report.math || !report.math->involves(finding.deviceId)) {
        return now;
    }
    if (report.sync == ControllerRecovery::Sync::SentAgain) {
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
    if (report.formula == Setting::SetAgain && finding.deviceId == report.math->probe1) {
        now.mathSetting = before.mathSetting;
        now.mapSetting[ZRQV_MAP_THICKNESS].offset = before.mapSetting[ZRQV_MAP_THICKNESS].offset;
    }
    if (report.antiInterference == Setting::SetAgain) {
        now.syncHostSampleTick = before.syncHostSampleTick;
        now.syncLocalSampleTick = before.syncLocalSampleTick;
    }
    return now;
}

// Runs the steps of a setting the controller lost, in order, up to the first refusal (the
// setting then Failed, code the refusal). False when the check was stopped before a step.
bool setAgain(std::initializer_list<std::function<ZRQV_ERRCODE()>> steps,
              const std::function<bool()>& stopped, ControllerRecovery::Setting& setting,
              ZRQV_ERRCODE& code) {
    for (const auto& step : steps) {
        if (stopped()) {
            return false;
        }
        code = step();
        if (code != ZRQV_SUCCESS) {
            setting = ControllerRecovery::Setting::Failed;
            break;
        }
    }
    return true;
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
    return sync == Sync::MissingNotSent || sync == Sync::SentAgain || sync == Sync::SendRefused ||
           formula == Setting::SetAgain || formula == Setting::Failed ||
           antiInterference == Setting::SetAgain || antiInterference == Setting::Failed;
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
    const auto stop = [&steps] { return steps.goOn && !steps.goOn(); };
    const auto runGoesOn = [&steps] { return !steps.runGoesOn || steps.runGoesOn(); };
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

    // The controllers the request names (the pair's probes may be read beside them).
    const auto asked = [&request](int id) {
        return std::find(request.deviceIds.begin(), request.deviceIds.end(), id) !=
               request.deviceIds.end();
    };

    // ---- What each controller holds now, as linking reads it ----------------------------------
    std::map<int, ZRQVProtocolImpl::ZRQV_DeviceConfig> before;
    for (const int id : report.held) {
        if (stop()) {
            return report;
        }
        before[id] = configOf(sdk, id);
        ControllerFinding finding;
        finding.deviceId = id;
        finding.readCode = sdk.GetAllDeviceParam(id);
        finding.restarted = request.cause == Cause::Restart && asked(id);
        report.controllers.push_back(finding);
    }
    const auto readCodeOf = [&report](int id) {
        const ControllerFinding* finding = report.findingOf(id);
        return finding ? finding->readCode : ZRQV_ERRCODE(DEVICE_NOT_CONNECTED);
    };

    // ---- What the MATH page set on the pair, while its run is on ------------------------------
    if (math && runGoesOn()) {
        const int probe1 = math->probe1;
        const int probe2 = math->probe2;
        const ZRQV_ERRCODE read1 = readCodeOf(probe1);
        const ZRQV_ERRCODE read2 = readCodeOf(probe2);
        if (math->syncMeasure) {
            if (read1 != ZRQV_SUCCESS || read2 != ZRQV_SUCCESS) {
                report.sync = Sync::Unreadable;
                report.syncCode = read1 != ZRQV_SUCCESS ? read1 : read2;
            } else if (ZRQVMathDeviceSelectDlg::holdsSyncSetUp(configOf(sdk, probe1),
                                                               configOf(sdk, probe2))) {
                report.sync = Sync::InPlace;
            } else if (!math->syncSetUpSent) {
                report.sync = Sync::MissingNotSent;
            } else {
                ZRQVMathDeviceSelectDlg::SyncSetUpOptions options;
                options.selectMathOutputs = math->selectMathOutputs;
                options.writes = &writes;
                options.goOn = [&] { return !stop() && runGoesOn(); };
                ZRQVMathDeviceSelectDlg::SyncSetUpReport sent;
                const bool done = ZRQVMathDeviceSelectDlg::sendSyncSetUpAgain(sdk, probe2, probe1,
                                                                              options, &sent);
                if (sent.stopped) {
                    if (stop()) {
                        return report;
                    }
                    // The run ended on the way: what is left is no longer its to set.
                    report.sync = Sync::NotChecked;
                } else {
                    report.sync = done ? Sync::SentAgain : Sync::SendRefused;
                    report.syncCode = sent.refusal;
                    report.refusedStep = sent.refusedStep;
                    report.rangeShrinks = sent.rangeShrinks;
                    report.channelsLeftOut = sent.channelsLeftOut;
                }
            }
        }

        // Probe 1 computes MATH with its own signs and thickness offset: those the page shows.
        if (read1 == ZRQV_SUCCESS && runGoesOn()) {
            const ZRQVProtocolImpl::ZRQV_DeviceConfig held = configOf(sdk, probe1);
            const bool inPlace =
                held.mathSetting.sign1 == math->sign1 && held.mathSetting.sign2 == math->sign2 &&
                std::abs(held.mapSetting[ZRQV_MAP_THICKNESS].offset - math->offset) <
                    kOffsetResolution;
            report.formula = inPlace ? Setting::InPlace : Setting::SetAgain;
            ZRQV_MapSetting map{};
            const std::initializer_list<std::function<ZRQV_ERRCODE()>> formulaSteps = {
                [&] {
                    return sdk.SetMathSetting(probe1, {math->sign1, math->sign2});
                },
                [&] { return sdk.GetMapSetting(probe1, ZRQV_MAP_THICKNESS, &map); },
                [&] {
                    map.offset = math->offset;
                    return sdk.SetMapSetting(probe1, ZRQV_MAP_THICKNESS, map);
                },
            };
            if (!inPlace && !setAgain(formulaSteps, stop, report.formula, report.formulaCode)) {
                return report;
            }
        }

        // Anti-interference: both probes sample on every second host tick, the host on its own
        // first one (as the page's switch sets it).
        if (math->syncMeasure && math->antiInterference && read1 == ZRQV_SUCCESS &&
            read2 == ZRQV_SUCCESS && runGoesOn()) {
            constexpr std::uint8_t kTick = 2;
            const ZRQVProtocolImpl::ZRQV_DeviceConfig one = configOf(sdk, probe1);
            const ZRQVProtocolImpl::ZRQV_DeviceConfig two = configOf(sdk, probe2);
            const bool inPlace = one.syncHostSampleTick == kTick &&
                                 two.syncHostSampleTick == kTick && two.syncLocalSampleTick == 1 &&
                                 one.syncLocalSampleTick == kTick;
            report.antiInterference = inPlace ? Setting::InPlace : Setting::SetAgain;
            const std::initializer_list<std::function<ZRQV_ERRCODE()>> tickSteps = {
                [&] { return sdk.SetSyncHostSampleTick(probe1, kTick); },
                [&] { return sdk.SetSyncHostSampleTick(probe2, kTick); },
                [&] { return sdk.SetSyncLocalSampleTick(probe2, 1); },
                [&] { return sdk.SetSyncLocalSampleTick(probe1, kTick); },
            };
            if (!inPlace &&
                !setAgain(tickSteps, stop, report.antiInterference, report.antiInterferenceCode)) {
                return report;
            }
        }
    }

    // ---- The time stamp, switched on when the program linked the controller ------------------
    for (ControllerFinding& finding : report.controllers) {
        if (finding.readCode != ZRQV_SUCCESS ||
            (configOf(sdk, finding.deviceId).outputDataSelection & kTimestampBit) != 0) {
            continue;
        }
        if (stop()) {
            return report;
        }
        // The pause the panel leaves between the read and the write on linking.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Added to what the controller holds at the write: a selection written meanwhile stays.
        const OutputSelectionWrites::Written written =
            writes.write(finding.deviceId, [](std::uint16_t cached) {
                return (cached & kTimestampBit) != 0
                           ? std::nullopt
                           : std::optional<std::uint16_t>(cached | kTimestampBit);
            });
        finding.timestampWasOff = written.sent.has_value();
        finding.timestampCode = written.code;
    }

    // ---- Whether each restarted, and after a silence its output, last -------------------------
    if (request.cause != Cause::RunStart) {
        const bool mathLost = report.mathSetUpLost();
        for (ControllerFinding& finding : report.controllers) {
            // A controller that does not answer is left to its link's heartbeat.
            if (finding.readCode != ZRQV_SUCCESS) {
                continue;
            }
            const int id = finding.deviceId;
            // What the program had set is gone: the time stamp it switched on when it linked the
            // controller, or (of the controller asked about) the MATH set-up of its pair.
            finding.restarted = finding.restarted || finding.timestampWasOff ||
                                (asked(id) && mathLost && report.math && report.math->involves(id));
            if (request.cause != Cause::Silence || !asked(id)) {
                continue;
            }
            if (stop()) {
                return report;
            }
            if (!runGoesOn()) {
                continue;
            }
            if (finding.restarted && steps.beforeResume) {
                steps.beforeResume(id);
            }
            bool sent = false;
            finding.outputCode = sdk.resumeDataOutput(id, &sent);
            finding.outputResumed = sent;
        }
    }

    for (ControllerFinding& finding : report.controllers) {
        finding.configurationChanged =
            finding.readCode == ZRQV_SUCCESS &&
            differs(before[finding.deviceId],
                    withWhatWasSetAgain(configOf(sdk, finding.deviceId), before[finding.deviceId],
                                        report, finding));
    }
    return report;
}
