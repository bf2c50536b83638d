// The save table of one controller: its newest rows in order whatever the batches' sizes, a copy
// that stays as taken while the table slides on, is cleared and filled again (the table fills its
// emptied chunks again, never one a copy still holds), and whose rows it holds.

#include <gtest/gtest.h>

#include <QList>
#include <QVector>

#include <algorithm>
#include <vector>

#include "ZRQVSaveTable.h"

namespace {

constexpr int kChunk = ZRQVSaveTable::kChunkSize;

// Values first, first + 1, ... as one batch; a column c gets them plus c * 1e6.
QVector<double> run(double first, int count, int column = 0) {
    QVector<double> values(count);
    for (int i = 0; i < count; ++i) {
        values[i] = first + i + column * 1e6;
    }
    return values;
}

// The column's values: first, first + 1, ... of count values.
void expectColumn(const ZRQVSaveTable& table, int column, double first, int count) {
    const QList<double> values = table.toSampleTable().groups().at(0).at(column);
    ASSERT_EQ(values.size(), count) << "column " << column;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(values[i], first + i + column * 1e6) << "column " << column << " row " << i;
    }
}

// Appends batches of the given sizes to the table's columns 0 and 2, counting on from next.
void feed(ZRQVSaveTable& table, const std::vector<int>& sizes, double& next) {
    for (const int size : sizes) {
        table.append(0, run(next, size, 0));
        table.append(2, run(next, size, 2));
        next += size;
    }
}

TEST(SaveTable, KeepsTheNewestRowsInOrderWhateverTheBatchesSizes) {
    struct Case {
        const char* what;
        int maxRows;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {"below the bound, within one chunk", 100000, {1, 2, 3, 500}},
        {"below the bound, over several chunks", 100000, {kChunk - 1, 2, kChunk, 3 * kChunk + 5}},
        {"single values past the bound", 10, std::vector<int>(25, 1)},
        {"sliding over chunk boundaries", 3 * kChunk + 7, std::vector<int>(40, 1000)},
        {"whole chunks past the bound", 2 * kChunk, std::vector<int>(9, kChunk)},
        {"one batch longer than the bound", kChunk + 3, {5, 3 * kChunk + 11, 4}},
        {"a batch of exactly the bound", 2 * kChunk + 1, {7, 2 * kChunk + 1}},
        {"short and long batches mixed", 5 * kChunk, {1, 20000, 3, 1, 15000, 9000, 2, 30000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZRQVSaveTable table(4, c.maxRows);
        double next = 0;
        feed(table, c.sizes, next);
        const int held = static_cast<int>(std::min<double>(next, c.maxRows));
        EXPECT_EQ(table.rowCount(), static_cast<quint64>(held));
        expectColumn(table, 0, next - held, held);
        expectColumn(table, 2, next - held, held);
        expectColumn(table, 1, 0, 0);  // never written
    }
}

TEST(SaveTable, ACopyStaysAsTakenWhileTheTableSlidesOnAndIsClearedAndFilledAgain) {
    struct Case {
        const char* what;
        std::vector<int> before;  // batches before the copy is taken
        std::vector<int> after;   // batches after it, before and after a clear
    };
    const Case cases[] = {
        {"taken in the middle of a chunk", {1000, 1000, 333}, {700, 5000, 900}},
        {"taken at a chunk's end", {kChunk, kChunk}, {kChunk, 1, kChunk}},
        {"taken of a full table", std::vector<int>(12, 1500), std::vector<int>(12, 1500)},
    };
    const int maxRows = 3 * kChunk + 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZRQVSaveTable table(3, maxRows);
        double next = 0;
        feed(table, c.before, next);
        const int taken = static_cast<int>(std::min<double>(next, maxRows));
        const double takenFirst = next - taken;
        const ZRQVSaveTable copy = table;

        // The table slides past every value the copy holds, then is cleared and refilled.
        feed(table, c.after, next);
        feed(table, std::vector<int>(2 * maxRows / 1000 + 1, 1000), next);
        expectColumn(copy, 0, takenFirst, taken);
        table.clear();
        double again = 5e5;
        feed(table, c.after, again);
        feed(table, c.before, again);
        expectColumn(copy, 0, takenFirst, taken);
        expectColumn(copy, 2, takenFirst, taken);

        // The refilled table holds its new rows only, none of a chunk it held before.
        const int held = static_cast<int>(std::min<double>(again - 5e5, maxRows));
        expectColumn(table, 0, again - held, held);
        expectColumn(table, 2, again - held, held);
    }
}

TEST(SaveTable, AClearedTableHoldsNothingAndKeepsItsLayoutAndAnotherControllersRowsGo) {
    ZRQVSaveTable table(2, 2 * kChunk);
    table.setDeviceId(7);
    double next = 0;
    feed(table, {kChunk + 10, 3}, next);
    table.append(5, run(0, 10));                   // outside the layout: ignored
    table.append(1, QList<double>{1e6, 1e6 + 1});  // the list form lands as the vector form
    EXPECT_EQ(table.deviceId(), 7);
    expectColumn(table, 1, 0, 2);

    table.setDeviceId(7);  // the same controller's rows stay
    EXPECT_EQ(table.rowCount(), static_cast<quint64>(kChunk + 13));
    table.setDeviceId(8);  // another one's rows go first
    EXPECT_EQ(table.deviceId(), 8);
    EXPECT_EQ(table.rowCount(), 0u);
    EXPECT_EQ(table.columnCount(), 2);

    feed(table, {4}, next);
    table.clear();
    table.clear();  // cleared again while empty
    EXPECT_EQ(table.deviceId(), -1);
    EXPECT_EQ(table.rowCount(), 0u);
    expectColumn(table, 0, 0, 0);
    double again = 100;
    table.append(0, run(again, 2 * kChunk + 5));
    expectColumn(table, 0, again + 5, 2 * kChunk);
    expectColumn(table, 1, 0, 0);
}

}  // namespace
