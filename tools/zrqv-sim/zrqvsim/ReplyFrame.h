#pragma once
// Reply and data frames as a controller sends them: head, length n + 9, own id, code, status,
// payload, and two trailing bytes that carry the CRC-16 computed as for a request (or 00 00, as
// firmware that leaves them unset sends them).

#include <cstdint>
#include <string>
#include <string_view>

namespace zrqvsim {

class ReplyFrame {
  public:
    static std::string build(std::int32_t deviceId, std::uint16_t code, std::uint8_t status,
                             std::string_view payload, bool withCrc = true);

    // Appends the frame to out without a temporary (the streaming path).
    static void append(std::string& out, std::int32_t deviceId, std::uint16_t code,
                       std::uint8_t status, std::string_view payload, bool withCrc = true);

    // Header bytes before the payload and trailing bytes after it.
    static constexpr std::size_t kHeaderSize = 11;
    static constexpr std::size_t kTrailerSize = 2;
    static constexpr std::size_t kOverhead = kHeaderSize + kTrailerSize;
};

}  // namespace zrqvsim
