// Number prefixes and packed production codes.

#include <gtest/gtest.h>

#include <string>

#include "ZRQVCodeText.h"

namespace {

// Checks the code-text helpers with tables of inputs and expected words. The number cases show
// where reading stops: at the given length, at the end of the view, or at the first character that
// is no digit in the radix. Radix 0 reads as decimal, and values wrap at 32 bits, so 4294967297
// gives 1. Packed codes build on such hexadecimal and decimal pieces, and the last test compares
// raw bytes with a word.
TEST(NumberPrefix, ReadsUpToLengthAndStopsAtTheFirstForeignCharacter) {
    const struct {
        const char* text;
        int length;
        int radix;
        std::uint32_t value;
    } cases[] = {
        {"0x1F", 4, 16, 31},       {"12a", 3, 10, 12},        {"1a", 2, 10, 1},
        {"0X1f", 4, 16, 31},       {"0x1F", 3, 16, 1},        {"0x", 2, 16, 0},
        {"1F", 2, 16, 31},         {"123", 0, 10, 0},         {"123", 2, 0, 12},
        {"12 3", 4, 10, 12},       {"7-8", 3, 10, 7},         {"zz", 2, 36, 1295},
        {"0x10", 4, 10, 0},        {"ff", 2, 16, 255},        {"g", 1, 16, 0},
        {"4294967296", 10, 10, 0}, {"4294967297", 10, 10, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseNumberPrefix(c.text, c.length, c.radix), c.value)
            << c.text << " " << c.length << " " << c.radix;
    }
}

TEST(NumberPrefix, NeverReadsPastTheEndOfTheText) {
    const std::string text = "12345";
    // The buffer goes on with 345 behind the two-character view, so a reader that trusted the
    // length 5 alone would return 12345.
    EXPECT_EQ(parseNumberPrefix(std::string_view(text).substr(0, 2), 5, 10), 12u);
}

TEST(PackedCode, FieldsMaskedToTheirWidthsAndShortTextsReadAsZero) {
    const struct {
        const char* text;
        std::uint32_t word;
        std::uint32_t fieldA;
    } cases[] = {
        // A=0x1F, B=22, C=0xA, D=13, E=456
        {"Z1F22A13456", 456u * 8388608u + 13u * 262144u + 10u * 16384u + 22u * 256u + 31u, 31},
        // B 99 keeps 6 bits (35), D 45 keeps 5 bits (13), E 999 overflows and wraps
        {"XFF99F45999",
         static_cast<std::uint32_t>(999ull * 8388608ull) + 13u * 262144u + 15u * 16384u +
             35u * 256u + 255u,
         255},
        // Reading of A stops at 'G'
        {"Z1G00000000", 1, 1},
        // Only A is there
        {"Z1F", 31, 31},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        // Starts as a nonzero pattern, so the empty text passes only if the function really writes
        // 0 to the word.
        std::uint32_t word = 0xDEADBEEF;
        EXPECT_EQ(packCodeText(c.text, &word), c.fieldA) << c.text;
        EXPECT_EQ(word, c.word) << c.text;
    }
}

TEST(FourBytes, ComparedLowestByteFirst) {
    // The fifth byte lies outside the comparison and must not affect it.
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xFF};
    EXPECT_TRUE(equalsFourBytes(bytes, 0x12345678u));
    EXPECT_FALSE(equalsFourBytes(bytes, 0x78563412u));
    EXPECT_FALSE(equalsFourBytes(bytes, 0x12345679u));
}

}  // namespace
