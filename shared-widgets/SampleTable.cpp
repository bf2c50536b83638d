/*
 * Keeps the nested lists in step with a layout of column counts. setColumnCounts shapes the groups
 * and must run before append accepts anything; append and trimRows then work on each column by
 * itself, so columns may differ in length.
 */
#include "SampleTable.h"

#include <algorithm>

void SampleTable::setColumnCounts(const QVector<int>& columnCounts) {
    m_columnCounts = columnCounts;
    m_groupCount = columnCounts.size();
    // Groups and columns are cut and added at the end, so the survivors keep their indexes and
    // values.
    while (m_groups.size() > m_groupCount) {
        m_groups.removeLast();
    }
    while (m_groups.size() < m_groupCount) {
        m_groups.append(Group());
    }
    for (int g = 0; g < m_groupCount; ++g) {
        // A negative count makes an empty group; append's range check then turns down every column
        // of it.
        const int wanted = std::max(0, columnCounts[g]);
        Group& group = m_groups[g];
        while (group.size() > wanted) {
            group.removeLast();
        }
        while (group.size() < wanted) {
            group.append(Column());
        }
    }
}

void SampleTable::append(int group, int column, const QList<double>& values) {
    if (group < 0 || group >= m_groupCount || column < 0 || column >= m_columnCounts[group]) {
        return;
    }
    m_groups[group][column].append(values);
}

void SampleTable::trimRows(quint64 maxRows) {
    for (Group& group : m_groups) {
        for (Column& column : group) {
            const auto size = static_cast<quint64>(column.size());
            if (size > maxRows) {
                // The oldest values stand at the front: with 12 values and maxRows 10, the first 2
                // go.
                column.erase(column.begin(), column.begin() + static_cast<int>(size - maxRows));
            }
        }
    }
}

void SampleTable::nonEmptyColumns(std::vector<bool>& out) const {
    for (const Group& group : m_groups) {
        for (const Column& column : group) {
            out.push_back(!column.isEmpty());
        }
    }
}

SampleTable::Column& SampleTable::column(int group, int column) {
    return m_groups[group][column];
}

quint64 SampleTable::rowCount() const {
    quint64 rows = 0;
    for (const Group& group : m_groups) {
        for (const Column& column : group) {
            rows = std::max(rows, static_cast<quint64>(column.size()));
        }
    }
    return rows;
}
