// Saving a controller's sample table as a CSV file, as the main window's save threads do.
//
// WriteMillionRows: the time to write one million rows, for a controller that outputs three
// channels (timestamp, sample number, position 1) and for one that outputs all fourteen; the
// window shows progress meanwhile and stays responsive, since the writing runs on a thread of
// its own.
// CopyThenAppend: what a save costs the threads that fill the tables: the save slot copies the
// table under the tables' lock (the rings are shared, so the copy itself is cheap), and the next
// batch the live-data handler appends then detaches the rings it touches while the save thread
// still reads the copy.
// SaveTableToColumns: what the save thread does first with its copy: the rings as columns,
// oldest row first.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "SampleTable.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSaveTable.h"

namespace {

constexpr int kMillion = 1000000;

// Plausible values: a timestamp in microseconds, a sample number, smooth measurements.
SampleTable makeTable(int rows, int columns) {
    SampleTable table;
    table.setColumnCounts({columns});
    for (int c = 0; c < columns; ++c) {
        QList<double> values;
        values.reserve(rows);
        for (int i = 0; i < rows; ++i) {
            values << (c == 0 ? i * 6.25 : c == 1 ? double(i) : 1.234567 + 0.000001 * i + c);
        }
        table.append(0, c, values);
    }
    return table;
}

void WriteMillionRows(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0));
    const SampleTable table = makeTable(kMillion, columns);
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/table.csv");
    int reports = 0;
    for (auto _ : state) {
        reports = 0;
        const bool written = ZRQVMainWindow::writeTableCsv(table, path, QStringLiteral("header"),
                                                           [&](double) { ++reports; });
        if (!written) {
            state.SkipWithError("the file could not be written");
            return;
        }
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kMillion) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["progress reports"] = reports;
}
BENCHMARK(WriteMillionRows)
    ->Arg(3)
    ->Arg(14)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A full save table of 14 channels, each holding rows values.
ZRQVSaveTable makeSaveTable(int rows) {
    ZRQVSaveTable table(14, rows);
    const SampleTable columns = makeTable(rows, 14);
    for (int c = 0; c < 14; ++c) {
        table.append(c, columns.groups()[0][c]);
    }
    return table;
}

const QList<double>& smallBatch() {
    static const QList<double> values = [] {
        QList<double> batch;
        for (int i = 0; i < 40; ++i) {
            batch << i;
        }
        return batch;
    }();
    return values;
}

void CopyThenAppend(benchmark::State& state) {
    const ZRQVSaveTable table = makeSaveTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ZRQVSaveTable live = table;
        for (int c = 0; c < 14; ++c) {
            live.append(c, smallBatch());  // the live table owns its rings, as in the window
        }
        state.ResumeTiming();
        const ZRQVSaveTable copy = live;  // the save slot, under the tables' lock
        for (int c = 0; c < 14; ++c) {
            live.append(c, smallBatch());  // the next batch, while the save thread reads the copy
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(CopyThenAppend)
    ->Arg(ZRQVMainWindow::kSaveTableMaxRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void SaveTableToColumns(benchmark::State& state) {
    const ZRQVSaveTable table = makeSaveTable(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.toSampleTable());
    }
}
BENCHMARK(SaveTableToColumns)
    ->Arg(ZRQVMainWindow::kSaveTableMaxRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
