/*
 * One worker thread takes controller ids from a queue and checks each outside the lock, so request
 * waits only for short queue handling. The lock guards pending, busy and ending; wake announces
 * work or the end, idle that a check and its report are done.
 */
#include "TimestampOutputKeeper.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kTimestampBit = 0x0001;

}  // namespace

TimestampOutputKeeper::Result TimestampOutputKeeper::check(ZRQVProtocolImpl& sdk, int deviceId) {
    Result result;
    if (!sdk.isConnected(deviceId)) {
        return result;
    }
    result.deviceId = deviceId;
    std::uint16_t mask = 0;
    result.code = sdk.GetOutputDataSelection(deviceId, &mask);
    if (result.code != ZRQV_SUCCESS) {
        return result;
    }
    // A restarted controller runs the interval it stored; the labels of samples without a time
    // stamp count by the cached one, which the read brings up to date.
    ZRQV_SAMPLING_INTERVAL interval = ZRQV_SAMPLING_INTERVAL_32US;
    result.code = sdk.GetSamplingInterval(deviceId, &interval);
    // A failed interval read also ends here, before any write, with wasOff still false.
    if (result.code != ZRQV_SUCCESS || (mask & kTimestampBit) != 0) {
        return result;
    }
    result.wasOff = true;
    // The pause the panel leaves between the two on linking.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Only the time stamp bit is added: a mask of 0x0006 is written back as 0x0007.
    result.code =
        sdk.SetOutputDataSelection(deviceId, static_cast<std::uint16_t>(mask | kTimestampBit));
    return result;
}

// worker is declared last, so the lock, conditions and queue exist before run starts.
TimestampOutputKeeper::TimestampOutputKeeper(Report report)
    : report(std::move(report)), worker([this] { run(); }) {}

TimestampOutputKeeper::~TimestampOutputKeeper() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
        pending.clear();
    }
    wake.notify_all();
    worker.join();
}

void TimestampOutputKeeper::request(int deviceId) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ending || std::find(pending.begin(), pending.end(), deviceId) != pending.end()) {
            return;
        }
        pending.push_back(deviceId);
    }
    wake.notify_one();
}

void TimestampOutputKeeper::cancelAndWait() {
    std::unique_lock<std::mutex> guard(lock);
    pending.clear();
    idle.wait(guard, [this] { return !busy; });
}

void TimestampOutputKeeper::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return ending || !pending.empty(); });
        if (ending) {
            return;
        }
        const int deviceId = pending.front();
        // The id leaves the queue before its check, so a request made meanwhile queues it once
        // more.
        pending.pop_front();
        busy = true;
        guard.unlock();
        const Result result = check(*sdkInstance(), deviceId);
        // The report runs without the lock but with busy set: it may call request, while
        // cancelAndWait from here would wait for itself forever.
        if (result.deviceId != -1 && report) {
            report(result);
        }
        guard.lock();
        busy = false;
        idle.notify_all();
    }
}
