/*
 * Derives a batch's end time and sample period in seconds from microsecond timestamps, using only
 * the first two for the period.
 */
#include "DataInfoNode.h"

DataInfoNode timeSpanOfColumn(const QVector<double>& timestamps) {
    DataInfoNode node;
    if (!timestamps.isEmpty()) {
        node.lastTime = timestamps.last() * 1e-6;
    }
    if (timestamps.size() >= 2) {
        node.samplePeriod = (timestamps[1] - timestamps[0]) * 1e-6;
    }
    return node;
}

void registerDataInfoNodeMetaType() {
    qRegisterMetaType<DataInfoNode>("DataInfoNode");
}
