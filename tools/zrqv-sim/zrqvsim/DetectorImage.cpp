/*
 * Models the detector image as a slow sine background plus two Gaussian peaks. Peak counting
 * samples the same pixel function at wobble 0, so the count depends on the record and not on how
 * far a frame has moved the peaks.
 */
#include "zrqvsim/DetectorImage.h"

#include <algorithm>
#include <cmath>

namespace zrqvsim {
namespace {

struct ImagePeak {
    double centre;  // pixel at wobble 0
    double height;  // above the background
    double drift;   // pixels moved per pixel of wobble
};

constexpr ImagePeak kPeaks[] = {{330.0, 3100.0, 1.0}, {610.0, 2200.0, -1.0}};

double background(int pixel) {
    return 180.0 + 40.0 * std::sin(pixel * 0.013);
}

}  // namespace

std::uint16_t detectorPixelValue(int pixel, double wobble) {
    double value = background(pixel);
    for (const ImagePeak& peak : kPeaks) {
        // The intensity falls to 1/e of the peak height 9 pixels from its centre. At wobble 10 the
        // centres are 340 and 600.
        const double x = (pixel - (peak.centre + peak.drift * wobble)) / 9.0;
        value += peak.height * std::exp(-x * x);
    }
    // Clamped before the cast, because converting a double outside the 16-bit range is undefined.
    return static_cast<std::uint16_t>(std::clamp(value, 0.0, 4095.0));
}

int detectedPeakCount(const ControllerRecord& record) {
    const RoiEntry& roi = record.rois[0];
    const int first = roi.start;
    // Inclusive end: a count of 0 puts last below first, so no peak matches.
    const int last = roi.start + roi.count - 1;
    int count = 0;
    for (const ImagePeak& peak : kPeaks) {
        const int top = static_cast<int>(std::lround(peak.centre));
        if (top >= first && top <= last && detectorPixelValue(top, 0.0) > record.peakHeight) {
            ++count;
        }
    }
    return count;
}

}  // namespace zrqvsim
