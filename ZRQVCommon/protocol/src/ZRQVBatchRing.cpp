#include "ZRQVBatchRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A sample's few values: copied in fixed-size pieces, which compile to plain moves. A library
// copy (or a string instruction) costs more to start than these copies take.
inline void copyValues(double* to, const double* from, std::uint32_t count) {
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::memcpy(to + i, from + i, 4 * sizeof(double));
    }
    switch (count - i) {
        case 3:
            std::memcpy(to + i, from + i, 3 * sizeof(double));
            break;
        case 2:
            std::memcpy(to + i, from + i, 2 * sizeof(double));
            break;
        case 1:
            to[i] = from[i];
            break;
        default:
            break;
    }
}

// A frame's values into the store, in 16-byte pieces of plain moves. For runs this long the
// library copy takes a string instruction, which in a full ring (lines not in the cache, some
// asked for ahead) measured clearly slower than these moves.
void copyRun(double* to, const double* from, std::uint32_t count) {
    using Piece = double __attribute__((vector_size(16), aligned(8)));
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Piece low;
        Piece high;
        __builtin_memcpy(&low, from + i, sizeof low);
        __builtin_memcpy(&high, from + i + 2, sizeof high);
        __builtin_memcpy(to + i, &low, sizeof low);
        __builtin_memcpy(to + i + 2, &high, sizeof high);
    }
    copyValues(to + i, from + i, count - i);
}

// The channels of count masks in a row: the set bits of their bytes, counted eight bytes at a
// time (the build may not assume the population-count instruction).
std::uint64_t channelsOf(const std::uint16_t* masks, std::uint32_t count) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    std::uint64_t channels = 0;
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, masks + i, sizeof word);
        word -= (word >> 1) & (kOnes * 0x55);
        word = (word & (kOnes * 0x33)) + ((word >> 2) & (kOnes * 0x33));
        word = (word + (word >> 4)) & (kOnes * 0x0F);
        channels += (word * kOnes) >> 56;  // the sum of the eight byte counts
    }
    for (; i < count; ++i) {
        channels += static_cast<std::uint64_t>(channelCount(masks[i]));
    }
    return channels;
}

constexpr int kForReading = 0;
constexpr int kForWriting = 1;

template <int Use>
void prefetchLines(const void* begin, std::size_t bytes) {
    constexpr std::size_t kLineBytes = 64;
    const char* const first = static_cast<const char*>(begin);
    for (std::size_t at = 0; at < bytes; at += kLineBytes) {
        __builtin_prefetch(first + at, Use);
    }
}

}  // namespace

ZRQVBatchRing::ZRQVBatchRing(int slots)
    : m_slotCount(static_cast<std::uint32_t>(std::clamp(slots, kMinSlots, kMaxSlots))) {}

bool ZRQVBatchRing::allocate(int slots, int width, Store& store) {
    const auto count = static_cast<std::size_t>(slots);
    Store fresh{ZRQVPageBlock(count * sizeof(std::uint16_t)),
                ZRQVPageBlock(count * static_cast<std::size_t>(width) * sizeof(double))};
    if (!fresh.masks || !fresh.values) {
        return false;
    }
    store = std::move(fresh);
    return true;
}

void ZRQVBatchRing::adopt(Store&& store, std::uint32_t slots, int width, std::uint32_t touched) {
    m_store = std::move(store);
    m_slotCount = slots;
    m_width = width;
    m_valueCount = slots * static_cast<std::uint32_t>(width);
    m_touched.store(touched, std::memory_order_relaxed);
}

int ZRQVBatchRing::countOf(std::uint32_t slot) const {
    return channelCount(masks()[slot]);
}

ZRQVBatchRing::Position ZRQVBatchRing::advance(Position p, int count) const {
    std::uint32_t slot = p.slot + 1;
    if (slot == m_slotCount) {
        slot = 0;
    }
    std::uint32_t value = p.value + static_cast<std::uint32_t>(count);
    if (value >= m_valueCount) {
        value -= m_valueCount;
    }
    return {slot, value};
}

ZRQVBatchRing::Position ZRQVBatchRing::next(Position p) const {
    return advance(p, countOf(p.slot));
}

