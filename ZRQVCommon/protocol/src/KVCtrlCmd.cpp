#include "KVCtrlCmd.h"

#include <array>

#include "KVSharedConstants.h"
#include "ZRQVPayload.h"

namespace zrqv {
namespace {

constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t value = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x8000) ? static_cast<std::uint16_t>((value << 1) ^ 0x1021)
                                     : static_cast<std::uint16_t>(value << 1);
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = makeCrcTable();

}  // namespace

std::uint16_t crc16(const void* data, std::size_t size, std::uint16_t crc) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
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
