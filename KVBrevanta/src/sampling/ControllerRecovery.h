#pragma once
// What a controller holds, read again, and what the program had set on it, set again, on a
// thread of the recovery's own, so neither the sampling thread nor the GUI thread waits for the
// exchanges.
//
// A controller that restarts comes back with the parameters it last stored and says nothing:
// the time stamp the program switched on when it linked it may be gone, and so may what the
// MATH page set on its pair (the SYNC set-up the pairing sent, the signs and offset on probe 1,
// the anti-interference ticks), and its output is off, as after a power blip. The SDK's cached
// copy still holds the old values, and every page and dialog is filled from it. So a check reads
// the whole configuration of each controller it is about (as linking does), which brings the
// cached copies up to date, then sets again what the program set and the controller lost:
//   - with a MATH set-up (as the page showed it when the check was asked for): measuring in
//     sync, the pair's SYNC set-up, sent again as the pairing sent it (when it did); the signs
//     and offset on probe 1; with anti-interference on, the pair's ticks;
//   - the time stamp output, on every controller checked;
//   - after a silence, last, the output of the controller that fell silent, so the run goes on.
// Three causes ask for a check: a restart the sample numbers showed, a controller of the run
// that fell silent (whether it restarted, what it lost tells: the time stamp or the MATH set-up;
// its output is switched on again either way, since a controller that answers and streams
// nothing in a run has lost it), and the MATH page's start.
//
// A check of a run (the session asks during a run) ends with it: the session says which run is
// on (setRun), and every step asks, right before its SDK call (inside the step of a write shared
// with other writers), whether the check's run still goes on and whether the check was
// cancelled; from the run's end on the check starts no call, its reads and the time stamp
// included, and the session does not wait for it. A call under way ends whole: the
// whole-configuration read is four exchanges, a selection write reads the interval first, an
// interval write may shorten the ROI after. A check asked for between runs has no run: it reads and
// sets the time stamp again, and takes no step for a run.
// What it found and did (and what it found gone and left, as its run ended) goes to the report
// function on the recovery's thread, once per check.
//
// Cancelling drops the checks not begun and makes the one under way stop after the SDK call it
// is in; its findings are not reported. Requests are refused from the cancel until allow(): a
// check asked for while the port closes never runs.
//
// The writes a check shares with the program's other writers go one at a time per controller
// with them: the output-data selection (OutputSelectionWrites) and the thickness map record
// (MapSettingWrites), each computed inside its step from what the controller holds.
//
// The recovery owns its thread: the destructor cancels and joins it, which takes at most the SDK
// call under way.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ZRQVErrorCode.h"

class OutputSelectionWrites;
class ZRQVProtocolImpl;

class ControllerRecovery {
  public:
    // What the MATH page and its pairing set on the pair.
    struct MathSetUp {
        int probe1 = -1;  // the MATH device and SYNC slave
        int probe2 = -1;  // the SYNC host
        bool syncMeasure = false;
        // The pairing sent the SYNC set-up, and chose the MATH outputs with it.
        bool syncSetUpSent = false;
        bool selectMathOutputs = false;
        int sign1 = 0;  // row of a sign combo: 0 "+", 1 "-"
        int sign2 = 0;
        double offset = 0.0;  // probe 1's thickness offset
        bool antiInterference = false;

        bool involves(int deviceId) const { return deviceId == probe1 || deviceId == probe2; }
        bool operator==(const MathSetUp&) const = default;
    };

    enum class Cause {
        RunStart,  // the MATH page's run started: its pair's set-up is checked
        Restart,   // the sample numbers showed that the controllers asked about restarted
        Silence,   // the controller asked about fell silent during the run
    };

    struct Request {
        // The controllers asked about, linked as the session's state model holds them.
        std::vector<int> deviceIds;
        // The MATH page's set-up, when its pair is to be checked (both probes linked).
        std::optional<MathSetUp> math;
        Cause cause = Cause::Restart;
        // The run whose MATH set-up and output the check restores; 0 for none.
        std::uint64_t run = 0;
    };

    // The pair's SYNC set-up as the check found and left it.
    enum class Sync {
        NotChecked,      // no MATH set-up, it does not measure in sync, or its run ended first
        InPlace,         // both controllers hold it
        Unreadable,      // a controller's configuration could not be read (syncCode says why)
        MissingNotSent,  // gone, and the pairing had not sent it: nothing was sent
        SentAgain,       // gone, and sent again
        SendRefused,     // gone; sending it again failed at refusedStep (syncCode)
        LeftAtRunEnd,    // gone; its run ended before it was sent again whole
    };
    // A setting the program made, as the check found and left it.
    enum class Setting {
        InPlace,
        SetAgain,
        // Not set again: a write was refused, or a controller it lives on could not be read
        // (the code says which).
        Failed,
        NotChecked,
        LeftAtRunEnd,  // found gone; its run ended before it was set again
    };

