/*
 * Fills one sample's batch and copies it out, pairing each value with its channel by walking the
 * mask's set bits upward.
 */
#include "ZRQVSampleBatch.h"

#include <algorithm>
#include <bit>
#include <cstring>

int ZRQVSampleBatch::copyValues(double* out, int max) const {
    // A negative max becomes 0, so nothing is copied.
    const int n = std::clamp(max, 0, static_cast<int>(m_count));
    std::memcpy(out, m_values, static_cast<std::size_t>(n) * sizeof(double));
    return n;
}

int ZRQVSampleBatch::copyNodes(ZRQV_DataNode* out, int max) const {
    const int n = std::clamp(max, 0, static_cast<int>(m_count));
    unsigned mask = m_mask;
    for (int i = 0; i < n; ++i) {
        out[i].channel = std::countr_zero(mask);
        out[i].value = m_values[i];
        // Drops the lowest set bit: mask 0b1010 gives channel 1, then 0b1000 gives channel 3.
        mask &= mask - 1;
    }
    return n;
}

void ZRQVSampleBatch::setChannels(std::uint16_t mask) {
    m_mask = mask;
    m_count = static_cast<std::uint8_t>(channelCount(mask));
}

void ZRQVSampleBatch::assign(const ZRQVSampleBatch& other) {
    m_mask = other.m_mask;
    m_count = other.m_count;
    std::memcpy(m_values, other.m_values, sizeof(double) * other.m_count);
}
