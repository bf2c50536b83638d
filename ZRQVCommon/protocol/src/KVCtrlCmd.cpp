#include "KVCtrlCmd.h"

#include <array>

#include "KVSharedConstants.h"
#include "ZRQVPayload.h"

namespace zrqv {
namespace {

// kCrcTables[k][b]: the register after byte b and then k zero bytes, from a zero register. The
// CRC is linear, so eight bytes at once are the sum of each byte's own part at its distance
// from the end, with the register added to the first two: every received frame is checked, at
// up to 50 MB/s on the stream.
constexpr int kSlice = 8;
using CrcTables = std::array<std::array<std::uint16_t, 256>, kSlice>;

constexpr CrcTables makeCrcTables() {
    CrcTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t value = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x8000) ? static_cast<std::uint16_t>((value << 1) ^ 0x1021)
                                     : static_cast<std::uint16_t>(value << 1);
        }
        tables[0][i] = value;
    }
    for (int k = 1; k < kSlice; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint16_t before = tables[k - 1][i];
            tables[k][i] = static_cast<std::uint16_t>((before << 8) ^ tables[0][before >> 8]);
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

}  // namespace

std::uint16_t crc16(const void* data, std::size_t size, std::uint16_t crc) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const auto& t = kCrcTables;
    for (; size >= kSlice; size -= kSlice, bytes += kSlice) {
        crc = static_cast<std::uint16_t>(
            t[7][bytes[0] ^ (crc >> 8)] ^ t[6][bytes[1] ^ (crc & 0xFF)] ^ t[5][bytes[2]] ^
            t[4][bytes[3]] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]]);
    }
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

std::string ctrlCmd2Str(const KVCtrlCmd& cmd) {
    const std::size_t n = cmd.payload.size();
    std::string frame;
    frame.reserve(n + kRequestOverhead);
    frame.append(ZRQV_FRAME_HEAD);
    const unsigned length = static_cast<unsigned>(n + kRequestLengthExtra);
    frame.push_back(static_cast<char>((length >> 8) & 0xFF));
    frame.push_back(static_cast<char>(length & 0xFF));

    const std::size_t bodyStart = frame.size();
    frame.append(i32Of(cmd.deviceId));
    frame.push_back(static_cast<char>(cmd.cmd >> 8));
    frame.push_back(static_cast<char>(cmd.cmd & 0xFF));
    frame.push_back(static_cast<char>(cmd.flag));
    frame.append(cmd.payload);

    const std::uint16_t crc = crc16(frame.data() + bodyStart, frame.size() - bodyStart);
    frame.push_back(static_cast<char>(crc >> 8));
    frame.push_back(static_cast<char>(crc & 0xFF));
    return frame;
}

ZRQV_ERRCODE parseOptCode(std::uint8_t status) {
    switch (status & 0x0F) {
        case 0:
            return ZRQV_SUCCESS;
        case 1:
            return FPGA_COMM_ERR;
        case 2:
            return PARAM_UNACCEPTED;
        case 3:
            return NO_ACCESS;
        case 4:
            return DEVICE_IS_BUSY;
        default:
            return UNKNOWN_ERROR;
    }
}

}  // namespace zrqv
