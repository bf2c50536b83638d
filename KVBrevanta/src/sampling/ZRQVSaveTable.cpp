#include "ZRQVSaveTable.h"

#include <algorithm>

ZRQVSaveTable::ZRQVSaveTable(int columns, int maxRows)
    : m_columns(static_cast<std::size_t>(std::max(0, columns))), m_maxRows(std::max(0, maxRows)) {}

void ZRQVSaveTable::append(int column, const QList<double>& values) {
    append(column, QVector<double>::fromList(values));
}

void ZRQVSaveTable::append(int column, const QVector<double>& values) {
    if (column < 0 || column >= columnCount() || m_maxRows == 0 || values.isEmpty()) {
        return;
    }
    Column& target = m_columns[static_cast<std::size_t>(column)];
    if (values.size() > kGatherBelow) {
        target.chunks.push_back(values);
        target.lastIsOwn = false;
    } else {
        if (!target.lastIsOwn || target.chunks.back().size() + values.size() > kOwnChunkSize) {
            target.chunks.emplace_back();
            target.chunks.back().reserve(kOwnChunkSize);
            target.lastIsOwn = true;
        }
        // A save thread's copy may share this chunk; then appending copies it first, a few
        // thousand values at most.
        target.chunks.back().append(values);
    }
    target.size += values.size();
    dropOldest(target);
}

void ZRQVSaveTable::dropOldest(Column& target) {
    while (target.size > m_maxRows) {
        const int excess = target.size - m_maxRows;
        const int first = target.chunks.front().size() - target.skip;
        if (first <= excess) {
            target.chunks.pop_front();
            target.skip = 0;
            target.size -= first;
            if (target.chunks.empty()) {
                target.lastIsOwn = false;
            }
        } else {
            target.skip += excess;
            target.size -= excess;
        }
    }
}

void ZRQVSaveTable::clear() {
    for (Column& column : m_columns) {
        column = Column();
    }
    m_deviceId = -1;
}

void ZRQVSaveTable::setDeviceId(int deviceId) {
    if (deviceId != m_deviceId) {
        clear();
        m_deviceId = deviceId;
    }
}

quint64 ZRQVSaveTable::rowCount() const {
    int rows = 0;
    for (const Column& column : m_columns) {
        rows = std::max(rows, column.size);
    }
    return static_cast<quint64>(rows);
}

SampleTable ZRQVSaveTable::toSampleTable() const {
    SampleTable table;
    table.setColumnCounts({columnCount()});
    for (int c = 0; c < columnCount(); ++c) {
        const Column& column = m_columns[static_cast<std::size_t>(c)];
        SampleTable::Column& out = table.column(0, c);
        out.reserve(column.size);
        int skip = column.skip;
        for (const QVector<double>& chunk : column.chunks) {
            for (auto value = chunk.cbegin() + skip; value != chunk.cend(); ++value) {
                out.append(*value);
            }
            skip = 0;
        }
    }
    return table;
}
