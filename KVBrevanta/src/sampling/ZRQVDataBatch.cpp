#include "ZRQVDataBatch.h"

#include <algorithm>

namespace {

// Sizes an empty column to exactly size values. Growing by resize() alone rounds the storage up
// towards the next power of two, and the save tables keep the columns for seconds.
void reserveExactly(QVector<double>& column, int size) {
    column.reserve(size);
    column.resize(size);
}

// A read normally holds whole samples, each with the same channels in the same order. Then a
// sample's values are a row of the columns, and the columns are filled row by row, without
// looking up each node's channel. False, with nothing written, for any other layout.
bool fillBySamples(const ZRQV_DataNode* nodes, int count, ZRQVDataBatch::Columns& columns) {
    constexpr int kChannels = ZRQVDataBatch::kChannels;
    int period = 1;  // nodes per sample
    while (period < count && period <= kChannels && nodes[period].channel != nodes[0].channel) {
        ++period;
    }
    if (count == 0 || period > kChannels || count % period != 0) {
        return false;
    }
    std::array<bool, kChannels> seen{};
    for (int i = 0; i < period; ++i) {
        const int channel = nodes[i].channel;
        if (channel < 0 || channel >= kChannels || seen[channel]) {
            return false;
        }
        seen[channel] = true;
    }
    for (int i = period; i < count; ++i) {
        if (nodes[i].channel != nodes[i - period].channel) {
            return false;
        }
    }
    const int rows = count / period;
    std::array<double*, kChannels> out{};
    for (int i = 0; i < period; ++i) {
        QVector<double>& column = columns[nodes[i].channel];
        reserveExactly(column, rows);
        out[i] = column.data();
    }
    for (int row = 0; row < rows; ++row) {
        const ZRQV_DataNode* sample = nodes + row * period;
        for (int i = 0; i < period; ++i) {
            out[i][row] = sample[i].value;
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<const ZRQVDataBatch::Columns> ZRQVDataBatch::columnsOf(const ZRQV_DataNode* nodes,
                                                                       int count) {
    auto columns = std::make_shared<Columns>();
    if (fillBySamples(nodes, count, *columns)) {
        return columns;
    }
    // Counted first, so every column is written once into storage of its final size.
    std::array<int, kChannels> sizes{};
    for (int i = 0; i < count; ++i) {
        const int channel = nodes[i].channel;
        if (channel >= 0 && channel < kChannels) {
            ++sizes[channel];
        }
    }
    std::array<double*, kChannels> next{};
    for (int channel = 0; channel < kChannels; ++channel) {
        if (sizes[channel] > 0) {
            reserveExactly((*columns)[channel], sizes[channel]);
            next[channel] = (*columns)[channel].data();
        }
    }
    for (int i = 0; i < count; ++i) {
        const int channel = nodes[i].channel;
        if (channel >= 0 && channel < kChannels) {
            *next[channel]++ = nodes[i].value;
        }
    }
    return columns;
}

const QVector<double>& ZRQVDataBatch::column(int channel) const {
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
            rows = std::max(rows, values.size());
        }
    }
    return static_cast<quint64>(rows);
}

SampleVectorTable ZRQVDataBatch::recordTable() const {
    QVector<QVector<double>> group;
    group.reserve(kChannels);
    for (int channel = 0; channel < kChannels; ++channel) {
        group.append(column(channel));
    }
    return SampleVectorTable{group};
}

void registerDataBatchMetaType() {
    qRegisterMetaType<ZRQVDataBatch>("ZRQVDataBatch");
}
