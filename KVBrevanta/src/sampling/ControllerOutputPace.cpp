/*
 * Derives the output period from the passed configuration alone, keeping no state.
 */
#include "ControllerOutputPace.h"

#include <algorithm>

#include "KVSharedConstants.h"
#include "ZRQVDeviceConfig.h"

double ControllerOutputPace::periodUs(const ZRQV_DeviceConfig& config) {
    const double intervalUs = samplingIntervalUs(config.samplingInterval);
    const ZRQV_TimeDomainSampleSetting& subSampling = config.timeDomainSampleSetting;
    if (subSampling.mode == 0) {
        return intervalUs;
    }
    // The floor of 1 keeps a count of 0 from making the period zero.
    return intervalUs * std::max<int>(1, subSampling.subSampleNum);
}
