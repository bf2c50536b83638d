#pragma once
// The stream path's timing settings for one run of a benchmark, from the environment, so that
// every setting tried is measured with the same binary:
//   BREVANTA_LINGER_US   how long the UDP listener lets datagrams of dense traffic gather between
//                        rounds (microseconds; 0: none)
// A variable that is not set leaves the SDK's own value.

#include <cstdlib>
#include <optional>
#include <string>

#include "SdkTestAccess.h"
#include "ZRQVProtocolImpl.h"

namespace streampath {

inline std::optional<int> setting(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    return std::atoi(text);
}

// The listener's settings; call before the port opens.
inline void apply(ZRQVProtocolImpl& sdk) {
    if (const auto linger = setting("BREVANTA_LINGER_US")) {
        ZRQVProtocolImplTestAccess::setBatchLingerUs(sdk, *linger);
    }
}

// "LINGER_US=2000" for the settings given, "SDK defaults" when none is.
inline std::string describe() {
    std::string text;
    for (const char* name : {"BREVANTA_LINGER_US"}) {
        if (const auto value = setting(name)) {
            if (!text.empty()) {
                text += ' ';
            }
            text.append(name + 9).append("=").append(std::to_string(*value));
        }
    }
    return text.empty() ? "SDK defaults" : text;
}

}  // namespace streampath
