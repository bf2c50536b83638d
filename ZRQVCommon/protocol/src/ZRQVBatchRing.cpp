#include "ZRQVBatchRing.h"

#include <algorithm>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<ZRQVSampleBatch> &&
                  std::is_trivially_default_constructible_v<ZRQVSampleBatch>,
              "ring slots come from calloc and must need no construction");

ZRQVBatchRing::ZRQVBatchRing(int slots) : m_slotCount(std::clamp(slots, kMinSlots, kMaxSlots)) {}

ZRQVBatchRing::Slots ZRQVBatchRing::allocate(int slots) {
    // calloc hands large blocks out as fresh zero pages: nothing is touched until written, and a
    // zero slot is an empty sample.
    return Slots(static_cast<ZRQVSampleBatch*>(
        std::calloc(static_cast<std::size_t>(slots), sizeof(ZRQVSampleBatch))));
}

bool ZRQVBatchRing::push(const ZRQVSampleBatch* samples, int count) {
    if (count <= 0) {
        return true;
    }
    std::lock_guard writer(m_writerMutex);
    if (!m_slots) {
        Slots slots = allocate(m_slotCount);
        if (!slots) {
            m_lost.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
            return false;
        }
        std::lock_guard lock(m_mutex);
        m_slots = std::move(slots);
    }
    const int n = m_slotCount;
    int write = m_write.load(std::memory_order_relaxed);
    const int free = n - stored(m_read.load(std::memory_order_acquire), write) - 1;
    const int unlocked = std::min(count, free);
    for (int i = 0; i < unlocked; ++i) {
        m_slots[write].assign(samples[i]);
        if (++write == n) {
            write = 0;
        }
        m_write.store(write, std::memory_order_release);
    }
    if (unlocked < count) {
        // The ring is full: the rest pushes the oldest out. The fill level is taken again under
        // the mutex, since a reader may have emptied the ring meanwhile.
        std::lock_guard lock(m_mutex);
        const int rest = count - unlocked;
        const int before = stored(m_read.load(std::memory_order_relaxed), write);
        for (int i = unlocked; i < count; ++i) {
            m_slots[write].assign(samples[i]);
            if (++write == n) {
                write = 0;
            }
        }
        const int kept = std::min(before + rest, n - 1);
        m_lost.fetch_add(static_cast<std::uint64_t>(before + rest - kept),
                         std::memory_order_relaxed);
        m_read.store((write - kept + n) % n, std::memory_order_release);
        m_write.store(write, std::memory_order_release);
    }
    return true;
}

bool ZRQVBatchRing::resize(int slots) {
    const int n = std::clamp(slots, kMinSlots, kMaxSlots);
    Slots fresh = allocate(n);
    if (!fresh) {
        return false;
    }
    std::lock_guard writer(m_writerMutex);
    std::lock_guard lock(m_mutex);
    m_slots = std::move(fresh);
    m_slotCount = n;
    m_read.store(0, std::memory_order_relaxed);
    m_write.store(0, std::memory_order_relaxed);
    return true;
}

void ZRQVBatchRing::clear() {
    std::lock_guard lock(m_mutex);
    m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release);
}

int ZRQVBatchRing::size() const {
    std::lock_guard lock(m_mutex);
    return stored(m_read.load(std::memory_order_relaxed), m_write.load(std::memory_order_acquire));
}

int ZRQVBatchRing::slotCount() const {
    std::lock_guard lock(m_mutex);
    return m_slotCount;
}

bool ZRQVBatchRing::isAllocated() const {
    std::lock_guard lock(m_mutex);
    return m_slots != nullptr;
}

bool ZRQVBatchRing::latest(ZRQVSampleBatch& out) const {
    std::lock_guard lock(m_mutex);
    const int read = m_read.load(std::memory_order_relaxed);
    const int write = m_write.load(std::memory_order_acquire);
    if (read == write) {
        return false;
    }
    out.assign(m_slots[(write + m_slotCount - 1) % m_slotCount]);
    return true;
}

int ZRQVBatchRing::copyOut(int from, int count, std::vector<ZRQVSampleBatch>& out) const {
    out.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i)].assign(m_slots[(from + i) % m_slotCount]);
    }
    return count;
}

int ZRQVBatchRing::takeOldest(int maxSamples, std::vector<ZRQVSampleBatch>& out) {
    std::lock_guard lock(m_mutex);
    const int read = m_read.load(std::memory_order_relaxed);
    const int write = m_write.load(std::memory_order_acquire);
    const int count = std::clamp(maxSamples, 0, stored(read, write));
    copyOut(read, count, out);
    m_read.store((read + count) % m_slotCount, std::memory_order_release);
    return count;
}

int ZRQVBatchRing::takeAll(std::vector<ZRQVSampleBatch>& out) {
    std::lock_guard lock(m_mutex);
    const int read = m_read.load(std::memory_order_relaxed);
    const int write = m_write.load(std::memory_order_acquire);
    const int count = copyOut(read, stored(read, write), out);
    m_read.store(write, std::memory_order_release);
    return count;
}

int ZRQVBatchRing::copyNewest(int maxSamples, std::vector<ZRQVSampleBatch>& out) const {
    std::lock_guard lock(m_mutex);
    const int read = m_read.load(std::memory_order_relaxed);
    const int write = m_write.load(std::memory_order_acquire);
    const int count = std::clamp(maxSamples, 0, stored(read, write));
    return copyOut((write + m_slotCount - count) % m_slotCount, count, out);
}
