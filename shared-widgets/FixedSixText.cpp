#include "FixedSixText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kvc {

// Below 2^53 the integer part is exact in 64 bits and the fraction (value minus its integer
// part) is exact too, so the six decimals are that fraction times 10^6, rounded to nearest with
// ties to even as printf rounds the exact binary value. The product is rounded once in double;
// its distance to the next integer is a multiple of its unit in the last place, so only a
// product that lands exactly on .5 can round the wrong way, and there the product's own
// rounding error (exact through fma) decides. Anything else goes to std::to_chars.
char* writeFixedSix(char* first, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 0x1p53)) {
        return std::to_chars(first, first + kFixedSixMaxLength, value, std::chars_format::fixed, 6)
            .ptr;
    }
    if (std::signbit(value)) {
        *first++ = '-';
    }
    const double whole = std::trunc(magnitude);
    const double fraction = magnitude - whole;
    const double scaled = fraction * 1e6;
    double units = std::floor(scaled);
    const double rest = scaled - units;
    bool up = rest > 0.5;
    if (rest == 0.5) {
        const double error = std::fma(fraction, 1e6, -scaled);
        up = error > 0 || (error == 0 && std::fmod(units, 2.0) != 0);
    }
    if (up) {
        units += 1;
    }
    auto integer = static_cast<std::uint64_t>(whole);
    auto decimals = static_cast<std::uint32_t>(units);
    if (decimals >= 1000000) {
        integer += 1;
        decimals -= 1000000;
    }
    first = std::to_chars(first, first + 20, integer).ptr;
    *first = '.';
    for (int i = 6; i >= 1; --i) {
        first[i] = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    return first + 7;
}

}  // namespace kvc
