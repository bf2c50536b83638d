#pragma once
// A receiver's sample ring: N slots of ZRQVSampleBatch, at most N - 1 samples; when full, the
// oldest are overwritten. One writer (the receiver's worker), any number of readers.
//
// The writer fills free slots without the ring mutex and publishes the write index after each
// slot is complete; overwriting, resizing, clearing and every read hold the ring mutex. The
// writer also holds the writer mutex for a whole push, and a resize takes it first, so a resize
// never replaces the slots under a push in progress.
//
// The slots are allocated on the first push (or by an explicit resize) from zero-filled pages
// that are committed only as slots are written: a receiver that never streams costs nothing.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "ZRQVSampleBatch.h"

class ZRQVBatchRing {
  public:
    static constexpr int kDefaultSlots = 1048576;
    static constexpr int kMinSlots = 10;
    static constexpr int kMaxSlots = 20971520;

    explicit ZRQVBatchRing(int slots = kDefaultSlots);

    // Writer. Appends the samples, overwriting the oldest when the ring is full. False when the
    // slots could not be allocated (the samples are then lost and counted).
    bool push(const ZRQVSampleBatch* samples, int count);

    // Slot count clamped to kMinSlots..kMaxSlots, every stored sample discarded. False (ring and
    // contents kept) when the slots cannot be allocated.
    bool resize(int slots);

    void clear();
    int size() const;
    int slotCount() const;
    bool isAllocated() const;

    // Copies the newest sample; false when the ring is empty.
    bool latest(ZRQVSampleBatch& out) const;
    // Moves the oldest min(maxSamples, stored) samples into out (resized to fit).
    int takeOldest(int maxSamples, std::vector<ZRQVSampleBatch>& out);
    // Moves every stored sample into out.
    int takeAll(std::vector<ZRQVSampleBatch>& out);
    // Copies the newest min(maxSamples, stored) samples into out, oldest of them first; the ring
    // keeps them.
    int copyNewest(int maxSamples, std::vector<ZRQVSampleBatch>& out) const;

    // Samples lost to overwriting or to a failed allocation.
    std::uint64_t lostSamples() const { return m_lost.load(std::memory_order_relaxed); }

  private:
    struct FreeDeleter {
        void operator()(ZRQVSampleBatch* slots) const { std::free(slots); }
    };
    using Slots = std::unique_ptr<ZRQVSampleBatch[], FreeDeleter>;

    static Slots allocate(int slots);
    int stored(int read, int write) const { return (m_slotCount + write - read) % m_slotCount; }
    int copyOut(int from, int count, std::vector<ZRQVSampleBatch>& out) const;

    mutable std::mutex m_mutex;
    std::mutex m_writerMutex;
    std::atomic<int> m_read{0};
    std::atomic<int> m_write{0};
    int m_slotCount;
    Slots m_slots;
    std::atomic<std::uint64_t> m_lost{0};
};
