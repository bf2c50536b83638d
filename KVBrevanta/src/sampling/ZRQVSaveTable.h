#pragma once
// The newest rows of one controller's measured values, kept for a save: one column per data
// channel, each holding at most a fixed number of rows. A column copies the values it is given
// into chunks of the table's own, of one size, taken as the stream grows up to the bound rather
// than the whole bound at the first value. A chunk the oldest rows have left, and every chunk of
// a cleared table, is kept and filled again: a table refilled run after run, or sliding along a
// stream, stays in the same memory instead of letting go of hundreds of megabytes and taking
// them again (which the allocator keeps, scattered, and the process's resident size with it).
// A copy shares the values: a save thread takes a copy and reads it while the acquisition goes
// on; a chunk a copy still holds is never filled again, only let go.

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
    // Empties every column and forgets whose rows they were; the layout stays, and the chunks
    // the columns held are kept for the next rows (as many as the last rows filled).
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

    // Values per chunk: 64 KiB, below the allocator's threshold for a mapping of its own.
    static constexpr int kChunkSize = 8192;

  private:
    using Chunk = QVector<double>;
    struct Column {
        std::deque<Chunk> chunks;  // oldest first, each full but the last
        int skip = 0;              // values of the first chunk already dropped
        int size = 0;              // values held, at most maxRows
    };
    // Chunks emptied and kept for reuse. A copy of the table starts without any: they are the
    // table's own memory, not values to share.
    struct SpareChunks {
        std::vector<Chunk> chunks;
        SpareChunks() = default;
        SpareChunks(const SpareChunks&) {}
        SpareChunks& operator=(const SpareChunks&) { return *this; }
        SpareChunks(SpareChunks&&) = default;
        SpareChunks& operator=(SpareChunks&&) = default;
        ~SpareChunks() = default;
    };

    // Drops the column's oldest values until at most keep remain.
    void dropOldest(Column& target, int keep);
    // Keeps an emptied chunk for reuse unless a copy still shares it.
    void recycle(Chunk&& chunk);
    Chunk takeChunk();

    std::vector<Column> m_columns;
    SpareChunks m_spare;
    int m_maxRows = 0;
    int m_deviceId = -1;
};