ZRQVBatchRing::Position ZRQVBatchRing::skip(Position p, int count) const {
    // The slots' channel counts summed in one pass over their masks, up to the end of the slots
    // and then from their front: no position is taken apart per sample.
    const auto n = static_cast<std::uint32_t>(count);
    const std::uint32_t toEnd = std::min(n, m_slotCount - p.slot);
    const std::uint64_t values =
        channelsOf(masks() + p.slot, toEnd) + channelsOf(masks(), n - toEnd);
    std::uint32_t slot = p.slot + n;
    if (slot >= m_slotCount) {
        slot -= m_slotCount;
    }
    const auto value = static_cast<std::uint32_t>((p.value + values) % m_valueCount);
    return {slot, value};
}

ZRQVBatchRing::Position ZRQVBatchRing::previous(Position p) const {
    const std::uint32_t slot = (p.slot == 0 ? m_slotCount : p.slot) - 1;
    const auto count = static_cast<std::uint32_t>(countOf(slot));
    const std::uint32_t value = p.value >= count ? p.value - count : p.value + m_valueCount - count;
    return {slot, value};
}

void ZRQVBatchRing::writeSample(Position at, const ZRQVSampleBatch& sample) {
    masks()[at.slot] = sample.channelMask();
    const auto count = static_cast<std::uint32_t>(sample.valueCount());
    const std::uint32_t first = std::min(count, m_valueCount - at.value);
    const double* from = sample.data();
    copyValues(values() + at.value, from, first);
    std::uint32_t reached = at.value + first;
    if (first < count) {
        copyValues(values(), from + first, count - first);
        reached = m_valueCount;
    }
    if (reached > m_touched.load(std::memory_order_relaxed)) {
        m_touched.store(reached, std::memory_order_relaxed);
    }
}

ZRQVBatchRing::Position ZRQVBatchRing::writerStart() {
    return rewindWhenEmpty(unpack(m_write.load(std::memory_order_relaxed)));
}

int ZRQVBatchRing::freeSlots(Position write) const {
    return static_cast<int>(m_slotCount) -
           stored(unpack(m_read.load(std::memory_order_acquire)), write) - 1;
}

ZRQVBatchRing::Position ZRQVBatchRing::rewindWhenEmpty(Position write) {
    const std::uint64_t word = pack(write);
    if (word == 0 || m_read.load(std::memory_order_acquire) != word) {
        return write;
    }
    // Readers only move the read position up to the write position, so an empty ring stays
    // empty until this writer pushes; they take both positions under the ring mutex, so they
    // see both rewound or neither.
    std::lock_guard lock(m_mutex);
    m_read.store(0, std::memory_order_relaxed);
    m_write.store(0, std::memory_order_release);
    // Nothing is stored and every read holds the mutex, so no reader is in the pages given back.
    constexpr auto kKeptValues = static_cast<std::uint32_t>(kKeptValueBytes / sizeof(double));
    const std::uint32_t touched = m_touched.load(std::memory_order_relaxed);
    if (touched > kKeptValues) {
        m_store.values.discard(kKeptValueBytes, std::size_t{touched} * sizeof(double));
        // Every sample has a value, so no more slots than values were reached.
        const std::uint32_t slots = std::min(touched, m_slotCount);
        m_store.masks.discard(std::size_t{kKeptValues} * sizeof(std::uint16_t),
                              std::size_t{slots} * sizeof(std::uint16_t));
        m_touched.store(kKeptValues, std::memory_order_relaxed);
    }
    return {0, 0};
}

void ZRQVBatchRing::copySample(Position at, ZRQVSampleBatch& out) const {
    out.setChannels(masks()[at.slot]);
    const auto count = static_cast<std::uint32_t>(out.valueCount());
    const std::uint32_t first = std::min(count, m_valueCount - at.value);
    double* to = out.values();
    copyValues(to, values() + at.value, first);
    if (first < count) {
        copyValues(to + first, values(), count - first);
    }
}

