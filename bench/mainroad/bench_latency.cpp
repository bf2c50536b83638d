// How soon a stream sample reaches the SDK's data callback.
//
// BM_CallbackDelay/<code>/<controllers>: that many simulated controllers stream at
// sampling-interval code <code> (5 channels) over loopback into one SDK object, each with a
// data-node callback called after every frame (interval 0). Each call is stamped on the steady
// clock; its delay is that stamp minus the moment the controller sampled the last sample number the
// call carries, read on the controller's own sample clock (sample n falls due n sampling periods
// after the stream's start, an offset that is the same for every call of a controller). The
// quickest call of a controller defines zero, so a delay is what a call came later than the
// quickest one: the listener's lingering, the wait for the worker, the parse, and the machine's
// scheduling. 2 s of warm-up, then 10 s measured. Counters (milliseconds beyond the quickest call):
//   p50_ms, p99_ms, max_ms     of one controller; with several, of the one with the highest p99
//   max_all_ms                 the highest delay of any controller
//   calls                      callbacks measured (all controllers)
//   sent, delivered, lost      samples the controllers sent from data output on to off, the
//                              callbacks carried, the difference (must be 0)
//   gaps                       sample-number steps other than +1 in the callbacks (must be 0)
//   load1                      the machine's load average over the last minute, at the start
// With several controllers each one's figures are also printed, one line each. Target on a quiet
// machine: p99 at most 5 ms and max at most 15 ms in each case.
//
// BM_SpectrumFrame: one controller streams at code 8 into the SDK while GetSingleFrameData takes
// 200 spectrum frames, one every 20 ms. Counters: p50_ms, p99_ms, max_ms of the calls' duration
// (request sent to the whole frame in hand), failed (calls that did not return a whole frame).
//
// The stream path's settings come from the environment (StreamPathSettings.h) and are printed
// with the results. Run pinned to processors nobody else uses, e.g.
//   BREVANTA_LINGER_US=3000 taskset -c 4-7 bench_latency

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KVSharedConstants.h"
#include "LoopbackAddress.h"
#include "SdkTestAccess.h"
#include "StreamPathSettings.h"
#include "ZRQVProtocolImpl.h"
#include "zrqvsim/Simulator.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;
using Clock = std::chrono::steady_clock;

constexpr int kMaxControllers = 8;
constexpr std::uint16_t kFiveChannels =
    0x001F;  // timestamp, sample number, two positions, thickness
constexpr int kSampleNumberChannel = 1;
constexpr auto kWarmUp = std::chrono::seconds(2);
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr std::size_t kMaxCalls = 1 << 18;  // per controller; code 8 gives about 16,000 in 10 s

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// What the callbacks of one controller saw. Written only by that controller's receiver worker
// while the callback is installed, read after it was removed.
struct CallLog {
    struct Call {
        std::int64_t atNs;
        std::uint32_t lastNumber;
    };
    std::vector<Call> calls;
    std::atomic<std::size_t> used{0};
    std::uint64_t samples = 0;
    std::uint64_t gaps = 0;
    std::int64_t lastNumber = -1;

    void reset() {
        calls.assign(kMaxCalls, Call{});
        used.store(0);
        samples = 0;
        gaps = 0;
        lastNumber = -1;
    }
    void take(const ZRQV_DataNode* nodes, int count) {
        const std::int64_t at = nowNs();
        for (int i = 0; i < count; ++i) {
            if (nodes[i].channel != kSampleNumberChannel) {
                continue;
            }
            const auto number = static_cast<std::int64_t>(nodes[i].value);
            if (lastNumber >= 0 && number != lastNumber + 1) {
                ++gaps;
            }
            lastNumber = number;
            ++samples;
        }
        const std::size_t index = used.load(std::memory_order_relaxed);
        if (lastNumber >= 0 && index < calls.size()) {
            calls[index] = Call{at, static_cast<std::uint32_t>(lastNumber)};
            used.store(index + 1, std::memory_order_release);
        }
    }
};

std::array<CallLog, kMaxControllers> gLogs;

