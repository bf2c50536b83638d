#pragma once
// Another writer of a controller's output-data selection, on a thread of its own, timed to come
// while an exchange of the writer under test is on its way: the controller answers its next
// request of the cue's code and flag late (within the SDK's reply window), and as soon as that
// request has arrived this thread adds channels to the selection through the program's
// outputSelectionWrites(), as the recovery's thread adds the time stamp. Its write is made of the
// SDK's cached selection when its step begins.
//
//   SelectionWriteOnCue other(session().controller(1), 0x0E00, 0x10, deviceId, 0x0010);
//   archive.restore(deviceId);    // its selection write is the cue
//   EXPECT_EQ(other.result(), ZRQV_SUCCESS);
//   EXPECT_EQ(session().controller(1).record().outputMask, archived | 0x0010);
//
// A thread that starts late, on a busy machine, writes after the exchange instead: the case then
// passes without having shown anything, never fails for it.

#include <cstdint>
#include <optional>
#include <thread>

#include "ZRQVErrorCode.h"

namespace zrqvsim {
class SimController;
}

class SelectionWriteOnCue {
  public:
    // How late the cue's reply comes: time for the thread to be inside its write, and half the
    // SDK's 300 ms reply window to spare for a busy machine.
    static constexpr int kReplyDelayMs = 150;

    SelectionWriteOnCue(zrqvsim::SimController& controller, std::uint16_t code, int flag,
                        int deviceId, std::uint16_t addedChannels);
    SelectionWriteOnCue(const SelectionWriteOnCue&) = delete;
    SelectionWriteOnCue& operator=(const SelectionWriteOnCue&) = delete;
    ~SelectionWriteOnCue();

    // Waits for the thread; the write's result, none when the cue did not come within 20 s.
    std::optional<ZRQV_ERRCODE> result();

  private:
    std::optional<ZRQV_ERRCODE> code;
    std::thread thread;
};
