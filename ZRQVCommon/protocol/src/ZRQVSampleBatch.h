#pragma once
// The converted values of one sample, one per data channel present in its frame, in ascending
// channel order. The channels are kept as the frame's 16-bit output-data mask: every value of a
// sample belongs to a set bit, lowest bit first.
//
// The values live inline (at most 16, one per mask bit), so a list of batches reused from frame
// to frame never allocates. The sample ring does not keep batches: it keeps only the values a
// sample carries. Value-initialise ({}) a batch that must start empty.

#include <cstdint>

#include "ZRQVTypes.h"

// The number of channels of a 16-bit output-data mask. A table, since the build may not assume
// the processor's population-count instruction and this runs for every sample.
inline int channelCount(std::uint16_t mask) {
    static constexpr auto kBits = [] {
        struct Table {
            std::uint8_t bits[256];
        } table{};
        for (int i = 0; i < 256; ++i) {
            table.bits[i] = static_cast<std::uint8_t>((i & 1) + ((i >> 1) & 1) + ((i >> 2) & 1) +
                                                      ((i >> 3) & 1) + ((i >> 4) & 1) +
                                                      ((i >> 5) & 1) + ((i >> 6) & 1) + (i >> 7));
        }
        return table;
    }();
    return kBits.bits[mask & 0xFF] + kBits.bits[mask >> 8];
}

class ZRQVSampleBatch {
  public:
    static constexpr int kMaxChannels = 16;

    int valueCount() const { return m_count; }
    std::uint16_t channelMask() const { return m_mask; }
    double value(int index) const { return m_values[index]; }

    // Copies min(count, max) values; returns that number.
    int copyValues(double* out, int max) const;
    // Copies min(count, max) {channel, value} pairs; returns that number.
    int copyNodes(ZRQV_DataNode* out, int max) const;

    // Starts a sample of the channels of mask; the caller then fills values()[0..count-1].
    void setChannels(std::uint16_t mask);
    double* values() { return m_values; }
    const double* data() const { return m_values; }

    // Copies only the used part of other.
    void assign(const ZRQVSampleBatch& other);

    void clear() {
        m_mask = 0;
        m_count = 0;
    }

  private:
    std::uint16_t m_mask;
    std::uint8_t m_count;
    double m_values[kMaxChannels];
};
