/*
 * Turns a sampling interval code into two limits on data types, one general and one for sync,
 * neither rising as the interval shortens. Codes not listed get the largest limit.
 */
#include "ZRQVDataTypeLimits.h"

#include "ZRQVTypes.h"

int restrictDataTypeNum(int samplingIntervalCode) {
    switch (samplingIntervalCode) {
        case ZRQV_SAMPLING_INTERVAL_6_25US:
            return 5;
        case ZRQV_SAMPLING_INTERVAL_8US:
            return 6;
        case ZRQV_SAMPLING_INTERVAL_10US:
            return 8;
        case ZRQV_SAMPLING_INTERVAL_12_5US:
            return 11;
        default:
            return 14;  // all fourteen data channels
    }
}

// The 16 us code has its own limit here, while the general table gives it the default.
int restrictSyncDataTypeNum(int samplingIntervalCode) {
    switch (samplingIntervalCode) {
        case ZRQV_SAMPLING_INTERVAL_6_25US:
        case ZRQV_SAMPLING_INTERVAL_8US:
            return 1;
        case ZRQV_SAMPLING_INTERVAL_10US:
        case ZRQV_SAMPLING_INTERVAL_12_5US:
        case ZRQV_SAMPLING_INTERVAL_16US:
            return 2;
        default:
            return 3;
    }
}
