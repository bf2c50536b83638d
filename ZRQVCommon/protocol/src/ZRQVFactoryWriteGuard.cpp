/*
 * Supplies an eight-byte guard string, from the environment or a built-in default.
 */
#include "ZRQVFactoryWriteGuard.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr char kDefaultGuard[] = "KVZRQVFW";
constexpr std::size_t kGuardSize = 8;
static_assert(sizeof kDefaultGuard - 1 == kGuardSize);
}  // namespace

const std::string& factoryWriteGuard() {
    // Evaluated on the first call only: later environment changes go unseen.
    static const std::string guard = [] {
        const char* configured = std::getenv("ZRQV_FACTORY_WRITE_GUARD");
        // A 7-byte or empty value falls back to the default.
        if (configured != nullptr && std::strlen(configured) == kGuardSize) {
            return std::string(configured, kGuardSize);
        }
        return std::string(kDefaultGuard, kGuardSize);
    }();
    return guard;
}
