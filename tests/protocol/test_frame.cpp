/*
 * Checks the protocol at byte level in both directions: checksums and request frames going out,
 * and status bytes and payload fields coming in, along with the number encoders and address texts.
 * Input bytes are mostly written as integer lists and results compared as spaced hex text, so a
 * failure shows the differing bytes directly. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KVCtrlCmd.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"

namespace {

// Builds the string byte by byte, so zero bytes are kept where a plain C string literal would end
// at the first one.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) {
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::string hex(const std::string& data) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: as a signed char, 0xF3 would be negative and its shifted value
    // would index before the digits.
    for (unsigned char c : data) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

TEST(Crc16, CheckValueOfTheNineDigits) {
    const std::string digits = "123456789";
    EXPECT_EQ(zrqv::crc16(digits.data(), digits.size()), 0x29B1);
}

TEST(Crc16, ManyBytesAtOnceEqualOneBitAtATimeAtEveryLengthAndSplit) {
    // One byte at a time, bit by bit: the definition.
    const auto reference = [](const std::string& data) {
        std::uint16_t crc = 0xFFFF;
        for (const char c : data) {
            // The byte enters at the top of the register, as this checksum works from the highest
            // bit down.
            crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint8_t>(c) << 8));
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<std::uint16_t>(crc << 1);
            }
        }
        return crc;
    };
    // Past three blocks of sixteen and up to a whole datagram, at every split: the frames the
    // receiver checks.
    std::string data;
    for (int i = 0; i < 2100; ++i) {
        // The i >> 4 term keeps the pattern from repeating every 256 bytes, where the product
        // alone would start over.
        data.push_back(static_cast<char>(i * 89 + 17 + (i >> 4)));
    }
    // Every length up to 100, then steps of 97, which keeps the work bounded while still reaching
    // odd and even lengths.
    for (std::size_t length = 0; length <= data.size(); length += length < 100 ? 1 : 97) {
        const std::string part = data.substr(0, length);
        const std::uint16_t expected = reference(part);
        EXPECT_EQ(zrqv::crc16(part.data(), part.size()), expected) << length;
        for (std::size_t cut = 0; cut <= length; ++cut) {
            const std::uint16_t first = zrqv::crc16(part.data(), cut);
            // The checksum of the first part is the start value for the second. Cuts at 0 and at
            // the full length also prove that an empty part returns the start value unchanged.
            ASSERT_EQ(zrqv::crc16(part.data() + cut, length - cut, first), expected)
                << length << " cut at " << cut;
        }
    }
}

struct FrameCase {
    const char* what;
    zrqv::KVCtrlCmd cmd;
    const char* frame;
};

// A frame is the head 3F F3, a two-byte length, four bytes of device id, two of command code, one
// flag byte, the payload and a two-byte checksum. The length covers id, code, flag and payload: 4
// + 2 + 1 = 7 without payload, 8 with one byte.
TEST(RequestFrame, MatchesKnownFramesByteForByte) {
    const FrameCase cases[] = {
        {"read sampling interval of device 1",
         {0, 1, 0x0D00, zrqv::kFlagRead, "", 0},
         "3F F3 00 07 00 00 00 01 0D 00 00 C5 2B"},
        {"heartbeat to device 1",
         {0, 1, 0x0A04, zrqv::kFlagWrite, "", 0},
         "3F F3 00 07 00 00 00 01 0A 04 10 9E 4E"},
        {"one-byte write to device 5",
         {0, 5, 0x0D20, zrqv::kFlagWrite, bytes({0x01}), 0},
         "3F F3 00 08 00 00 00 05 0D 20 10 01 BE 7B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(zrqv::ctrlCmd2Str(c.cmd)), c.frame) << c.what;
    }
}

TEST(RequestFrame, BroadcastIdAndLengthOfLongPayload) {
    zrqv::KVCtrlCmd cmd{0, -1, 0x0A01, zrqv::kFlagRead, std::string(300, 'x'), 0};
    const std::string frame = zrqv::ctrlCmd2Str(cmd);
    // 300 payload bytes give a length of 307, or 0x0133; head, length field and checksum add six
    // more.
    ASSERT_EQ(frame.size(), 313u);
    EXPECT_EQ(hex(frame.substr(0, 8)), "3F F3 01 33 FF FF FF FF");
    // The checksum skips the head and the length field, four bytes in front, and its own two at
    // the end.
    const std::uint16_t crc = zrqv::crc16(frame.data() + 4, frame.size() - 6);
    EXPECT_EQ(static_cast<unsigned char>(frame[311]), crc >> 8);
    EXPECT_EQ(static_cast<unsigned char>(frame[312]), crc & 0xFF);
}

// 0xF4 reads as 4, busy, and 0x10 as 0, success. Low nibbles without a meaning of their own, such
// as 5 and 15, give UNKNOWN_ERROR.
TEST(ReplyStatus, OnlyTheLowNibbleCounts) {
    const std::pair<int, ZRQV_ERRCODE> cases[] = {
        {0x00, ZRQV_SUCCESS},     {0x10, ZRQV_SUCCESS},  {0x01, FPGA_COMM_ERR},
        {0x02, PARAM_UNACCEPTED}, {0x03, NO_ACCESS},     {0xF4, DEVICE_IS_BUSY},
        {0x05, UNKNOWN_ERROR},    {0x0F, UNKNOWN_ERROR},
    };
    for (const auto& [status, code] : cases) {
        EXPECT_EQ(zrqv::parseOptCode(static_cast<std::uint8_t>(status)), code) << status;
    }
}

TEST(ScaledEncoders, TruncateAndCutToWidth) {
    // 12.3456789 times 1e6 is 12345678.9, cut to 12345678, which is 0x00BC614E.
    EXPECT_EQ(hex(encodeScaledDouble(12.3456789, 4, 1e6)), "00 BC 61 4E");
    EXPECT_EQ(hex(encodeScaledDouble(-1.5, 2, 10)), "FF F1");
    EXPECT_EQ(hex(encodeScaledDouble(-0.99, 1, 1)), "00");  // toward zero
    EXPECT_EQ(hex(encodeScaledInt(0x12345678, 2, 1)), "56 78");
    EXPECT_EQ(hex(encodeScaledInt(0x12345678, 3, 1)), "78");  // any other width: one byte
    EXPECT_EQ(hex(encodeScaledInt(-2, 4, 3)), "FF FF FF FA");
}

TEST(ScaledEncoders, DefinedForNanAndOutOfRange) {
    // NaN becomes zero and values outside the 32-bit range stop at its nearest end, because
    // converting them directly to an integer is undefined in C++.
    EXPECT_EQ(hex(encodeScaledDouble(std::nan(""), 4, 1e6)), "00 00 00 00");
    EXPECT_EQ(hex(encodeScaledDouble(1e12, 4, 1)), "7F FF FF FF");
    EXPECT_EQ(hex(encodeScaledDouble(-1e12, 4, 1)), "80 00 00 00");
    EXPECT_EQ(hex(encodeScaledDouble(std::numeric_limits<double>::infinity(), 4, 1)),
              "7F FF FF FF");
    // The integer product wraps at 32 bits instead of overflowing.
    EXPECT_EQ(hex(encodeScaledInt(std::numeric_limits<int>::max(), 4, 2)), "FF FF FF FE");
}

TEST(AddressText, IpKeyAndComNumber) {
    // 192.168.1.10 as it lies in memory: first octet in the lowest byte.
    const int key = 192 | (168 << 8) | (1 << 16) | (10 << 24);
    // True prints the lowest byte first and false the highest, so the same key reads in either
    // order.
    EXPECT_EQ(addressToText(key, true), "192.168.1.10");
    EXPECT_EQ(addressToText(key, false), "10.1.168.192");
    EXPECT_EQ(addressToText(3, true), "3.0.0.0");
    EXPECT_EQ(addressToText(-1, true), "255.255.255.255");
    EXPECT_EQ(hex(encodeLittleEndian32(key)), "C0 A8 01 0A");
}

TEST(PayloadReader, ShortReplyReadsZeroFromTheFirstCutFieldOnButTheBlockLetsShorterFieldsGoOn) {
    using Rule = ZRQVPayloadReader::Rule;
    struct Case {
        const char* name;
        std::string payload;
        Rule rule;
        std::vector<std::int64_t> expected;  // u16, u16, signed byte, i32
    };
    // For 12 34 FF the first u16 takes two bytes and one is left. StopAtShortField then gives zero
    // for everything that follows, while SkipShortField zeroes only the second u16 and leaves FF
    // for the signed byte, which reads -1.
    const Case cases[] = {
        {"whole",
         bytes({0x12, 0x34, 0xFF, 0xF1, 0x80, 0, 0, 1, 2}),
         Rule::StopAtShortField,
         {0x1234, 0xFFF1, -128, 0x00000102}},
        {"reply cut inside a u16",
         bytes({0x12, 0x34, 0xFF}),
         Rule::StopAtShortField,
         {0x1234, 0, 0, 0}},
        {"block cut inside a u16",
         bytes({0x12, 0x34, 0xFF}),
         Rule::SkipShortField,
         {0x1234, 0, -1, 0}},
        {"reply cut inside the last field",
         bytes({0, 1, 0, 2, 3, 0xFF, 0xFF}),
         Rule::StopAtShortField,
         {1, 2, 3, 0}},
        {"empty", {}, Rule::StopAtShortField, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZRQVPayloadReader reader(c.payload, 0, c.rule);
        // The braces guarantee that the reads run from left to right; each one moves the reader
        // on, so the order decides the values.
        const std::vector<std::int64_t> read{reader.u16(), reader.u16(), reader.signedByte(),
                                             reader.i32()};
        EXPECT_EQ(read, c.expected);
        // Only the first case holds enough bytes for all four fields, so only there may whole() be
        // true.
        EXPECT_EQ(reader.whole(), c.expected == cases[0].expected);
    }
    // The second argument is returned when there is no byte to read.
    EXPECT_EQ(firstSignedByte({}, -1), -1);
    EXPECT_EQ(firstSignedByte(bytes({0xFE, 0x05}), -1), -2);
    // With three of four bytes present the address is all zeros, not a partly filled one.
    const ZRQV_IPAddr cut = ZRQVPayloadReader(bytes({192, 168, 1})).ipAddress();
    EXPECT_EQ(std::vector<int>(cut.octets, cut.octets + 4), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
