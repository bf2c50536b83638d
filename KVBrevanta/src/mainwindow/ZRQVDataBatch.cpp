/*
 * Sorts a flat run of samples into one value column per channel and offers the columns for
 * reading. columnsOf builds them once and returns them as shared constant data, which the other
 * methods read through the columns pointer; that pointer may be null and then counts as no data.
 */
#include "ZRQVDataBatch.h"

#include <algorithm>

std::shared_ptr<const ZRQVDataBatch::Columns> ZRQVDataBatch::columnsOf(const ZRQV_DataNode* nodes,
                                                                       int count) {
    // Counted first, so every column is written once into storage of its final size.
    std::array<int, kChannels> sizes{};
    for (int i = 0; i < count; ++i) {
        const int channel = nodes[i].channel;
        if (channel >= 0 && channel < kChannels) {
            ++sizes[channel];
        }
    }
    auto columns = std::make_shared<Columns>();
    std::array<double*, kChannels> next{};
    for (int channel = 0; channel < kChannels; ++channel) {
        if (sizes[channel] > 0) {
            (*columns)[channel].resize(sizes[channel]);
            next[channel] = (*columns)[channel].data();
        }
    }
    for (int i = 0; i < count; ++i) {
        const int channel = nodes[i].channel;
        // Must be the same test as in the counting pass, otherwise a write would run past its
        // column or use a null pointer.
        if (channel >= 0 && channel < kChannels) {
            *next[channel]++ = nodes[i].value;
        }
    }
    return columns;
}

const QVector<double>& ZRQVDataBatch::column(int channel) const {
    // Static, because the method returns a reference that must outlive the call.
    static const QVector<double> none;
    if (!columns || channel < 0 || channel >= kChannels) {
        return none;
    }
    return (*columns)[channel];
}

quint64 ZRQVDataBatch::rowCount() const {
    int rows = 0;
    if (columns) {
        for (const QVector<double>& values : *columns) {
            // Channels may differ in length; the longest one decides.
            rows = std::max(rows, values.size());
        }
    }
    return static_cast<quint64>(rows);
}

SampleVectorTable ZRQVDataBatch::recordTable() const {
    QVector<QVector<double>> group;
    group.reserve(kChannels);
    for (int channel = 0; channel < kChannels; ++channel) {
        // Channels without samples are added as empty columns, so position equals channel number.
        group.append(column(channel));
    }
    return SampleVectorTable{group};
}

void registerDataBatchMetaType() {
    qRegisterMetaType<ZRQVDataBatch>("ZRQVDataBatch");
}
