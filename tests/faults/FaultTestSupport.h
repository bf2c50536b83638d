#pragma once
// Helpers of the fault and load tests: what a controller record means to the SDK and elapsed
// times.

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "ScopedWorkingDirectory.h"
#include "ZRQVDeviceConfig.h"
#include "zrqvsim/ControllerRecord.h"

namespace faulttest {

using Clock = std::chrono::steady_clock;

// The SDK's windows end on a whole-millisecond clock, so they may close up to 1 ms early on a
// finer one.
constexpr int kClockSlackMs = 1;

inline int elapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The exposure setting a controller with this record reports (1/40 µs and 0.1 % on the wire).
inline ZRQV_ExposureSetting exposureOf(const zrqvsim::ControllerRecord& record) {
    return {record.exposureMode,
            record.manualExposure / 40.0,
            record.autoExposureUpper / 40.0,
            record.manualLaserPower / 10.0,
            record.laserPowerUpper / 10.0,
            record.laserPowerLower / 10.0};
}

inline bool sameExposure(const ZRQV_ExposureSetting& a, const ZRQV_ExposureSetting& b) {
    return a.mode == b.mode && a.manualExposureTime == b.manualExposureTime &&
           a.autoExposureTimeUpper == b.autoExposureTimeUpper &&
           a.manualLaserPower == b.manualLaserPower &&
           a.autoLaserPowerUpper == b.autoLaserPowerUpper &&
           a.autoLaserPowerLower == b.autoLaserPowerLower;
}

// Byte for byte: a record nobody wrote keeps even its padding.
inline bool sameRecord(const ZRQV_DeviceConfig& a, const ZRQV_DeviceConfig& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace faulttest
