#pragma once
// Follows a byte stream the way the receiver's parser frames it (head 3F F3, a length of at
// least 9 that fits one datagram, then that many bytes), only far enough to know where the
// current frame ends.
//
// The fuzz target uses it to finish whatever frame the input left open and then send one frame
// of its own: once the receiver has parsed that frame, every byte before it has been parsed, and
// a parser that lost the frame boundaries shows up as a frame that never arrives. It also counts
// the frames, so a frame the parser lost or made up shows up in the datagram that held it.

#include <cstddef>
#include <cstdint>
#include <string>

class FrameBoundaryTracker {
  public:
    void feed(const std::uint8_t* bytes, std::size_t length);

    // Zero bytes that complete the open frame (or the open head), leaving the parser in front
    // of a new frame. Empty when it already is.
    std::string completion() const;

    // Frames whose last byte has been fed: the parser must have handed out as many.
    std::uint64_t frames() const { return m_frames; }

  private:
    enum class Where { Head1, Head2, LengthHigh, LengthLow, Body };

    Where m_where = Where::Head1;
    std::uint32_t m_lengthHigh = 0;
    std::uint32_t m_remaining = 0;
    std::uint64_t m_frames = 0;
};
