#pragma once
// One controller request or reply, and the frame it travels in.
//
// Request: 3F F3 | len(2) = n + 7 | id(4) | code(2) | flag(1) | payload(n) | CRC-16(2)
// Reply:   3F F3 | len(2) = n + 9 | id(4) | code(2) | status(1) | payload(n) | 2 trailing bytes
// All multi-byte fields are big-endian. The request length does not count its CRC; the reply
// length counts its two trailing bytes, the same CRC over id to payload. They are not kept; the
// receiver checks them once a controller has shown that it sends them (ZRQVFrameParser).

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZRQVErrorCode.h"

namespace zrqv {

constexpr std::uint8_t kFlagRead = 0x00;
constexpr std::uint8_t kFlagWrite = 0x10;
constexpr std::size_t kRequestOverhead = 13;  // head, length, id, code, flag, CRC
constexpr std::size_t kReplyHeaderSize = 11;  // head, length, id, code, status
constexpr int kRequestLengthExtra = 7;        // id, code, flag
constexpr int kReplyLengthExtra = 9;          // id, code, status, trailing bytes

struct KVCtrlCmd {
    std::int32_t length = 0;    // reply: the frame's length field; request: unused
    std::int32_t deviceId = 0;  // request: target; reply: sender
    std::uint16_t cmd = 0;      // command code
    std::uint8_t flag = 0;      // request: 0 read, 0x10 write; reply: status byte
    std::string payload;
    std::uint16_t reserved = 0;
};

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, not reflected, no final XOR.
std::uint16_t crc16(const void* data, std::size_t size, std::uint16_t crc = 0xFFFF);

// The request frame of a record.
std::string ctrlCmd2Str(const KVCtrlCmd& cmd);

// A reply's status byte as a result code; only the low four bits count.
ZRQV_ERRCODE parseOptCode(std::uint8_t status);

}  // namespace zrqv
