/*
 * Synthesises the measurement stream of one controller: it works out how many samples are due and
 * writes them as big-endian channel values. start() sets an anchor time, pending() compares the
 * time since then with the samples already produced, and appendSamples() writes samples and
 * advances m_produced, which lowers the next pending count. Channel values are computed from the
 * sample's timestamp, the variant and the SYNC and MATH settings in m_math, so channels of one
 * sample agree with each other. A change of pace takes effect inside pending(), so it has to be
 * called before the samples are appended.
 */
#include "zrqvsim/StreamGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "KVSharedConstants.h"
#include "zrqvsim/ReplyFrame.h"

namespace zrqvsim {
namespace {

constexpr std::size_t kMaxDatagram = 2048;
constexpr std::size_t kMeasurementHeader = 4;  // sample count, channel mask

void appendBigEndian32(std::string& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

}  // namespace

// One period in 4096 steps, filled on the first call and shared by all generators; sine() needs
// the size to be a power of two for its mask.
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
    // Fills the shared table now, so the first sample does not bear the cost.
    sineTable();
}

// Returns the samples that fit in one datagram over all its frames together, rounded down. If the
// frames' overhead came to 48 bytes, 5 channels would allow (2048 - 48) / 20 = 100 samples.
int StreamGenerator::maxSamplesPerDatagram(int channels, int frames) {
    if (channels <= 0) {
        return 256 * frames;
    }
    const std::size_t overhead =
        static_cast<std::size_t>(frames) * (ReplyFrame::kOverhead + kMeasurementHeader);
    // Without this check the unsigned subtraction below would wrap to a huge sample count.
    if (overhead >= kMaxDatagram) {
        return 0;
    }
    return static_cast<int>((kMaxDatagram - overhead) / (4 * static_cast<std::size_t>(channels)));
}

StreamGenerator::Pace StreamGenerator::paceOf(int intervalCode, SubSampling subSampling) {
    Pace pace;
    pace.intervalCode = intervalCode;
    pace.subSampling = subSampling;
    pace.intervalUs = samplingIntervalUs(intervalCode);
    // Sub-sampling stretches the time between output samples: 100 us with a count of 4 gives one
    // every 400 us. A count of 0 acts as 1.
    pace.periodUs = pace.intervalUs * std::max<int>(1, subSampling.count);
    return pace;
}

void StreamGenerator::start(Clock::time_point now, int intervalCode, const Peer& peer,
                            SubSampling subSampling) {
    m_peer = peer;
    m_running = true;
    m_pace = paceOf(intervalCode, subSampling);
    m_anchor = now;
    // Nothing is pending right after a start, as the count begins at what was produced before. The
    // sample number is not reset here, so it runs on across restarts.
    m_anchorProduced = m_produced;
    m_carrySamples = 0;
}

std::uint64_t StreamGenerator::pending(Clock::time_point now, int intervalCode,
                                       SubSampling subSampling) {
    if (!m_running) {
        return 0;
    }
    if (intervalCode != m_pace.intervalCode || subSampling != m_pace.subSampling) {
        // Samples already due at the old pace still carry it; the new one starts now.
        const std::uint64_t before = pendingAtCurrentPeriod(now);
        // Remembers how many samples appendSamples() must still write with the old pace before it
        // turns to the new one.
        m_carrySamples = before;
        m_carryPace = m_pace;
        m_pace = paceOf(intervalCode, subSampling);
        m_anchor = now;
        // Counts the carried samples as due at the new anchor. With 50 produced and 3 waiting the
        // base is 53, so the next calls report those 3 plus what the new pace adds.
        m_anchorProduced = m_produced + before;
        return before;
    }
    return pendingAtCurrentPeriod(now);
}

// Derived from the anchor each time, so rounding does not build up. With a 400 us period, 1000 us
// elapsed, a base of 50 and 51 produced, 52 are due and 1 is pending.
std::uint64_t StreamGenerator::pendingAtCurrentPeriod(Clock::time_point now) const {
    const double elapsedUs = std::chrono::duration<double, std::micro>(now - m_anchor).count();
    if (elapsedUs <= 0.0) {
        return 0;
    }
    const auto due = m_anchorProduced + static_cast<std::uint64_t>(elapsedUs / m_pace.periodUs);
    // The comparison keeps the unsigned difference from wrapping when production is level with or
    // ahead of the clock.
    return due > m_produced ? due - m_produced : 0;
}

StreamGenerator::Clock::time_point StreamGenerator::oldestPendingTime() const {
    // The first sample after the anchor is due one full period later, hence the + 1. Carried
    // samples leave m_produced below the base; the signed cast turns that into a negative number,
    // and the time falls at or before the anchor.
    const auto sinceAnchor = static_cast<std::int64_t>(m_produced - m_anchorProduced) + 1;
    const double offsetUs = static_cast<double>(sinceAnchor) * m_pace.periodUs;
    return m_anchor + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double, std::micro>(offsetUs));
}

