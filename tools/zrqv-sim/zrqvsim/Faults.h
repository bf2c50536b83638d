#pragma once
// What a test can make a controller do wrong. A command fault applies to the replies of one
// command code (optionally only for one request flag); stream faults apply to the measurement
// stream; silence makes the controller send nothing at all.

#include <cstdint>
#include <optional>
#include <string>

namespace zrqvsim {

struct CommandFault {
    // How many requests the fault applies to; -1 = every one from now on.
    int times = -1;
    // Requests of the code that pass untouched before the fault applies, so the nth packet of
    // a multi-packet transfer can fail while the others go through.
    int skip = 0;

    bool ignore = false;                     // the request has no effect and gets no reply
    bool drop = false;                       // the request takes effect, its reply is not sent
    bool refuse = false;                     // no effect, an empty reply of status 2 (or `status`)
    std::optional<std::uint8_t> status;      // status byte instead of the handler's
    std::optional<std::size_t> truncateTo;   // payload cut to this many bytes
    std::optional<std::uint16_t> replyCode;  // reply carries another command code
    std::optional<std::int32_t> replyId;     // reply carries another device id
    int delayMs = 0;                         // every reply datagram sent this much later
    int duplicates = 0;                      // extra copies of the reply
    int duplicateGapMs = 0;                  // each copy this much after the previous one
    bool merge = false;                      // all reply frames (copies too) in one datagram
    std::size_t splitAt = 0;                 // > 0: first datagram cut in two at this byte
    std::string garbage;                     // bytes sent in front of the first reply frame
    int dropFrameIndex = -1;                 // one frame of a multi-frame reply left out
    bool damage = false;                     // reply frames sent with a broken CRC
};

struct StreamFault {
    // Every gapEvery samples the sample number jumps by gapSkip + 1 instead of 1 (gapSkip -1
    // repeats the previous number). 0 = no gaps.
    std::uint32_t gapEvery = 0;
    int gapSkip = 0;
    // > 0: each data frame travels cut in two datagrams at this byte.
    std::size_t splitAt = 0;
    // > 1: this many data frames share one datagram (each carrying fewer samples).
    int framesPerDatagram = 1;
    // Every garbageEvery datagrams, these bytes are sent in front of the datagram's frames.
    std::uint32_t garbageEvery = 0;
    std::string garbage;
    // Every data frame sent with a broken CRC, replies and heartbeat replies whole: a line that
    // damages long frames only.
    bool damage = false;
};

}  // namespace zrqvsim
