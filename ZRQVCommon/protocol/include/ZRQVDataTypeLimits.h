#pragma once
// How many data types a controller can stream at a sampling interval. Fixed tables, safe from any
// thread. Codes without an entry of their own (every code from 13 up, and also codes outside the
// valid range) take the limits of the longer intervals.

#include "ZRQVExport.h"

// Largest number of output data types (set bits of the output-data mask) for a
// ZRQV_SAMPLING_INTERVAL code.
ZRQV_EXPORT int restrictDataTypeNum(int samplingIntervalCode);

// Largest number of data types a SYNC protocol host passes on for a ZRQV_SAMPLING_INTERVAL code.
ZRQV_EXPORT int restrictSyncDataTypeNum(int samplingIntervalCode);
