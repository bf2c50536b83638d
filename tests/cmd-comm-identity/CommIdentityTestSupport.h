#pragma once
// Shared by the communication and identity command tests: connected simulated controllers, the
// frames they received, byte strings and a few renderings used by the tables.

#include <gtest/gtest.h>

#include "ByteText.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "SdkSimulatorTest.h"
#include "ZRQVFactoryWriteGuard.h"
#include "zrqvsim/Faults.h"
#include "zrqvsim/FrameLog.h"

namespace commtest {

constexpr std::uint16_t kHeartbeatCode = 0x0A04;
// A read that no table here is about: its reply marks the end of what was sent before it.
constexpr std::uint16_t kBarrierCode = 0x0D00;
constexpr int kUnknownId = 77;

using bytetext::bytes;
using bytetext::hex;

inline std::string guarded(const std::string& payload) {
    return payload + factoryWriteGuard();
}

inline zrqvsim::CommandFault statusFault(std::uint8_t status) {
    zrqvsim::CommandFault fault;
    fault.times = 1;
    fault.status = status;
    return fault;
}

inline zrqvsim::CommandFault truncateFault(std::size_t length) {
    zrqvsim::CommandFault fault;
    fault.times = 1;
    fault.truncateTo = length;
    return fault;
}

inline std::string text(const ZRQV_IPAddr& a) {
    return std::to_string(a.octets[0]) + "." + std::to_string(a.octets[1]) + "." +
           std::to_string(a.octets[2]) + "." + std::to_string(a.octets[3]);
}

// Address / gateway / mask, in the record's field order.
inline std::string text(const ZRQV_EthernetParam& p) {
    return text(p.address) + " gw " + text(p.gateway) + " mask " + text(p.subnetMask);
}

inline ZRQV_IPAddr ip(int a, int b, int c, int d) {
    return ZRQV_IPAddr{{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                        static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)}};
}

class CommandTest : public SdkSimulatorTest {
  protected:
    // Starts one controller per configuration (one default controller for none) and connects
    // every one of them.
    void startConnected(std::vector<zrqvsim::ControllerConfig> configs = {}) {
        SdkSessionOptions options;
        options.configs = configs;
        const int count = configs.empty() ? 1 : static_cast<int>(configs.size());
        ASSERT_NO_FATAL_FAILURE(startSession(count, options));
        for (int i = 0; i < count; ++i) {
            ASSERT_NO_FATAL_FAILURE(connectDevice(static_cast<std::size_t>(i)));
        }
    }

    int id() { return deviceId(0); }

    void clearFrames(std::size_t index = 0) { controller(index).clearFrameLog(); }

    // What the controller received since clearFrames(), heartbeats left out. A read of the
    // sampling interval goes out first and its reply is awaited, so every frame sent before it
    // has arrived; that read itself is left out too.
    std::vector<zrqvsim::Request> sentFrames(std::size_t index = 0) {
        EXPECT_EQ(sdk().GetSamplingInterval(deviceId(index), nullptr), ZRQV_SUCCESS);
        std::vector<zrqvsim::Request> frames;
        for (const zrqvsim::LoggedFrame& frame : controller(index).frameLog()) {
            if (frame.request.code != kHeartbeatCode && frame.request.code != kBarrierCode) {
                frames.push_back(frame.request);
            }
        }
        return frames;
    }

    // The one frame sent since clearFrames(); fails the test unless exactly one was sent.
    zrqvsim::Request onlyFrame(std::size_t index = 0) {
        const std::vector<zrqvsim::Request> frames = sentFrames(index);
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? zrqvsim::Request{} : frames.front();
    }
};

}  // namespace commtest
