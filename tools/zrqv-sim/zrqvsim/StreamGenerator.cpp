#include "zrqvsim/StreamGenerator.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "KVSharedConstants.h"
#include "zrqvsim/ReplyFrame.h"

namespace zrqvsim {
namespace {

constexpr std::uint32_t kSampleNumberMask = 0x3FFFFFFF;
constexpr std::size_t kMaxDatagram = 2048;
constexpr std::size_t kMeasurementHeader = 4;  // sample count, channel mask

void appendBigEndian32(std::string& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

}  // namespace

const std::array<float, 4096>& StreamGenerator::sineTable() {
    static const std::array<float, 4096> table = [] {
        std::array<float, 4096> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = static_cast<float>(
                std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / values.size()));
        }
        return values;
    }();
    return table;
}

StreamGenerator::StreamGenerator(int variant) : m_variant(variant) {
    sineTable();
}

int StreamGenerator::maxSamplesPerDatagram(int channels, int frames) {
    if (channels <= 0) {
        return 256 * frames;
    }
    const std::size_t overhead =
        static_cast<std::size_t>(frames) * (ReplyFrame::kOverhead + kMeasurementHeader);
    if (overhead >= kMaxDatagram) {
        return 0;
    }
    return static_cast<int>((kMaxDatagram - overhead) / (4 * static_cast<std::size_t>(channels)));
}

void StreamGenerator::start(Clock::time_point now, int intervalCode, const Peer& peer) {
    m_peer = peer;
    m_running = true;
    m_intervalCode = intervalCode;
    m_periodUs = samplingIntervalUs(intervalCode);
    m_anchor = now;
    m_anchorProduced = m_produced;
    m_carrySamples = 0;
}

std::uint64_t StreamGenerator::pending(Clock::time_point now, int intervalCode) {
    if (!m_running) {
        return 0;
    }
    if (intervalCode != m_intervalCode) {
        // Samples already due at the old period still carry the old period; the new one
        // starts now.
        const std::uint64_t before = pendingAtCurrentPeriod(now);
        m_carrySamples = before;
        m_carryPeriodUs = m_periodUs;
        m_intervalCode = intervalCode;
        m_periodUs = samplingIntervalUs(intervalCode);
        m_anchor = now;
        m_anchorProduced = m_produced + before;
        return before;
    }
    return pendingAtCurrentPeriod(now);
}

std::uint64_t StreamGenerator::pendingAtCurrentPeriod(Clock::time_point now) const {
    const double elapsedUs = std::chrono::duration<double, std::micro>(now - m_anchor).count();
    if (elapsedUs <= 0.0) {
        return 0;
    }
    const auto due = m_anchorProduced + static_cast<std::uint64_t>(elapsedUs / m_periodUs);
    return due > m_produced ? due - m_produced : 0;
}

StreamGenerator::Clock::time_point StreamGenerator::oldestPendingTime() const {
    const auto sinceAnchor = static_cast<std::int64_t>(m_produced - m_anchorProduced) + 1;
    const double offsetUs = static_cast<double>(sinceAnchor) * m_periodUs;
    return m_anchor + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double, std::micro>(offsetUs));
}

double StreamGenerator::sine(double cycles) const {
    const double fraction = cycles - std::floor(cycles);
    const auto& table = sineTable();
    return table[static_cast<std::size_t>(fraction * table.size()) & (table.size() - 1)];
}

std::int32_t StreamGenerator::rawValue(int channel, double t) const {
    const double shift = 0.25 * m_variant;
    const double position1 =
        m_heldPositionMm
            ? *m_heldPositionMm
            : 1.0 + shift + m_positionWaveMm * sine(m_positionWaveHz * t + 0.1 * m_variant);
    const double thickness = 0.8 + 0.05 * sine(0.2 * t + 0.3);
    const auto micro = [](double millimetres) {
        return static_cast<std::int32_t>(std::lround(millimetres * 1e6));
    };
    switch (channel) {
        case 2:
            return micro(position1);
        case 3:
            return micro(position1 + thickness);
        case 4:
            return micro(thickness);
        case 5:  // statistic 1: a slowly breathing maximum
            return micro(1.5 + shift + 0.02 * sine(0.05 * t));
        case 6:  // statistic 2: peak-to-peak of position 1
            return micro(1.0 + 0.01 * sine(0.07 * t));
        case 7:
            return position1 > 1.0 + shift ? 1 : 0;
        case 8:
            return static_cast<std::int32_t>(2600 + 300 * sine(0.3 * t));
        case 9:
            return static_cast<std::int32_t>(1900 + 250 * sine(0.4 * t + 0.5));
        case 10:  // laser power, tenths of a percent
            return static_cast<std::int32_t>(505 + 20 * sine(0.1 * t));
        case 11:  // exposure time, 1/40 us
            return static_cast<std::int32_t>(std::lround(40.0 * 0.8 * m_periodUs));
        case 12:
            return 0;
        case 13: {  // temperature: value x 0.0625 - 50.0625 degrees
            const double celsius = 36.5 + 0.3 * sine(0.01 * t);
            return static_cast<std::int32_t>(std::lround((celsius + 50.0625) / 0.0625));
        }
        default:
            return 0;
    }
}

void StreamGenerator::appendSample(std::string& payload, std::uint16_t mask, double timestampUs,
                                   std::uint32_t sampleNumber) const {
    const double seconds = timestampUs * 1e-6;
    for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
        const int channel = std::countr_zero(bits);
        std::uint32_t raw = 0;
        if (channel == 0) {
            raw = static_cast<std::uint32_t>(static_cast<std::uint64_t>(timestampUs));
        } else if (channel == 1) {
            raw = sampleNumber & kSampleNumberMask;
        } else {
            raw = static_cast<std::uint32_t>(rawValue(channel, seconds));
        }
        appendBigEndian32(payload, raw);
    }
}

void StreamGenerator::appendSamples(std::string& payload, int count, std::uint16_t mask,
                                    const StreamFault& fault) {
    const char header[4] = {static_cast<char>(count >> 8), static_cast<char>(count),
                            static_cast<char>(mask >> 8), static_cast<char>(mask)};
    payload.append(header, 4);
    for (int i = 0; i < count; ++i) {
        appendSample(payload, mask, m_timestampUs, m_sampleNumber);
        if (m_carrySamples > 0) {
            --m_carrySamples;
            m_timestampUs += m_carryPeriodUs;
        } else {
            m_timestampUs += m_periodUs;
        }
        std::uint32_t step = 1;
        if (fault.gapEvery > 0 && ++m_sinceGap >= fault.gapEvery) {
            m_sinceGap = 0;
            step = static_cast<std::uint32_t>(1 + fault.gapSkip);
        }
        m_sampleNumber = (m_sampleNumber + step) & kSampleNumberMask;
        ++m_produced;
    }
}

std::string StreamGenerator::singleMeasurement(std::uint16_t mask) const {
    std::string payload;
    payload.reserve(4 + 4 * 16);
    const char header[4] = {0, 1, static_cast<char>(mask >> 8), static_cast<char>(mask)};
    payload.append(header, 4);
    appendSample(payload, mask, m_timestampUs, m_sampleNumber);
    return payload;
}

}  // namespace zrqvsim
