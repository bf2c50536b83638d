/*
 * Encodes numbers as the fixed-width byte strings of a payload. The scaled and plain encoders
 * reduce their value to 32 raw bits and let cutToWidth write the low bytes, most significant
 * first; encodeLittleEndian32 writes the opposite order itself. Address keys and version bytes are
 * converted here too.
 */
#include "ZRQVPayload.h"

#include <cmath>
#include <limits>

namespace {

// A width other than 4 or 2 gives one byte. High bytes are dropped without a range check:
// 0x12345678 at width 2 gives 0x56 0x78.
std::string cutToWidth(std::uint32_t raw, int width) {
    const int bytes = (width == 4) ? 4 : (width == 2) ? 2 : 1;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>((raw >> (8 * (bytes - 1 - i))) & 0xFF);
    }
    return out;
}

}  // namespace

std::string encodeScaledInt(int value, int width, int scale) {
    // The product wraps to 32 bits as the controller expects; computing it in 64 bits keeps the
    // wrap defined.
    const auto product = static_cast<std::int64_t>(value) * static_cast<std::int64_t>(scale);
    return cutToWidth(static_cast<std::uint32_t>(product), width);
}

// Clamps to the 32-bit range where encodeScaledInt wraps, but the cut to width still drops high
// bytes: 300.0 with scale 1 and width 1 gives 0x2C.
std::string encodeScaledDouble(double value, int width, double scale) {
    const double product = value * scale;
    std::int32_t scaled = 0;
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(product)) {
        scaled = 0;
    } else if (product >= 2147483647.0) {
        scaled = std::numeric_limits<std::int32_t>::max();
    } else if (product <= -2147483648.0) {
        scaled = std::numeric_limits<std::int32_t>::min();
    } else {
        scaled = static_cast<std::int32_t>(product);  // truncates toward zero
    }
    return cutToWidth(static_cast<std::uint32_t>(scaled), width);
}

std::string byteOf(std::int32_t value) {
    return cutToWidth(static_cast<std::uint32_t>(value), 1);
}

std::string u16Of(std::uint32_t value) {
    return cutToWidth(value, 2);
}

std::string i32Of(std::int32_t value) {
    return cutToWidth(static_cast<std::uint32_t>(value), 4);
}

std::string encodeLittleEndian32(int value) {
    const auto raw = static_cast<std::uint32_t>(value);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    }
    return out;
}

// The key 0x01020304 reads 1, 2, 3, 4 without swap and 4, 3, 2, 1 with it.
std::string addressToText(int addressKey, bool swap) {
    const auto raw = static_cast<std::uint32_t>(addressKey);
    std::string text;
    text.reserve(15);
    for (int i = 0; i < 4; ++i) {
        const int shift = swap ? 8 * i : 8 * (3 - i);
        if (i > 0) {
            text.push_back('.');
        }
        text.append(std::to_string((raw >> shift) & 0xFF));
    }
    return text;
}

std::uint32_t versionNumber(const std::uint8_t* version) {
    return (std::uint32_t{version[0]} << 24) | (std::uint32_t{version[1]} << 16) |
           (std::uint32_t{version[2]} << 8) | std::uint32_t{version[3]};
}
