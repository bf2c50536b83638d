#pragma once
// A receiver's sample ring: N slots, at most N - 1 samples; when full, the oldest are
// overwritten. One writer (the receiver's worker), any number of readers.
//
// A slot holds only what its sample carries: the sample's channel mask, and its values in a
// value store shared by all slots, one sample after the other (the values of a sample follow the
// values of the sample before it). The store holds N x the largest channel count written so far,
// so N - 1 samples always fit whatever their channels; a sample with more channels than any
// before it re-lays the store out once. Five channels thus cost 40 bytes a sample, not the
// sixteen slots a sample may have at most.
//
// The writer fills free slots without the ring mutex and publishes the write position after
// each sample is complete; overwriting, re-laying, resizing, clearing and every read hold the
// ring mutex. The writer also holds the writer mutex for a whole push, and a resize takes it
// first, so a resize never replaces the store under a push in progress.
//
// The store is reserved on the first push (or by an explicit resize); its pages are committed
// only as values are written: a receiver that never streams costs nothing. Whenever the writer
// finds the ring empty, it starts again at the first slot and the front of the store, so a
// reader that keeps up keeps the ring on its first pages: the ring's memory follows its backlog,
// not its capacity. A backlog that reached beyond the first kKeptValueBytes of the store (a
// reader held up for a while) gives the pages past them back once it has drained, so one
// hold-up does not keep its memory for as long as the ring lives.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ZRQVPageBlock.h"
#include "ZRQVSampleBatch.h"
#include "ZRQVTypes.h"

class ZRQVBatchRing {
  public:
    static constexpr int kDefaultSlots = 1048576;
    // The front of the value store kept committed when the ring empties; several times the
    // backlog of a reader that keeps up with a fast stream.
    static constexpr std::size_t kKeptValueBytes = std::size_t{4} << 20;
    static constexpr int kMinSlots = 10;
    static constexpr int kMaxSlots = 20971520;

    explicit ZRQVBatchRing(int slots = kDefaultSlots);

    // Writer. Appends the samples, overwriting the oldest when the ring is full. False when the
    // store could not be allocated (the samples are then lost and counted).
    bool push(const ZRQVSampleBatch* samples, int count);
    // Writer. The same for count samples of one channel mask, whose values lie one sample after
    // the other in values (count x the mask's channel count): a measurement frame as decoded.
    // Stored as push of the samples one by one would store them, in whole runs.
    bool push(std::uint16_t mask, const double* values, int count);

    // Slot count clamped to kMinSlots..kMaxSlots, every stored sample discarded. False (ring and
    // contents kept) when the store cannot be allocated.
    bool resize(int slots);

    void clear();
    int size() const;
    int slotCount() const;
    bool isAllocated() const;

    // The polling read, in one hold of the ring mutex. The newest sample's channel count k
    // decides how many samples fill max values: Oldest takes the oldest ceil(max / k), All takes
    // every stored sample, Newest copies the newest ceil(max / k) and leaves them stored. Their
    // values (or {channel, value} nodes) go to the output in arrival order, at most max in all;
    // with no output the samples are still taken. Nothing is taken when the ring is empty or
    // its newest sample has no channels.
    enum class ReadMode { Oldest, All, Newest };
    struct ReadResult {
        int stored = 0;          // samples in the ring when the read began
        int newestChannels = 0;  // 0 also when the ring was empty
        int samples = 0;         // taken or copied
        int written = 0;         // values or nodes written
    };
    ReadResult read(ReadMode mode, int max, double* values, ZRQV_DataNode* nodes);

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
    // Values the store has room for (slots x the largest channel count so far); 0 before the
    // first push.
    std::int64_t valueCapacity() const;
    // Values from the front of the store written since it was laid out or last gave pages back:
    // the part of it that costs memory.
    std::int64_t touchedValues() const { return m_touched.load(std::memory_order_relaxed); }

  private:
    // A channel mask per slot, and the value store.
    struct Store {
        ZRQVPageBlock masks;
        ZRQVPageBlock values;
    };

    // A position in the ring: the slot and where that slot's values start in the store. Both
    // travel in one atomic word, so a reader never pairs one with the other of another moment.
    struct Position {
        std::uint32_t slot;
        std::uint32_t value;
    };
    static std::uint64_t pack(Position p) { return (std::uint64_t{p.slot} << 32) | p.value; }
    static Position unpack(std::uint64_t word) {
        return {static_cast<std::uint32_t>(word >> 32), static_cast<std::uint32_t>(word)};
    }

    // Reserves masks and store for slots x width values; false when either fails.
    static bool allocate(int slots, int width, Store& store);
    // Ring mutex held: takes over store, laid out for width channels, with values touched.
    void adopt(Store&& store, std::uint32_t slots, int width, std::uint32_t touched);
    bool allocated() const { return static_cast<bool>(m_store.masks); }
    std::uint16_t* masks() const { return m_store.masks.as<std::uint16_t>(); }
    double* values() const { return m_store.values.as<double>(); }
    int stored(Position read, Position write) const {
        return static_cast<int>((m_slotCount + write.slot - read.slot) % m_slotCount);
    }
    int countOf(std::uint32_t slot) const;
    // The position after a sample of count values at p; next() reads the count from the slot.
    Position advance(Position p, int count) const;
    Position next(Position p) const;
    // The position count samples after p (count < slots).
    Position skip(Position p, int count) const;
    Position previous(Position p) const;
    void writeSample(Position at, const ZRQVSampleBatch& sample);
    // Writes count samples of width values each (mask's) from at on; at most slotCount - 1.
    Position writeRun(Position at, std::uint16_t mask, int width, const double* from, int count);
    // The store, laid out for at least width channels; false (count samples lost) when it
    // cannot be allocated. Writer mutex held.
    bool reserveWidth(int width, int count);
    // Writer: an empty ring starts again at the front, and gives back the pages of a backlog
    // that reached beyond the kept front.
    Position rewindWhenEmpty(Position write);
    // Writer: where the next sample goes (rewound when empty), and how many fit there before
    // the oldest must go.
    Position writerStart();
    int freeSlots(Position write) const;
    // Writer, ring full: the next frame most likely brings as many samples (count of width
    // values), written where this one ended over the oldest from read on, whose masks it counts.
    // Their lines are asked for while that frame is parsed and decoded: a store to a line not in
    // the cache must first read it from memory, and the writer's next locked step (the ring
    // mutex's release) would wait for every such store.
    void prefetchNextRun(Position read, Position write, int count, int width) const;
    void copySample(Position at, ZRQVSampleBatch& out) const;
    // Writer, ring mutex held: a store wide enough for width channels, the stored samples kept.
    bool widen(int width);
    Position newestStart(Position write, int count) const;
    int copyOut(Position from, int count, std::vector<ZRQVSampleBatch>& out) const;

    mutable std::mutex m_mutex;
    std::mutex m_writerMutex;
    std::atomic<std::uint64_t> m_read{0};
    std::atomic<std::uint64_t> m_write{0};
    std::uint32_t m_slotCount;
    int m_width = 0;  // channels per slot the store is laid out for
    std::uint32_t m_valueCount = 0;
    Store m_store;
    std::atomic<std::uint32_t> m_touched{0};  // the writer writes, any thread reads
    std::atomic<std::uint64_t> m_lost{0};
};
