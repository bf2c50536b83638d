#pragma once
// Turns the bytes that one address sends into controller frames (layout in KVCtrlCmd.h). The
// state lives in the parser, so a frame split over any number of chunks parses as if it had come
// in one piece, and one chunk may hold several frames. Plain class: no thread, no lock; one
// caller at a time.
//
//   while (offset < length) {
//       offset += parser.parse(bytes + offset, length - offset);
//       if (parser.frameReady()) handle(parser.frame());
//   }
//
// A byte other than the frame head where a frame starts is reported through the SDK's text sink
// and dropped; so is a byte other than the second head byte after the first one (3F 3F F3 thus
// loses that frame's head). The two trailing bytes are neither checked nor kept: no checksum is
// tested on receive.

#include <cstddef>
#include <cstdint>
#include <string>

class ZRQVFrameParser {
  public:
    enum class State {
        HeadFirst,
        HeadSecond,
        LengthHigh,
        LengthLow,
        DeviceId,
        Command,
        Status,
        Payload,
        TrailerFirst,
        TrailerSecond,
    };

    struct Frame {
        int length =
            0;  // the length field: id, command, status, payload and the two trailing bytes
        std::int32_t deviceId = 0;
        std::uint16_t cmd = 0;
        std::uint8_t status = 0;
        std::string payload;
    };

    ZRQVFrameParser();

    // Consumes bytes up to and including the last byte of the next complete frame, or all of
    // them; returns how many. frameReady() then tells whether a frame completed.
    std::size_t parse(const std::uint8_t* bytes, std::size_t length);
    bool frameReady() const { return m_ready; }
    // The completed frame, valid until the next parse; its payload may be moved out.
    Frame& frame() { return m_frame; }

    State state() const { return m_state; }

  private:
    void startFrame();

    State m_state = State::HeadFirst;
    bool m_ready = false;
    int m_fieldBytes = 0;  // bytes of the current multi-byte field taken so far
    int m_remaining = 0;   // bytes of the frame still expected, counted from the device id on
    Frame m_frame;
};
