#pragma once
// One request frame as a controller receives it.

#include <cstdint>
#include <string>

namespace zrqvsim {

struct Request {
    std::int32_t deviceId = 0;
    std::uint16_t code = 0;
    std::uint8_t flag = 0;
    std::string payload;
    bool crcOk = true;
};

}  // namespace zrqvsim
