#pragma once
// Reads the fields of a controller payload in order, never past its end; big-endian.
//
// Controllers may answer with fewer bytes than a layout has. The rule for command replies: a
// field the reply does not wholly hold reads as 0, and so does every field after it (a short
// reply is a controller that did not send them). The all-parameters block and the version
// information follow the block rule instead: a field that does not fit reads as 0 and consumes
// nothing, so a later, shorter field may still take the bytes that are left.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZRQVTypes.h"

class ZRQVPayloadReader {
  public:
    enum class Rule {
        StopAtShortField,  // command replies
        SkipShortField,    // the all-parameters block and the version information
    };

    explicit ZRQVPayloadReader(std::string_view data, std::size_t position = 0,
                               Rule rule = Rule::StopAtShortField);

    std::int32_t signedByte();  // one byte, sign-extended
    std::uint8_t unsignedByte();
    std::uint16_t u16();
    std::int16_t i16();
    std::int32_t i32();
    // Four octets in dotted order (first byte = first octet); 0.0.0.0 when not wholly there.
    ZRQV_IPAddr ipAddress();
    // Copies size bytes into target only when all of them are there; otherwise target is
    // untouched.
    bool copyBytes(void* target, std::size_t size);
    void skip(std::size_t size);

    std::size_t position() const { return m_position; }
    // Whether every field read so far was wholly there.
    bool whole() const { return !m_short; }

  private:
    // The next size bytes, or null when the field is not wholly there.
    const unsigned char* take(std::size_t size);

    std::string_view m_data;
    std::size_t m_position;
    Rule m_rule;
    bool m_short = false;
};

// A one-byte enumeration or switch reply: its first byte sign-extended, or the fallback when the
// reply is empty (-1 or 0, as the command says).
std::int32_t firstSignedByte(const std::string& reply, std::int32_t fallback);

// Fields of a reply layout named by their offset, for layouts that skip an echoed byte or read
// one field of several. A field is read only when all of its bytes are there, so with the fields
// of a layout in order this is the reply rule above; fallback is what a missing field reads as.
bool hasBytes(const std::string& reply, std::size_t offset, std::size_t width);
std::int32_t signedByteAt(const std::string& reply, std::size_t offset, std::int32_t fallback = 0);
std::uint8_t unsignedByteAt(const std::string& reply, std::size_t offset,
                            std::uint8_t fallback = 0);
std::uint16_t u16At(const std::string& reply, std::size_t offset);
std::int16_t i16At(const std::string& reply, std::size_t offset);
std::int32_t i32At(const std::string& reply, std::size_t offset);

// The version-information layout, shared by the all-parameters block and the 0x0000 reply:
// hardware version (32-bit), four software and four FPGA version bytes, the 19-byte serial
// number. A serial number cut short would name another device: it is left as it was unless all
// 19 bytes are there.
void readVersionLayout(ZRQVPayloadReader& reader, ZRQV_DeviceVersionInfo& info);
