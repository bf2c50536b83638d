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
    // Only the newest maxRows values can stay; the oldest go before the new ones come, so the
    // chunks they free take the new ones.
    const int count = std::min(values.size(), m_maxRows);
    const double* from = values.constData() + (values.size() - count);
    dropOldest(target, m_maxRows - count);
    int left = count;
    while (left > 0) {
        if (target.chunks.empty() || target.chunks.back().size() >= kChunkSize) {
            target.chunks.push_back(takeChunk());
        }
        // A save thread's copy may share the last chunk; then resizing copies it first, one
        // chunk at most.
        Chunk& last = target.chunks.back();
        const int at = last.size();
        const int n = std::min(left, kChunkSize - at);
        last.resize(at + n);
        std::copy_n(from, n, last.data() + at);
        from += n;
        left -= n;
    }
    target.size += count;
}

void ZRQVSaveTable::dropOldest(Column& target, int keep) {
    while (target.size > keep) {
        const int excess = target.size - keep;
        const int first = target.chunks.front().size() - target.skip;
        if (first <= excess) {
            recycle(std::move(target.chunks.front()));
            target.chunks.pop_front();
            target.skip = 0;
            target.size -= first;
        } else {
            target.skip += excess;
            target.size -= excess;
        }
    }
}

void ZRQVSaveTable::recycle(Chunk&& chunk) {
    Chunk kept = std::move(chunk);
    if (kept.isDetached() && kept.capacity() >= kChunkSize) {
        kept.clear();  // keeps its storage
        m_spare.chunks.push_back(std::move(kept));
    }
}

ZRQVSaveTable::Chunk ZRQVSaveTable::takeChunk() {
    if (!m_spare.chunks.empty()) {
        Chunk chunk = std::move(m_spare.chunks.back());
        m_spare.chunks.pop_back();
        return chunk;
    }
    Chunk chunk;
    chunk.reserve(kChunkSize);
    return chunk;
}

void ZRQVSaveTable::clear() {
    std::size_t held = 0;
    for (const Column& column : m_columns) {
        held += column.chunks.size();
    }
    for (Column& column : m_columns) {
        for (Chunk& chunk : column.chunks) {
            recycle(std::move(chunk));
        }
        column = Column();
    }
    // What the last rows filled is what the next ones will likely fill: spares beyond it (left
    // by a run of more channels before) go. A table cleared again while empty keeps its spares.
    if (held > 0 && m_spare.chunks.size() > held) {
        m_spare.chunks.resize(held);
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
        for (const Chunk& chunk : column.chunks) {
            for (auto value = chunk.cbegin() + skip; value != chunk.cend(); ++value) {
                out.append(*value);
            }
            skip = 0;
        }
    }
    return table;
}
