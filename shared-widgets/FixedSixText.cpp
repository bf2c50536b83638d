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
//
// A recorder writes millions of values a second, so the common path has no branch that
// depends on the digits: measured fractions round up or down at random, and a branch on that
// is mispredicted every other value.
namespace {

// "00" to "99": two digits at a time.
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

// Up to four digits, without leading zeros.
char* writeUpToFour(char* at, std::uint32_t number) {
    if (number < 10) {
        *at = static_cast<char>('0' + number);
        return at + 1;
    }
    if (number < 100) {
        writeDigitPair(at, number);
        return at + 2;
    }
    if (number < 1000) {
        *at = static_cast<char>('0' + number / 100);
        writeDigitPair(at + 1, number % 100);
        return at + 3;
    }
    writeDigitPair(at, number / 100);
    writeDigitPair(at + 2, number % 100);
    return at + 4;
}

// Positions and thicknesses have a few integer digits, sample numbers and time stamps up to
// eight; the two halves of those are written independently of each other. Larger integers go
// to std::to_chars.
char* writeInteger(char* at, std::uint64_t integer) {
    if (integer < 10000) {
        return writeUpToFour(at, static_cast<std::uint32_t>(integer));
    }
    if (integer < 100000000) {
        const auto number = static_cast<std::uint32_t>(integer);
        const std::uint32_t low = number % 10000;
        at = writeUpToFour(at, number / 10000);
        writeDigitPair(at, low / 100);
        writeDigitPair(at + 2, low % 100);
        return at + 4;
    }
    return std::to_chars(at, at + 20, integer).ptr;
}

// Adding 2^52 to a non-negative double below 2^52 leaves no bit below the units, so the sum is
// rounded to an integer in the current rounding mode, to nearest with ties to even; taking
// 2^52 away again is exact.
double roundToInteger(double belowTwoTo52) {
    constexpr double kTwoTo52 = 0x1p52;
    return (belowTwoTo52 + kTwoTo52) - kTwoTo52;
}

}  // namespace

char* writeFixedSix(char* first, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 0x1p53)) {
        return std::to_chars(first, first + kFixedSixMaxLength, value, std::chars_format::fixed, 6)
            .ptr;
    }
    *first = '-';
    first += std::signbit(value) ? 1 : 0;
    // Both numbers are non-negative and below 2^53, so converting to an integer truncates them
    // exactly as trunc and floor would, without a call into the maths library per value.
    auto integer = static_cast<std::uint64_t>(magnitude);
    const double fraction = magnitude - static_cast<double>(integer);
    if (fraction == 0) {
        // Sample numbers and time stamps: whole numbers, whose decimals are known.
        first = writeInteger(first, integer);
        std::memcpy(first, ".000000", 7);
        return first + 7;
    }
    const double scaled = fraction * 1e6;
    const double rounded = roundToInteger(scaled);
    auto decimals = static_cast<std::uint32_t>(rounded);
    if (std::fabs(scaled - rounded) == 0.5) [[unlikely]] {
        // The product is a tie: the exact product lies above it, below it or on it.
        const double error = std::fma(fraction, 1e6, -scaled);
        const auto below = static_cast<std::uint32_t>(scaled - 0.5);
        if (error > 0) {
            decimals = below + 1;
        } else if (error < 0) {
            decimals = below;
        }
    }
    if (decimals >= 1000000) [[unlikely]] {
        integer += 1;
        decimals -= 1000000;
    }
    first = writeInteger(first, integer);
    *first = '.';
    writeDigitPair(first + 1, decimals / 10000);
    writeDigitPair(first + 3, decimals / 100 % 100);
    writeDigitPair(first + 5, decimals % 100);
    return first + 7;
}

}  // namespace kvc
