#pragma once
// How a simulated controller behaves beyond its parameters.

#include <cstdint>
#include <optional>

namespace zrqvsim {

struct ControllerSettings {
    int flashStoreDelayMs = 100;  // the 0x0010 write answers after this long
    int darkCalibrationDelayMs = 100;
    int samplesPerFrame = 0;  // samples per data frame; 0 = as many as fit 2048 bytes
    int maxLatencyMs = 10;    // a partly filled data frame leaves after this long
    int spectrumPixels = 1024;
    int pixelsPerPacket = 256;
    int spectrumTotalOverride = -1;  // >= 0: the total field of the pixel packets
    // A real controller cannot sample more data types than its interval allows; the interval
    // and output-data writes are refused (status 2) when the pair would exceed the limit.
    bool enforceDataTypeLimit = true;
    // Position 1 swings around its mean as a sine of this frequency and amplitude (millimetres).
    double positionWaveHz = 0.5;
    double positionWaveMm = 0.5;
    // Set: position 1 holds this value (millimetres) instead of following its wave, the
    // controller's invalid reading -2147.483647 included.
    std::optional<double> heldPositionMm;
    // A link switched on with the heartbeat switch set ends, with its data output, after three
    // heartbeat periods without a frame from the host, as a controller does when its host
    // crashed. Clear: the link lasts until the host switches it off, whatever the switch said.
    bool endLinkOnHostSilence = true;
    // The two trailing bytes of every frame carry the CRC-16 of id to payload, as a request's
    // do. Clear: they are left 00 00, as firmware that never computes them leaves them.
    bool trailerCarriesCrc = true;
};

}  // namespace zrqvsim
