#pragma once

#include "qcustomplot.h"

// A graph's points that a run of values at consecutive keys is appended to in one step: written
// straight into the container's storage, without a call per point into the plot library.
class KVGraphPointRun : public QCPGraphDataContainer {
  public:
    // Appends values[i] at key firstKey + i. The keys must run on from the last point held
    // (firstKey above it, or the container empty).
    void appendRun(double firstKey, const double* values, int count);
};
