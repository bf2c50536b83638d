/*
 * Assembles a frame in wire order with big-endian numbers. build sizes a fresh string and hands
 * over to append, which does all the encoding, so both give the same bytes.
 */
#include "zrqvsim/ReplyFrame.h"

#include "KVCtrlCmd.h"
#include "KVSharedConstants.h"

namespace zrqvsim {

std::string ReplyFrame::build(std::int32_t deviceId, std::uint16_t code, std::uint8_t status,
                              std::string_view payload, bool withCrc) {
    std::string frame;
    frame.reserve(payload.size() + kOverhead);
    append(frame, deviceId, code, status, payload, withCrc);
    return frame;
}

void ReplyFrame::append(std::string& out, std::int32_t deviceId, std::uint16_t code,
                        std::uint8_t status, std::string_view payload, bool withCrc) {
    // The string may already hold earlier frames; start marks where this one begins, so its CRC
    // leaves them out.
    const std::size_t start = out.size();
    out.append(ZRQV_FRAME_HEAD);
    // Counts id (4), code (2), status (1), payload and the CRC (2), so 10 payload bytes give 19. A
    // request's length leaves its CRC out.
    const auto length = static_cast<unsigned>(payload.size() + zrqv::kReplyLengthExtra);
    out.push_back(static_cast<char>((length >> 8) & 0xFF));
    out.push_back(static_cast<char>(length & 0xFF));
    // Unsigned, so the shifts are well defined for negative ids; -1 goes out as FF FF FF FF.
    const auto id = static_cast<std::uint32_t>(deviceId);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((id >> shift) & 0xFF));
    }
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
    out.push_back(static_cast<char>(status));
    out.append(payload);
    // The 4 skips the head and the length field, which the CRC does not cover.
    const std::uint16_t crc =
        withCrc ? zrqv::crc16(out.data() + start + 4, out.size() - start - 4) : 0;
    out.push_back(static_cast<char>(crc >> 8));
    out.push_back(static_cast<char>(crc & 0xFF));
}

}  // namespace zrqvsim
