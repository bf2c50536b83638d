#include "ZRQVByteRing.h"

#include <algorithm>
#include <cstring>

ZRQVByteRing::Storage::Storage(std::uint32_t size) : capacity(size), block(size) {}

void ZRQVByteRing::countDrop(std::size_t length) {
    m_droppedDatagrams.fetch_add(1, std::memory_order_relaxed);
    m_droppedBytes.fetch_add(length, std::memory_order_relaxed);
}

bool ZRQVByteRing::ensureStorage(bool large, std::uint32_t used) {
    const std::uint32_t wanted = large ? kCapacity : kSmallCapacity;
    if (m_owned && (m_owned->capacity == wanted || used != 0)) {
        return true;
    }
    // Empty (or never allocated): the consumer has copied out everything it will ever read from
    // the old storage, since it published the read index that made the ring empty only after its
    // copy. It looks at the storage again only after a write index published below.
    auto fresh = std::make_unique<Storage>(wanted);
    if (!fresh->block) {
        return m_owned != nullptr;  // keep the old size rather than nothing
    }
    m_storage.store(fresh.get(), std::memory_order_release);
    m_capacity.store(wanted, std::memory_order_relaxed);
    m_touched.store(0, std::memory_order_relaxed);
    m_owned = std::move(fresh);
    return true;
}

bool ZRQVByteRing::push(const void* data, std::size_t length, bool large) {
    if (length == 0) {
        return true;
    }
    const std::uint32_t write = m_write.load(std::memory_order_relaxed);
    const std::uint32_t used = write - m_read.load(std::memory_order_acquire);
    if (!ensureStorage(large, used)) {
        countDrop(length);
        return false;
    }
    Storage& storage = *m_owned;
    if (length > storage.capacity - used) {
        countDrop(length);
        return false;
    }
    if (used == 0) {
        // The consumer has copied out everything (it publishes the read index after its copy)
        // and looks at the origin again only after the write index published below.
        m_origin.store(write, std::memory_order_relaxed);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint32_t position =
        storage.position(write, m_origin.load(std::memory_order_relaxed));
    const std::size_t first = std::min<std::size_t>(length, storage.capacity - position);
    std::memcpy(storage.bytes() + position, bytes, first);
    std::uint32_t reached = position + static_cast<std::uint32_t>(first);
    if (first < length) {
        std::memcpy(storage.bytes(), bytes + first, length - first);
        reached = storage.capacity;
    }
    if (reached > m_touched.load(std::memory_order_relaxed)) {
        m_touched.store(reached, std::memory_order_relaxed);
    }
    // Sequentially consistent, so that the producer's test for a sleeping consumer after this
    // store and the consumer's emptiness test after announcing its sleep cannot both miss.
    m_write.store(write + static_cast<std::uint32_t>(length), std::memory_order_seq_cst);
    return true;
}

std::size_t ZRQVByteRing::pop(void* out, std::size_t max) {
    const std::uint32_t read = m_read.load(std::memory_order_relaxed);
    const std::uint32_t available = m_write.load(std::memory_order_acquire) - read;
    const std::size_t length = std::min<std::size_t>(available, max);
    if (length == 0) {
        return 0;
    }
    const Storage& storage = *m_storage.load(std::memory_order_acquire);
    auto* bytes = static_cast<std::uint8_t*>(out);
    const std::uint32_t position = storage.position(read, m_origin.load(std::memory_order_relaxed));
    const std::size_t first = std::min<std::size_t>(length, storage.capacity - position);
    std::memcpy(bytes, storage.bytes() + position, first);
    if (first < length) {
        std::memcpy(bytes + first, storage.bytes(), length - first);
    }
    m_read.store(read + static_cast<std::uint32_t>(length), std::memory_order_release);
    return length;
}
