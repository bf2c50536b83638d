/*
 * Turns short code texts into numbers without throwing on text that is too short. The packing
 * routine cuts its fields at fixed offsets, has each one read by the prefix parser, then masks and
 * shifts them into one 32-bit word. The byte comparison stands on its own.
 */
#include "ZRQVCodeText.h"

namespace {

// 0-9, then a/A = 10 up to z/Z = 35; -1 for anything else.
int digitValue(char character) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (character >= 'a' && character <= 'z') {
        return character - 'a' + 10;
    }
    if (character >= 'A' && character <= 'Z') {
        return character - 'A' + 10;
    }
    return -1;
}

// The field of text starting at offset, cut at its end.
std::string_view field(std::string_view text, std::size_t offset) {
    // substr() throws when the offset lies beyond the end, so a short text yields an empty field
    // here, which parses as 0.
    return offset < text.size() ? text.substr(offset) : std::string_view();
}

}  // namespace

std::uint32_t parseNumberPrefix(std::string_view text, int length, int radix) {
    if (radix == 0) {
        radix = 10;
    }
    std::size_t limit = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (limit > text.size()) {
        limit = text.size();
    }
    std::size_t position = 0;
    // The prefix has to fit inside limit: "0x1F" with length 2 is used up by the prefix and gives
    // 0.
    if (radix == 16 && limit >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        position = 2;
    }
    std::uint32_t value = 0;
    for (; position < limit; ++position) {
        const int digit = digitValue(text[position]);
        // In radix 16, "1G" stops at G (16) and returns 1.
        if (digit < 0 || digit >= radix) {
            break;
        }
        value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::uint32_t packCodeText(std::string_view text, std::uint32_t* word) {
    // "X1A05B07012" gives a = 26, b = 5, c = 11, d = 7 and e = 12, so *word becomes 102679834.
    const std::uint32_t a = parseNumberPrefix(field(text, 1), 2, 16) & 0xFFu;
    const std::uint32_t b = parseNumberPrefix(field(text, 3), 2, 10) & 0x3Fu;
    const std::uint32_t c = parseNumberPrefix(field(text, 5), 1, 16) & 0x0Fu;
    const std::uint32_t d = parseNumberPrefix(field(text, 6), 2, 10) & 0x1Fu;
    const std::uint32_t e = parseNumberPrefix(field(text, 8), 3, 10);
    *word = (e << 23) + (d << 18) + (c << 14) + (b << 8) + a;
    return a;
}

bool equalsFourBytes(const unsigned char* bytes, std::uint32_t value) {
    // Shifting value makes the result independent of the machine's byte order: 0x04030201 matches
    // the bytes 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != static_cast<unsigned char>(value >> (8 * i))) {
            return false;
        }
    }
    return true;
}
