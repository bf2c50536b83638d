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
    std::lock_guard<std::mutex> guard(lockOf(deviceId));
    // The cached copy is taken without waiting for the controller (GetDeviceConfig never waits
    // for a command); any write accepted before this step is in it.
    written.sent = change(sdk.GetDeviceConfig(deviceId).outputDataSelection);
    if (written.sent) {
        written.code = sdk.SetOutputDataSelection(deviceId, *written.sent);
    }
    return written;
}

ZRQV_ERRCODE OutputSelectionWrites::write(int deviceId, std::uint16_t selection) {
    return write(deviceId, [selection](std::uint16_t) { return selection; }).code;
}

ZRQV_ERRCODE OutputSelectionWrites::runAsOneWrite(int deviceId,
                                                  const std::function<ZRQV_ERRCODE()>& call) {
    std::lock_guard<std::mutex> guard(lockOf(deviceId));
    return call();
}
