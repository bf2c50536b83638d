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
// A byte other than the frame head where a frame starts is dropped; so is a first head byte not
// followed by the second, whose follower is then looked at as a head of its own (3F 3F F3 keeps
// that frame). Dropped bytes are reported through the SDK's text sink as one line per run, with
// the count and the first bytes ("FRAME HEAD1 ERROR ! 17 bytes: 41 42 ..."); HEAD2 when the run
// began with a first head byte that was not followed by the second. Frames the owner had no use
// for (data streamed to a port without a link) are counted the same way, the owner telling the
// parser about each one; their line gives the count and the command codes seen. What is pending
// is reported when the next frame head is found, when such a frame is counted, or when the owner
// calls reportPending, but at most once a second: what comes within that second is added to the
// next report, so stray traffic costs output by the second, not by the byte or the frame. A head
// whose length field no controller frame can have (below 9, or a frame longer than one datagram)
// is dropped, and the search for a head goes on from its length field: stray bytes ending in
// 3F F3 right before a frame (3F F3 3F F3 00 0B ...) lose that frame nothing. The two trailing
// bytes are kept with the frame but not checked: no checksum is tested on receive.
//
// A frame that lies whole in the bytes given to one parse (the usual case: a controller sends
// every frame in one datagram) is taken in one step, its payload left where it is; only a frame
// split over chunks is gathered byte run by byte run into the parser's own buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class KVClock;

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
        // In the bytes given to parse when the whole frame came in them, in the parser when it
        // came in pieces: valid until the next parse, and only while those bytes are.
        std::string_view payload;
        std::uint8_t trailer[2] = {};  // as they came; only a dump of the frame shows them
    };

    // clock: when reports are due; the steady clock when null. It must outlive the parser.
    explicit ZRQVFrameParser(const KVClock* clock = nullptr);

    // Consumes bytes up to and including the last byte of the next complete frame, or all of
    // them; returns how many. frameReady() then tells whether a frame completed.
    std::size_t parse(const std::uint8_t* bytes, std::size_t length);
    bool frameReady() const { return m_ready; }
    // The completed frame, valid until the next parse (its payload: see Frame).
    const Frame& frame() const { return m_frame; }

    State state() const { return m_state; }

    // Counts a frame the owner had no use for: deviceId and cmd are the frame's.
    void countUnaskedFrame(std::int32_t deviceId, std::uint16_t cmd);
    bool hasStrayBytes() const { return m_stray.count > 0; }
    // Stray bytes or unasked frames not reported yet, and the time (milliseconds on the parser's
    // clock) from which their report may be printed.
    bool hasPendingReport() const { return hasStrayBytes() || m_unasked.count > 0; }
    std::int64_t reportDueMs() const { return m_lastReportMs + kReportGapMs; }
    // Prints the lines of what is pending, if anything: at most one for the stray bytes and one
    // for the unasked frames.
    void reportPending();
    // Gives up a frame begun but not completed (its bytes stopped coming): the next byte is
    // looked at as a frame head. Reported as "FRAME DROPPED ! n of m bytes came".
    void dropPartialFrame();

    // The longest frame a controller sends: one whole UDP datagram.
    static constexpr int kMaxFrameBytes = 2048;
    static constexpr std::int64_t kReportGapMs = 1000;
    static constexpr int kStrayBytesShown = 16;
    static constexpr int kUnaskedCodesShown = 8;

  private:
    struct StrayRun {
        std::uint64_t count = 0;
        bool afterFirstHead = false;  // began with a first head byte not followed by the second
        int shown = 0;
        std::uint8_t first[kStrayBytesShown] = {};
    };
    struct UnaskedFrames {
        std::uint64_t count = 0;
        std::int32_t lastDeviceId = 0;
        int codes = 0;           // distinct command codes kept, in the order first seen
        bool moreCodes = false;  // codes beyond those kept came too
        std::uint16_t code[kUnaskedCodesShown] = {};
    };

    void startFrame();
    // The length of the frame whose head is at bytes when all of it is there and its length
    // field is one a frame can have; 0 otherwise (the frame is then parsed byte by byte).
    static std::size_t wholeFrameAt(const std::uint8_t* bytes, std::size_t length);
    void takeWholeFrame(const std::uint8_t* bytes, std::size_t frameBytes);
    void addStray(std::uint8_t byte);
    void onFrameHead();
    void reportIfDue();
    void printStrayLine();
    void printUnaskedLine();

    State m_state = State::HeadFirst;
    bool m_ready = false;
    int m_fieldBytes = 0;  // bytes of the current multi-byte field taken so far
    int m_remaining = 0;   // bytes of the frame still expected, counted from the device id on
    Frame m_frame;
    std::string m_pieces;  // the payload of a frame that comes in pieces
    StrayRun m_stray;
    UnaskedFrames m_unasked;
    // Long ago: the first report is printed at once.
    std::int64_t m_lastReportMs = -kReportGapMs;
    const KVClock* m_clock;  // null: the steady clock
};
