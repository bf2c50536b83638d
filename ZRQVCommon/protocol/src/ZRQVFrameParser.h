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
// A byte other than the frame head where a frame starts is dropped; so is a byte other than the
// second head byte after the first one, together with that first one (3F 3F F3 thus loses that
// frame's head). Dropped bytes are reported through the SDK's text sink as one line per run, with
// the count and the first bytes ("FRAME HEAD1 ERROR ! 17 bytes: 41 42 ..."); HEAD2 when the run
// began with a first head byte that was not followed by the second. A run is reported when the
// next frame head is found or when the owner calls reportStrayBytes, but at most one line a
// second: runs within that second are added to the next line, so stray traffic costs bounded
// output. A head whose length field no controller frame can have (below 9, or a frame longer
// than one datagram) is dropped with its stray bytes. The two trailing bytes are neither checked
// nor kept: no checksum is tested on receive.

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

    // Stray bytes not reported yet, and the time (SDK clock) from which their line may be
    // printed.
    bool hasStrayBytes() const { return m_stray.count > 0; }
    std::int64_t strayReportDueMs() const { return m_lastStrayReportMs + kStrayReportGapMs; }
    // Prints the line of the stray bytes not reported yet, if any.
    void reportStrayBytes();
    // Gives up a frame begun but not completed (its bytes stopped coming): the next byte is
    // looked at as a frame head. Reported as "FRAME DROPPED ! n of m bytes came".
    void dropPartialFrame();

    // The longest frame a controller sends: one whole UDP datagram.
    static constexpr int kMaxFrameBytes = 2048;
    static constexpr std::int64_t kStrayReportGapMs = 1000;
    static constexpr int kStrayBytesShown = 16;

  private:
    struct StrayRun {
        std::uint64_t count = 0;
        bool afterFirstHead = false;  // began with a first head byte not followed by the second
        int shown = 0;
        std::uint8_t first[kStrayBytesShown] = {};
    };

    void startFrame();
    void addStray(std::uint8_t byte);
    void onFrameHead();

    State m_state = State::HeadFirst;
    bool m_ready = false;
    int m_fieldBytes = 0;  // bytes of the current multi-byte field taken so far
    int m_remaining = 0;   // bytes of the frame still expected, counted from the device id on
    Frame m_frame;
    StrayRun m_stray;
    // Long ago: the first run is reported at once.
    std::int64_t m_lastStrayReportMs = -kStrayReportGapMs;
};
