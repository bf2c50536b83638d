#pragma once
// How many pixels of the 1024-pixel detector line a controller can read per sample. The limit
// depends on the detector (CMOS) model, the sampling interval and the pixel sub-sampling: a
// shorter interval leaves less time to read the line, and sub-sampling halves the work per pixel.
// Fixed tables, safe from any thread.

#include "ZRQVExport.h"

// Largest ROI pixel count for a ZRQV_CMOS_MODEL, ZRQV_SAMPLING_INTERVAL code and
// ZRQV_PIXEL_SUBSAMPLING mode: 1024 when the combination sets no limit, -1 when the detector
// cannot run the combination at all. A sub-sampling mode other than 0 and 1 sets no limit.
ZRQV_EXPORT int restrictPixelNum(int cmosModel, int samplingIntervalCode, int subSampling);

// Factory defaults that depend on the detector model: the sampling-interval code and the
// ZRQV_PIXEL_SUBSAMPLING mode a controller of that model is restored to. Models 1, 2 and 4
// cannot read every pixel, and models 2 and 4 need the longer interval (125 µs) for that.
int defaultSamplingInterval(int cmosModel);
int defaultPixelSubSampling(int cmosModel);
