/*
 * Both append overloads share one template that copies a batch into a column's ring in contiguous
 * runs, and toSampleTable unrolls each ring from next and size. Columns fill independently, so
 * their lengths may differ. Nothing here locks, so threads sharing one table must serialise their
 * calls.
 */
#include "ZRQVSaveTable.h"

#include <algorithm>

ZRQVSaveTable::ZRQVSaveTable(int columns, int maxRows)
    : m_columns(std::max(0, columns)), m_maxRows(std::max(0, maxRows)) {}

void ZRQVSaveTable::append(int column, const QList<double>& values) {
    appendValues(column, values);
}

void ZRQVSaveTable::append(int column, const QVector<double>& values) {
    appendValues(column, values);
}

template <typename Values>
void ZRQVSaveTable::appendValues(int column, const Values& values) {
    // Zero rows must return here, as the modulo below divides by m_maxRows.
    if (column < 0 || column >= m_columns.size() || m_maxRows == 0 || values.isEmpty()) {
        return;
    }
    Column& target = m_columns[column];
    if (target.ring.isEmpty()) {
        target.ring = QVector<double>(m_maxRows, 0.0);
    }
    // Only the newest maxRows of a long batch can stay.
    const int count = values.size();
    int from = std::max(0, count - m_maxRows);
    // The non-const data() detaches a ring shared with a copy, so that copy keeps its values.
    double* ring = target.ring.data();
    while (from < count) {
        // A run ends at the ring's edge: with 5 rows, next 3 and 4 values, it copies 2, wraps to
        // 0, then copies 2.
        const int run = std::min(count - from, m_maxRows - target.next);
        std::copy(values.cbegin() + from, values.cbegin() + from + run, ring + target.next);
        from += run;
        target.next = (target.next + run) % m_maxRows;
        target.size = std::min(m_maxRows, target.size + run);
    }
}

void ZRQVSaveTable::clear() {
    for (Column& column : m_columns) {
        // The ring stays allocated; size 0 hides its old values.
        column.next = 0;
        column.size = 0;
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
    table.setColumnCounts({static_cast<int>(m_columns.size())});
    for (int c = 0; c < m_columns.size(); ++c) {
        const Column& column = m_columns[c];
        SampleTable::Column& out = table.column(0, c);
        out.reserve(column.size);
        // With 5 rows, next 2 and size 4, the oldest is at (2 - 4 + 5) % 5 = 3.
        const int oldest = (column.next - column.size + m_maxRows) % std::max(1, m_maxRows);
        for (int i = 0; i < column.size; ++i) {
            out.append(column.ring[(oldest + i) % m_maxRows]);
        }
    }
    return table;
}