bool ZRQVBatchRing::widen(int width) {
    Store store;
    if (!allocate(static_cast<int>(m_slotCount), width, store)) {
        return false;
    }
    // The stored samples move to the front of the new store, in order.
    Position from = unpack(m_read.load(std::memory_order_relaxed));
    const Position write = unpack(m_write.load(std::memory_order_relaxed));
    const int count = allocated() ? stored(from, write) : 0;
    auto* toMasks = store.masks.as<std::uint16_t>();
    auto* toValues = store.values.as<double>();
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint16_t mask = masks()[from.slot];
        const auto n = static_cast<std::uint32_t>(channelCount(mask));
        toMasks[i] = mask;
        for (std::uint32_t v = 0; v < n; ++v) {
            toValues[value + v] = values()[(from.value + v) % m_valueCount];
        }
        value += n;
        from = next(from);
    }
    adopt(std::move(store), m_slotCount, width, value);
    m_read.store(pack({0, 0}), std::memory_order_release);
    m_write.store(pack({static_cast<std::uint32_t>(count), value}), std::memory_order_release);
    return true;
}

bool ZRQVBatchRing::reserveWidth(int width, int count) {
    if (!allocated() || width > m_width) {
        std::lock_guard lock(m_mutex);
        if (!widen(std::max(width, m_width))) {
            m_lost.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

bool ZRQVBatchRing::push(const ZRQVSampleBatch* samples, int count) {
    if (count <= 0) {
        return true;
    }
    std::lock_guard writer(m_writerMutex);
    int width = 1;
    for (int i = 0; i < count; ++i) {
        width = std::max(width, samples[i].valueCount());
    }
    if (!reserveWidth(width, count)) {
        return false;
    }
    Position write = writerStart();
    const int unlocked = std::min(count, freeSlots(write));
    for (int i = 0; i < unlocked; ++i) {
        writeSample(write, samples[i]);
        write = advance(write, samples[i].valueCount());
        m_write.store(pack(write), std::memory_order_release);
    }
    if (unlocked < count) {
        // The ring is full: each further sample pushes the oldest out. The fill level is taken
        // again under the mutex, since a reader may have emptied the ring meanwhile.
        std::lock_guard lock(m_mutex);
        Position read = unpack(m_read.load(std::memory_order_relaxed));
        std::uint64_t lost = 0;
        for (int i = unlocked; i < count; ++i) {
            if (stored(read, write) == static_cast<int>(m_slotCount) - 1) {
                read = next(read);
                ++lost;
            }
            writeSample(write, samples[i]);
            write = advance(write, samples[i].valueCount());
        }
        m_lost.fetch_add(lost, std::memory_order_relaxed);
        m_read.store(pack(read), std::memory_order_release);
        m_write.store(pack(write), std::memory_order_release);
    }
    return true;
}

ZRQVBatchRing::Position ZRQVBatchRing::writeRun(Position at, std::uint16_t mask, int width,
                                                const double* from, int count) {
    // Slots and values each wrap at most once: count < slots, and count x width < values.
    const auto n = static_cast<std::uint32_t>(count);
    const std::uint32_t slotsToEnd = std::min(n, m_slotCount - at.slot);
    std::fill_n(masks() + at.slot, slotsToEnd, mask);
    std::fill_n(masks(), n - slotsToEnd, mask);
    const std::uint32_t total = n * static_cast<std::uint32_t>(width);
    const std::uint32_t valuesToEnd = std::min(total, m_valueCount - at.value);
    copyRun(values() + at.value, from, valuesToEnd);
    std::uint32_t reached = at.value + valuesToEnd;
    if (valuesToEnd < total) {
        copyRun(values(), from + valuesToEnd, total - valuesToEnd);
        reached = m_valueCount;
    }
    if (reached > m_touched.load(std::memory_order_relaxed)) {
        m_touched.store(reached, std::memory_order_relaxed);
    }
    std::uint32_t slot = at.slot + n;
    if (slot >= m_slotCount) {
        slot -= m_slotCount;
    }
    std::uint32_t value = at.value + total;
    if (value >= m_valueCount) {
        value -= m_valueCount;
    }
    return {slot, value};
}

bool ZRQVBatchRing::push(std::uint16_t mask, const double* from, int count) {
    const int width = channelCount(mask);
    if (count <= 0) {
        return true;
    }
    std::unique_lock writer(m_writerMutex);
    if (width == 0 || count >= static_cast<int>(m_slotCount)) {
        // Samples without values, or more than the ring holds: one by one, as they are rare.
        writer.unlock();
        std::vector<ZRQVSampleBatch> samples(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            samples[static_cast<std::size_t>(i)].setChannels(mask);
            std::copy_n(from + static_cast<std::ptrdiff_t>(i) * width, width,
                        samples[static_cast<std::size_t>(i)].values());
        }
        return push(samples.data(), count);
    }
    if (!reserveWidth(width, count)) {
        return false;
    }
    Position write = writerStart();
    const int unlocked = std::min(count, freeSlots(write));
    if (unlocked > 0) {
        write = writeRun(write, mask, width, from, unlocked);
        m_write.store(pack(write), std::memory_order_release);
    }
    if (unlocked < count) {
        // The ring is full: the oldest go, as many as the rest needs, then the rest is written.
        // The fill level is taken again under the mutex, since a reader may have emptied the
        // ring meanwhile.
        std::lock_guard lock(m_mutex);
        Position read = unpack(m_read.load(std::memory_order_relaxed));
        const int rest = count - unlocked;
        const int lost =
            std::max(0, stored(read, write) + rest - (static_cast<int>(m_slotCount) - 1));
        read = skip(read, lost);
        write = writeRun(write, mask, width, from + static_cast<std::ptrdiff_t>(unlocked) * width,
                         rest);
        // Only the writer counts (under the writer mutex): no locked add, which would wait for
        // the run's stores to reach memory.
        m_lost.store(m_lost.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(lost),
                     std::memory_order_relaxed);
        m_read.store(pack(read), std::memory_order_release);
        m_write.store(pack(write), std::memory_order_release);
        prefetchNextRun(read, write, count, width);
    }
    return true;
}

void ZRQVBatchRing::prefetchNextRun(Position read, Position write, int count, int width) const {
    // Up to the end of the slots and of the store: what would wrap is a few lines at most.
    const auto slots = static_cast<std::uint32_t>(count);
    const std::uint32_t values = slots * static_cast<std::uint32_t>(width);
    prefetchLines<kForWriting>(masks() + write.slot,
                               std::min(slots, m_slotCount - write.slot) * sizeof(std::uint16_t));
    prefetchLines<kForWriting>(this->values() + write.value,
                               std::min(values, m_valueCount - write.value) * sizeof(double));
    prefetchLines<kForReading>(masks() + read.slot,
                               std::min(slots, m_slotCount - read.slot) * sizeof(std::uint16_t));
}

bool ZRQVBatchRing::resize(int slots) {
    const int n = std::clamp(slots, kMinSlots, kMaxSlots);
    std::lock_guard writer(m_writerMutex);
    const int width = std::max(1, m_width);
    Store store;
    if (!allocate(n, width, store)) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    adopt(std::move(store), static_cast<std::uint32_t>(n), width, 0);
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
    return stored(unpack(m_read.load(std::memory_order_relaxed)),
                  unpack(m_write.load(std::memory_order_acquire)));
}

int ZRQVBatchRing::slotCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_slotCount);
}

bool ZRQVBatchRing::isAllocated() const {
    std::lock_guard lock(m_mutex);
    return allocated();
}

std::int64_t ZRQVBatchRing::valueCapacity() const {
    std::lock_guard lock(m_mutex);
    return allocated() ? m_valueCount : 0;
}

ZRQVBatchRing::Position ZRQVBatchRing::newestStart(Position write, int count) const {
    Position p = write;
    for (int i = 0; i < count; ++i) {
        p = previous(p);
    }
    return p;
}

ZRQVBatchRing::ReadResult ZRQVBatchRing::read(ReadMode mode, int max, double* values,
                                              ZRQV_DataNode* nodes) {
    ReadResult result;
    std::lock_guard lock(m_mutex);
    if (!allocated()) {
        return result;
    }
    const Position read = unpack(m_read.load(std::memory_order_relaxed));
    const Position write = unpack(m_write.load(std::memory_order_acquire));
    const int storedNow = stored(read, write);
    if (storedNow == 0) {
        return result;
    }
    const int k = countOf(previous(write).slot);
    result.stored = storedNow;
    result.newestChannels = k;
    if (k == 0) {
        return result;  // nothing is taken
    }
    const int room = std::max(0, max);
    const int wanted = static_cast<int>((std::int64_t{room} + k - 1) / k);
    const int take = mode == ReadMode::All ? storedNow : std::min(wanted, storedNow);
    Position p = mode == ReadMode::Newest ? newestStart(write, take) : read;
    const bool copying = values != nullptr || nodes != nullptr;
    const double* store = this->values();
    int written = 0;
    for (int i = 0; i < take; ++i) {
        if (mode == ReadMode::All && (!copying || written >= room)) {
            p = write;  // nothing more is copied: the rest leaves the ring unread
            break;
        }
        const std::uint16_t mask = masks()[p.slot];
        const int count = channelCount(mask);
        const int n = std::min(count, room - written);
        if (n > 0 && copying) {
            // The values of a sample lie together unless they wrap at the end of the store.
            const double* from = store + p.value;
            const bool wraps = p.value + static_cast<std::uint32_t>(n) > m_valueCount;
            if (values != nullptr) {
                if (!wraps) {
                    copyValues(values + written, from, static_cast<std::uint32_t>(n));
                } else {
                    for (int c = 0; c < n; ++c) {
                        values[written + c] =
                            store[(p.value + static_cast<std::uint32_t>(c)) % m_valueCount];
                    }
                }
            } else {
                unsigned bits = mask;
                ZRQV_DataNode* out = nodes + written;
                for (int c = 0; c < n; ++c) {
                    out[c].channel = std::countr_zero(bits);
                    out[c].value =
                        wraps ? store[(p.value + static_cast<std::uint32_t>(c)) % m_valueCount]
                              : from[c];
                    bits &= bits - 1;
                }
            }
            written += n;
        }
        p = advance(p, count);
    }
    if (mode != ReadMode::Newest) {
        m_read.store(pack(p), std::memory_order_release);
    }
    result.samples = take;
    result.written = written;
    return result;
}

bool ZRQVBatchRing::latest(ZRQVSampleBatch& out) const {
    std::lock_guard lock(m_mutex);
    const Position read = unpack(m_read.load(std::memory_order_relaxed));
    const Position write = unpack(m_write.load(std::memory_order_acquire));
    if (!allocated() || stored(read, write) == 0) {
        return false;
    }
    copySample(previous(write), out);
    return true;
}

int ZRQVBatchRing::copyOut(Position from, int count, std::vector<ZRQVSampleBatch>& out) const {
    out.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        copySample(from, out[static_cast<std::size_t>(i)]);
        from = next(from);
    }
    return count;
}

