// The SDK's main road under load.
//
// BM_StreamEightControllers/<code>: 8 simulated controllers stream at sampling-interval code 8
// (6.25 us, 5 channels) or 11 (12.5 us, 11 channels) over loopback into one SDK object, with one
// thread polling TransferAllDataNode for every device every 25 ms as the application's sampling
// thread does: 15 s of warm-up (every page the rings' backlog reaches is committed then, not in
// the measurement), 10 s measured, every sample checked. Then the controllers stream alternately,
// in three pairs of 4 s windows, to a plain receiver (one thread in a blocking receive that touches
// every byte) and to the SDK, so both meet the same load of the machine. Counters:
//   sent, delivered, lost      samples the controllers sent to the SDK, the polls returned, the
//                              difference (must be 0)
//   gaps                       sample-number steps other than +1 seen by the polls (must be 0)
//   kernel_drops               UDP receive-buffer drops of the SDK run (/proc/net/snmp)
//   byte_ring_drops            datagrams the receivers' byte rings refused
//   ring_overwrites            samples pushed out of full sample rings
//   plain_cpu_pct              the plain receiver in its windows, percent of one core
//   sdk_path_cpu_pct           listener + workers + the polling calls in the SDK's windows
//   sdk_to_plain_ratio         sdk_path_cpu_pct / plain_cpu_pct
//   sdk_path_10s_cpu_pct       the same over the 10 s measured after the warm-up
//   plain_datagrams_per_s, sdk_datagrams_per_s   what each of them took
//   listener_wakes_per_s, worker_wakes_per_s (all 8)   how often they went to sleep, over the
//                              10 s: each sleep costs a wake-up, the stream path's main cost
//   listener_cpu_pct, heartbeat_cpu_pct, workers_cpu_pct (all 8), worker_max_cpu_pct,
//   poll_cpu_pct (the TransferAllDataNode calls), poll_thread_cpu_pct (the calls and the
//   benchmark's checks of what they returned), simulator_cpu_pct
//                              percent of one core over the SDK's streaming time
//   rss_per_receiver_MiB       resident memory per streaming receiver: growth of the resident
//                              set from data output on to off, per receiver
//   byte_ring_touched_MiB, sample_ring_touched_MiB   the most of one receiver's byte ring and
//                              sample ring (values and slots) ever written: what their backlog
//                              reached of the 32 MiB and about 42 MiB they reserve
//   max_nodes_per_poll         largest TransferAllDataNode result of one device
//
// The stream path's settings come from the environment (StreamPathSettings.h), so each setting
// tried is measured with the same binary; bench_latency measures what the same settings do to a
// sample's delay.
//
// BM_TransferAllDataNode/<nodes>: one call that empties a ring holding that many nodes (5
// channels per sample) into the application's 1,048,576-node buffer.
//
// BM_WaitForBusyDevice: a command to a device whose command lock another thread holds for
// 200 ms; cpu_ms is the CPU time the waiting thread used meanwhile.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KVCtrlCmd.h"
#include "KVUdpSocket.h"
#include "LoopbackAddress.h"
#include "ProcessFigures.h"
#include "SdkTestAccess.h"
#include "StreamPathSettings.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVProtocolImpl.h"
#include "zrqvsim/Simulator.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;
using Clock = std::chrono::steady_clock;

constexpr int kControllers = 8;
constexpr auto kStreamTime = std::chrono::seconds(10);
constexpr auto kWarmUpTime = std::chrono::seconds(15);
// The ratio to the plain receiver: this many pairs of windows, plain then SDK.
constexpr int kAlternations = 3;
constexpr auto kWindow = std::chrono::seconds(4);
constexpr auto kSettle = std::chrono::milliseconds(300);
constexpr auto kPollPeriod = std::chrono::milliseconds(25);
constexpr int kPollRoom = 1048576;  // the application's node buffer

// Nanoseconds a thread has run (the first field of its schedstat).
std::uint64_t threadCpuNs(int tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    std::uint64_t ns = 0;
    file >> ns;
    return ns;
}

