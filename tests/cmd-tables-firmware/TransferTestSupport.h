#pragma once
// Shared by the table and firmware tests: one connected simulated controller, the requests it
// received of one command, and faults aimed at the nth request of a multi-packet transfer.

#include <gtest/gtest.h>

#include "ByteText.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "SdkSimulatorTest.h"
#include "zrqvsim/Faults.h"
#include "zrqvsim/FrameLog.h"

namespace transfertest {

using bytetext::bytes;
using bytetext::hex;

// The nth request (counting from 1) of a code gets no reply and has no effect: a lost packet.
inline zrqvsim::CommandFault lostRequest(int nth) {
    zrqvsim::CommandFault fault;
    fault.skip = nth - 1;
    fault.times = 1;
    fault.ignore = true;
    return fault;
}

class TransferTest : public SdkSimulatorTest {
  protected:
    static constexpr int kUnknownId = 77;

    // One controller, connected, with an empty frame log.
    void startConnected() {
        ASSERT_NO_FATAL_FAILURE(startSession(1));
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        id = deviceId(0);
        controller(0).clearFrameLog();
    }

    // The requests of one command the controller received since the log was cleared, in order.
    std::vector<zrqvsim::Request> requests(std::uint16_t code) {
        std::vector<zrqvsim::Request> out;
        for (const zrqvsim::LoggedFrame& frame : controller(0).frameLog()) {
            if (frame.request.code == code) {
                out.push_back(frame.request);
            }
        }
        return out;
    }

    std::vector<zrqvsim::LoggedFrame> logged(std::uint16_t code) {
        std::vector<zrqvsim::LoggedFrame> out;
        for (const zrqvsim::LoggedFrame& frame : controller(0).frameLog()) {
            if (frame.request.code == code) {
                out.push_back(frame);
            }
        }
        return out;
    }

    // Every request but the heartbeat, which may come between commands.
    std::size_t commandCount() {
        std::size_t count = 0;
        for (const zrqvsim::LoggedFrame& frame : controller(0).frameLog()) {
            count += frame.request.code != 0x0A04 ? 1 : 0;
        }
        return count;
    }

    int id = 0;
};

}  // namespace transfertest
