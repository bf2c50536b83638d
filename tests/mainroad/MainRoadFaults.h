#pragma once
// Simulator faults the main-road tests inject.

#include <cstddef>
#include <cstdint>

#include "zrqvsim/Faults.h"

namespace mainroad {

// The request is ignored: no effect, no reply.
inline zrqvsim::CommandFault silence() {
    zrqvsim::CommandFault fault;
    fault.ignore = true;
    return fault;
}

inline zrqvsim::CommandFault replyStatus(std::uint8_t status) {
    zrqvsim::CommandFault fault;
    fault.status = status;
    return fault;
}

inline zrqvsim::CommandFault truncatedReply(std::size_t bytes) {
    zrqvsim::CommandFault fault;
    fault.truncateTo = bytes;
    return fault;
}

// One frame of a multi-frame reply (a packet of a pixel frame) is left out.
inline zrqvsim::CommandFault lostFrame(int index) {
    zrqvsim::CommandFault fault;
    fault.dropFrameIndex = index;
    return fault;
}

}  // namespace mainroad
