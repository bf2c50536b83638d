#pragma once
// Big-endian fields of a request payload, as the controller reads them: a byte the request did
// not carry reads as 0.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrqvsim {

// An unsigned field of 1 to 4 bytes at offset.
inline std::uint32_t readBigEndian(const std::string& payload, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::size_t at = offset + static_cast<std::size_t>(i);
        const std::uint8_t byte = at < payload.size() ? static_cast<std::uint8_t>(payload[at]) : 0;
        value = (value << 8) | byte;
    }
    return value;
}

// The same field sign-extended from its width.
inline std::int32_t readBigEndianSigned(const std::string& payload, std::size_t offset, int width) {
    const std::uint32_t raw = readBigEndian(payload, offset, width);
    if (width >= 4) {
        return static_cast<std::int32_t>(raw);
    }
    const unsigned bits = static_cast<unsigned>(width) * 8;
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((raw ^ sign) - sign);
}

}  // namespace zrqvsim
