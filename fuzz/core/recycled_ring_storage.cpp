// The receiver allocates its 32 MiB byte ring on the first datagram and frees it when it is
// destroyed: once per input here. Under AddressSanitizer every free of the ring marks the whole
// block in shadow memory (4 MiB written), which alone cost twenty times the parsing.
//
// Array allocations of exactly the ring's size are therefore served from a few mappings kept for
// the whole run, each between two inaccessible pages so that an access past either end still
// faults. Every other array allocation goes to malloc, which the sanitizer checks as before.

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "ZRQVByteRing.h"

namespace {

struct RingMapping {
    std::uint8_t* storage = nullptr;
    bool inUse = false;
};

std::mutex& mappingMutex() {
    static std::mutex mutex;
    return mutex;
}

std::array<RingMapping, 4>& mappings() {
    static std::array<RingMapping, 4> all;
    return all;
}

std::uint8_t* mapGuarded(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* base = ::mmap(nullptr, size + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return nullptr;
    }
    auto* storage = static_cast<std::uint8_t*>(base) + page;
    if (::mprotect(storage, size, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(base, size + 2 * page);
        return nullptr;
    }
    return storage;
}

void* takeRingStorage() {
    std::lock_guard lock(mappingMutex());
    for (RingMapping& mapping : mappings()) {
        if (mapping.storage != nullptr && !mapping.inUse) {
            mapping.inUse = true;
            return mapping.storage;
        }
    }
    for (RingMapping& mapping : mappings()) {
        if (mapping.storage == nullptr) {
            mapping.storage = mapGuarded(ZRQVByteRing::kCapacity);
            if (mapping.storage == nullptr) {
                return nullptr;
            }
            mapping.inUse = true;
            return mapping.storage;
        }
    }
    return nullptr;
}

bool giveBackRingStorage(void* pointer) {
    std::lock_guard lock(mappingMutex());
    for (RingMapping& mapping : mappings()) {
        if (mapping.storage == pointer) {
            mapping.inUse = false;
            return true;
        }
    }
    return false;
}

void* allocateArray(std::size_t size) noexcept {
    if (size == ZRQVByteRing::kCapacity) {
        if (void* storage = takeRingStorage()) {
            return storage;
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

void releaseArray(void* pointer) noexcept {
    if (pointer != nullptr && !giveBackRingStorage(pointer)) {
        std::free(pointer);
    }
}

}  // namespace

void* operator new[](std::size_t size) {
    if (void* pointer = allocateArray(size)) {
        return pointer;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateArray(size);
}

void operator delete[](void* pointer) noexcept {
    releaseArray(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept {
    releaseArray(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    releaseArray(pointer);
}
