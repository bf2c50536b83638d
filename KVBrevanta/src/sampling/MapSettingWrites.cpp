/*
 * Each call runs as one step of OutputSelectionWrites for that controller. The overload taking a
 * change reads the record, has the caller's closure make the new one from it and sends that; the
 * other two pass a single call through. Failures come back as the SDK's own code.
 */
#include "MapSettingWrites.h"

#include "OutputSelectionWrites.h"

MapSettingWrites::MapSettingWrites(ZRQVProtocolImpl& sdk, OutputSelectionWrites& steps)
    : sdk(sdk), steps(steps) {}

MapSettingWrites::Written MapSettingWrites::write(int deviceId, ZRQV_MAP_DATA_SRC source,
                                                  const Change& change,
                                                  const std::function<bool()>& goOn) {
    Written written;
    // Without a goOn nothing stops the step.
    const auto stopped = [&] {
        written.stopped = goOn && !goOn();
        return written.stopped;
    };
    steps.runAsOneWrite(deviceId, [&] {
        if (stopped()) {
            return ZRQV_SUCCESS;
        }
        // Read now, inside the step: the cached copy may predate a restart, and the slope the
        // operator set a moment ago is in the controller whatever the cache says.
        ZRQV_MapSetting held{};
        written.code = sdk.GetMapSetting(deviceId, source, &held);
        if (written.code != ZRQV_SUCCESS) {
            return written.code;
        }
        const std::optional<ZRQV_MapSetting> wanted = change(held);
        // A change that wants nothing ends the step before goOn is asked again, so stopped stays
        // false.
        if (!wanted || stopped()) {
            return ZRQV_SUCCESS;
        }
        // Noted before the exchange: a refused write leaves sent filled too, so only code tells
        // whether it succeeded.
        written.sent = wanted;
        written.code = sdk.SetMapSetting(deviceId, source, *wanted);
        return written.code;
    });
    return written;
}

ZRQV_ERRCODE MapSettingWrites::write(int deviceId, ZRQV_MAP_DATA_SRC source,
                                     const ZRQV_MapSetting& setting) {
    return steps.runAsOneWrite(deviceId,
                               [&] { return sdk.SetMapSetting(deviceId, source, setting); });
}

ZRQV_ERRCODE MapSettingWrites::runAsOneWrite(int deviceId,
                                             const std::function<ZRQV_ERRCODE()>& call) {
    return steps.runAsOneWrite(deviceId, call);
}
