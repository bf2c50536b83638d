// 8 controllers at code 8 (6.25 us, 160,000 samples/s each) with 5 channels, streamed over
// loopback for 10 s while one socket drains them. Reports the simulator's send rate against
// nominal and its CPU use (the whole process less the draining thread).
//
// Counters: rate_error_pct (sent / nominal - 1, in percent), sim_cpu_pct (percent of one
// core), samples_per_s, datagrams_per_s, received_pct (datagrams the drain saw; loopback drops
// under load are the kernel's, not the simulator's), send_errors.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KVCtrlCmd.h"
#include "zrqvsim/Simulator.h"

namespace {

constexpr int kControllers = 8;
constexpr int kIntervalCode = 8;
constexpr std::uint16_t kFiveChannels = 0x001F;
// One sample every 6.25 us makes 1 / 0.00000625 = 160,000 a second. It belongs to kIntervalCode
// and has to change with it, or rate_error_pct compares against the wrong rate.
constexpr double kNominalPerController = 160000.0;
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasure = std::chrono::seconds(10);

// Adds user and system time. With RUSAGE_SELF it covers the whole process, with RUSAGE_THREAD only
// the calling thread, so the drain's share has to be read on the drain's own thread.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Drains one UDP socket with recvmmsg until stopped; counts datagrams and keeps its own CPU.
class Drain {
  public:
    explicit Drain(const std::string& address) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Asks for 64 MiB so that bursts from eight streams can wait for the drain; the kernel may
        // grant less, down to its own limit.
        const int buffer = 64 * 1024 * 1024;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        // The port stays 0, so the kernel picks a free one. The benchmark never needs the number,
        // because it sends its commands through this same socket.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        m_thread = std::thread([this] { run(); });
    }
    // The order matters: the thread is told to stop and joined before the descriptor is closed,
    // since run() uses it until its last pass. The 20 ms poll timeout bounds the wait when nothing
    // arrives.
    ~Drain() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int fd() const { return m_fd; }
    std::uint64_t datagrams() const { return m_datagrams.load(); }
    double cpu() const { return m_cpu.load(); }

  private:
    // Waits in poll, then takes up to 64 datagrams with one system call, which keeps the drain's
    // own CPU use low. The contents are never looked at, only counted.
    void run() {
        constexpr int kBatch = 64;
        // 64 x 2048 bytes are 128 KiB, kept in thread storage instead of on the stack.
        static thread_local char buffers[kBatch][2048];
        mmsghdr messages[kBatch];
        iovec vectors[kBatch];
        while (!m_stop.load()) {
            pollfd p{m_fd, POLLIN, 0};
            // A timeout and an error both lead back to the check of m_stop.
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            // recvmmsg writes lengths and flags into the headers, so they are set up afresh before
            // each call.
            for (int i = 0; i < kBatch; ++i) {
                vectors[i] = {buffers[i], sizeof buffers[i]};
                messages[i] = {};
                messages[i].msg_hdr.msg_iov = &vectors[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int n = ::recvmmsg(m_fd, messages, kBatch, MSG_DONTWAIT, nullptr);
            if (n > 0) {
                m_datagrams += static_cast<std::uint64_t>(n);
            }
            // Published after each batch, so cpu() is at most one wake-up behind while datagrams
            // flow.
            m_cpu = cpuSeconds(RUSAGE_THREAD);
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_datagrams{0};
    std::atomic<double> m_cpu{0.0};
    std::thread m_thread;
};

// Switches all streams on, lets them settle for a second, then takes the difference of two sets of
// readings about 10 s apart.
void BM_Stream8ControllersAtCode8(benchmark::State& state) {
    zrqvsim::SimulatorOptions options;
    options.network = zrqvsim::Simulator::kAutoNetwork;
    options.controllers = kControllers;
    options.configs.resize(kControllers);
    for (auto& config : options.configs) {
        config.samplingInterval = kIntervalCode;
        config.outputMask = kFiveChannels;
    }
    zrqvsim::Simulator simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Drain drain(simulator.localAddress());

    // The sums are running totals since the start of the simulator; only the difference between
    // two calls describes the measured stretch.
    const auto totals = [&] {
        std::uint64_t samples = 0;
        std::uint64_t datagrams = 0;
        std::uint64_t errors = 0;
        for (std::size_t i = 0; i < simulator.controllerCount(); ++i) {
            const auto stats = simulator.controller(i).streamStats();
            samples += stats.samples;
            datagrams += stats.datagrams;
            errors += simulator.controller(i).sendErrors();
        }
        return std::tuple{samples, datagrams, errors};
    };

    for (auto _ : state) {
        for (std::size_t i = 0; i < simulator.controllerCount(); ++i) {
            zrqv::KVCtrlCmd on;
            on.deviceId = simulator.controller(i).deviceId();
            on.cmd = 0x0E02;
            const std::string frame = zrqv::ctrlCmd2Str(on);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(8001);
            inet_pton(AF_INET, simulator.controllerAddress(i).c_str(), &to.sin_addr);
            ::sendto(drain.fd(), frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
        }
        std::this_thread::sleep_for(kWarmUp);

        const auto [samples0, datagrams0, errors0] = totals();
        const std::uint64_t received0 = drain.datagrams();
        const double process0 = cpuSeconds(RUSAGE_SELF);
        const double drain0 = drain.cpu();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kMeasure);
        const auto [samples1, datagrams1, errors1] = totals();
        const std::uint64_t received1 = drain.datagrams();
        // The time really elapsed is used instead of kMeasure, because a sleep may overrun and the
        // extra samples would look like too high a rate.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With 6.0 s for the process and 1.5 s for the drain over 10 s, the simulator used 4.5 s,
        // reported as 45 percent of one core.
        const double simCpu = (cpuSeconds(RUSAGE_SELF) - process0) - (drain.cpu() - drain0);

        // Over exactly 10 s this is 160,000 x 8 x 10 = 12,800,000 samples; 12,672,000 sent would
        // give a rate error of -1 percent.
        const double nominal = kNominalPerController * kControllers * elapsed;
        const auto sentSamples = static_cast<double>(samples1 - samples0);
        const auto sentDatagrams = static_cast<double>(datagrams1 - datagrams0);
        state.counters["samples_per_s"] = sentSamples / elapsed;
        state.counters["nominal_per_s"] = nominal / elapsed;
        state.counters["rate_error_pct"] = (sentSamples / nominal - 1.0) * 100.0;
        state.counters["datagrams_per_s"] = sentDatagrams / elapsed;
        state.counters["samples_per_datagram"] = sentSamples / sentDatagrams;
        state.counters["sim_cpu_pct"] = simCpu / elapsed * 100.0;
        state.counters["received_pct"] =
            static_cast<double>(received1 - received0) / sentDatagrams * 100.0;
        state.counters["send_errors"] = static_cast<double>(errors1 - errors0);
    }
    simulator.stop();
}

// The body does its own timing over 10 s, so one iteration is enough. Real time is reported
// because the benchmark's thread mostly sleeps and its CPU time would say little.
BENCHMARK(BM_Stream8ControllersAtCode8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
