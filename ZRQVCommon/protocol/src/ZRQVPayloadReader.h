#pragma once
// Reads the items of a controller payload in order, never past its end.
//
// An item of N bytes is taken only when all N bytes are left; then the position advances by N.
// Otherwise the item reads as 0 and the position stays, so a later, shorter item may still take
// the bytes that are left. A truncated reply thus yields 0 for what it lacks instead of an error.

#include <cstddef>
#include <cstdint>
#include <string_view>

class ZRQVBlockCursor {
  public:
    ZRQVBlockCursor(std::string_view data, std::size_t position);

    std::int32_t signedByte();  // one byte, sign-extended
    std::uint8_t unsignedByte();
    std::uint16_t u16();  // big-endian
    std::int32_t i32();   // big-endian
    // Copies size bytes into target only when all of them are left; otherwise target is untouched.
    bool copyBytes(void* target, std::size_t size);

    std::size_t position() const { return position_; }

  private:
    // The next size bytes, or null when fewer are left.
    const unsigned char* take(std::size_t size);

    std::string_view data_;
    std::size_t position_;
};
