// The all-parameters block parser on arbitrary blocks, into a record that already holds values
// (as the cached record does after earlier commands).
//
// Besides the sanitizers: the parser always succeeds; parsing the same block again changes
// nothing (items the block lacks keep their value, the others depend on the block alone); and
// the fields the block has no item for are never written, which would catch a counted group
// writing past its list inside the record, where the sanitizer cannot see it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ZRQVDeviceConfig.h"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "all-parameters block fuzz check failed: %s\n", what);
        std::abort();
    }
}

ZRQV_DeviceConfig filledRecord() {
    ZRQV_DeviceConfig config;
    std::memset(&config, 0xA5, sizeof config);
    return config;
}

bool sameBytes(const void* a, const void* b, std::size_t size) {
    return std::memcmp(a, b, size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    const ZRQV_DeviceConfig before = filledRecord();

    ZRQV_DeviceConfig config = before;
    check(transBytes2Config(block, config) == 0, "parser reported an error");

    ZRQV_DeviceConfig again = config;
    check(transBytes2Config(block, again) == 0, "parser reported an error");
    check(sameBytes(&again, &config, sizeof config),
          "a second parse of the block changed the record");

    check(sameBytes(&config.analogManualSetting.outputCode, &before.analogManualSetting.outputCode,
                    sizeof config.analogManualSetting.outputCode),
          "manual analog code written, the block has none");
    check(sameBytes(&config.mapSetting[ZRQV_MAP_DISTANCE_2],
                    &before.mapSetting[ZRQV_MAP_DISTANCE_2], sizeof config.mapSetting[0]),
          "distance 2 map written, the block has none");
    check(sameBytes(&config.cmosModel, &before.cmosModel, sizeof config.cmosModel) &&
              sameBytes(&config.analogOutputChipModel, &before.analogOutputChipModel,
                        sizeof config.analogOutputChipModel),
          "detector or analog chip model written, the block has none");

    ZRQV_DeviceConfig empty{};
    check(transBytes2Config(block, empty) == 0, "parser reported an error");
    return 0;
}
