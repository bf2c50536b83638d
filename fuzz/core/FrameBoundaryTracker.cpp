#include "FrameBoundaryTracker.h"

#include <algorithm>

#include "ZRQVFrameParser.h"

namespace {
// Id, code, status and the two trailing bytes: a shorter length field is dropped by the parser.
constexpr std::uint32_t kMinFrameLength = 9;
// A frame with its head and length fills one datagram at most: a longer length field is dropped
// too.
constexpr std::uint32_t kMaxFrameLength = ZRQVFrameParser::kMaxFrameBytes - 4;

bool droppedLength(std::uint32_t frameLength) {
    return frameLength < kMinFrameLength || frameLength > kMaxFrameLength;
}
}  // namespace

void FrameBoundaryTracker::feed(const std::uint8_t* bytes, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = bytes[i];
        switch (m_where) {
            case Where::Head1:
                m_where = b == 0x3F ? Where::Head2 : Where::Head1;
                ++i;
                break;
            case Where::Head2:
                // Any other byte drops the first head byte only, and is looked at again as a
                // first head byte.
                if (b == 0xF3) {
                    m_where = Where::LengthHigh;
                    ++i;
                } else {
                    m_where = Where::Head1;
                }
                break;
            case Where::LengthHigh:
                m_lengthHigh = b;
                m_where = Where::LengthLow;
                ++i;
                break;
            case Where::LengthLow: {
                const std::uint32_t frameLength = (m_lengthHigh << 8) | b;
                if (droppedLength(frameLength)) {
                    // Only the head is dropped; the search goes on in the length field: its high
                    // byte was looked at already, the low byte is looked at again.
                    m_where = m_lengthHigh == 0x3F ? Where::Head2 : Where::Head1;
                } else {
                    m_remaining = frameLength;
                    m_where = Where::Body;
                    ++i;
                }
                break;
            }
            case Where::Body: {
                const std::size_t n = std::min<std::size_t>(m_remaining, length - i);
                m_remaining -= static_cast<std::uint32_t>(n);
                i += n;
                if (m_remaining == 0) {
                    m_where = Where::Head1;
                    ++m_frames;
                }
                break;
            }
        }
    }
}

std::string FrameBoundaryTracker::completion() const {
    switch (m_where) {
        case Where::Head1:
            return {};
        case Where::Head2:
            return std::string(1, '\0');
        case Where::LengthHigh:
            return std::string(2, '\0');  // length 0: dropped
        case Where::LengthLow:
            // A zero low byte makes the length m_lengthHigh * 256, which is then read whole
            // unless the parser drops it; then the zero, looked at again, is no head byte.
            return std::string(1 + (droppedLength(m_lengthHigh << 8) ? 0 : (m_lengthHigh << 8)),
                               '\0');
        case Where::Body:
            return std::string(m_remaining, '\0');
    }
    return {};
}
