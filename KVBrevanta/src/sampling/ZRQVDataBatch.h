#pragma once
// One batch of measured values of one controller on its way from the sampling thread to whoever
// shows, records or keeps it. The values are made once, by data channel, and never written
// again: every copy of a batch shares them, and a column handed on as a QVector shares them too
// (the plots, sub-windows, statistics and the frequency view read QVector<double> natively).
// Passed by value, also through queued connections (metatype "ZRQVDataBatch").

#include <QMetaType>
#include <QVector>

#include <array>
#include <memory>

#include "DataInfoNode.h"
#include "SampleTable.h"
#include "ZRQVTypes.h"

struct ZRQVDataBatch {
    static constexpr int kChannels = 14;
    using Columns = std::array<QVector<double>, kChannels>;

    int deviceId = 0;
    // Column c holds the batch's values of data channel c in arrival order.
    std::shared_ptr<const Columns> columns;
    // startIndex: the controller's running sample index before this batch.
    DataInfoNode node;

    // The columns of the first count nodes; nodes of channels outside 0..13 are left out.
    static std::shared_ptr<const Columns> columnsOf(const ZRQV_DataNode* nodes, int count);
    // Column c (empty for a channel outside the batch).
    const QVector<double>& column(int channel) const;
    // The length of the longest column.
    quint64 rowCount() const;
    // The batch as one group of 14 columns for the recorders; the columns share the batch's
    // values, so handing a batch to a recorder copies none of them.
    SampleVectorTable recordTable() const;
};
Q_DECLARE_METATYPE(ZRQVDataBatch)

// Registers the metatype under its name (idempotent).
void registerDataBatchMetaType();