// The callback has no context argument: one function per controller.
template <int Index>
int onNodes(ZRQV_DataNode* nodes, double count) {
    gLogs[Index].take(nodes, static_cast<int>(count));
    return 0;
}
template <std::size_t... I>
constexpr std::array<int (*)(ZRQV_DataNode*, double), sizeof...(I)> makeCallbacks(
    std::index_sequence<I...>) {
    return {&onNodes<static_cast<int>(I)>...};
}
constexpr auto kCallbacks = makeCallbacks(std::make_index_sequence<kMaxControllers>{});

struct Delays {
    double p50Ms = 0.0;
    double p99Ms = 0.0;
    double maxMs = 0.0;
    std::size_t calls = 0;
};

// The delays beyond the quickest call among the calls made from fromNs on.
Delays delaysOf(const CallLog& log, double periodNs, std::int64_t fromNs) {
    std::vector<double> delays;
    const std::size_t used = log.used.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < used; ++i) {
        const CallLog::Call& call = log.calls[i];
        if (call.atNs >= fromNs) {
            delays.push_back(static_cast<double>(call.atNs) - call.lastNumber * periodNs);
        }
    }
    Delays result;
    if (delays.empty()) {
        return result;
    }
    std::sort(delays.begin(), delays.end());
    const double zero = delays.front();
    const auto at = [&](double fraction) {
        const auto index =
            static_cast<std::size_t>(fraction * static_cast<double>(delays.size() - 1));
        return (delays[index] - zero) / 1e6;
    };
    result.p50Ms = at(0.50);
    result.p99Ms = at(0.99);
    result.maxMs = (delays.back() - zero) / 1e6;
    result.calls = delays.size();
    return result;
}

