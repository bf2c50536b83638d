/*
 * Decodes payload fields through one cursor. Each typed read asks take for its bytes and turns a
 * null answer into 0, so the bounds check and the short-field rule live in take alone. The free
 * functions below build a temporary reader at an offset for single fields, while readVersionLayout
 * advances the caller's reader.
 */
#include "ZRQVPayloadReader.h"

#include <cstring>

ZRQVPayloadReader::ZRQVPayloadReader(std::string_view data, std::size_t position, Rule rule)
    : m_data(data), m_position(position <= data.size() ? position : data.size()), m_rule(rule) {}

// A failed take leaves the position alone. With 3 bytes left, i32 reads 0; a following u16 then
// also reads 0 under StopAtShortField, but takes the first two of those bytes under
// SkipShortField.
const unsigned char* ZRQVPayloadReader::take(std::size_t size) {
    if (m_short && m_rule == Rule::StopAtShortField) {
        return nullptr;
    }
    // Comparing with the remainder avoids overflow in position plus size. The subtraction cannot
    // wrap because the constructor clamps the position to the data size.
    if (size > m_data.size() - m_position) {
        m_short = true;
        return nullptr;
    }
    const auto* field = reinterpret_cast<const unsigned char*>(m_data.data()) + m_position;
    m_position += size;
    return field;
}

std::int32_t ZRQVPayloadReader::signedByte() {
    const unsigned char* p = take(1);
    // The cast through int8_t extends the sign: 0xFF becomes -1, not 255.
    return p ? static_cast<std::int8_t>(p[0]) : 0;
}

std::uint8_t ZRQVPayloadReader::unsignedByte() {
    const unsigned char* p = take(1);
    return p ? p[0] : 0;
}

std::uint16_t ZRQVPayloadReader::u16() {
    const unsigned char* p = take(2);
    return p ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : 0;
}

std::int16_t ZRQVPayloadReader::i16() {
    return static_cast<std::int16_t>(u16());
}

std::int32_t ZRQVPayloadReader::i32() {
    const unsigned char* p = take(4);
    if (!p) {
        return 0;
    }
    const std::uint32_t value = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
    return static_cast<std::int32_t>(value);
}

ZRQV_IPAddr ZRQVPayloadReader::ipAddress() {
    ZRQV_IPAddr address{};
    // The address starts zeroed, so a refused copy leaves all octets 0.
    copyBytes(address.octets, sizeof address.octets);
    return address;
}

bool ZRQVPayloadReader::copyBytes(void* target, std::size_t size) {
    const unsigned char* p = take(size);
    if (!p) {
        return false;
    }
    std::memcpy(target, p, size);
    return true;
}

// Skipping past the end counts as a short field: nothing is consumed and whole() turns false.
void ZRQVPayloadReader::skip(std::size_t size) {
    take(size);
}

std::int32_t firstSignedByte(const std::string& reply, std::int32_t fallback) {
    return reply.empty() ? fallback : ZRQVPayloadReader(reply).signedByte();
}

bool hasBytes(const std::string& reply, std::size_t offset, std::size_t width) {
    return reply.size() >= offset + width;
}

// The length is checked first because the reader alone would report a missing byte as 0, hiding
// the fallback.
std::int32_t signedByteAt(const std::string& reply, std::size_t offset, std::int32_t fallback) {
    return hasBytes(reply, offset, 1) ? ZRQVPayloadReader(reply, offset).signedByte() : fallback;
}

std::uint8_t unsignedByteAt(const std::string& reply, std::size_t offset, std::uint8_t fallback) {
    return hasBytes(reply, offset, 1) ? ZRQVPayloadReader(reply, offset).unsignedByte() : fallback;
}

std::uint16_t u16At(const std::string& reply, std::size_t offset) {
    return ZRQVPayloadReader(reply, offset).u16();
}

std::int16_t i16At(const std::string& reply, std::size_t offset) {
    return ZRQVPayloadReader(reply, offset).i16();
}

std::int32_t i32At(const std::string& reply, std::size_t offset) {
    return ZRQVPayloadReader(reply, offset).i32();
}

// The read order is the wire order. A payload ending inside the version bytes leaves the remaining
// ones 0, whatever they held before.
void readVersionLayout(ZRQVPayloadReader& reader, ZRQV_DeviceVersionInfo& info) {
    info.hardwareVersion = reader.i32();
    for (std::uint8_t& part : info.softwareVersion) {
        part = reader.unsignedByte();
    }
    for (std::uint8_t& part : info.fpgaVersion) {
        part = reader.unsignedByte();
    }
    reader.copyBytes(info.serialNumber, sizeof info.serialNumber);
}
