/*
 * Turns a byte stream, cut at arbitrary points, into requests. Each feed appends to the buffer,
 * hunts for the two head bytes, emits the complete frames and keeps an unfinished tail for the
 * next call.
 */
#include "zrqvsim/RequestParser.h"

#include "KVCtrlCmd.h"
#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"

namespace zrqvsim {

void RequestParser::feed(const char* data, std::size_t size, std::vector<Request>& out) {
    m_buffer.append(data, size);
    std::size_t pos = 0;
    const auto byteAt = [this](std::size_t at) { return static_cast<std::uint8_t>(m_buffer[at]); };
    while (pos < m_buffer.size()) {
        if (byteAt(pos) != 0x3F) {
            ++pos;
            ++m_skipped;
            continue;
        }
        // A lone 3F at the end may be the first half of a head, so it waits for more data.
        if (pos + 1 >= m_buffer.size()) {
            break;
        }
        if (byteAt(pos + 1) != 0xF3) {
            ++pos;
            ++m_skipped;
            continue;
        }
        if (pos + 4 > m_buffer.size()) {
            break;
        }
        const std::size_t length =
            (static_cast<std::size_t>(byteAt(pos + 2)) << 8) | byteAt(pos + 3);
        if (length < static_cast<std::size_t>(zrqv::kRequestLengthExtra) ||
            length > kMaxLengthField) {
            // Only one byte is skipped, so a real head inside the rejected bytes is still found.
            ++pos;
            ++m_skipped;
            continue;
        }
        // The length covers id to payload: a 3-byte payload gives 10, and 16 bytes in all.
        const std::size_t total = length + 6;  // head, length field, CRC
        if (pos + total > m_buffer.size()) {
            break;
        }
        const std::string body = m_buffer.substr(pos + 4, length);
        Request request;
        request.deviceId = readBigEndianSigned(body, 0, 4);
        request.code = static_cast<std::uint16_t>(readBigEndian(body, 4, 2));
        request.flag = static_cast<std::uint8_t>(body[6]);
        request.payload = body.substr(7);
        const std::uint16_t crc = zrqv::crc16(body.data(), body.size());
        const std::uint16_t sent =
            static_cast<std::uint16_t>((byteAt(pos + 4 + length) << 8) | byteAt(pos + 5 + length));
        // A frame with a wrong CRC is still delivered, marked by crcOk, and consumed whole.
        request.crcOk = crc == sent;
        out.push_back(std::move(request));
        pos += total;
    }
    // Erased once after the loop, so positions stay valid while parsing.
    m_buffer.erase(0, pos);
}

}  // namespace zrqvsim
