/*
 * Keeps at most one fault per code and flag; take uses up its skip count first, then its times.
 */
#include "zrqvsim/FaultPlan.h"

namespace zrqvsim {

void FaultPlan::set(std::uint16_t code, int flag, const CommandFault& fault) {
    // A stored 0 would never expire, since take counts down positive values only.
    if (fault.times == 0) {
        clear(code, flag);
        return;
    }
    m_faults[key(code, flag)] = fault;
}

void FaultPlan::clear(std::uint16_t code, int flag) {
    m_faults.erase(key(code, flag));
}

std::optional<CommandFault> FaultPlan::take(std::uint16_t code, std::uint8_t flag) {
    auto it = m_faults.find(key(code, flag));
    if (it == m_faults.end()) {
        it = m_faults.find(key(code, kAnyFlag));
    }
    if (it == m_faults.end()) {
        return std::nullopt;
    }
    // An exact-flag entry still skipping also hides the any-flag one for this request.
    if (it->second.skip > 0) {
        --it->second.skip;
        return std::nullopt;
    }
    // Copied first, because the erase below destroys the entry.
    CommandFault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0) {
        m_faults.erase(it);
    }
    return fault;
}

}  // namespace zrqvsim
