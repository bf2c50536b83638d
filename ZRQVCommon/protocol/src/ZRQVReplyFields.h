#pragma once
// Fixed-offset fields of a command's reply payload, and the payload bytes of a request.
//
// A controller may answer with fewer bytes than a layout has. A field is read only when every
// one of its bytes arrived at its own offset; otherwise it takes the fallback its command names
// (0 unless said otherwise), so a truncated reply never shifts a later field onto earlier bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZRQVPayload.h"

namespace zrqvreply {

inline bool hasBytes(const std::string& reply, std::size_t offset, std::size_t width) {
    return reply.size() >= offset + width;
}

// One byte, sign-extended: how every enumeration and switch comes back.
inline std::int32_t signedByte(const std::string& reply, std::size_t offset,
                               std::int32_t fallback = 0) {
    return hasBytes(reply, offset, 1) ? readBigEndianSigned(reply, offset, 1) : fallback;
}

inline std::uint8_t unsignedByte(const std::string& reply, std::size_t offset,
                                 std::uint8_t fallback = 0) {
    return hasBytes(reply, offset, 1) ? static_cast<std::uint8_t>(readBigEndian(reply, offset, 1))
                                      : fallback;
}

inline std::uint16_t u16(const std::string& reply, std::size_t offset) {
    return hasBytes(reply, offset, 2) ? static_cast<std::uint16_t>(readBigEndian(reply, offset, 2))
                                      : 0;
}

inline std::int16_t i16(const std::string& reply, std::size_t offset) {
    return hasBytes(reply, offset, 2)
               ? static_cast<std::int16_t>(readBigEndianSigned(reply, offset, 2))
               : 0;
}

inline std::int32_t i32(const std::string& reply, std::size_t offset) {
    return hasBytes(reply, offset, 4) ? readBigEndianSigned(reply, offset, 4) : 0;
}

// An enumeration or switch travels as the low byte of its 32-bit value.
inline char byteOf(std::int32_t value) {
    return static_cast<char>(static_cast<std::uint32_t>(value) & 0xFF);
}

inline std::string u16Bytes(std::uint32_t value) {
    return encodeScaledInt(static_cast<int>(value), 2, 1);
}

inline std::string i32Bytes(std::int32_t value) {
    return encodeScaledInt(value, 4, 1);
}

}  // namespace zrqvreply