// Takes cycles, not radians; floor() also brings negative input into range, so -0.25 reads the
// table at 0.75.
double StreamGenerator::sine(double cycles) {
    const double fraction = cycles - std::floor(cycles);
    const auto& table = sineTable();
    // A tiny negative input can round to a fraction of exactly 1.0, giving index 4096; the mask
    // wraps it to 0 instead of reading past the table.
    return table[static_cast<std::size_t>(fraction * table.size()) & (table.size() - 1)];
}

namespace {

// Times 1e6 this is 2147483647, the largest 32-bit value, which marks a reading as invalid with
// either sign.
constexpr double kInvalidReadingMm = 2147.483647;

// Converts to millionths of a millimetre: 1.25 becomes 1250000. The argument must stay within
// kInvalidReadingMm, as a larger result does not fit 32 bits.
std::int32_t micro(double millimetres) {
    return static_cast<std::int32_t>(std::lround(millimetres * 1e6));
}

bool isInvalidReading(double millimetres) {
    return std::abs(millimetres) >= kInvalidReadingMm;
}

bool isInvalidMicro(std::int32_t micrometres) {
    // Takes the absolute value in 64 bits, because that of the smallest 32-bit number does not fit
    // in 32.
    return std::llabs(micrometres) >= 2147483647LL;
}

}  // namespace

// Depends only on the signal passed in and the time, so a slave can work out its host's position
// for the same instant. A held position replaces the wave and may be an invalid reading.
double StreamGenerator::position1(const SyncHostSignal& source, double t) {
    if (source.heldPositionMm) {
        return *source.heldPositionMm;
    }
    return 1.0 + 0.25 * source.variant +
           source.positionWaveMm * sine(source.positionWaveHz * t + 0.1 * source.variant);
}

double StreamGenerator::thickness(double t) {
    // Swings between 0.75 and 0.85 mm with a period of 5 seconds.
    return 0.8 + 0.05 * sine(0.2 * t + 0.3);
}

std::int32_t StreamGenerator::distance2(double t) const {
    if (!m_math.host) {
        // Without a SYNC host the second distance is the first plus the thickness, so their
        // difference is the thickness.
        return micro(position1(hostSignal(0), t) + thickness(t));
    }
    // A SYNC slave's distance 2 is what its host measured for the same sample.
    const SyncHostSignal& host = *m_math.host;
    const double hostPosition = position1(host, t);
    switch (host.measureType) {
        case 1:
            // An invalid position is passed on as it is; adding the thickness would push it past
            // the 32-bit range.
            return isInvalidReading(hostPosition) ? micro(hostPosition)
                                                  : micro(hostPosition + thickness(t));
        case 2:
            return micro(thickness(t));
        default:
            return micro(hostPosition);
    }
}

std::int32_t StreamGenerator::combinedThickness(double t) const {
    if (!m_math.host) {
        return micro(thickness(t));
    }
    // The controller combines the values it outputs, in micrometres, so the channel equals the
    // MATH formula applied to the two distances of the same sample.
    const std::int32_t d1 = micro(position1(hostSignal(0), t));
    const std::int32_t d2 = distance2(t);
    if (isInvalidMicro(d1) || isInvalidMicro(d2)) {
        return micro(-kInvalidReadingMm);
    }
    const double s1 = m_math.sign1 == 1 ? -1.0 : 1.0;
    const double s2 = m_math.sign2 == 1 ? -1.0 : 1.0;
    // The slope is fixed point with 1048576 standing for 1.0. With that slope, sign1 = 1, sign2 =
    // 0, no offset and distances of 1000000 and 1800000, the result is 800000.
    const double slope = m_math.thicknessSlope / 1048576.0;
    const double value = slope * (s1 * d1 + s2 * d2) + m_math.thicknessOffset;
    // Limited to the invalid marks, so a result too large for the channel reads as invalid instead
    // of wrapping.
    return static_cast<std::int32_t>(std::clamp(std::llround(value), -2147483647LL, 2147483647LL));
}

// Channels 0 and 1 are filled in by appendSample() and would give 0 here, like unknown channels.
std::int32_t StreamGenerator::rawValue(int channel, double t, double intervalUs) const {
    const double shift = 0.25 * m_variant;
    const double position = position1(hostSignal(0), t);
    switch (channel) {
        case 2:
            return micro(position);
        case 3:
            return distance2(t);
        case 4:
            return combinedThickness(t);
        case 5:  // statistic 1: a slowly breathing maximum
            return micro(1.5 + shift + 0.02 * sine(0.05 * t));
        case 6:  // statistic 2: peak-to-peak of position 1
            return micro(1.0 + 0.01 * sine(0.07 * t));
        case 7:
            return position > 1.0 + shift ? 1 : 0;
        case 8:
            return static_cast<std::int32_t>(2600 + 300 * sine(0.3 * t));
        case 9:
            return static_cast<std::int32_t>(1900 + 250 * sine(0.4 * t + 0.5));
        case 10:  // laser power, tenths of a percent
            return static_cast<std::int32_t>(505 + 20 * sine(0.1 * t));
        case 11:  // exposure time, 1/40 us
            // Eighty percent of the sampling interval: 100 us gives 3200, which is 80 us. It uses
            // the base interval, not the longer sub-sampling period.
            return static_cast<std::int32_t>(std::lround(40.0 * 0.8 * intervalUs));
        case 12:
            return 0;
        case 13: {  // temperature: value x 0.0625 - 50.0625 degrees
            const double celsius = 36.5 + 0.3 * sine(0.01 * t);
            // Inverts the scale above: 36.5 degrees becomes 86.5625 / 0.0625 = 1385.
            return static_cast<std::int32_t>(std::lround((celsius + 50.0625) / 0.0625));
        }
        default:
            return 0;
    }
}

