/*
 * Builds a reply payload by appending to one string; the wider writers split their value down to
 * u8, high half first. The appending calls return the writer itself, so fields chain in wire
 * order, and take ends the chain by moving the string out.
 */
#pragma once
// Big-endian payload builder: every multi-byte number of the controller protocol travels high
// byte first.

#include <cstdint>
#include <string>
#include <string_view>

namespace zrqvsim {

class ByteWriter {
  public:
    ByteWriter() = default;
    explicit ByteWriter(std::size_t reserve) { m_data.reserve(reserve); }

    ByteWriter& u8(unsigned value) {
        m_data.push_back(static_cast<char>(value & 0xFF));
        return *this;
    }
    // Bits above the low 16 are dropped by the mask in u8: 0x12345 is written as 23 45.
    ByteWriter& u16(unsigned value) {
        u8(value >> 8);
        return u8(value);
    }
    ByteWriter& u32(std::uint32_t value) {
        u16(value >> 16);
        return u16(value & 0xFFFF);
    }
    ByteWriter& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
    ByteWriter& bytes(std::string_view data) {
        m_data.append(data);
        return *this;
    }
    template <typename Container>
    ByteWriter& octets(const Container& data) {
        for (auto byte : data) {
            u8(static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
        }
        return *this;
    }

    const std::string& data() const { return m_data; }
    std::string take() { return std::move(m_data); }

  private:
    std::string m_data;
};

}  // namespace zrqvsim
