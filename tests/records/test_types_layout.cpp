// The records travel between C programs and the C++ SDK by value and by pointer, so both
// compilers must lay them out the same way.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "ZRQVTypes.h"

// Filled by the C file from the same RecordLayout.inc, so index i means the same size or offset in
// both tables.
extern "C" const std::size_t zrqvCLayout[];
// The array is declared without a bound, so sizeof cannot give its length here.
extern "C" const std::size_t zrqvCLayoutCount;

namespace {

struct LayoutEntry {
    std::string what;
    std::size_t value;
};

// Expands the shared list with this compiler's values, pairing each with its source text so that a
// mismatch names the record and field.
std::vector<LayoutEntry> cppLayout() {
#define ZRQV_LAYOUT_SIZE(type) {"sizeof(" #type ")", sizeof(type)},
#define ZRQV_LAYOUT_OFFSET(type, field) {"offsetof(" #type ", " #field ")", offsetof(type, field)},
    return {
#include "RecordLayout.inc"
    };
#undef ZRQV_LAYOUT_SIZE
#undef ZRQV_LAYOUT_OFFSET
}

TEST(RecordLayout, CAndCppAgreeOnEverySizeAndOffset) {
    const std::vector<LayoutEntry> cpp = cppLayout();
    // Must stop the test on a mismatch: the loop runs to cpp.size() and would read past the end of
    // a shorter C table.
    ASSERT_EQ(cpp.size(), zrqvCLayoutCount);
    for (std::size_t i = 0; i < cpp.size(); ++i) {
        EXPECT_EQ(cpp[i].value, zrqvCLayout[i]) << cpp[i].what;
    }
}

TEST(RecordLayout, EnumerationsHoldAnySigned32BitValue) {
    // A controller may report a code outside the named ones; it must survive unchanged.
    static_assert(std::is_same_v<std::underlying_type_t<ZRQV_STATE>, std::int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<ZRQV_ANALOG_OUT_RANGE>, std::int32_t>);
    static_assert(std::is_same_v<std::underlying_type_t<ZRQV_SAMPLING_INTERVAL>, std::int32_t>);
    const auto unnamed = static_cast<ZRQV_PEAK_SELECTION_MODE>(-1);
    EXPECT_EQ(static_cast<std::int32_t>(unnamed), -1);
    // 2147483647 would not survive in a type narrower than 32 bits.
    const auto large = static_cast<ZRQV_BAUD_RATE>(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(static_cast<std::int32_t>(large), std::numeric_limits<std::int32_t>::max());
}

TEST(RecordLayout, FixedWidthTextAndAddressFields) {
    EXPECT_EQ(sizeof(ZRQV_SerialNumber), 19u);
    // sizeof does not evaluate its operand; the temporary only names the member.
    EXPECT_EQ(sizeof(ZRQV_DeviceVersionInfo{}.serialNumber), 19u);
    EXPECT_EQ(sizeof(ZRQV_IPAddr), 4u);
    EXPECT_EQ(sizeof(ZRQV_VersionDetail), 4u);
}

TEST(RecordLayout, AddressReadAsKeyHasFirstOctetInLowestByte) {
    const ZRQV_IPAddr address{{192, 168, 0, 10}};
    std::uint32_t key = 0;
    std::memcpy(&key, &address, sizeof key);
    EXPECT_EQ(key & 0xFF, 192u);
    EXPECT_EQ(key >> 24, 10u);
}

}  // namespace
