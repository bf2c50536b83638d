#pragma once
// The all-parameters block a controller answers to a 0x0010 read, built from its record.

#include <string>

#include "zrqvsim/ControllerRecord.h"

namespace zrqvsim {

class ParameterBlock {
  public:
    // Counted groups carry what the record holds: one analog output with its five range
    // corrections, two hold times, two statistic channels, two comparators, the stored peak
    // indexes and windows, and two ROI entries.
    static std::string build(const ControllerRecord& record);
};

}  // namespace zrqvsim
