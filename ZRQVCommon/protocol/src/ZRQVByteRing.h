#pragma once
// Single-producer, single-consumer ring of received bytes between a listener thread and a
// receiver's worker. 32 MiB with free-running 32-bit indexes: the fill level write - read stays
// right across the wrap of the counters because the capacity divides 2^32.
//
// A datagram is taken whole or not at all. Keeping a prefix would let the parser, in the middle
// of a frame, continue into the next datagram that does fit and splice two unrelated frames; the
// frames carry no checksum that could catch it.
//
// The storage is allocated on the first push, so a receiver that never gets data (the broadcast
// route, a discovery probe) costs no memory; it is allocated without zero-filling, so pages are
// committed only as the ring is written.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ZRQVByteRing {
  public:
    static constexpr std::uint32_t kCapacity = 33554432;
    static constexpr std::uint32_t kMask = kCapacity - 1;

    // Producer side. Appends all length bytes, or nothing when they do not fit (or the storage
    // cannot be allocated); the refused datagram is counted.
    bool push(const void* data, std::size_t length);

    // Consumer side. Moves up to max bytes out; returns how many.
    std::size_t pop(void* out, std::size_t max);

    std::uint32_t size() const {
        return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
    }
    bool empty() const { return size() == 0; }
    bool isAllocated() const { return m_allocated.load(std::memory_order_acquire); }

    std::uint64_t droppedDatagrams() const { return m_droppedDatagrams.load(); }
    std::uint64_t droppedBytes() const { return m_droppedBytes.load(); }

  private:
    // Written by the producer before the first write index it publishes, read by the consumer
    // only after it has seen that index.
    std::unique_ptr<std::uint8_t[]> m_storage;
    std::atomic<bool> m_allocated{false};
    std::atomic<std::uint32_t> m_write{0};
    std::atomic<std::uint32_t> m_read{0};
    std::atomic<std::uint64_t> m_droppedDatagrams{0};
    std::atomic<std::uint64_t> m_droppedBytes{0};
};
