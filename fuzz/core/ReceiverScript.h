#pragma once
// The input form of the receiver fuzz target, and a writer for seed inputs.
//
// An input is a three-byte setup followed by steps. The setup chooses what a client would have
// set before data arrives; the steps are datagrams as the listener hands them over, interleaved
// with what command threads and data readers do meanwhile:
//
//   setup[0]  bit 0 acquiring, bit 1 chunk dump on, bits 2-3 data callback (1 values, 2 nodes),
//             bit 4 timed callbacks (1 ms), bit 5 a spectrum reader releases finished frames
//   setup[1]  callback buffer size - 1
//   setup[2]  sample ring slots (clamped by the ring)
//
//   tag 0x00-0x7F  datagram: length = (tag << 8) | next byte, then that many bytes; a length
//                  above 2048 is skipped, as the socket drops such a datagram
//   kAwait    code(2)   a command was sent: its reply (code) is awaited from now on
//   kTake     window(1) the command thread waits 1 + window % 8 ms for the awaited reply
//   kClearWait          a no-wait command: the reply is no longer awaited
//   kTakeSamples n(1)   a reader moves up to n samples out of the ring
//   kCopySamples n(1)   a reader copies the newest n samples and the latest one
//   kReadPixels         a spectrum reader copies the table, releasing a finished frame
//   kToggleAcquiring
//   kResizeRing n(1)    ResizeRingBuffer(n)
//   kCallback kind(1)   callbacks replaced: low 2 bits as setup[0] bits 2-3, size = kind >> 2
//   kCallbackSize n(1)  the callback buffer size setting becomes n (0 is refused)
//   kSync               the open frame is completed and a marker frame sent; waits until the
//                       worker has parsed it, so the next steps follow everything before
//   any other tag       ignored

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzreceiver {

enum Setup : std::uint8_t {
    kAcquiring = 0x01,
    kDumping = 0x02,
    kValueCallback = 0x04,
    kNodeCallback = 0x08,
    kTimedCallback = 0x10,
    kPixelReader = 0x20,
};

enum Step : std::uint8_t {
    kAwait = 0x80,
    kTake = 0x81,
    kClearWait = 0x82,
    kTakeSamples = 0x83,
    kCopySamples = 0x84,
    kReadPixels = 0x85,
    kToggleAcquiring = 0x86,
    kResizeRing = 0x87,
    kCallback = 0x88,
    kCallbackSize = 0x89,
    kSync = 0x8A,
};

constexpr std::size_t kSetupSize = 3;
constexpr std::size_t kMaxDatagram = 2048;

// Builds an input step by step.
class ReceiverScript {
  public:
    ReceiverScript(std::uint8_t flags, std::uint8_t callbackSizeMinus1, std::uint8_t ringSlots) {
        m_bytes.push_back(static_cast<char>(flags));
        m_bytes.push_back(static_cast<char>(callbackSizeMinus1));
        m_bytes.push_back(static_cast<char>(ringSlots));
    }

    ReceiverScript& datagram(std::string_view data) {
        m_bytes.push_back(static_cast<char>((data.size() >> 8) & 0x7F));
        m_bytes.push_back(static_cast<char>(data.size() & 0xFF));
        m_bytes.append(data);
        return *this;
    }
    ReceiverScript& await(std::uint16_t code) {
        return step(kAwait).byte(code >> 8).byte(code & 0xFF);
    }
    ReceiverScript& take(std::uint8_t window) { return step(kTake).byte(window); }
    ReceiverScript& step(Step tag) { return byte(tag); }
    ReceiverScript& step(Step tag, std::uint8_t argument) { return byte(tag).byte(argument); }

    const std::string& bytes() const { return m_bytes; }

  private:
    ReceiverScript& byte(unsigned value) {
        m_bytes.push_back(static_cast<char>(value & 0xFF));
        return *this;
    }

    std::string m_bytes;
};

}  // namespace fuzzreceiver
