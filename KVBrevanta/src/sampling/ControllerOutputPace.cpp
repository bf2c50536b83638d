#include "ControllerOutputPace.h"

#include <algorithm>

#include "KVSharedConstants.h"
#include "ZRQVDeviceConfig.h"

double ControllerOutputPace::periodUs(const ZRQV_DeviceConfig& config) {
    const auto interval = ZRQV_SAMPLING_INTERVAL_US.find(config.samplingInterval);
    const double intervalUs = interval != ZRQV_SAMPLING_INTERVAL_US.end()
                                  ? interval->second
                                  : ZRQV_SAMPLING_INTERVAL_US.at(ZRQV_SAMPLING_INTERVAL_1000US);
    const ZRQV_TimeDomainSampleSetting& subSampling = config.timeDomainSampleSetting;
    if (subSampling.mode == 0) {
        return intervalUs;
    }
    return intervalUs * std::max<int>(1, subSampling.subSampleNum);
}
