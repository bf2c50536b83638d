#include "KVGraphPointRun.h"

#include <algorithm>

KVGraphPointRun::KVGraphPointRun() {
    setAutoSqueeze(false);
}

void KVGraphPointRun::appendRun(double firstKey, const double* values, int count) {
    if (count <= 0) {
        return;
    }
    const int held = size();
    if (mPreallocSize > 0 && mPreallocSize >= held) {
        const bool oversized = mData.capacity() > kOversize * std::max(held + count, kKeptBlock);
        squeeze(true, oversized);
    }
    const int start = mData.size();
    // Inserted as copies of one point: a resize would call the library's constructor per point.
    mData.insert(mData.end(), count, QCPGraphData(firstKey, 0.0));
    QCPGraphData* out = mData.data() + start;
    for (int i = 0; i < count; ++i) {
        out[i].key = firstKey + i;
        out[i].value = values[i];
    }
}
