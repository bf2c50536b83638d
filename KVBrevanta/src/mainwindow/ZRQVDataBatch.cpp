#include "ZRQVDataBatch.h"

SampleTable ZRQVDataBatch::tableOf(const ZRQV_DataNode* nodes, int count) {
    SampleTable table;
    table.setColumnCounts({kChannels});
    for (int i = 0; i < count; ++i) {
        const int channel = nodes[i].channel;
        if (channel >= 0 && channel < kChannels) {
            table.column(0, channel).append(nodes[i].value);
        }
    }
    return table;
}

QVector<double> ZRQVDataBatch::column(int channel) const {
    if (table.groupCount() < 1 || channel < 0 || channel >= table.columnCounts().value(0)) {
        return {};
    }
    const SampleTable::Column& values = table.groups().at(0).at(channel);
    return QVector<double>(values.begin(), values.end());
}

void registerDataBatchMetaType() {
    qRegisterMetaType<ZRQVDataBatch>("ZRQVDataBatch");
}
