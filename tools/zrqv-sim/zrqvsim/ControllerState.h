#pragma once
// Everything a command handler may read or change: the parameter record, the flash copy, the
// link, the stream, the tables and the firmware store. Guarded by the owning SimController.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "zrqvsim/ControllerRecord.h"
#include "zrqvsim/ControllerSettings.h"
#include "zrqvsim/FirmwareStore.h"
#include "zrqvsim/StreamGenerator.h"
#include "zrqvsim/TableStore.h"
#include "zrqvsim/Transport.h"

namespace zrqvsim {

struct ControllerState {
    ControllerState(int variant, ControllerRecord initial)
        : record(std::move(initial)), flashRecord(record), stream(variant) {}

    std::int32_t deviceId = 1;
    ControllerRecord record;
    ControllerRecord flashRecord;
    int flashStores = 0;
    ControllerSettings settings;
    StreamGenerator stream;

    bool linkOn = false;
    std::uint8_t heartbeatSwitch = 0;
    // When the host was last heard: its last frame to this controller, or the end of the
    // controller's own last reply when that went out later (a slow flash store or dark
    // calibration keeps the host waiting, not silent).
    std::chrono::steady_clock::time_point hostHeardAt{};
    TableStore tables;
    FirmwareStore firmware;
    // Parameters the record has no place for: encoder, key and trigger settings, and channels
    // beyond the two the record keeps; keyed by (command, index byte).
    std::map<std::pair<std::uint16_t, std::uint8_t>, std::string> indexedParameters;

    // Of the request being handled.
    Peer requester;
    std::chrono::steady_clock::time_point now{};
};

}  // namespace zrqvsim
