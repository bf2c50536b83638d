#pragma once
// Small decoders of code texts; kept for the tools that pack production codes, the program
// itself does not call them.

#include <cstdint>
#include <string_view>

// Reads an unsigned number from at most length characters of text in radix (10 when 0). In
// radix 16 a leading "0x" or "0X" is skipped and counts towards length. Reading stops at the end
// of text, at the first character that is not a letter or digit, or whose value (0-9, then a or
// A as 10 upward) is not below radix. Overflow wraps.
std::uint32_t parseNumberPrefix(std::string_view text, int length, int radix);

// Reads an 11-character code: characters 1-2 hexadecimal (A, 8 bits), 3-4 decimal (B, 6 bits),
// 5 hexadecimal (C, 4 bits), 6-7 decimal (D, 5 bits), 8-10 decimal (E); character 0 is not read,
// a field past the end of text reads 0. Stores E*2^23 + D*2^18 + C*2^14 + B*2^8 + A in *word
// (each field masked to its width, E not masked; the sum wraps) and returns A.
std::uint32_t packCodeText(std::string_view text, std::uint32_t* word);

// True when the first four bytes equal the four bytes of value, lowest byte first.
bool equalsFourBytes(const unsigned char* bytes, std::uint32_t value);
