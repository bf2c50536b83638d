#pragma once
// What a controller keeps of a firmware upgrade: the mode, the chunks in arrival order (the
// chunk command carries no offset) and the length announced at the finish.

#include <cstdint>
#include <string>

namespace zrqvsim {

struct FirmwareStore {
    std::uint8_t upgradeMode = 0;
    bool started = false;
    std::string image;
    std::int32_t announcedLength = -1;
    int chunks = 0;
    int executions = 0;
};

}  // namespace zrqvsim
