#pragma once
// The command faults of one controller, looked up per reply. Not thread-safe: the controller
// guards it with its own lock.

#include <cstdint>
#include <map>
#include <optional>

#include "zrqvsim/Faults.h"

namespace zrqvsim {

class FaultPlan {
  public:
    static constexpr int kAnyFlag = -1;

    void set(std::uint16_t code, int flag, const CommandFault& fault);
    void clear(std::uint16_t code, int flag);
    void clearAll() { m_faults.clear(); }

    // The fault for a request, counting one use; a fault used up is removed. A fault set for
    // the exact flag wins over one set for any flag.
    std::optional<CommandFault> take(std::uint16_t code, std::uint8_t flag);

  private:
    static std::uint32_t key(std::uint16_t code, int flag) {
        return (static_cast<std::uint32_t>(code) << 9) | static_cast<std::uint32_t>(flag & 0x1FF);
    }
    std::map<std::uint32_t, CommandFault> m_faults;
};

}  // namespace zrqvsim
