#pragma once
// The input form of the receiver fuzz target, and a writer for seed inputs.
//
// An input is a three-byte setup followed by steps. The setup chooses what a client would have
// set before data arrives; the steps are datagrams as the listener hands them over, interleaved
// with what data readers do meanwhile:
//
//   setup[0]  bit 0 acquiring (measurement frames go into the sample ring)
//   setup[1]  unused
//   setup[2]  sample ring slots (clamped by the ring)
//
//   tag 0x00-0x7F  datagram: length = (tag << 8) | next byte, then that many bytes (the
//                  socket hands over a datagram of any length whole)
//   kTakeSamples n(1)   a reader takes the oldest samples into room for n nodes
//   kCopySamples n(1)   a reader copies the newest n samples, the latest one, and reads the
//                       newest into room for n nodes
//   kToggleAcquiring
//   kResizeRing n(1)    ResizeRingBuffer(n)
//   kSync               the open frames are completed and a marker frame fed; the parsers
//                       must hand it out
//   kLink id(1)         the link goes on with this device id (0: off); while it is on, a frame
//                       naming another device is taken only under the awaited code or as
//                       a search's answer
//   kJudgeAfresh        the CRC check starts again (a search, a new link)
//   kAwait code(2)      a reply under this code is awaited; kClearWait: none is
//   kTake window(1), kCallback kind(1), kCallbackSize n(1),
//   kReadPixels         steps of the command side and the callbacks, skipped with their
//                       arguments (older inputs keep their meaning)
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
    kLink = 0x8B,
    kJudgeAfresh = 0x8C,
};

constexpr std::size_t kSetupSize = 3;
constexpr std::size_t kMaxDatagram = 65536;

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
