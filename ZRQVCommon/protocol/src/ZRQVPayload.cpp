#include "ZRQVPayload.h"

#include <cmath>
#include <limits>

namespace {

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

std::string encodeScaledDouble(double value, int width, double scale) {
    const double product = value * scale;
    std::int32_t scaled = 0;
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

std::string encodeLittleEndian32(int value) {
    const auto raw = static_cast<std::uint32_t>(value);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    }
    return out;
}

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

std::uint32_t readBigEndian(const std::string& payload, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::size_t at = offset + static_cast<std::size_t>(i);
        const std::uint8_t byte = at < payload.size() ? static_cast<std::uint8_t>(payload[at]) : 0;
        value = (value << 8) | byte;
    }
    return value;
}

std::int32_t readBigEndianSigned(const std::string& payload, std::size_t offset, int width) {
    const std::uint32_t raw = readBigEndian(payload, offset, width);
    if (width >= 4) {
        return static_cast<std::int32_t>(raw);
    }
    const unsigned bits = static_cast<unsigned>(width) * 8;
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((raw ^ sign) - sign);
}
