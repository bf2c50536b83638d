#include "FixedSixText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kvc {

// Below 2^53 the integer part is exact in 64 bits and the fraction (value minus its integer
// part) is exact too, so the six decimals are that fraction times 10^6, rounded to nearest with
// ties to even as printf rounds the exact binary value. The product is rounded once in double;
// its distance to the next integer is a multiple of its unit in the last place, so only a
// product that lands exactly on .5 can round the wrong way, and there the product's own
// rounding error (exact through fma) decides. Anything else goes to std::to_chars.
namespace {

// "00" to "99": two digits of the decimals at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

void writeDigitPair(char* at, std::uint32_t pair) {
    std::memcpy(at, kDigitPairs.data() + 2 * pair, 2);
}

}  // namespace

char* writeFixedSix(char* first, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 0x1p53)) {
        return std::to_chars(first, first + kFixedSixMaxLength, value, std::chars_format::fixed, 6)
            .ptr;
    }
    if (std::signbit(value)) {
        *first++ = '-';
    }
    // Both numbers are non-negative and below 2^53, so converting to an integer truncates them
    // exactly as trunc and floor would, without a call into the maths library per value.
    auto integer = static_cast<std::uint64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(integer);
    const double scaled = fraction * 1e6;
    auto decimals = static_cast<std::uint32_t>(scaled);
    const double rest = scaled - static_cast<double>(decimals);
    bool up = rest > 0.5;
    if (rest == 0.5) {
        const double error = std::fma(fraction, 1e6, -scaled);
        up = error > 0 || (error == 0 && decimals % 2 != 0);
    }
    if (up) {
        decimals += 1;
    }
    if (decimals >= 1000000) {
        integer += 1;
        decimals -= 1000000;
    }
    first = std::to_chars(first, first + 20, integer).ptr;
    *first = '.';
    writeDigitPair(first + 1, decimals / 10000);
    writeDigitPair(first + 3, decimals / 100 % 100);
    writeDigitPair(first + 5, decimals % 100);
    return first + 7;
}

}  // namespace kvc