double loadAverage() {
    double load[1] = {0.0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// A simulator of `controllers` controllers streaming at `code`, and an SDK object linked to each
// of them with the run's stream path settings. Null members after a failure (state says why).
struct Bench {
    std::unique_ptr<zrqvsim::Simulator> simulator;
    std::unique_ptr<ZRQVProtocolImpl> sdk;
    std::vector<int> ids;

    bool start(benchmark::State& state, int controllers, int code) {
        zrqvsim::SimulatorOptions options;
        options.network = zrqvsim::Simulator::kAutoNetwork;
        options.controllers = controllers;
        for (int i = 0; i < controllers; ++i) {
            zrqvsim::ControllerConfig config;
            config.samplingInterval = code;
            config.outputMask = kFiveChannels;
            options.configs.push_back(config);
        }
        simulator = std::make_unique<zrqvsim::Simulator>(options);
        std::string error;
        if (!simulator->start(&error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        sdk = std::make_unique<ZRQVProtocolImpl>();
        sdk->printCommands = false;
        streampath::apply(*sdk);
        sdk->BindLocalAddress(loopback::parseAddress(simulator->localAddress()));
        if (sdk->OpenConnectionEthernet(loopback::freeUdpPort(simulator->localAddress())) !=
            ZRQV_SUCCESS) {
            state.SkipWithError("the SDK could not open its port");
            return false;
        }
        for (int i = 0; i < controllers; ++i) {
            const ZRQV_IPAddr address =
                loopback::parseAddress(simulator->controllerAddress(static_cast<std::size_t>(i)));
            int id = -1;
            sdk->QueryIDFromDevice(&address, 1, &id);
            sdk->printData(id) = false;
            if (id == -1 || sdk->SetConnectionOn(id) != ZRQV_SUCCESS) {
                state.SkipWithError("a controller did not connect");
                return false;
            }
            ids.push_back(id);
        }
        return true;
    }
    std::uint64_t samplesSent() const {
        std::uint64_t sent = 0;
        for (std::size_t i = 0; i < simulator->controllerCount(); ++i) {
            sent += simulator->controller(i).streamStats().samples;
        }
        return sent;
    }
    ~Bench() {
        if (sdk) {
            sdk->CloseConnectionPort();
            sdk.reset();
        }
        if (simulator) {
            simulator->stop();
        }
    }
};

void BM_CallbackDelay(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const int controllers = static_cast<int>(state.range(1));
    const double periodNs = samplingIntervalUs(code) * 1000.0;
    const double load = loadAverage();
    for (auto _ : state) {
        Bench bench;
        if (!bench.start(state, controllers, code)) {
            return;
        }
        for (int i = 0; i < controllers; ++i) {
            gLogs[static_cast<std::size_t>(i)].reset();
            bench.sdk->InstallDataNodeCallback(bench.ids[static_cast<std::size_t>(i)],
                                               kCallbacks[static_cast<std::size_t>(i)]);
            bench.sdk->SetCallBackInterval(bench.ids[static_cast<std::size_t>(i)], 0);
        }
        const std::uint64_t sentBefore = bench.samplesSent();
        for (const int id : bench.ids) {
            bench.sdk->SetDataOutputOn(id);
        }
        std::this_thread::sleep_for(kWarmUp);
        const std::int64_t measureFrom = nowNs();
        std::this_thread::sleep_for(kMeasured);
        for (const int id : bench.ids) {
            bench.sdk->SetDataOutputOff(id);
        }
        std::this_thread::sleep_for(kSettle);
        for (const int id : bench.ids) {
            bench.sdk->RemoveDataNodeCallback(id);
        }
        const std::uint64_t sent = bench.samplesSent() - sentBefore;

        Delays worst;
        double maxAll = 0.0;
        std::size_t calls = 0;
        std::uint64_t delivered = 0;
        std::uint64_t gaps = 0;
        for (int i = 0; i < controllers; ++i) {
            const CallLog& log = gLogs[static_cast<std::size_t>(i)];
            const Delays delays = delaysOf(log, periodNs, measureFrom);
            if (delays.p99Ms >= worst.p99Ms) {
                worst = delays;
            }
            maxAll = std::max(maxAll, delays.maxMs);
            calls += delays.calls;
            delivered += log.samples;
            gaps += log.gaps;
            if (controllers > 1) {
                std::fprintf(stderr,
                             "  code %d, controller %d of %d: p50 %.2f ms, p99 %.2f ms, max %.2f ms"
                             " (%zu calls)\n",
                             code, i + 1, controllers, delays.p50Ms, delays.p99Ms, delays.maxMs,
                             delays.calls);
            }
        }
        state.counters["p50_ms"] = worst.p50Ms;
        state.counters["p99_ms"] = worst.p99Ms;
        state.counters["max_ms"] = worst.maxMs;
        state.counters["max_all_ms"] = maxAll;
        state.counters["calls"] = static_cast<double>(calls);
        state.counters["sent"] = static_cast<double>(sent);
        state.counters["delivered"] = static_cast<double>(delivered);
        state.counters["lost"] = static_cast<double>(sent) - static_cast<double>(delivered);
        state.counters["gaps"] = static_cast<double>(gaps);
        state.counters["load1"] = load;
    }
    state.SetLabel(streampath::describe());
}
BENCHMARK(BM_CallbackDelay)
    ->Args({30, 1})
    ->Args({8, 1})
    ->Args({8, 8})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_SpectrumFrame(benchmark::State& state) {
    constexpr int kFrames = 200;
    constexpr auto kSpacing = std::chrono::milliseconds(20);
    const double load = loadAverage();
    for (auto _ : state) {
        Bench bench;
        if (!bench.start(state, 1, 8)) {
            return;
        }
        const int id = bench.ids.front();
        bench.sdk->SetDataOutputOn(id);
        std::this_thread::sleep_for(kWarmUp);
        std::vector<ZRQV_PixelNode> pixels(1024);
        std::vector<double> durations;
        int failed = 0;
        for (int i = 0; i < kFrames; ++i) {
            int count = 0;
            const std::int64_t start = nowNs();
            const ZRQV_ERRCODE result =
                bench.sdk->GetSingleFrameData(id, pixels.data(), 1024, &count);
            const std::int64_t end = nowNs();
            if (result == ZRQV_SUCCESS && count > 0) {
                durations.push_back(static_cast<double>(end - start) / 1e6);
            } else {
                ++failed;
            }
            std::this_thread::sleep_for(kSpacing);
        }
        bench.sdk->SetDataOutputOff(id);
        std::sort(durations.begin(), durations.end());
        const auto at = [&](double fraction) {
            return durations.empty() ? 0.0
                                     : durations[static_cast<std::size_t>(
                                           fraction * static_cast<double>(durations.size() - 1))];
        };
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["max_ms"] = durations.empty() ? 0.0 : durations.back();
        state.counters["failed"] = failed;
        state.counters["load1"] = load;
    }
    state.SetLabel(streampath::describe());
}
BENCHMARK(BM_SpectrumFrame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
