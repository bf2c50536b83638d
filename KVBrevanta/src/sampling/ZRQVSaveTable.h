#pragma once
// The newest rows of one controller's measured values, kept for a save: one column per data
// channel, each holding at most a fixed number of rows. A column keeps the batches' own value
// vectors (they are never written after they are made), so keeping a batch copies none of its
// values and the table grows with the stream up to its bound instead of taking the whole bound
// at the first value. Short batches are gathered into chunks of the table's own, so a slow
// stream of one or two values per batch does not pay a vector's overhead per value. A copy
// shares the values: a save thread takes a copy and reads it while the acquisition goes on.

#include <QList>
#include <QVector>
#include <QtGlobal>

#include <deque>
#include <vector>

#include "SampleTable.h"

class ZRQVSaveTable {
  public:
    ZRQVSaveTable() = default;
    ZRQVSaveTable(int columns, int maxRows);

    // Appends to one column, dropping its oldest values beyond maxRows; a column outside the
    // layout is ignored.
    void append(int column, const QList<double>& values);
    void append(int column, const QVector<double>& values);
    // Empties every column and forgets whose rows they were; the layout stays.
    void clear();
    // The controller whose rows the table holds; -1 while nobody's are held (the owner has not
    // said whose).
    int deviceId() const { return m_deviceId; }
    // The rows appended from now on are the controller's. A table is one controller's (its file
    // carries one name and one header): the rows of another one it held go first.
    void setDeviceId(int deviceId);
    // The length of the longest column.
    quint64 rowCount() const;
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    // The values as one group of columns, oldest first (a column never written stays empty).
    SampleTable toSampleTable() const;

  private:
    // A batch this short or shorter is copied into the table's own chunk rather than kept.
    static constexpr int kGatherBelow = 1024;
    static constexpr int kOwnChunkSize = 4096;

    struct Column {
        std::deque<QVector<double>> chunks;  // oldest first
        int skip = 0;                        // values of the first chunk already dropped
        int size = 0;                        // values held, at most maxRows
        bool lastIsOwn = false;              // the last chunk is the table's, not a batch's
    };
    void dropOldest(Column& target);

    std::vector<Column> m_columns;
    int m_maxRows = 0;
    int m_deviceId = -1;
};
