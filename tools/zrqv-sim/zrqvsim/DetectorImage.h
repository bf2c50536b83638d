#pragma once
// The simulated detector image: a gently waving background with two peaks, the two surfaces
// whose positions the controller streams. The pixel frames draw it and the detected peak
// number counts its peaks, so the two always agree.

#include <cstdint>

#include "zrqvsim/ControllerRecord.h"

namespace zrqvsim {

// Intensity of a pixel (0 to 1023); wobble (0 to 15 pixels) moves the peaks a little from frame
// to frame, the first one up the line and the second one down.
std::uint16_t detectorPixelValue(int pixel, double wobble);

// The peaks the controller detects in its image as the record sets it up: a peak counts when
// its top lies inside the first ROI and rises above the peak height threshold.
int detectedPeakCount(const ControllerRecord& record);

}  // namespace zrqvsim
