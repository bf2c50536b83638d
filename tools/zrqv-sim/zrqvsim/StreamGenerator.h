#pragma once
// The measurement stream of one controller: pacing on the steady clock and plausible values.
//
// Sample i is due at start + i x period; the pump asks how many samples are due and packs them
// into data frames. A change of the sampling interval re-anchors the pacing at that moment, so
// the rate follows the new period without a burst. The values are smooth functions of the
// sample's own timestamp, so they look the same whatever the datagram boundaries are.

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

class StreamGenerator {
  public:
    using Clock = std::chrono::steady_clock;
    // The sample counter has 30 bits and runs over to 0.
    static constexpr std::uint32_t kSampleNumberMask = 0x3FFFFFFF;

    // variant shifts the values (and their phase) so several controllers differ.
    explicit StreamGenerator(int variant = 0);

    void start(Clock::time_point now, int intervalCode, const Peer& peer);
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

    void resetTimestamp() { m_timestampUs = 0.0; }
    void resetSampleNumber() { m_sampleNumber = 0; }
    // The next sample carries this number (its low 30 bits, as the counter has); the count goes
    // on from it.
    void setNextSampleNumber(std::uint32_t number) { m_sampleNumber = number & kSampleNumberMask; }

    // Samples due by now and not yet produced.
    std::uint64_t pending(Clock::time_point now, int intervalCode);
    // When the oldest pending sample fell due.
    Clock::time_point oldestPendingTime() const;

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
    std::uint64_t pendingAtCurrentPeriod(Clock::time_point now) const;
    std::int32_t rawValue(int channel, double timeSeconds) const;
    static double position1(const SyncHostSignal& source, double timeSeconds);
    static double thickness(double timeSeconds);
    std::int32_t distance2(double timeSeconds) const;
    std::int32_t combinedThickness(double timeSeconds) const;
    static double sine(double cycles);
    void appendSample(std::string& payload, std::uint16_t mask, double timestampUs,
                      std::uint32_t sampleNumber) const;

    int m_variant = 0;
    bool m_running = false;
    Peer m_peer;
    int m_intervalCode = 0;
    double m_periodUs = 1000.0;
    Clock::time_point m_anchor{};
    std::uint64_t m_anchorProduced = 0;
    std::uint64_t m_produced = 0;
    std::uint64_t m_carrySamples = 0;  // due before an interval change, at the old period
    double m_carryPeriodUs = 0.0;
    double m_timestampUs = 0.0;
    std::uint32_t m_sampleNumber = 0;
    std::uint32_t m_sinceGap = 0;
    double m_positionWaveHz = 0.5;
    double m_positionWaveMm = 0.5;
    std::optional<double> m_heldPositionMm;
    MathInputs m_math;
    static const std::array<float, 4096>& sineTable();
};

}  // namespace zrqvsim
