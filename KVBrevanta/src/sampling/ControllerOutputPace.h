#pragma once
// A controller's output pace, from its configuration as the SDK caches it. The controller takes a
// sample every sampling interval; with time-domain sub-sampling on (any mode but 0) it sends one
// sample per count it takes (the last of them, or their mean), so the samples it sends come count
// intervals apart: one sample in 3 s at 1 ms and a count of 3000.

struct ZRQV_DeviceConfig;

class ControllerOutputPace {
  public:
    // Microseconds between two samples the controller sends. A count of 0 or 1 sends every
    // sample taken. The interval is the SDK's period of the code (samplingIntervalUs), the one
    // the simulator streams at too, a second for a code outside the table: a pace judged faster
    // than the controller keeps names it silent after every sample, and the check of that
    // silence switches its output on again, which restarts the pace.
    static double periodUs(const ZRQV_DeviceConfig& config);
};
