#pragma once
// Decides, independently of the receiver's parser, which frames a byte sequence holds under the
// receiver's rule, and so which frames the parser must hand out. A head (3F F3) is taken only
// when what follows fits it: a length of at least 9 that fits one datagram; while linked, the
// controller's own id, the code of the awaited reply or a search's answer; then, once the whole
// frame came, its trailing bytes are its CRC-16; or, while frames are not checked yet, when the
// whole frame lies inside one datagram, the datagram's end or another head (3F F3, or a lone 3F
// at the datagram's end) right after it. Frames are checked once kFramesToTrustCrc distinct
// frames in a row were taken whose CRC held, told apart by their CRC (a frame whose CRC a frame
// counted in the row had is a repeat: it neither counts nor breaks the row); from then on a frame
// whose CRC fails is stray, until a new judgement (judgeAfresh) starts the count again. A stray
// head's search goes on at the byte after its 3F, every byte since looked at again. A frame
// running past its datagram's end continues in the next one; bytes of a byte stream (a serial
// line) have no datagram, and there the datagram rule never applies.
//
// The fuzz target uses it to count the frames each datagram completes, which the parser must
// hand out as many of (a frame the parser lost or made up shows there), and to finish whatever
// frame the input left open before it sends one frame of its own: once the parser has handed
// that out, every byte before it has been framed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class FrameBoundaryTracker {
  public:
    // While linked, a frame must name linkedId unless it carries awaitedCode (-1: none) or
    // answers a search.
    void setLink(bool linked, std::int32_t linkedId, int awaitedCode);

    // datagram: the bytes are one whole datagram; false: a piece of a byte stream.
    void feed(const std::uint8_t* bytes, std::size_t length, bool datagram);
    // Trust starts again, as ZRQVFrameParser::judgeAfresh.
    void judgeAfresh();

    // Zero bytes that decide every head still open, leaving the parser in front of a new frame;
    // sent as one datagram when the tracker is fed datagrams. Empty when nothing is open.
    std::string completion() const;

    // Frames taken so far: the parser must have handed out as many.
    std::uint64_t frames() const { return m_frames; }

  private:
    struct Byte {
        std::uint8_t value;
        std::uint32_t datagram;  // 0: a byte of a byte stream
    };
    enum class Decision { Wait, Stray, Take };

    // What the head at the front of the pending bytes is worth, with the bytes there so far;
    // crcHeld and crc (the CRC of id to payload) tell of a frame taken.
    Decision decide(std::size_t& frameBytes, bool& crcHeld, std::uint16_t& crc);
    // Takes frames and drops stray bytes as far as the pending bytes decide them.
    void settle();
    // A frame was taken (crc: its CRC, which its trailer holds when crcHeld).
    void noteTaken(bool crcHeld, std::uint16_t crc);
    // How many more bytes the head at the front needs before it is decided.
    std::size_t bytesToDecide() const;
    void append(const std::uint8_t* bytes, std::size_t length, std::uint32_t datagram);

    // From the first head not decided yet on.
    std::deque<Byte> m_pending;
    // The id and command of the head at the front came and were accepted (under the link in
    // force then).
    bool m_frontIdJudged = false;
    std::uint32_t m_datagrams = 0;
    bool m_linked = false;
    std::int32_t m_linkedId = 0;
    int m_awaitedCode = -1;
    std::uint64_t m_frames = 0;
    bool m_checksCrc = false;
    // The CRCs of the distinct frames counted in the current row.
    std::vector<std::uint16_t> m_row;
};
