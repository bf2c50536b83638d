// One controller streaming over a serial line (a pseudo-terminal) whose reader comes late: the
// SDK's listener and receiver threads share core 0 with a busy loop, in the idle scheduling class,
// so the line's buffer fills and the bytes the reader was too late to take are lost, as on a wire.
// 3 s of streaming at sampling-interval code 8 (6.25 us) and 12 (16 us), sample number and
// position. Counters:
//   samples                sample numbers read from the SDK
//   backwards              steps to a smaller sample number: samples made up of the remains of
//                          two frames (must be 0)
//   jumps_over_million     steps of more than 1,000,000 (must be 0)
//   gaps                   other steps than +1: frames the line lost (expected here)
//   line_cuts              writes the line cut short (the rest of each was lost)
//   frames_checked         1 when the SDK checks the controller's frames against their CRC
//
// BM_SerialLineBehindOwnIdHeads/15: 3 s at code 15 (32 us) with the reader on its own, once as
// the controller sends and once with 3F F3 00 0B 00 00 00 01 in front of every data datagram:
// the head of a frame naming the linked controller, which reaches into the real frame.
//   samples_clean, samples_behind_heads   sample numbers read in each run
//   share_pct              samples_behind_heads / samples_clean (goal: at least 90)

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "SdkSimulatorSession.h"

namespace {

constexpr int kSampleNumberChannel = 1;
// Environment variables of this process only.
constexpr int kComNumber = 231;

void pinToCoreZero(pid_t thread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(thread, sizeof set, &set);
}

// The SDK's threads that read the line, its listener and the receivers' workers: on core 0 at
// the idle scheduling class.
void pinSdkReaders() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == "..") {
            continue;
        }
        std::ifstream comm("/proc/self/task/" + tid + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "zrqv-listener" || name == "zrqv-receiver") {
            const auto thread = static_cast<pid_t>(std::atoi(tid.c_str()));
            pinToCoreZero(thread);
            // Idle class: they run only when the busy loop leaves core 0 to them.
            const sched_param none{};
            sched_setscheduler(thread, SCHED_IDLE, &none);
        }
    }
    closedir(tasks);
}

// What one run over the line delivered.
struct LineRun {
    std::uint64_t samples = 0;
    std::uint64_t backwards = 0;
    std::uint64_t jumps = 0;  // steps of more than a million
    std::uint64_t gaps = 0;
    std::uint64_t lineCuts = 0;
    bool checked = false;
    bool started = false;
};

// 3 s of streaming at code over the line, with the given stream fault; lateReader: the SDK's
// reading threads come late (pinSdkReaders, beside a busy loop).
LineRun streamOverTheLine(int code, const zrqvsim::StreamFault& fault, bool lateReader,
                          std::string& error) {
    LineRun run;
    zrqvsim::ControllerConfig config;
    config.samplingInterval = code;
    config.outputMask = 0x0006;
    SdkSessionOptions options;
    options.configs = {config};
    options.firstComNumber = kComNumber;
    SdkSimulatorSession session;
    if (!session.start(options, &error) || session.connect(0) != ZRQV_SUCCESS) {
        return run;
    }
    run.started = true;
    ZRQVProtocolImpl& sdk = session.sdk();
    const int id = session.deviceId(0);
    session.controller(0).setStreamFault(fault);
    std::atomic<bool> busy{lateReader};
    std::thread spinner;
    if (lateReader) {
        pinSdkReaders();
        spinner = std::thread([&busy] {
            pinToCoreZero(0);
            while (busy.load(std::memory_order_relaxed)) {
            }
        });
    }
    std::vector<ZRQV_DataNode> nodes(1 << 20);
    std::int64_t last = -1;
    const auto tally = [&] {
        int count = 0;
        if (sdk.TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()), &count) !=
            ZRQV_SUCCESS) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            const ZRQV_DataNode& node = nodes[static_cast<std::size_t>(i)];
            if (node.channel != kSampleNumberChannel) {
                continue;
            }
            const auto number = static_cast<std::int64_t>(node.value);
            ++run.samples;
            if (last >= 0) {
                const std::int64_t step = number - last;
                run.backwards += step < 0 ? 1 : 0;
                run.jumps += step > 1000000 ? 1 : 0;
                run.gaps += step != 1 ? 1 : 0;
            }
            last = number;
        }
    };
    sdk.SetDataOutputOn(id);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        tally();
    }
    sdk.SetDataOutputOff(id);
    busy.store(false);
    if (spinner.joinable()) {
        spinner.join();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tally();
    run.lineCuts = session.controller(0).sendErrors();
    run.checked = sdk.frameCheck(id) == ZRQVProtocolImpl::FrameCheck::Checked;
    session.stop();
    return run;
}

void BM_SerialLineWithALateReader(benchmark::State& state) {
    LineRun run;
    for (auto _ : state) {
        std::string error;
        run = streamOverTheLine(static_cast<int>(state.range(0)), {}, true, error);
        if (!run.started) {
            state.SkipWithError(("no session: " + error).c_str());
            return;
        }
    }
    state.counters["samples"] = static_cast<double>(run.samples);
    state.counters["backwards"] = static_cast<double>(run.backwards);
    state.counters["jumps_over_million"] = static_cast<double>(run.jumps);
    state.counters["gaps"] = static_cast<double>(run.gaps);
    state.counters["line_cuts"] = static_cast<double>(run.lineCuts);
    state.counters["frames_checked"] = run.checked ? 1 : 0;
}

void BM_SerialLineBehindOwnIdHeads(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    std::uint64_t clean = 0;
    std::uint64_t behind = 0;
    for (auto _ : state) {
        std::string error;
        clean = streamOverTheLine(code, {}, false, error).samples;
        zrqvsim::StreamFault fault;
        fault.garbageEvery = 1;
        fault.garbage = std::string("\x3F\xF3\x00\x0B\x00\x00\x00\x01", 8);
        behind = streamOverTheLine(code, fault, false, error).samples;
        if (clean == 0) {
            state.SkipWithError(("no samples: " + error).c_str());
            return;
        }
    }
    state.counters["samples_clean"] = static_cast<double>(clean);
    state.counters["samples_behind_heads"] = static_cast<double>(behind);
    state.counters["share_pct"] = 100.0 * static_cast<double>(behind) / static_cast<double>(clean);
}

BENCHMARK(BM_SerialLineBehindOwnIdHeads)
    ->Arg(15)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(BM_SerialLineWithALateReader)
    ->Arg(8)
    ->Arg(12)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
