#pragma once
// Frames written as byte lists and shown as hex text, for the SDK tests' expectations.

#include <cstdio>
#include <initializer_list>
#include <string>

namespace bytetext {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// "3F F3 00 07 " style: two upper-case digits and a blank per byte, as the SDK's dumps print.
inline std::string hex(const std::string& data) {
    std::string out;
    char piece[4];
    for (const char c : data) {
        std::snprintf(piece, sizeof piece, "%02X ", static_cast<unsigned char>(c));
        out += piece;
    }
    return out;
}

}  // namespace bytetext
