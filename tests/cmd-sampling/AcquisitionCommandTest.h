#pragma once
// Shared by the sampling and peak command tests: one connected simulated controller, the request
// frames it received, and the text form of the records, so one table row can describe a
// getter's output, the cached field and the expected value alike.

#include <gtest/gtest.h>

#include "ByteText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "KVCtrlCmd.h"
#include "SdkSimulatorTest.h"
#include "zrqvsim/Faults.h"
#include "zrqvsim/FrameLog.h"

namespace acqtest {

constexpr int kUnknownId = 77;
constexpr std::uint16_t kHeartbeat = 0x0A04;
constexpr std::uint16_t kTriggerMethod = 0x0D10;  // the read that closes a "nothing sent" check
constexpr std::uint8_t kRead = zrqv::kFlagRead;
constexpr std::uint8_t kWrite = zrqv::kFlagWrite;

using bytetext::bytes;

struct Frame {
    std::uint16_t code = 0;
    std::uint8_t flag = 0;
    std::string payload;
    bool operator==(const Frame&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Frame& frame) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X/%02X", frame.code, frame.flag);
    out << text;
    for (const char byte : frame.payload) {
        std::snprintf(text, sizeof text, " %02X", static_cast<unsigned char>(byte));
        out << text;
    }
    return out;
}

// ---- Text form of values ----

inline std::string text(double value) {
    char out[32];
    std::snprintf(out, sizeof out, "%.9g", value);
    return out;
}
inline std::string text(std::int32_t value) {
    return std::to_string(value);
}
inline std::string text(std::uint32_t value) {
    return std::to_string(value);
}
inline std::string text(std::uint16_t value) {
    return std::to_string(value);
}
inline std::string text(std::uint8_t value) {
    return std::to_string(value);
}

template <typename... Values>
std::string join(const Values&... values) {
    std::string out;
    ((out += (out.empty() ? "" : " ") + text(values)), ...);
    return out;
}

inline std::string text(const ZRQV_ExposureSetting& v) {
    return join(v.mode, v.manualExposureTime, v.autoExposureTimeUpper, v.manualLaserPower,
                v.autoLaserPowerUpper, v.autoLaserPowerLower);
}
inline std::string text(const ZRQV_TimeDomainSampleSetting& v) {
    return join(v.mode, v.subSampleNum);
}
inline std::string text(const ZRQV_PeakDetection& v) {
    return join(v.heightThreshold, v.sharpnessThreshold, v.minPeakSpacing);
}
inline std::string text(const ZRQV_PeakSelectionWindow& v) {
    return join(v.startPixel, v.endPixel);
}
inline std::string text(const ZRQV_ROISetting& v) {
    return join(v.startPixel, v.pixelCount);
}
inline std::string text(const ZRQV_PixelBinningSetting& v) {
    return join(v.bytes[0], v.bytes[1]);
}

// A list as "count: a b c"; entries past the count are not shown.
template <typename Entry>
std::string listText(const Entry* entries, int count) {
    std::string out = std::to_string(count) + ":";
    for (int i = 0; i < count; ++i) {
        out += " " + text(entries[i]);
    }
    return out;
}

// Two records hold the same values (the cache is copied whole, padding included, so a byte
// comparison shows any field a command should have left alone).
inline bool sameRecord(const ZRQV_DeviceConfig& a, const ZRQV_DeviceConfig& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Fixture ----

class AcquisitionCommandTest : public SdkSimulatorTest {
  protected:
    // One controller, set up by prepare before it is connected, so the connection's
    // all-parameters read fills the cache from the prepared record. No heartbeat: the frame log
    // then holds exactly what the commands sent.
    void startConnected(zrqvsim::ControllerConfig config = {},
                        const std::function<void(zrqvsim::ControllerRecord&)>& prepare = {}) {
        SdkSessionOptions options;
        options.heartbeat = false;
        options.configs = {config};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        if (prepare) {
            device().updateRecord(prepare);
        }
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        clearFrames();
    }

    int id() { return deviceId(0); }
    zrqvsim::SimController& device() { return controller(0); }
    ZRQV_DeviceConfig cached() { return sdk().GetDeviceConfig(id()); }

    void clearFrames() { device().clearFrameLog(); }
    // The frames the controller received since the last clear, heartbeats left out.
    std::vector<Frame> frames() {
        std::vector<Frame> out;
        for (const zrqvsim::LoggedFrame& logged : device().frameLog()) {
            if (logged.request.code != kHeartbeat) {
                out.push_back({logged.request.code, logged.request.flag, logged.request.payload});
            }
        }
        return out;
    }

    // Nothing reached the controller since the last clear: a read that it answers is sent
    // last, and once its reply is back it must be the only frame logged (datagrams from one
    // socket to one address arrive in order on loopback).
    void expectNothingSent() {
        ASSERT_EQ(sdk().GetTriggerMethod(id(), nullptr), ZRQV_SUCCESS);
        EXPECT_EQ(frames(), (std::vector<Frame>{{kTriggerMethod, kRead, {}}}));
        clearFrames();
    }

    // The next request of code (and flag) gets a reply with this status.
    void failNext(std::uint16_t code, std::uint8_t flag, std::uint8_t status) {
        zrqvsim::CommandFault fault;
        fault.times = 1;
        fault.status = status;
        device().setFault(code, fault, flag);
    }
    // The next reply of code (and flag) carries only its first size payload bytes.
    void truncateNext(std::uint16_t code, std::uint8_t flag, std::size_t size) {
        zrqvsim::CommandFault fault;
        fault.times = 1;
        fault.truncateTo = size;
        device().setFault(code, fault, flag);
    }
};

// A reply status and the result code it must give.
struct StatusCase {
    std::uint8_t status;
    ZRQV_ERRCODE result;
};
inline const std::vector<StatusCase>& refusedStatuses() {
    static const std::vector<StatusCase> statuses = {{0x12, PARAM_UNACCEPTED},
                                                     {0x01, FPGA_COMM_ERR},
                                                     {0x03, NO_ACCESS},
                                                     {0x04, DEVICE_IS_BUSY},
                                                     {0x05, UNKNOWN_ERROR}};
    return statuses;
}

}  // namespace acqtest
