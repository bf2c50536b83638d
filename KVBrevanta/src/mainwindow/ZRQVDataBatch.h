#pragma once
// One batch of measured values of one controller on its way from the sampling thread to the GUI
// thread: the values by data channel and what travels with them. Passed by value, also through
// blocking queued connections (metatype "ZRQVDataBatch").

#include <QMetaType>
#include <QVector>

#include "DataInfoNode.h"
#include "SampleTable.h"
#include "ZRQVTypes.h"

struct ZRQVDataBatch {
    static constexpr int kChannels = 14;

    int deviceId = 0;
    // One group of 14 columns; column c holds the batch's values of data channel c in arrival
    // order.
    SampleTable table;
    // startIndex: the controller's running sample index before this batch.
    DataInfoNode node;

    // The batch table of the first count nodes; nodes of channels outside 0..13 are left out.
    static SampleTable tableOf(const ZRQV_DataNode* nodes, int count);
    // Column c of the table as a vector (empty for a channel outside the table).
    QVector<double> column(int channel) const;
};
Q_DECLARE_METATYPE(ZRQVDataBatch)

// Registers the metatype under its name (idempotent).
void registerDataBatchMetaType();
