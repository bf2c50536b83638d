#pragma once
// How one simulated controller starts out. Zero or empty fields take defaults derived from the
// controller's position on the simulator network.

#include <array>
#include <cstdint>
#include <string>

#include "zrqvsim/ControllerRecord.h"
#include "zrqvsim/ControllerSettings.h"

namespace zrqvsim {

struct ControllerConfig {
    int deviceId = 0;          // 0: position + 1
    std::string serialNumber;  // empty: "Z212401" and the id in ten digits (sensor model 0x21)
    int cmosModel = 0;
    std::array<std::uint8_t, 4> softwareVersion{1, 1, 2, 13};
    int samplingInterval = 0;  // 0: the model's default (15, or 21 for models 2 and 4)
    std::uint16_t outputMask = 0x0006;
    // The number of the first sample it streams (low 30 bits), as if it had counted that far.
    std::uint32_t firstSampleNumber = 0;
    ControllerSettings settings;

    // The record such a controller starts with at 127.0.network.(position + 2).
    ControllerRecord makeRecord(int network, int position) const;
    int resolvedDeviceId(int position) const { return deviceId != 0 ? deviceId : position + 1; }
};

}  // namespace zrqvsim
