#include "OutputSelectionWrites.h"

#include "ZRQVProtocolImpl.h"

OutputSelectionWrites::OutputSelectionWrites(ZRQVProtocolImpl& sdk) : sdk(sdk) {}

std::mutex& OutputSelectionWrites::lockOf(int deviceId) {
    std::lock_guard<std::mutex> guard(locksGuard);
    std::unique_ptr<std::mutex>& lock = locks[deviceId];
    if (!lock) {
        lock = std::make_unique<std::mutex>();
    }
    return *lock;
}

OutputSelectionWrites::Written OutputSelectionWrites::write(int deviceId, const Change& change) {
    Written written;
    {
        std::lock_guard<std::mutex> guard(lockOf(deviceId));
        // The cached copy is taken without waiting for the controller (GetDeviceConfig never
        // waits for a command); any write accepted before this step is in it.
        written.sent = change(sdk.GetDeviceConfig(deviceId).outputDataSelection);
        if (written.sent) {
            written.code = sdk.SetOutputDataSelection(deviceId, *written.sent);
        }
    }
    if (written.sent) {
        tellWatcher(deviceId);
    }
    return written;
}

ZRQV_ERRCODE OutputSelectionWrites::write(int deviceId, std::uint16_t selection) {
    return write(deviceId, [selection](std::uint16_t) { return selection; }).code;
}

ZRQV_ERRCODE OutputSelectionWrites::runAsOneWrite(int deviceId,
                                                  const std::function<ZRQV_ERRCODE()>& call) {
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(lockOf(deviceId));
        result = call();
    }
    tellWatcher(deviceId);
    return result;
}

int OutputSelectionWrites::setWatcher(Watcher next) {
    std::lock_guard<std::mutex> guard(watcherLock);
    watcher = std::move(next);
    return ++watcherId;
}

void OutputSelectionWrites::clearWatcher(int id) {
    std::lock_guard<std::mutex> guard(watcherLock);
    if (id == watcherId) {
        watcher = nullptr;
    }
}

void OutputSelectionWrites::tellWatcher(int deviceId) {
    // What the cache holds after the step: a refused write leaves what the controller had.
    const std::uint16_t selection = sdk.GetDeviceConfig(deviceId).outputDataSelection;
    std::lock_guard<std::mutex> guard(watcherLock);
    if (watcher) {
        watcher(deviceId, selection);
    }
}
