#pragma once
// Single-producer, single-consumer ring of received bytes between a listener thread and a
// receiver's worker, with free-running 32-bit indexes: the fill level write - read stays right
// across the wrap of the counters because every capacity divides 2^32.
//
// A datagram is taken whole or not at all. Keeping a prefix would let the parser, in the middle
// of a frame, continue into the next datagram that does fit and splice two unrelated frames; the
// frames carry no checksum that could catch it.
//
// Two sizes: 32 MiB while the device streams (about ten seconds of a full stream behind a
// stalled worker), and a small ring otherwise, which holds many replies but costs little for an
// address that never streams (any host may send to the SDK's port). The producer asks for the
// size with every push; the storage changes only while the ring is empty, so the consumer never
// reads from storage that was replaced under it. Storage is reserved on the first push; its
// pages are committed only as the ring writes them.
//
// Whenever the producer finds the ring empty, the next datagram goes to the start of the
// storage (the index it is written at becomes the origin of the positions). A consumer that
// keeps up thus reuses the first pages over and over, and the ring's memory follows the largest
// backlog it has held, not its capacity.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZRQVPageBlock.h"

class ZRQVByteRing {
  public:
    static constexpr std::uint32_t kCapacity = 33554432;
    static constexpr std::uint32_t kSmallCapacity = 262144;

    ZRQVByteRing() = default;
    ZRQVByteRing(const ZRQVByteRing&) = delete;
    ZRQVByteRing& operator=(const ZRQVByteRing&) = delete;

    // Producer side. Appends all length bytes, or nothing when they do not fit (or the storage
    // cannot be allocated); the refused datagram is counted. large: the capacity wanted now (the
    // ring switches to it the next time it is empty).
    bool push(const void* data, std::size_t length, bool large = true);

    // Consumer side. Moves up to max bytes out; returns how many.
    std::size_t pop(void* out, std::size_t max);

    std::uint32_t size() const {
        return m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
    }
    bool empty() const { return size() == 0; }
    // For the consumer's test before it sleeps: ordered against the producer's wake test.
    bool emptySequential() const {
        return m_write.load(std::memory_order_seq_cst) == m_read.load(std::memory_order_seq_cst);
    }
    bool isAllocated() const { return m_capacity.load(std::memory_order_relaxed) != 0; }
    // Bytes of storage held now (0 before the first push).
    std::uint32_t capacity() const { return m_capacity.load(std::memory_order_relaxed); }
    // Bytes from the start of the storage held now that the ring has written at least once:
    // the part of it that costs memory.
    std::uint32_t touchedBytes() const { return m_touched.load(std::memory_order_relaxed); }

    std::uint64_t droppedDatagrams() const { return m_droppedDatagrams.load(); }
    std::uint64_t droppedBytes() const { return m_droppedBytes.load(); }

  private:
    struct Storage {
        explicit Storage(std::uint32_t size);
        std::uint32_t capacity;
        ZRQVPageBlock block;
        std::uint8_t* bytes() const { return block.as<std::uint8_t>(); }
        // Where an index lies in the storage, counted from the origin.
        std::uint32_t position(std::uint32_t index, std::uint32_t origin) const {
            return (index - origin) & (capacity - 1);
        }
    };

    // Producer only: the storage of the wanted size, switched to while the ring is empty.
    bool ensureStorage(bool large, std::uint32_t used);
    void countDrop(std::size_t length);

    // Owned by the producer side, freed when replaced. Published to the consumer through
    // m_storage before the write index that first needs it; the consumer loads it only after it
    // has seen that index.
    std::unique_ptr<Storage> m_owned;
    std::atomic<Storage*> m_storage{nullptr};
    std::atomic<std::uint32_t> m_capacity{0};  // of m_owned, for any thread to read
    std::atomic<std::uint32_t> m_write{0};
    std::atomic<std::uint32_t> m_read{0};
    // The index whose byte lies at the start of the storage. Set by the producer only while the
    // ring is empty, before the write index that first needs it, like the storage itself.
    std::atomic<std::uint32_t> m_origin{0};
    std::atomic<std::uint32_t> m_touched{0};  // producer writes, any thread reads
    std::atomic<std::uint64_t> m_droppedDatagrams{0};
    std::atomic<std::uint64_t> m_droppedBytes{0};
};
