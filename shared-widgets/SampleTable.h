#pragma once
// Measured values collected column by column: a list of groups, each a list of columns, each a
// list of doubles. Qt's implicit sharing makes handing a table to a recorder task a cheap copy.

#include <QList>
#include <QVector>
#include <QtGlobal>

#include <vector>

class SampleTable {
  public:
    using Column = QList<double>;
    using Group = QList<Column>;

    // One count per group; columns that stay keep their values, new ones start empty.
    void setColumnCounts(const QVector<int>& columnCounts);
    // Appends to one column; a group or column outside the layout is ignored.
    void append(int group, int column, const QList<double>& values);
    // Drops the oldest values of every column until each holds at most maxRows.
    void trimRows(quint64 maxRows);
    // Appends, per column in (group, column) order, whether it holds a value.
    void nonEmptyColumns(std::vector<bool>& out) const;

    // The column's values for filling in place; the group and column must exist.
    Column& column(int group, int column);
    // The length of the longest column, 0 for an empty table.
    quint64 rowCount() const;

    const QList<Group>& groups() const { return m_groups; }
    int groupCount() const { return m_groupCount; }
    const QVector<int>& columnCounts() const { return m_columnCounts; }

  private:
    QList<Group> m_groups;
    qint32 m_groupCount = 0;
    QVector<int> m_columnCounts;
};

// The same nesting with vectors; the application's main data handler builds this form.
using SampleVectorTable = QVector<QVector<QVector<double>>>;
