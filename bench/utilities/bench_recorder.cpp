// Row formatting: the time to turn one batch into CSV text, per value.
//
// Recorder throughput at the fastest sampling interval: 14 data channels per sample at
// 160,000 samples/s, handed over by the data thread in 25 ms batches for 10 s per device.
//
// Realtime: batches are paced at 25 ms, as the application's data thread delivers them; the
// figures are the data thread's time per hand-over (it must stay far below the batch period)
// and whether the files hold every row. Flat out: the same batches without pacing, to show how
// many rows per second the recorders can write.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "FixedSixText.h"
#include "KVDataFileRecorderGroup.h"
#include "SampleTable.h"

namespace {

constexpr int kColumns = 14;
constexpr int kSamplesPerSecond = 160000;
constexpr int kBatchMilliseconds = 25;
constexpr int kSamplesPerBatch = kSamplesPerSecond * kBatchMilliseconds / 1000;
constexpr int kBatches = 10 * 1000 / kBatchMilliseconds;

// Plausible values: a time stamp, a sample number and smooth measurements.
SampleVectorTable makeBatch(int batch) {
    SampleVectorTable table(1, QVector<QVector<double>>(kColumns));
    for (int c = 0; c < kColumns; ++c) {
        QVector<double>& column = table[0][c];
        column.resize(kSamplesPerBatch);
        for (int i = 0; i < kSamplesPerBatch; ++i) {
            const double sample = double(batch) * kSamplesPerBatch + i;
            column[i] = c == 0 ? sample * 6.25 : c == 1 ? sample : 1234.5 + 0.001 * sample + c;
        }
    }
    return table;
}

// CPU time of the calling thread, which excludes time spent waiting for a CPU.
double threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double processCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

long involuntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// Counts the lines of a file without keeping it in memory.
long long countLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    long long lines = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        lines += std::count(block.begin(), block.end(), '\n');
    }
    return lines;
}

