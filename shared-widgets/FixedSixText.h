#pragma once
// Numbers in the text of printf("%f") (fixed notation, six decimals, C locale), written
// without the locale and without a general-purpose float-to-decimal conversion for the values a
// measurement takes. The recorders write every value of a row this way.

#include <cstddef>

namespace kvc {

// The longest text: the largest double has 309 integer digits, plus sign, point and decimals.
inline constexpr std::size_t kFixedSixMaxLength = 320;

// Writes value at first, which must have room for kFixedSixMaxLength characters, and returns
// the end of the text. No terminating zero.
char* writeFixedSix(char* first, double value);

}  // namespace kvc
