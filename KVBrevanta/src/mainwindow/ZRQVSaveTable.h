#pragma once
// The newest rows of one controller's measured values, kept for a save: one column per data
// channel, each a ring of a fixed number of rows. A column's ring is allocated (and its pages
// written) on its first value, so the table costs the same from then on however long the
// stream runs. A copy shares the rings until either side writes: a save thread takes a copy and
// reads it while the acquisition goes on.

#include <QVector>
#include <QtGlobal>

#include "SampleTable.h"

class ZRQVSaveTable {
  public:
    ZRQVSaveTable() = default;
    ZRQVSaveTable(int columns, int maxRows);

    // Appends to one column, dropping its oldest values beyond maxRows; a column outside the
    // layout is ignored.
    void append(int column, const QList<double>& values);
    void append(int column, const QVector<double>& values);
    // Empties every column; the layout stays.
    void clear();
    // The length of the longest column.
    quint64 rowCount() const;
    int columnCount() const { return m_columns.size(); }
    // The values as one group of columns, oldest first (a column never written stays empty).
    SampleTable toSampleTable() const;

  private:
    struct Column {
        QVector<double> ring;  // empty until the first value
        int next = 0;          // where the next value goes
        int size = 0;          // values held, at most maxRows
    };
    template <typename Values>
    void appendValues(int column, const Values& values);

    QVector<Column> m_columns;
    int m_maxRows = 0;
};
