#pragma once
// The program's writes of a controller's output-data selection, one at a time per controller.
//
// Two writers may want the same selection at once: the recovery's thread switches the time stamp
// on again in what a restarted controller holds, while the operator ticks a channel in the data
// selection dialog or the MATH pairing adds its channels on the GUI thread. A writer that reads
// the selection and writes it back changed some milliseconds later would overwrite a write that
// fell in between. So a write here computes its selection from the SDK's cached copy (which the
// last read or accepted write of the selection left) inside the same step as its own exchange:
// no other write through here can come between the two. Reads happen before, outside the step.
//
// An SDK call that writes the selection among other parameters (the whole-configuration write of
// a file load or a factory restore) runs as one step too: a writer's selection is computed
// before it starts or after it ended, never in between, so the call's selection is not
// overwritten by one computed from what the controller held before it.
//
// The writes of the map records (MapSettingWrites) take the same steps, since the
// whole-configuration write holds those records too.
//
// A caller waits at most for the step already under way on that controller (one exchange, a
// map record's read and write, or a whole-configuration write), as the SDK's command lock would
// make it wait anyway; never for another controller's. Any thread.
//
// Whoever must know what each controller is asked to send (the acquisition session's state
// model: a channel the operator deselected is neither stopped nor missing) hears of every step
// through a watcher, called on the writing thread after the step with the selection the SDK's
// cached copy then holds.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "ZRQVErrorCode.h"

class ZRQVProtocolImpl;

class OutputSelectionWrites {
  public:
    // The selection to write, made of the cached one; none when nothing is to be written.
    using Change = std::function<std::optional<std::uint16_t>(std::uint16_t cached)>;

    struct Written {
        ZRQV_ERRCODE code = ZRQV_SUCCESS;   // the write's result; ZRQV_SUCCESS when none was sent
        std::optional<std::uint16_t> sent;  // the selection sent, when one was
    };

    explicit OutputSelectionWrites(ZRQVProtocolImpl& sdk);
    OutputSelectionWrites(const OutputSelectionWrites&) = delete;
    OutputSelectionWrites& operator=(const OutputSelectionWrites&) = delete;

    Written write(int deviceId, const Change& change);
    // A whole selection, as chosen.
    ZRQV_ERRCODE write(int deviceId, std::uint16_t selection);
    // Runs call, an SDK call that writes the controller's selection among other things, as one
    // step of that controller's writes, and returns its result. The call must not write through
    // here itself: it would wait for its own step forever.
    ZRQV_ERRCODE runAsOneWrite(int deviceId, const std::function<ZRQV_ERRCODE()>& call);

    // Called after every step (any thread, outside the step) with the controller and the
    // selection the SDK's cache holds then. One watcher at a time; a watcher set replaces the last.
    using Watcher = std::function<void(int deviceId, std::uint16_t selection)>;
    // Returns a number that names this watcher to clearWatcher, which takes it away only while
    // it is still the one set; neither returns while the watcher is being called.
    int setWatcher(Watcher watcher);
    void clearWatcher(int watcherId);

  private:
    void tellWatcher(int deviceId);

    std::mutex& lockOf(int deviceId);

    ZRQVProtocolImpl& sdk;
    std::mutex locksGuard;
    // One per controller ever written; a program links a few.
    std::unordered_map<int, std::unique_ptr<std::mutex>> locks;
    std::mutex watcherLock;
    Watcher watcher;
    int watcherId = 0;
};