void runRecording(benchmark::State& state, bool paced) {
    const int devices = static_cast<int>(state.range(0));
    std::vector<SampleVectorTable> batches;
    batches.reserve(kBatches);
    for (int b = 0; b < kBatches; ++b) {
        batches.push_back(makeBatch(b));
    }

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        kvc::KVDataFileRecorderGroup group;
        std::string header = "timestamp,sample";
        for (int c = 2; c < kColumns; ++c) {
            header += ",value" + std::to_string(c);
        }
        header += "\n";
        for (int d = 0; d < devices; ++d) {
            group[d].setMaxRows(2000000000);
        }
        group.createThreadPool();
        for (int d = 0; d < devices; ++d) {
            const std::string path = dir.path().toStdString() + "/dev" + std::to_string(d) + ".csv";
            if (!group[d].open(path)) {
                state.SkipWithError("cannot open the record file");
                return;
            }
            group[d].writeRaw(header.data(), header.size());
        }
        state.ResumeTiming();

        using Clock = std::chrono::steady_clock;
        std::vector<double> handOverMicroseconds;
        std::vector<double> handOverCpuMicroseconds;
        handOverMicroseconds.reserve(kBatches * devices);
        handOverCpuMicroseconds.reserve(kBatches * devices);
        long preempted = 0;
        const double processCpuAtStart = processCpuMicroseconds();
        const double threadCpuAtStart = threadCpuMicroseconds();
        const auto start = Clock::now();
        auto deadline = start;
        for (int b = 0; b < kBatches; ++b) {
            if (paced) {
                deadline += std::chrono::milliseconds(kBatchMilliseconds);
                std::this_thread::sleep_until(deadline);
            }
            for (int d = 0; d < devices; ++d) {
                const long switchesBefore = involuntarySwitches();
                const double cpuBefore = threadCpuMicroseconds();
                const auto before = Clock::now();
                group.record(batches[b], d, false);
                handOverMicroseconds.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - before).count());
                handOverCpuMicroseconds.push_back(threadCpuMicroseconds() - cpuBefore);
                preempted += involuntarySwitches() != switchesBefore ? 1 : 0;
            }
        }
        const double handedOver = std::chrono::duration<double>(Clock::now() - start).count();
        for (int d = 0; d < devices; ++d) {
            group[d].close();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

        state.PauseTiming();
        long long missing = 0;
        for (int d = 0; d < devices; ++d) {
            const long long expected = 1LL + kBatches * kSamplesPerBatch;
            missing += expected - countLines(QString::fromStdString(group[d].path()));
        }
        std::sort(handOverMicroseconds.begin(), handOverMicroseconds.end());
        double sum = 0;
        for (const double v : handOverMicroseconds)
            sum += v;
        state.counters["handover_mean_us"] = sum / handOverMicroseconds.size();
        state.counters["handover_p99_us"] =
            handOverMicroseconds[handOverMicroseconds.size() * 99 / 100];
        state.counters["handover_max_us"] = handOverMicroseconds.back();
        std::sort(handOverCpuMicroseconds.begin(), handOverCpuMicroseconds.end());
        double cpuSum = 0;
        for (const double v : handOverCpuMicroseconds)
            cpuSum += v;
        state.counters["handover_cpu_mean_us"] = cpuSum / handOverCpuMicroseconds.size();
        state.counters["handover_cpu_max_us"] = handOverCpuMicroseconds.back();
        // Hand-overs during which the scheduler took the CPU away from the data thread.
        state.counters["handovers_preempted"] = double(preempted);
        state.counters["rows_per_s"] = double(devices) * kBatches * kSamplesPerBatch / seconds;
        state.counters["mb_per_s"] =
            double(QFileInfo(QString::fromStdString(group[0].path())).size()) * devices / seconds /
            1e6;
        state.counters["rows_missing"] = double(missing);
        // Time from the last hand-over until every file is closed: what a stop leaves to write.
        state.counters["backlog_ms"] = (seconds - handedOver) * 1e3;
        // The pool's workers: the process's CPU time less the handing thread's, in % of a core.
        const double writersCpu = (processCpuMicroseconds() - processCpuAtStart) -
                                  (threadCpuMicroseconds() - threadCpuAtStart);
        state.counters["writers_cpu_pct"] = writersCpu / 1e6 / seconds * 100;
        if (missing != 0) {
            state.SkipWithError("a record file lacks rows");
        }
        state.ResumeTiming();
    }
}

void BM_RecorderRealtime(benchmark::State& state) {
    runRecording(state, true);
}
void BM_RecorderFlatOut(benchmark::State& state) {
    runRecording(state, false);
}

// The text of one batch's rows, formatted the way the recorders did before (std::to_chars with
// fixed notation and six decimals, the general algorithm) and the way they do now. Both give
// the text of printf("%f").
template <class Format>
void formatRows(benchmark::State& state, Format format) {
    const SampleVectorTable table = makeBatch(7);
    std::vector<char> buffer(kColumns * kSamplesPerBatch * 40);
    std::size_t length = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (int r = 0; r < kSamplesPerBatch; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                out = format(out, table[0][c][r]);
                *out++ = c == kColumns - 1 ? '\n' : ',';
            }
        }
        length = static_cast<std::size_t>(out - buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kSamplesPerBatch);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BM_RowFormatToChars(benchmark::State& state) {
    formatRows(state, [](char* out, double v) {
        return std::to_chars(out, out + kvc::kFixedSixMaxLength, v, std::chars_format::fixed, 6)
            .ptr;
    });
}
void BM_RowFormatFixedSix(benchmark::State& state) {
    formatRows(state, [](char* out, double v) { return kvc::writeFixedSix(out, v); });
}

}  // namespace

BENCHMARK(BM_RowFormatToChars)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowFormatFixedSix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecorderRealtime)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RecorderFlatOut)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