    struct ControllerFinding {
        int deviceId = -1;
        // Its whole configuration was read (its run ended before, otherwise), and the read's
        // result; the rest of the finding is empty when it was not read or the read failed.
        bool read = false;
        ZRQV_ERRCODE readCode = ZRQV_SUCCESS;
        // Its output lacked the time stamp (timestampCode tells whether writing it back worked).
        bool timestampWasOff = false;
        ZRQV_ERRCODE timestampCode = ZRQV_SUCCESS;
        Setting timestamp = Setting::NotChecked;
        // It had lost its part of the MATH page's set-up: its SYNC role, probe 1's signs and
        // offset, its anti-interference ticks.
        bool lostMathPart = false;
        // It restarted: its sample numbers said so (Cause::Restart), or it had lost what the
        // program set on it (the time stamp, its part of the MATH set-up).
        bool restarted = false;
        // A check earlier in the same run had already found and set again what it lost, and
        // said so (the MATH start's check): this restart has nothing more to tell.
        bool toldBefore = false;
        // After a silence, its output was switched on again (outputCode: the request's result).
        bool outputResumed = false;
        ZRQV_ERRCODE outputCode = ZRQV_SUCCESS;
        // Its configuration as the check read it differs from what the program held before the
        // check in more than what the check set again or tried to (and names): what the operator
        // changed and the controller had not stored is gone.
        bool configurationChanged = false;

        bool readOk() const { return read && readCode == ZRQV_SUCCESS; }
    };

    struct Report {
        Cause cause = Cause::Restart;
        // The controllers read, in the order asked, the pair's probes after them.
        std::vector<ControllerFinding> controllers;
        std::optional<MathSetUp> math;
        Sync sync = Sync::NotChecked;
        ZRQV_ERRCODE syncCode = ZRQV_SUCCESS;
        // Source text of the refused step (MathPairSyncSetUp's, context
        // "ZRQVMathDeviceSelectDlg").
        const char* refusedStep = nullptr;
        // What sending the set-up again noted: the host's detector reads part of its line; MATH
        // channels left out of probe 1's outputs.
        bool rangeShrinks = false;
        std::vector<int> channelsLeftOut;
        Setting formula = Setting::NotChecked;  // signs and offset on probe 1
        ZRQV_ERRCODE formulaCode = ZRQV_SUCCESS;
        Setting antiInterference = Setting::NotChecked;
        ZRQV_ERRCODE antiInterferenceCode = ZRQV_SUCCESS;
        // Every controller the check was about (asked for, and the pair's probes).
        std::vector<int> held;
        // The check's run ended before the check was done: the steps from then on were not
        // taken.
        bool runEnded = false;
        // The cancels counted when the check was taken (see isCurrent).
        std::uint64_t generation = 0;
        // The link of a controller of the check ended on its way (endChecksOf): it stopped
        // there, and what it found is not to be told.
        bool ended = false;

        const ControllerFinding* findingOf(int deviceId) const;
        // The pair's set-up was found gone, in any of its parts, on either probe.
        bool mathSetUpLost() const;
    };
    using ReportFunction = std::function<void(const Report&)>;
    // Recovery's thread: the output of a controller that restarted is about to be switched on
    // again; its sample numbers will start again from 0.
    using ResumeFunction = std::function<void(int deviceId)>;

    ControllerRecovery(ZRQVProtocolImpl& sdk, OutputSelectionWrites& writes, ReportFunction report,
                       ResumeFunction beforeResume = nullptr);
    ~ControllerRecovery();
    ControllerRecovery(const ControllerRecovery&) = delete;
    ControllerRecovery& operator=(const ControllerRecovery&) = delete;

    enum class Requested {
        Queued,
        AlreadyWaiting,  // a check of the same request waits already
        Refused,         // cancelled, and not allowed again yet
    };
    // Any thread: a check soon.
    Requested request(const Request& request);
    // Any thread: the run that is on now (0: none). A check of another run starts no SDK call
    // from now on; the call it is in still ends (it is not waited for).
    void setRun(std::uint64_t run) { currentRun.store(run); }
    // Drops the checks not begun, has the one under way stop after its SDK call and refuses
    // requests until allow(). Waits up to timeoutMs for the thread to leave the check;
    // true when no check runs any longer.
    bool cancel(int timeoutMs);
    void allow();
    bool accepting() const;
    // Any thread: the link of the controller ended (the operator unlinked it, or it was lost).
    // A check about it stops before its next exchange and reports only that it ended; checks
    // asked for it later do the same, until resumeChecksOf (it is linked again).
    void endChecksOf(int deviceId);
    void resumeChecksOf(int deviceId);
    // Any thread: false for the report of a check taken before a later cancel. Such a report may
    // have been handed on just before the cancel and still wait for its reader, who drops it as
    // the check's own findings would have been: the port it was made on may be gone.
    bool isCurrent(const Report& report) const { return report.generation == generation.load(); }

    // What a check asks before its steps.
    struct Steps {
        std::function<bool()> goOn;  // before every exchange: not cancelled
        // Before every exchange of a check of a run, and before a step for the request's run.
        std::function<bool()> runGoesOn;
        ResumeFunction beforeResume;  // before an output is switched on again
    };
    // The steps of a check, on the calling thread (the recovery's thread runs them; so may a
    // test, with empty functions: nothing stops it, and every run goes on).
    static Report check(ZRQVProtocolImpl& sdk, OutputSelectionWrites& writes,
                        const Request& request, const Steps& steps);

  private:
    void run();
    // Under lock: whether a controller the request is about has had its checks ended.
    bool endedFor(const Request& request) const;

    ZRQVProtocolImpl& sdk;
    OutputSelectionWrites& writes;
    ReportFunction report;
    ResumeFunction beforeResume;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Request> pending;
    bool busy = false;
    bool refusing = false;
    bool ending = false;
    // Controllers whose checks are ended until they are linked again.
    std::vector<int> endedIds;
    // Counts the cancels: a check taken under an earlier count stops at its next step.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint64_t> currentRun{0};
    std::thread worker;
};