// Averages the raw samples that end at the timestamp: a count of 4 at 100 us and time 1000 uses
// 1000, 900, 800 and 700. The count must not be 0, which appendSample() ensures by calling only
// for counts above 1.
std::int32_t StreamGenerator::meanValue(int channel, double timestampUs, const Pace& pace) const {
    const int taken = pace.subSampling.count;
    double sum = 0.0;
    for (int k = 0; k < taken; ++k) {
        const double seconds = (timestampUs - k * pace.intervalUs) * 1e-6;
        const std::int32_t value = rawValue(channel, seconds, pace.intervalUs);
        // An invalid reading among them makes the mean invalid: a mean with it is no reading.
        if (isInvalidMicro(value)) {
            return value;
        }
        sum += value;
    }
    return static_cast<std::int32_t>(std::llround(sum / taken));
}

void StreamGenerator::appendSample(std::string& payload, std::uint16_t mask, double timestampUs,
                                   std::uint32_t sampleNumber, const Pace& pace) const {
    const double seconds = timestampUs * 1e-6;
    const bool averaging = pace.subSampling.averaging && pace.subSampling.count > 1;
    // Each round clears the lowest set bit, so channels go out in ascending order, 4 bytes each:
    // mask 0x0015 writes channels 0, 2 and 4.
    for (unsigned bits = mask; bits != 0; bits &= bits - 1) {
        const int channel = std::countr_zero(bits);
        std::uint32_t raw = 0;
        if (channel == 0) {
            // Goes through 64 bits so that the timestamp wraps after 2^32 us, about 71 minutes;
            // converting a larger double straight to 32 bits is undefined.
            raw = static_cast<std::uint32_t>(static_cast<std::uint64_t>(timestampUs));
        } else if (channel == 1) {
            raw = sampleNumber & kSampleNumberMask;
        } else if (averaging && channel <= 4) {
            // The measured distances are what the averaging smooths; states, counters,
            // statistics and the controller's own readings go as they were at the last sample.
            raw = static_cast<std::uint32_t>(meanValue(channel, timestampUs, pace));
        } else {
            raw = static_cast<std::uint32_t>(rawValue(channel, seconds, pace.intervalUs));
        }
        appendBigEndian32(payload, raw);
    }
}

void StreamGenerator::appendSamples(std::string& payload, int count, std::uint16_t mask,
                                    const StreamFault& fault) {
    // The count travels in 16 bits, high byte first: 300 is sent as 0x01, 0x2C.
    const char header[4] = {static_cast<char>(count >> 8), static_cast<char>(count),
                            static_cast<char>(mask >> 8), static_cast<char>(mask)};
    payload.append(header, 4);
    for (int i = 0; i < count; ++i) {
        const bool carried = m_carrySamples > 0;
        // Carried samples are the oldest, so they are written first and with the pace they became
        // due at.
        const Pace& pace = carried ? m_carryPace : m_pace;
        const double timestampUs = nextTimestampUs(pace);
        appendSample(payload, mask, timestampUs, m_sampleNumber, pace);
        m_lastTimestampUs = timestampUs;
        if (carried) {
            --m_carrySamples;
        }
        std::uint32_t step = 1;
        // Simulates lost samples: with gapEvery 10 and gapSkip 2, numbers 0 to 9 are followed by
        // 12. The counter is kept between calls, so the gap need not align with frames.
        if (fault.gapEvery > 0 && ++m_sinceGap >= fault.gapEvery) {
            m_sinceGap = 0;
            step = static_cast<std::uint32_t>(1 + fault.gapSkip);
        }
        m_sampleNumber = (m_sampleNumber + step) & kSampleNumberMask;
        // Goes up by one even at a simulated gap, so skipped numbers do not disturb the pacing.
        ++m_produced;
    }
}

// Builds a one-sample payload with the time and number the next stream sample would have, but
// advances nothing, so the stream keeps its numbering.
std::string StreamGenerator::singleMeasurement(std::uint16_t mask) const {
    std::string payload;
    payload.reserve(4 + 4 * 16);
    const char header[4] = {0, 1, static_cast<char>(mask >> 8), static_cast<char>(mask)};
    payload.append(header, 4);
    appendSample(payload, mask, nextTimestampUs(m_pace), m_sampleNumber, m_pace);
    return payload;
}

}  // namespace zrqvsim
