// Device configuration files of arbitrary content: read into a record (GetConfigStructFromFile)
// and loaded for the write-back (ReadDeviceConfigFromFile). The write-back goes to a device id
// no controller answers to, so every setter checks and encodes the file's values and then stops
// at the id check: nothing is sent.
//
// Besides the sanitizers, it checks the results against the block parser itself:
// - a file that does not start with the signature is refused as a wrong format by both;
// - otherwise the record read equals the block parser's record of the bytes after it;
// - the write-back takes a block only when it is whole: bytes appended to a block it takes
//   change nothing in the parsed record, and a block it refuses changes once enough bytes
//   follow it (the refused block lacked an item, which the appended bytes then supply).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ZRQVDeviceConfig.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::string_view kSignature{"KELVAROTHZRQV", 13};
// No controller was ever connected under this id.
constexpr int kUnknownDevice = 7;
// More than the largest block its count bytes can describe (about 266 KiB): whatever a block
// lacks, these bytes supply all of it, down to the MATH signs.
constexpr std::size_t kAppendedBytes = std::size_t{1} << 19;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "configuration file fuzz check failed: %s\n", what);
        std::abort();
    }
}

ZRQV_DeviceConfig filledRecord() {
    ZRQV_DeviceConfig config;
    std::memset(&config, 0xA5, sizeof config);
    return config;
}

ZRQV_DeviceConfig parsed(std::string_view block) {
    ZRQV_DeviceConfig config{};
    transBytes2Config(block, config);
    return config;
}

bool sameRecord(const ZRQV_DeviceConfig& a, const ZRQV_DeviceConfig& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The SDK object and the file the inputs are written to. Never destroyed: at exit the SDK object
// would be torn down after statics it may use; the process ends anyway. Only the folder goes.
struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() /
                 ("fuzz_config_file." + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "device.cfg").string();
        sdk = std::make_unique<ZRQVProtocolImpl>();
    }
    std::filesystem::path folder;
    std::string path;
    std::unique_ptr<ZRQVProtocolImpl> sdk;
    std::string extended;  // a block and the appended bytes; its storage is kept between inputs
};

Fixture* gFixture = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gFixture = new Fixture();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gFixture->folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fixture& f = *gFixture;
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(f.path.c_str(), "wb"),
                                                             &std::fclose);
        check(file != nullptr, "input file not writable");
        check(std::fwrite(data, 1, size, file.get()) == size, "input file not written");
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool hasSignature = bytes.substr(0, kSignature.size()) == kSignature;

    ZRQV_DeviceConfig config = filledRecord();
    const ZRQV_ERRCODE read = f.sdk->GetConfigStructFromFile(f.path.c_str(), config);
    const ZRQV_ERRCODE load =
        f.sdk->ReadDeviceConfigFromFile(kUnknownDevice, f.path.c_str(), (size & 1) != 0);
    if (!hasSignature) {
        check(read == FILE_FORMAT_INCORRECT && load == FILE_FORMAT_INCORRECT,
              "file without the signature not refused as a wrong format");
        return 0;
    }
    check(read == ZRQV_SUCCESS, "signed file not read");
    const std::string_view block = bytes.substr(kSignature.size());
    ZRQV_DeviceConfig expected = filledRecord();
    transBytes2Config(block, expected);
    check(sameRecord(config, expected), "record read differs from the block's");

    // Ones, not zeros: an item read from them differs from the zero a missing item reads as,
    // and a count read from them asks for little.
    f.extended.assign(block);
    f.extended.append(kAppendedBytes, '\x01');
    const bool unchangedByMore = sameRecord(parsed(block), parsed(f.extended));
    if (load == FILE_FORMAT_INCORRECT) {
        check(!unchangedByMore, "whole block refused as incomplete");
    } else {
        check(unchangedByMore, "block lacking items taken for the write-back");
    }
    return 0;
}