// Times a thread went to sleep (its voluntary context switches): each costs a wake-up later.
std::uint64_t threadSleeps(int tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stoull(line.substr(line.find(':') + 1));
        }
    }
    return 0;
}

std::uint64_t sleepsOf(const std::set<int>& tids) {
    std::uint64_t sleeps = 0;
    for (const int tid : tids) {
        sleeps += threadSleeps(tid);
    }
    return sleeps;
}

// CPU time of the calling thread.
std::uint64_t ownCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

std::map<int, std::uint64_t> cpuOf(const std::set<int>& tids) {
    std::map<int, std::uint64_t> cpu;
    for (const int tid : tids) {
        cpu[tid] = threadCpuNs(tid);
    }
    return cpu;
}

std::set<int> minus(const std::set<int>& a, const std::set<int>& b) {
    std::set<int> out;
    for (const int x : a) {
        if (!b.count(x)) {
            out.insert(x);
        }
    }
    return out;
}

// What one device's polls have delivered so far.
struct DeviceTally {
    int id = -1;
    std::uint64_t delivered = 0;
    std::uint64_t gaps = 0;
    std::int64_t lastNumber = -1;
    int maxNodes = 0;

    void take(const ZRQV_DataNode* nodes, int count) {
        maxNodes = std::max(maxNodes, count);
        for (int i = 0; i < count; ++i) {
            if (nodes[i].channel != 1) {
                continue;
            }
            const auto number = static_cast<std::int64_t>(nodes[i].value);
            if (lastNumber >= 0 && number != lastNumber + 1) {
                ++gaps;
            }
            lastNumber = number;
            ++delivered;
        }
    }
};

// The floor the SDK path is measured against: one thread in a blocking receive of the same
// datagrams, touching every byte. The controllers stream to it while it asks them to.
std::string requestFrame(int id, std::uint16_t code) {
    zrqv::KVCtrlCmd request;
    request.deviceId = id;
    request.cmd = code;
    request.flag = zrqv::kFlagRead;
    return zrqv::ctrlCmd2Str(request);
}

class PlainReceiver {
  public:
    explicit PlainReceiver(zrqvsim::Simulator& simulator) : m_simulator(simulator) {
        m_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, simulator.localAddress().c_str(), &local.sin_addr);
        const int buffer = KVUdpSocket::kWantedReceiveBuffer;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        timeval wake{0, 100000};  // lets the thread see the end of the run
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
        m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        m_thread = std::thread([this] { receive(); });
        while (m_tid.load() == 0) {
            std::this_thread::yield();
        }
    }
    ~PlainReceiver() {
        m_running.store(false);
        m_thread.join();
        ::close(m_socket);
    }
    PlainReceiver(const PlainReceiver&) = delete;
    PlainReceiver& operator=(const PlainReceiver&) = delete;

    bool bound() const { return m_bound; }
    int tid() const { return m_tid.load(); }
    std::uint64_t datagrams() const { return m_datagrams.load(); }
    // Every controller streams here from now on (data output on from this socket), or stops.
    void request(std::uint16_t code) {
        for (std::size_t i = 0; i < m_simulator.controllerCount(); ++i) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(8001);
            ::inet_pton(AF_INET, m_simulator.controllerAddress(i).c_str(), &to.sin_addr);
            const std::string frame = requestFrame(m_simulator.controller(i).deviceId(), code);
            ::sendto(m_socket, frame.data(), frame.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }

  private:
    void receive() {
        m_tid.store(static_cast<int>(::gettid()));
        char data[KVUdpSocket::kMaxDatagram];
        std::uint64_t sum = 0;
        while (m_running.load(std::memory_order_relaxed)) {
            const ssize_t got = ::recv(m_socket, data, sizeof data, 0);
            if (got <= 0) {
                continue;
            }
            for (ssize_t i = 0; i < got; ++i) {
                sum += static_cast<unsigned char>(data[i]);
            }
            m_datagrams.fetch_add(1, std::memory_order_relaxed);
        }
        benchmark::DoNotOptimize(sum);
    }

    zrqvsim::Simulator& m_simulator;
    int m_socket = -1;
    bool m_bound = false;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_tid{0};
    std::atomic<std::uint64_t> m_datagrams{0};
    std::thread m_thread;
};

