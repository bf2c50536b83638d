#include "ZRQVByteRing.h"

#include <algorithm>
#include <cstring>
#include <new>

bool ZRQVByteRing::push(const void* data, std::size_t length) {
    if (length == 0) {
        return true;
    }
    const std::uint32_t write = m_write.load(std::memory_order_relaxed);
    const std::uint32_t used = write - m_read.load(std::memory_order_acquire);
    if (length > kCapacity - used) {
        m_droppedDatagrams.fetch_add(1, std::memory_order_relaxed);
        m_droppedBytes.fetch_add(length, std::memory_order_relaxed);
        return false;
    }
    if (!m_storage) {
        m_storage.reset(new (std::nothrow) std::uint8_t[kCapacity]);
        if (!m_storage) {
            m_droppedDatagrams.fetch_add(1, std::memory_order_relaxed);
            m_droppedBytes.fetch_add(length, std::memory_order_relaxed);
            return false;
        }
        m_allocated.store(true, std::memory_order_release);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint32_t position = write & kMask;
    const std::size_t first = std::min<std::size_t>(length, kCapacity - position);
    std::memcpy(m_storage.get() + position, bytes, first);
    if (first < length) {
        std::memcpy(m_storage.get(), bytes + first, length - first);
    }
    m_write.store(write + static_cast<std::uint32_t>(length), std::memory_order_release);
    return true;
}

std::size_t ZRQVByteRing::pop(void* out, std::size_t max) {
    const std::uint32_t read = m_read.load(std::memory_order_relaxed);
    const std::uint32_t available = m_write.load(std::memory_order_acquire) - read;
    const std::size_t length = std::min<std::size_t>(available, max);
    if (length == 0) {
        return 0;
    }
    auto* bytes = static_cast<std::uint8_t*>(out);
    const std::uint32_t position = read & kMask;
    const std::size_t first = std::min<std::size_t>(length, kCapacity - position);
    std::memcpy(bytes, m_storage.get() + position, first);
    if (first < length) {
        std::memcpy(bytes + first, m_storage.get(), length - first);
    }
    m_read.store(read + static_cast<std::uint32_t>(length), std::memory_order_release);
    return length;
}
