#pragma once
// A controller's output pace, from its configuration as the SDK caches it. The controller takes a
// sample every sampling interval; with time-domain sub-sampling on (any mode but 0) it sends one
// sample per count it takes (the last of them, or their mean), so the samples it sends come count
// intervals apart: one sample in 3 s at 1 ms and a count of 3000.

struct ZRQV_DeviceConfig;

class ControllerOutputPace {
  public:
    // Microseconds between two samples the controller sends. A count of 0 or 1 sends every
    // sample taken. An interval code outside the table (a configuration never read) counts as the
    // longest interval: a pace taken too slow only names a silence later, one taken too fast
    // names a controller that keeps its pace silent after every sample.
    static double periodUs(const ZRQV_DeviceConfig& config);
};
