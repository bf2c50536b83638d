#pragma once
// A recorded all-parameters block (reply payload of 0x0010, two leading bytes included) of a
// controller at sampling-interval code 15 with ROI 0/1024, output-data mask 0x0006, address
// 127.0.0.2 and software version 1.1.2.13. Counts: one analog-output group with five correction
// pairs, two hold times, two statistics, two comparators, one peak index, one peak window, two
// regions of interest: 239 bytes.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view kKnownBlockHex =
    "0000000000010101020D010000015A3231323430313031303030303030303100"
    "0012345678007F000002FF0000007F00000104000601000100FFF0BDC0000F42"
    "400000057FFFFFFF7FFFFFFF7FFFFFFF7FFFFFFF7FFFFFFF0001000000000100"
    "0101000002000A000A0000100000000000000010000000000000000000000000"
    "0000070000020000010101010200000F424000000000FFF0BDC0000000000300"
    "00000F424000000000FFF0BDC00000000003000201F401F4000A010101010014"
    "03FF0F0101F4010FA09C4003E803E800050200000400000000040000000FA001"
    "000001000100000000000000000000";

inline std::string bytesFromHex(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        return (c | 0x20) - 'a' + 10;
    };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return bytes;
}

inline std::string knownBlock() {
    return bytesFromHex(kKnownBlockHex);
}
