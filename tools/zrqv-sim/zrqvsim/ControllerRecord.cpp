/*
 * Converts between the record's fixed-size fields and the text or number form that callers use.
 */
#include "zrqvsim/ControllerRecord.h"

#include <algorithm>

namespace zrqvsim {

std::string ControllerRecord::serialText() const {
    const auto end = std::find(serialNumber.begin(), serialNumber.end(), '\0');
    return std::string(serialNumber.begin(), end);
}

// Clears old characters first and cuts text that is too long.
void ControllerRecord::setSerialText(const std::string& text) {
    serialNumber.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), serialNumber.size()), serialNumber.begin());
}

// Skips byte 0: version 1, 1, 2, 13 gives 0x01020D.
std::uint32_t ControllerRecord::firmwareNumber() const {
    return (static_cast<std::uint32_t>(softwareVersion[1]) << 16) |
           (static_cast<std::uint32_t>(softwareVersion[2]) << 8) | softwareVersion[3];
}

}  // namespace zrqvsim
