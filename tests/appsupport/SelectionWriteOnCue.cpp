/*
 * Arms a one-time late reply on the controller, then starts a thread that waits for the matching
 * request and writes the selection while that reply is pending. The result is read only after the
 * thread has been joined.
 */
#include "SelectionWriteOnCue.h"

#include <chrono>

#include "OutputSelectionWrites.h"
#include "ZRQVAppGlobals.h"
#include "zrqvsim/SimController.h"

SelectionWriteOnCue::SelectionWriteOnCue(zrqvsim::SimController& controller, std::uint16_t code,
                                         int flag, int deviceId, std::uint16_t addedChannels) {
    zrqvsim::CommandFault late;
    late.times = 1;
    late.delayMs = kReplyDelayMs;
    controller.setFault(code, late, flag);
    // Only a request that arrives from now on is the cue; the log may hold older ones.
    const auto since = std::chrono::steady_clock::now();
    // The thread uses the controller by reference, so the controller must outlive it.
    thread = std::thread([this, &controller, code, flag, deviceId, addedChannels, since] {
        const auto cue = controller.waitForFrame(
            code, std::chrono::seconds(20), [flag, since](const zrqvsim::LoggedFrame& frame) {
                return frame.request.flag == flag && frame.time >= since;
            });
        if (!cue) {
            return;
        }
        // The member needs this-> because the captured command code has the same name.
        this->code = outputSelectionWrites()
                         .write(deviceId,
                                [addedChannels](std::uint16_t cached) {
                                    // Channels already selected stay: 0x0003 with 0x0010 added
                                    // gives 0x0013.
                                    return static_cast<std::uint16_t>(cached | addedChannels);
                                })
                         .code;
    });
}

SelectionWriteOnCue::~SelectionWriteOnCue() {
    // result() may have joined already; destroying a thread that is still joinable would end the
    // program.
    if (thread.joinable()) {
        thread.join();
    }
}

std::optional<ZRQV_ERRCODE> SelectionWriteOnCue::result() {
    if (thread.joinable()) {
        thread.join();
    }
    return code;
}
