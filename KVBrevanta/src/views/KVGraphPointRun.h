#pragma once

#include "qcustomplot.h"

// A graph's points that a run of values at consecutive keys is appended to in one step: written
// straight into the container's storage, without a call per point into the plot library.
//
// The container keeps one block of storage for as long as the stream's batches fit it. Points
// dropped from the front (removeBefore) leave their room there; the next append moves the points
// held back to the front once that room is as large as they are. The plot library's own
// squeeze is off: it gave the block back whenever a batch had made it several times larger than
// the points kept, and every batch then faulted a fresh block in, page by page, on the GUI
// thread. Only a block far larger than the points and the batch (one batch after a long
// hold-up) is given back.
class KVGraphPointRun : public QCPGraphDataContainer {
  public:
    KVGraphPointRun();

    // Appends values[i] at key firstKey + i. The keys must run on from the last point held
    // (firstKey above it, or the container empty).
    void appendRun(double firstKey, const double* values, int count);

  protected:
    // A block more than this many times larger than the points held and appended is given back.
    static constexpr int kOversize = 8;
    // Blocks up to this many points are never given back.
    static constexpr int kKeptBlock = 65536;
};
