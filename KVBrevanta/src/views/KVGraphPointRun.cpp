#include "KVGraphPointRun.h"

void KVGraphPointRun::appendRun(double firstKey, const double* values, int count) {
    if (count <= 0) {
        return;
    }
    const int start = mData.size();
    mData.resize(start + count);
    QCPGraphData* out = mData.data() + start;
    for (int i = 0; i < count; ++i) {
        out[i].key = firstKey + i;
        out[i].value = values[i];
    }
}
