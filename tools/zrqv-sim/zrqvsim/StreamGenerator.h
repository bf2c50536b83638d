#pragma once
// The measurement stream of one controller: pacing on the steady clock and plausible values.
//
// Sample i is due at start + i x period; the pump asks how many samples are due and packs them
// into data frames. The period is the sampling interval, times the count of the time-domain
// sub-sampling when that is on: the controller then sends one sample per count it takes, the
// last of them (nearest point) or their mean (averaging), each with its own sample number (the
// count goes on by one per sample sent) and the time stamp of the last sample taken. A change of
// the interval or of the sub-sampling re-anchors the pacing at that moment, so the rate follows
// the new period without a burst. The values are smooth functions of the sample's own timestamp,
// so they look the same whatever the datagram boundaries are.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "zrqvsim/Faults.h"
#include "zrqvsim/Transport.h"

namespace zrqvsim {

// What a SYNC protocol host sends its slave with each sample: enough to compute the host's
// measured value for any moment, since the values are functions of time.
struct SyncHostSignal {
    int variant = 0;
    double positionWaveHz = 0.5;
    double positionWaveMm = 0.5;
    std::optional<double> heldPositionMm;
    std::uint8_t measureType = 0;  // 0 position 1, 1 position 2, 2 thickness
};

// The MATH combination a controller applies to its thickness channel while it is a SYNC slave
// taking the host's data as its distance 2: thickness = map(s1 x distance 1 + s2 x distance 2),
// the thickness map being slope x value + offset.
struct MathInputs {
    std::optional<SyncHostSignal> host;  // none: distance 2 and thickness are the controller's own
    std::uint8_t sign1 = 0;              // 0 "+", 1 "-"
    std::uint8_t sign2 = 0;
    std::int32_t thicknessSlope = 0x00100000;  // x 2^20
    std::int32_t thicknessOffset = 0;          // x 1e6
};

// How a controller thins the samples it takes before sending them (time-domain sub-sampling).
struct SubSampling {
    std::uint16_t count = 1;  // one sample sent per count taken; 0 and 1 send every sample
    bool averaging = false;   // the mean of the count samples; otherwise the last of them
    bool operator==(const SubSampling&) const = default;

    // From the controller's setting: mode 0 none, 2 averaging, any other nearest point.
    static SubSampling of(std::uint8_t mode, std::uint16_t count) {
        return mode == 0 ? SubSampling{} : SubSampling{count, mode == 2};
    }
};

class StreamGenerator {
  public:
    using Clock = std::chrono::steady_clock;
    // The sample counter has 30 bits and runs over to 0.
    static constexpr std::uint32_t kSampleNumberMask = 0x3FFFFFFF;

    // variant shifts the values (and their phase) so several controllers differ.
    explicit StreamGenerator(int variant = 0);

    void start(Clock::time_point now, int intervalCode, const Peer& peer,
               SubSampling subSampling = {});
    void stop() { m_running = false; }
    bool running() const { return m_running; }
    const Peer& peer() const { return m_peer; }

    // Frequency and amplitude (millimetres) of the sine that position 1 follows.
    void setPositionWave(double hz, double amplitudeMm) {
        m_positionWaveHz = hz;
        m_positionWaveMm = amplitudeMm;
    }
    // A value position 1 holds instead of its wave; none: the wave.
    void setHeldPosition(std::optional<double> millimetres) { m_heldPositionMm = millimetres; }
    void setMath(const MathInputs& math) { m_math = math; }
    // What this controller sends its slave while it is a SYNC protocol host.
    SyncHostSignal hostSignal(std::uint8_t measureType) const {
        return {m_variant, m_positionWaveHz, m_positionWaveMm, m_heldPositionMm, measureType};
    }

    // The next sample is stamped 0.
    void resetTimestamp() { m_lastTimestampUs.reset(); }
    void resetSampleNumber() { m_sampleNumber = 0; }
    // The next sample carries this number (its low 30 bits, as the counter has); the count goes
    // on from it.
    void setNextSampleNumber(std::uint32_t number) { m_sampleNumber = number & kSampleNumberMask; }

    // Samples due by now and not yet produced, at the interval and sub-sampling the controller
    // holds now.
    std::uint64_t pending(Clock::time_point now, int intervalCode, SubSampling subSampling);
    // When the oldest pending sample fell due.
    Clock::time_point oldestPendingTime() const;
    // Microseconds between two samples sent, as the last pending() or start() set it.
    double outputPeriodUs() const { return m_pace.periodUs; }

    // Appends a measurement payload (count, mask, values) of count samples and advances the
    // stream by them.
    void appendSamples(std::string& payload, int count, std::uint16_t mask,
                       const StreamFault& fault);
    // A payload of one sample taken now, without advancing the stream (single measurement).
    std::string singleMeasurement(std::uint16_t mask) const;

    std::uint64_t producedSamples() const { return m_produced; }
    std::uint32_t nextSampleNumber() const { return m_sampleNumber; }

    // Largest number of samples of the given channel count that fit a 2048-byte datagram
    // carrying that many data frames.
    static int maxSamplesPerDatagram(int channels, int frames = 1);

  private:
    struct Pace {
        int intervalCode = 0;
        SubSampling subSampling;
        double intervalUs = 1000.0;  // between two samples taken
        double periodUs = 1000.0;    // between two samples sent
    };
    static Pace paceOf(int intervalCode, SubSampling subSampling);

    std::uint64_t pendingAtCurrentPeriod(Clock::time_point now) const;
    std::int32_t rawValue(int channel, double timeSeconds, double intervalUs) const;
    // The mean of channel over the samples taken since the one sent before timestampUs.
    std::int32_t meanValue(int channel, double timestampUs, const Pace& pace) const;
    static double position1(const SyncHostSignal& source, double timeSeconds);
    static double thickness(double timeSeconds);
    std::int32_t distance2(double timeSeconds) const;
    std::int32_t combinedThickness(double timeSeconds) const;
    static double sine(double cycles);
    void appendSample(std::string& payload, std::uint16_t mask, double timestampUs,
                      std::uint32_t sampleNumber, const Pace& pace) const;
    // A sample is stamped when the last sample it is made of was taken: its own period after the
    // sample sent before it, so the step across a change of pace is the new pace's.
    double nextTimestampUs(const Pace& pace) const {
        return m_lastTimestampUs ? *m_lastTimestampUs + pace.periodUs : 0.0;
    }

    int m_variant = 0;
    bool m_running = false;
    Peer m_peer;
    Pace m_pace;
    Clock::time_point m_anchor{};
    std::uint64_t m_anchorProduced = 0;
    std::uint64_t m_produced = 0;
    std::uint64_t m_carrySamples = 0;  // due before a change of pace, at the old pace
    Pace m_carryPace;
    // The last sample's time stamp; none: the next is stamped 0 (after power-on or a reset).
    std::optional<double> m_lastTimestampUs;
    std::uint32_t m_sampleNumber = 0;
    std::uint32_t m_sinceGap = 0;
    double m_positionWaveHz = 0.5;
    double m_positionWaveMm = 0.5;
    std::optional<double> m_heldPositionMm;
    MathInputs m_math;
    static const std::array<float, 4096>& sineTable();
};

}  // namespace zrqvsim
