// The live path filters every sample of the current controller (up to 160,000 per second) on
// the sampling thread and, once the window is full, computes one spectrum per batch with a
// fresh plan.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "AmplitudeSpectrum.h"
#include "ButterworthDesign.h"
#include "IirFilter.h"

namespace {

std::vector<double> testSignal(int n) {
    std::vector<double> signal(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        signal[i] = 1.0 + std::sin(0.01 * i) + 0.2 * std::sin(1.3 * i) + 1e-3 * (i % 17);
    }
    return signal;
}

// One second of samples at the highest rate per iteration; items/s is samples per second.
void filterThroughput(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    IirFilter filter;
    designButterworthFilter(filter, type, 0.05, 0.2);
    const std::vector<double> signal = testSignal(160000);
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : signal) {
            sum += filter.process(x);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(signal.size()));
    state.SetLabel(type == 1   ? "low-pass"
                   : type == 2 ? "high-pass"
                   : type == 3 ? "band-pass"
                               : "band-stop");
}
BENCHMARK(filterThroughput)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

// Planning, transform and amplitudes, as every batch pays them.
void spectrumCompute(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> window = testSignal(n);
    AmplitudeSpectrum spectrum;
    spectrum.prepare(n);
    for (auto _ : state) {
        spectrum.compute(window.data(), n);
        benchmark::DoNotOptimize(spectrum.amplitudes().data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(spectrumCompute)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
