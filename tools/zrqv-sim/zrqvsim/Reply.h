#pragma once
// What a command handler answers: zero or more frames (a pixel frame is several packets), sent
// after an optional delay.

#include <cstdint>
#include <string>
#include <vector>

namespace zrqvsim {

constexpr std::uint8_t kStatusOk = 0;
constexpr std::uint8_t kStatusRefused = 2;   // parameter not accepted
constexpr std::uint8_t kStatusNoAccess = 3;  // factory write guard mismatch

struct ReplyFrameSpec {
    std::uint16_t code = 0;
    std::uint8_t status = kStatusOk;
    std::string payload;
};

struct Reply {
    std::vector<ReplyFrameSpec> frames;
    int delayMs = 0;

    static Reply none() { return {}; }
    static Reply of(std::uint16_t code, std::string payload = {}, std::uint8_t status = kStatusOk) {
        Reply reply;
        reply.frames.push_back({code, status, std::move(payload)});
        return reply;
    }
    static Reply refused(std::uint16_t code) { return of(code, {}, kStatusRefused); }
};

}  // namespace zrqvsim
