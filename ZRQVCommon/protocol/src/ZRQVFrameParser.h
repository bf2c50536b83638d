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
// next report, so stray traffic costs output by the second, not by the byte or the frame.
//
// A head is taken only when what follows fits it, and is stray otherwise: the search then goes
// on at the byte after its first head byte, every byte since looked at again, so stray bytes
// that look like a head (3F F3 00 before a frame reads as the head of a 63-byte frame) cost the
// frame behind them nothing. A head does not fit when its length field is one no controller
// frame can have (below 9, or a frame longer than one datagram), and when the link is on and the
// frame names another device under a code other than the reply awaited (a controller told to
// take a new id answers under it).
//
// The two trailing bytes of a controller's frame are the CRC-16 a request carries, computed over
// id, code, status and payload. A frame whose CRC holds is taken wherever it lies. Once this
// address has sent kFramesToTrustCrc distinct frames in a row whose CRC held, every frame is
// checked: one whose CRC fails is stray like a head that does not fit, so a serial line that
// drops bytes never joins the remains of two frames into one, and a head in stray bytes never
// takes a real frame with it. Firmware that leaves the trailing bytes unset is read unchecked, as
// it always was: there, where the bytes given are known to end with a datagram, a frame that ends
// inside the datagram but not right before another head is stray too (a controller sends whole
// frames, one after the other), and a frame running past the datagram's end continues in the
// next one. A serial line has no datagrams: there only the length and the device id decide.
//
// In a row, not one: one trailer in 65,536 matches by chance, which would turn a stream without
// CRC away for good within a minute. Distinct, not any three: a frame sent again with the same
// bytes (a heartbeat reply, every 800 ms) holds or fails every time alike, so for some ids a
// controller without CRC would hold three times in a row within seconds of idle link. A frame
// whose CRC equals that of one already counted in the row is a repeat: it neither counts nor
// breaks the row. Frames are told apart by their CRC alone (the trailer, since it held): cheap,
// and firmware whose trailer is always 00 00 can then never be trusted at all, since every frame
// of it that holds has the CRC 0000; a real CRC shared by two distinct frames (one in 65,536)
// only asks for one frame more. Trust lasts until the owner asks for a new judgement
// (judgeAfresh: a search or a new link, where the firmware may have changed).
//
// While checked, frames whose CRC fails are counted in a row, for the owner to tell a controller
// that stopped sending its CRC (firmware changed under a link), or a line that damages every
// frame, from a frame damaged now and then. No time ends the row: a controller read once every few
// seconds fails as surely as one that streams. Any frame whose CRC holds ends a shorter row than
// kFailedFramesToFail, a repeat (a heartbeat reply, every 800 ms) and a frame whose CRC is 0000
// included: neither is evidence that the controller computes its CRC, but each came through the
// line whole, so the failures before it and those after it are apart. Were a row ended only by
// frames of its own code, one damaged reply on an idle link would wait for the next two damaged
// heartbeat replies, however much later they came. A row that long (the owner calls the
// controller failing) ends only with kFailedFramesToFail frames in a row that hold, repeats
// included: a line that damages the long data frames of a stream and lets the short heartbeat
// replies through, or firmware without a CRC whose heartbeat reply holds all the same (its CRC is
// 0000, or the trailer was left from when the CRC was on), would otherwise be called sound at
// every heartbeat reply and failing again at the next data frame while every sample is refused.
// An idle link whose failures ended is sound again after a few heartbeat replies. The price of
// both: such firmware fails in a row only where no heartbeat reply comes between its other
// frames: a stream, reads less than 800 ms apart (a heartbeat goes out only after 800 ms without
// a send), a whole configuration read.
//
// While the link is on, only the frames a linked controller sends count: heartbeat replies,
// measurement frames, pixel packets and the reply to the last request. A frame under another code
// is no frame of that controller's: mostly bytes that only look like a head naming it, which
// would make a sound controller failing out of stray bytes alone.
//
// A frame that lies whole in the bytes given to one parse (the usual case: a controller sends
// every frame in one datagram) is taken in one step, its payload left where it is; only a frame
// split over chunks is gathered byte run by byte run into the parser's own buffer. A head
// refused only once bytes of earlier parses had gone into it gives those bytes back: they are
// looked at again before the bytes given next.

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
        std::uint8_t trailer[2] = {};  // as they came
        bool crcHeld = false;          // the trailing bytes are the frame's CRC-16
    };

    // clock: when reports are due; the steady clock when null. It must outlive the parser.
    explicit ZRQVFrameParser(const KVClock* clock = nullptr);

    // Consumes bytes up to and including the last byte of the next complete frame, or all of
    // them; returns how many. frameReady() then tells whether a frame completed; a frame found
    // among bytes a refused head gave back completes without a byte of these consumed, so each
    // call either completes a frame or consumes at least one byte. datagramEnd: bytes + length is
    // where a datagram ends (the caller passes what is left of one datagram each time); false for
    // a byte stream without boundaries.
    std::size_t parse(const std::uint8_t* bytes, std::size_t length, bool datagramEnd = false);
    bool frameReady() const { return m_ready; }
    // The completed frame, valid until the next parse (its payload: see Frame).
    const Frame& frame() const { return m_frame; }

    State state() const { return m_state; }

    // Whether every frame from this address is checked against its CRC (see above), and how many
    // frames were taken in all.
    bool checksCrc() const { return m_checksCrc; }
    std::uint64_t framesTaken() const { return m_framesTaken; }
    // Frames taken since the judgement began whose trailer was not their CRC (so not checked).
    std::uint64_t untrustedFrames() const { return m_untrustedFrames; }
    // While checked: frames refused in a row because their CRC failed, no frame that held between
    // them, or fewer than kFailedFramesToFail in a row once the row was that long (see above),
    // and when (milliseconds on the parser's clock) the first of them came;
    // failingSinceMs means nothing while failedInARow is 0.
    int failedInARow() const { return m_failedInARow; }
    std::int64_t failingSinceMs() const { return m_failingSinceMs; }
    // Trust starts again as for a new address: nothing checked, no row, nothing counted against
    // the CRC. The frame being parsed, if any, is judged by the new rule when it completes.
    void judgeAfresh();

    // While the link is on, frames must name linkedId, except a reply under awaitedCode (-1: no
    // reply awaited). requestCode: the code of the last request sent (-1: none), whose reply
    // counts against the CRC even when it comes after its waiter gave up. Set by the owner
    // before it hands over bytes.
    void setLink(bool linked, std::int32_t linkedId, int awaitedCode, int requestCode = -1) {
        m_linked = linked;
        m_linkedId = linkedId;
        m_awaitedCode = awaitedCode;
        m_requestCode = requestCode;
    }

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
    static constexpr std::uint16_t kConnectionRequestCode = 0x0A01;
    static constexpr std::int64_t kReportGapMs = 1000;
    static constexpr int kStrayBytesShown = 16;
    static constexpr int kUnaskedCodesShown = 8;
    static constexpr int kFramesToTrustCrc = 3;
    // A row of failures this long fails, and only as many frames that hold in a row end it.
    static constexpr int kFailedFramesToFail = 3;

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

    // CrcFailed: the whole frame came and fits, but it is checked and its CRC failed.
    enum class Head { Whole, Partial, Stray, CrcFailed };

    // The parse proper, over bytes that are either the caller's or given back (see m_again).
    std::size_t scan(const std::uint8_t* bytes, std::size_t length, bool datagramEnd);
    bool hasBytesGivenBack() const { return m_againAt < m_again.size(); }
    void startFrame();
    // What the head at bytes (3F F3 there) is worth, with what the given bytes show of its frame:
    // Whole (the frame, frameBytes long, lies there and fits), Stray, CrcFailed, or Partial (not
    // decided yet: parsed byte by byte).
    Head judgeHead(const std::uint8_t* bytes, std::size_t length, bool datagramEnd,
                   std::size_t& frameBytes, bool& crcHeld) const;
    // An answer to a search is let through whoever sends it: a search tells from it that a
    // controller answers from this linked address now (the receiver keeps it apart from the
    // link's own controller).
    bool foreignDevice(std::int32_t deviceId, std::uint16_t cmd) const {
        return m_linked && deviceId != m_linkedId && cmd != m_awaitedCode &&
               cmd != kConnectionRequestCode;
    }
    // The head being parsed byte by byte is stray: its first head byte is dropped and the bytes
    // kept since are looked at again. taken: the bytes of the current scan consumed so far, the
    // refusing byte included. Returns how many of them the caller steps back over: they are
    // looked at again in place, where the end of their datagram is known, so a head among them
    // whose frame lies whole in the datagram is held to the end rule like any other. The bytes
    // of earlier parses are given back (m_again), to be looked at before these.
    std::size_t refuseHead(std::size_t taken);
    // The completed frame (m_frame) was taken: counts it, and whether its CRC held (the trailer
    // then is the CRC), towards checking every frame and against the row of frames that failed.
    void noteTaken();
    // A frame whose CRC held while frames are not checked yet: a step of the row unless the row
    // already counted a frame with this CRC.
    void countTowardsTrust(std::uint16_t crc);
    // A checked frame under the code cmd is refused because its CRC failed.
    void noteCrcFailed(std::uint16_t cmd);
    void endFailures();
    void keepHeadByte(std::uint8_t byte) {
        if (m_headBytes < kHeadBytesKept) {
            m_head[m_headBytes++] = byte;
        }
    }
    void takeWholeFrame(const std::uint8_t* bytes, std::size_t frameBytes, bool crcHeld);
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
    // The bytes of a head parsed byte by byte, from its first head byte up to the command code:
    // what is looked at again when it turns out stray.
    static constexpr int kHeadBytesKept = 10;
    std::uint8_t m_head[kHeadBytesKept] = {};
    int m_headBytes = 0;
    bool m_linked = false;
    std::int32_t m_linkedId = 0;
    int m_awaitedCode = -1;
    int m_requestCode = -1;
    std::string m_pieces;  // the payload of a frame that comes in pieces
    // Bytes of earlier parses that a head refused at its end had taken in, from m_againAt on:
    // looked at before the bytes given to the next parse. A frame found among them points into
    // them until the parse after it.
    std::string m_again;
    std::size_t m_againAt = 0;
    bool m_checksCrc = false;
    // The CRCs of the distinct frames counted in the current row; the frame that would be the
    // last of a row is not kept.
    int m_rowLength = 0;
    std::uint16_t m_rowCrcs[kFramesToTrustCrc - 1] = {};
    std::uint64_t m_framesTaken = 0;
    std::uint64_t m_untrustedFrames = 0;
    // The row of failures, and when its first came.
    int m_failedInARow = 0;
    // Frames that held in a row since the last failure of a row that reached kFailedFramesToFail.
    int m_heldAfterFailing = 0;
    std::int64_t m_failingSinceMs = 0;
    StrayRun m_stray;
    UnaskedFrames m_unasked;
    // Long ago: the first report is printed at once.
    std::int64_t m_lastReportMs = -kReportGapMs;
    const KVClock* m_clock;  // null: the steady clock
};
