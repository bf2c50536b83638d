#include "ZRQVBlockCursor.h"

#include <cstring>

ZRQVBlockCursor::ZRQVBlockCursor(std::string_view data, std::size_t position)
    : data_(data), position_(position <= data.size() ? position : data.size()) {}

const unsigned char* ZRQVBlockCursor::take(std::size_t size) {
    if (size > data_.size() - position_) {
        return nullptr;
    }
    const auto* item = reinterpret_cast<const unsigned char*>(data_.data()) + position_;
    position_ += size;
    return item;
}

std::int32_t ZRQVBlockCursor::signedByte() {
    const unsigned char* p = take(1);
    return p ? static_cast<std::int8_t>(p[0]) : 0;
}

std::uint8_t ZRQVBlockCursor::unsignedByte() {
    const unsigned char* p = take(1);
    return p ? p[0] : 0;
}

std::uint16_t ZRQVBlockCursor::u16() {
    const unsigned char* p = take(2);
    return p ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : 0;
}

std::int32_t ZRQVBlockCursor::i32() {
    const unsigned char* p = take(4);
    if (!p) {
        return 0;
    }
    const std::uint32_t value = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
    return static_cast<std::int32_t>(value);
}

bool ZRQVBlockCursor::copyBytes(void* target, std::size_t size) {
    const unsigned char* p = take(size);
    if (!p) {
        return false;
    }
    std::memcpy(target, p, size);
    return true;
}