void BM_StreamEightControllers(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const std::uint16_t mask = code == 8 ? 0x001F : 0x07FF;  // 5 or 11 channels
    for (auto _ : state) {
        zrqvsim::SimulatorOptions options;
        options.network = zrqvsim::Simulator::kAutoNetwork;
        options.controllers = kControllers;
        for (int i = 0; i < kControllers; ++i) {
            zrqvsim::ControllerConfig config;
            config.samplingInterval = code;
            config.outputMask = mask;
            options.configs.push_back(config);
        }
        const std::set<int> before = ProcessFigures::threadIds();
        zrqvsim::Simulator simulator(options);
        std::string error;
        if (!simulator.start(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::set<int> simulatorThreads = minus(ProcessFigures::threadIds(), before);
        PlainReceiver plain(simulator);
        if (!plain.bound()) {
            state.SkipWithError("the plain receiver could not bind");
            return;
        }
        const std::set<int> withSimulator = ProcessFigures::threadIds();

        auto sdk = std::make_unique<ZRQVProtocolImpl>();
        sdk->printCommands = false;
        streampath::apply(*sdk);
        sdk->BindLocalAddress(loopback::parseAddress(simulator.localAddress()));
        if (sdk->OpenConnectionEthernet(loopback::freeUdpPort(simulator.localAddress())) !=
            ZRQV_SUCCESS) {
            state.SkipWithError("the SDK could not open its port");
            return;
        }
        // Started in this order: the listener, then the heartbeat.
        const std::set<int> portThreads = minus(ProcessFigures::threadIds(), withSimulator);
        const std::set<int> withPort = ProcessFigures::threadIds();

        std::vector<DeviceTally> devices(kControllers);
        for (int i = 0; i < kControllers; ++i) {
            const ZRQV_IPAddr address = loopback::parseAddress(simulator.controllerAddress(i));
            int id = -1;
            sdk->QueryIDFromDevice(&address, 1, &id);
            sdk->printData(id) = false;
            if (id == -1 || sdk->SetConnectionOn(id) != ZRQV_SUCCESS) {
                state.SkipWithError("a controller did not connect");
                return;
            }
            devices[static_cast<std::size_t>(i)].id = id;
        }
        const std::set<int> workerThreads = minus(ProcessFigures::threadIds(), withPort);
        const int mainThread = static_cast<int>(::gettid());

        std::vector<ZRQV_DataNode> nodes(kPollRoom);
        // The polling thread's share of the SDK path is the CPU time of the SDK calls; what the
        // benchmark does with the nodes afterwards (checking the sample numbers) is not.
        std::uint64_t pollCallNs = 0;
        const auto pollAll = [&] {
            for (DeviceTally& device : devices) {
                int count = 0;
                const std::uint64_t before = ownCpuNs();
                const ZRQV_ERRCODE result =
                    sdk->TransferAllDataNode(device.id, nodes.data(), kPollRoom, &count);
                pollCallNs += ownCpuNs() - before;
                if (result == ZRQV_SUCCESS) {
                    device.take(nodes.data(), count);
                }
            }
        };

        std::vector<std::uint64_t> sentBefore;
        for (int i = 0; i < kControllers; ++i) {
            sentBefore.push_back(
                simulator.controller(static_cast<std::size_t>(i)).streamStats().samples);
        }
        const double rssBefore = ProcessFigures::residentMiB();
        const std::uint64_t kernelDropsBefore = ProcessFigures::udpReceiveBufferErrors();
        for (const DeviceTally& device : devices) {
            sdk->SetDataOutputOn(device.id);
        }
        // The rings commit the pages their backlog reaches while the stream settles, which is not
        // the stream's steady cost.
        const auto warmStart = Clock::now();
        for (auto next = warmStart + kPollPeriod; next < warmStart + kWarmUpTime;
             next += kPollPeriod) {
            std::this_thread::sleep_until(next);
            pollAll();
        }
        const std::map<int, std::uint64_t> cpuBefore = cpuOf(ProcessFigures::threadIds());
        const int listener = portThreads.empty() ? -1 : *portThreads.begin();
        const std::uint64_t listenerSleepsBefore = threadSleeps(listener);
        const std::uint64_t workerSleepsBefore = sleepsOf(workerThreads);
        std::vector<std::uint64_t> sentBeforeMeasure;
        std::vector<std::uint64_t> datagramsBeforeMeasure;
        for (int i = 0; i < kControllers; ++i) {
            const zrqvsim::StreamStats stats =
                simulator.controller(static_cast<std::size_t>(i)).streamStats();
            sentBeforeMeasure.push_back(stats.samples);
            datagramsBeforeMeasure.push_back(stats.datagrams);
        }
        const auto start = Clock::now();
        pollCallNs = 0;
        for (auto next = start + kPollPeriod; next < start + kStreamTime; next += kPollPeriod) {
            std::this_thread::sleep_until(next);
            pollAll();
        }
        const std::map<int, std::uint64_t> cpuAfter = cpuOf(ProcessFigures::threadIds());
        const std::uint64_t listenerSleeps = threadSleeps(listener) - listenerSleepsBefore;
        const std::uint64_t workerSleeps = sleepsOf(workerThreads) - workerSleepsBefore;
        const std::uint64_t measuredPollNs = pollCallNs;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::uint64_t measuredDatagrams = 0;
        for (int i = 0; i < kControllers; ++i) {
            measuredDatagrams +=
                simulator.controller(static_cast<std::size_t>(i)).streamStats().datagrams -
                datagramsBeforeMeasure[static_cast<std::size_t>(i)];
        }
        for (const DeviceTally& device : devices) {
            sdk->SetDataOutputOff(device.id);
        }
        pollAll();  // what arrived up to data output off

        std::uint64_t sent = 0;
        for (int i = 0; i < kControllers; ++i) {
            sent += simulator.controller(static_cast<std::size_t>(i)).streamStats().samples -
                    sentBefore[static_cast<std::size_t>(i)];
        }
        std::uint64_t delivered = 0;
        std::uint64_t gaps = 0;
        std::uint64_t byteRingDrops = 0;
        std::uint64_t ringOverwrites = 0;
        double byteRingTouched = 0.0;
        double sampleRingTouched = 0.0;
        int maxNodes = 0;
        for (const DeviceTally& device : devices) {
            delivered += device.delivered;
            gaps += device.gaps;
            maxNodes = std::max(maxNodes, device.maxNodes);
            const auto receiver = Access::deviceReceiver(*sdk, device.id);
            byteRingDrops += receiver->droppedDatagrams();
            ringOverwrites += receiver->batchRing().lostSamples();
            byteRingTouched = std::max(byteRingTouched, receiver->byteRingTouched() / 1048576.0);
            const ZRQVBatchRing& ring = receiver->batchRing();
            const double values = static_cast<double>(ring.touchedValues());
            const double slots =
                ring.valueCapacity() > 0
                    ? values * ring.slotCount() / static_cast<double>(ring.valueCapacity())
                    : 0.0;
            sampleRingTouched =
                std::max(sampleRingTouched, (values * 8.0 + slots * 2.0) / 1048576.0);
        }
        const double rssAfter = ProcessFigures::residentMiB();

        // The ratio to the floor: the controllers stream alternately to the plain receiver and
        // to the SDK, in windows of equal length, so both meet the same load of the machine.
        std::set<int> receiving = workerThreads;
        receiving.insert(portThreads.empty() ? -1 : *portThreads.begin());
        const auto cpuSum = [&](const std::set<int>& tids) {
            std::uint64_t ns = 0;
            for (const int tid : tids) {
                ns += threadCpuNs(tid);
            }
            return ns;
        };
        std::uint64_t plainNs = 0;
        std::uint64_t sdkNs = 0;
        std::uint64_t plainDatagrams = 0;
        double plainSeconds = 0.0;
        double sdkSeconds = 0.0;
        for (int round = 0; round < kAlternations; ++round) {
            plain.request(zrqv::kCmdDataOutputOn);
            std::this_thread::sleep_for(kSettle);
            const std::uint64_t plainStart = threadCpuNs(plain.tid());
            const std::uint64_t countStart = plain.datagrams();
            const auto plainBegin = Clock::now();
            std::this_thread::sleep_for(kWindow);
            plainNs += threadCpuNs(plain.tid()) - plainStart;
            plainDatagrams += plain.datagrams() - countStart;
            plainSeconds += std::chrono::duration<double>(Clock::now() - plainBegin).count();
            plain.request(zrqv::kCmdDataOutputOff);

            for (DeviceTally& device : devices) {
                device.lastNumber = -1;
                sdk->SetDataOutputOn(device.id);
            }
            const auto settled = Clock::now() + kSettle;
            while (Clock::now() < settled) {
                std::this_thread::sleep_for(kPollPeriod);
                pollAll();
            }
            const std::uint64_t sdkStart = cpuSum(receiving);
            pollCallNs = 0;
            const auto sdkBegin = Clock::now();
            for (auto next = sdkBegin + kPollPeriod; next < sdkBegin + kWindow;
                 next += kPollPeriod) {
                std::this_thread::sleep_until(next);
                pollAll();
            }
            sdkNs += cpuSum(receiving) - sdkStart + pollCallNs;
            sdkSeconds += std::chrono::duration<double>(Clock::now() - sdkBegin).count();
            for (const DeviceTally& device : devices) {
                sdk->SetDataOutputOff(device.id);
            }
            pollAll();
        }
        const double plainPercent = 100.0 * static_cast<double>(plainNs) / (plainSeconds * 1e9);
        const double alternatingSdkPercent =
            100.0 * static_cast<double>(sdkNs) / (sdkSeconds * 1e9);

        const auto percent = [&](const std::set<int>& tids) {
            std::uint64_t ns = 0;
            for (const int tid : tids) {
                const auto a = cpuAfter.find(tid);
                const auto b = cpuBefore.find(tid);
                if (a != cpuAfter.end() && b != cpuBefore.end()) {
                    ns += a->second - b->second;
                }
            }
            return 100.0 * static_cast<double>(ns) / (seconds * 1e9);
        };
        double workerMax = 0.0;
        for (const int tid : workerThreads) {
            workerMax = std::max(workerMax, percent({tid}));
        }
        const int heartbeat = portThreads.size() < 2 ? -1 : *portThreads.rbegin();

        state.counters["sent"] = static_cast<double>(sent);
        state.counters["delivered"] = static_cast<double>(delivered);
        state.counters["lost"] = static_cast<double>(sent) - static_cast<double>(delivered);
        state.counters["gaps"] = static_cast<double>(gaps);
        state.counters["kernel_drops"] =
            static_cast<double>(ProcessFigures::udpReceiveBufferErrors() - kernelDropsBefore);
        state.counters["byte_ring_drops"] = static_cast<double>(byteRingDrops);
        state.counters["ring_overwrites"] = static_cast<double>(ringOverwrites);
        const double pollPercent = 100.0 * static_cast<double>(measuredPollNs) / (seconds * 1e9);
        state.counters["plain_cpu_pct"] = plainPercent;
        state.counters["plain_datagrams_per_s"] =
            static_cast<double>(plainDatagrams) / plainSeconds;
        state.counters["sdk_datagrams_per_s"] = static_cast<double>(measuredDatagrams) / seconds;
        state.counters["sdk_path_cpu_pct"] = alternatingSdkPercent;
        state.counters["sdk_path_10s_cpu_pct"] = percent(receiving) + pollPercent;
        state.counters["sdk_to_plain_ratio"] =
            plainPercent > 0.0 ? alternatingSdkPercent / plainPercent : 0.0;
        state.counters["listener_cpu_pct"] = percent({listener});
        state.counters["listener_wakes_per_s"] = static_cast<double>(listenerSleeps) / seconds;
        state.counters["worker_wakes_per_s"] = static_cast<double>(workerSleeps) / seconds;
        state.counters["heartbeat_cpu_pct"] = percent({heartbeat});
        state.counters["workers_cpu_pct"] = percent(workerThreads);
        state.counters["worker_max_cpu_pct"] = workerMax;
        state.counters["poll_cpu_pct"] = pollPercent;
        state.counters["poll_thread_cpu_pct"] = percent({mainThread});
        state.counters["simulator_cpu_pct"] = percent(simulatorThreads);
        state.counters["rss_per_receiver_MiB"] = (rssAfter - rssBefore) / kControllers;
        state.counters["byte_ring_touched_MiB"] = byteRingTouched;
        state.counters["sample_ring_touched_MiB"] = sampleRingTouched;
        state.counters["max_nodes_per_poll"] = maxNodes;

        sdk->CloseConnectionPort();
        sdk.reset();
        simulator.stop();
    }
    state.SetLabel(streampath::describe());
}
BENCHMARK(BM_StreamEightControllers)
    ->Arg(8)
    ->Arg(11)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_TransferAllDataNode(benchmark::State& state) {
    const int nodesWanted = static_cast<int>(state.range(0));
    constexpr std::uint16_t kFiveChannels = 0x001F;
    const int samples = nodesWanted / 5;
    ZRQVProtocolImpl sdk;  // port closed: the device is registered by hand, nothing is sent
    const int id = 1;
    sdk.addDeviceManually(id, static_cast<int>(0x4D00007F), true);  // 127.0.0.77
    const auto receiver = Access::deviceReceiver(sdk, id);
    std::vector<ZRQVSampleBatch> batch(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        ZRQVSampleBatch& sample = batch[static_cast<std::size_t>(i)];
        sample = ZRQVSampleBatch{};
        sample.setChannels(kFiveChannels);
        for (int c = 0; c < 5; ++c) {
            sample.values()[c] = i * 10.0 + c;
        }
    }
    std::vector<ZRQV_DataNode> nodes(kPollRoom);
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        receiver->batchRing().push(batch.data(), samples);
        state.ResumeTiming();
        sdk.TransferAllDataNode(id, nodes.data(), kPollRoom, &count);
        benchmark::DoNotOptimize(nodes.data());
    }
    if (count != nodesWanted) {
        state.SkipWithError("the ring did not deliver every node");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.counters["nodes"] = count;
}
BENCHMARK(BM_TransferAllDataNode)
    ->Arg(4000)
    ->Arg(40000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_WaitForBusyDevice(benchmark::State& state) {
    zrqvsim::SimulatorOptions options;
    options.network = zrqvsim::Simulator::kAutoNetwork;
    options.controllers = 1;
    zrqvsim::Simulator simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ZRQVProtocolImpl sdk;
    sdk.printCommands = false;
    sdk.BindLocalAddress(loopback::parseAddress(simulator.localAddress()));
    if (sdk.OpenConnectionEthernet(loopback::freeUdpPort(simulator.localAddress())) !=
        ZRQV_SUCCESS) {
        state.SkipWithError("the SDK could not open its port");
        return;
    }
    const ZRQV_IPAddr address = loopback::parseAddress(simulator.controllerAddress(0));
    int id = -1;
    sdk.QueryIDFromDevice(&address, 1, &id);
    sdk.printData(id) = false;
    if (id == -1 || sdk.SetConnectionOn(id) != ZRQV_SUCCESS) {
        state.SkipWithError("the controller did not connect");
        return;
    }
    std::mutex& busy = Access::deviceReceiver(sdk, id)->commandMutex();
    double cpuMs = 0.0;
    for (auto _ : state) {
        std::unique_lock holder(busy);
        std::atomic<int> tid{0};
        std::thread caller([&] {
            tid.store(static_cast<int>(::gettid()));
            ZRQV_SAMPLING_INTERVAL interval{};
            sdk.GetSamplingInterval(id, &interval);
        });
        while (tid.load() == 0) {
            std::this_thread::yield();
        }
        const std::uint64_t before = threadCpuNs(tid.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cpuMs += static_cast<double>(threadCpuNs(tid.load()) - before) / 1e6;
        holder.unlock();
        caller.join();
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    sdk.CloseConnectionPort();
    simulator.stop();
}
BENCHMARK(BM_WaitForBusyDevice)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