int ZRQVBatchRing::takeOldest(int maxSamples, std::vector<ZRQVSampleBatch>& out) {
    std::lock_guard lock(m_mutex);
    const Position read = unpack(m_read.load(std::memory_order_relaxed));
    const Position write = unpack(m_write.load(std::memory_order_acquire));
    const int count = allocated() ? std::clamp(maxSamples, 0, stored(read, write)) : 0;
    copyOut(read, count, out);
    Position end = read;
    for (int i = 0; i < count; ++i) {
        end = next(end);
    }
    m_read.store(pack(end), std::memory_order_release);
    return count;
}

int ZRQVBatchRing::takeAll(std::vector<ZRQVSampleBatch>& out) {
    std::lock_guard lock(m_mutex);
    const Position read = unpack(m_read.load(std::memory_order_relaxed));
    const Position write = unpack(m_write.load(std::memory_order_acquire));
    const int count = allocated() ? copyOut(read, stored(read, write), out) : copyOut(read, 0, out);
    m_read.store(pack(write), std::memory_order_release);
    return count;
}

int ZRQVBatchRing::copyNewest(int maxSamples, std::vector<ZRQVSampleBatch>& out) const {
    std::lock_guard lock(m_mutex);
    const Position read = unpack(m_read.load(std::memory_order_relaxed));
    const Position write = unpack(m_write.load(std::memory_order_acquire));
    const int count = allocated() ? std::clamp(maxSamples, 0, stored(read, write)) : 0;
    return copyOut(newestStart(write, count), count, out);
}
