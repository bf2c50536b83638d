// Soak run: 8 simulated controllers stream at sampling-interval code 11 (12.5 µs, 11 channels)
// into one SDK object over loopback for --minutes (default 10), while
//   - one poller reads every device with TransferAllDataNode every 25 ms into the application's
//     1,048,576-node buffer, as the application's sampling thread does;
//   - one command thread per controller sends a command every 100 ms (exposure read, interval
//     read, exposure write-back in turn);
//   - the last controller falls silent for 5 s in the middle of every minute (long enough for
//     the heartbeat to declare it lost) and is reconnected when it speaks again;
//   - a search (1 s broadcast window) runs at the start of every minute after the first.
// Every 10 s it prints resident memory, thread and descriptor counts, and the samples delivered
// and lost so far; at the end a summary. Lost samples of the live controllers (those never
// silenced) are counted from the sample-number channel: every step other than +1 is a gap, and
// the numbers it skips are lost. The controllers' own send counts are compared at the end.
//
//   soak_streaming [--minutes M]      (M may be fractional: --minutes 0.5)

#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessFigures.h"
#include "SdkTestAccess.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVProtocolImpl.h"
#include "zrqvsim/Simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using Access = ZRQVProtocolImplTestAccess;

constexpr int kControllers = 8;
constexpr int kIntervalCode = 11;
constexpr std::uint16_t kElevenChannels = 0x07FF;  // the most code 11 allows
constexpr std::size_t kSilentIndex = kControllers - 1;
constexpr auto kPollPeriod = std::chrono::milliseconds(25);
constexpr auto kCommandPeriod = std::chrono::milliseconds(100);
constexpr auto kReportPeriod = std::chrono::seconds(10);
// The silence covers seconds 20 to 25 of a minute, well clear of the search at its start and with
// 35 s left to reconnect. A run shorter than 20 s has no silence.
constexpr auto kSilenceStart = std::chrono::seconds(20);  // into each minute
constexpr auto kSilenceLength = std::chrono::seconds(5);  // beyond the 2400 ms silence limit
constexpr int kPollRoom = 1048576;
constexpr int kSampleNumberChannel = 1;

ZRQV_IPAddr parseAddress(const std::string& dotted) {
    ZRQV_IPAddr address{};
    unsigned o[4] = {0, 0, 0, 0};
    std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &o[0], &o[1], &o[2], &o[3]);
    for (int i = 0; i < 4; ++i) {
        address.octets[i] = static_cast<std::uint8_t>(o[i]);
    }
    return address;
}

// Binds to port 0 so that the kernel picks a free port, reads the number back and closes the
// socket, leaving the port for the SDK to open. Returns 0 when any step fails, which setUp turns
// down along with every port below 1024.
int freeUdpPort(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    socklen_t length = sizeof local;
    int port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        port = ntohs(local.sin_port);
    }
    ::close(fd);
    return port;
}

// ---- per-device tallies ---------------------------------------------------------------------

// What the poller has seen of one device. Written by the poller only; read by the reporter
// under the mutex.
struct DeviceTally {
    int id = -1;
    // Counts samples, not nodes: one sample brings a node per channel, and only the one with the
    // sample number is counted.
    std::uint64_t delivered = 0;
    std::uint64_t gapEvents = 0;
    std::uint64_t missing = 0;  // sample numbers skipped by the gaps
    std::uint64_t repeated = 0;
    // -1 means no sample yet. Nothing resets it on a reconnect, so the numbers skipped over a
    // silence enter missing for that device.
    std::int64_t lastNumber = -1;
    int maxNodes = 0;

    // Walks one read in order and compares each sample number with the one before, also across
    // reads. After 100, a 104 adds one gap event and 3 missing (101 to 103); a second 100 adds a
    // gap event and one to repeated, and leaves missing alone.
    void take(const ZRQV_DataNode* nodes, int count) {
        maxNodes = std::max(maxNodes, count);
        for (int i = 0; i < count; ++i) {
            if (nodes[i].channel != kSampleNumberChannel) {
                continue;
            }
            const auto number = static_cast<std::int64_t>(nodes[i].value);
            if (lastNumber >= 0 && number != lastNumber + 1) {
                ++gapEvents;
                // Only a step forward can skip numbers. For an equal or smaller number the
                // unsigned difference would wrap to a huge count, so it goes to repeated instead.
                if (number > lastNumber) {
                    missing += static_cast<std::uint64_t>(number - lastNumber - 1);
                } else {
                    ++repeated;
                }
            }
            // Taken over even after a step back, so the next sample is judged against its direct
            // predecessor.
            lastNumber = number;
            ++delivered;
        }
    }
};

// Each command thread writes its own entry; the summary reads them all.
struct CommandTally {
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> failed{0};
    std::atomic<int> lastFailure{0};
};

struct Options {
    double minutes = 10.0;
};

// Accepts nothing but --minutes with a value; an unknown word or a missing value fails. If the
// option is repeated, the last value counts.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.minutes = std::strtod(argv[++i], &end);
            // Rejects text without a number, trailing characters as in "5x", and zero or negative
            // values. The negated comparison also catches NaN, for which every ordering test is
            // false.
            if (end == argv[i] || *end != '\0' || !(options.minutes > 0.0)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// The thread that calls run() sets everything up, then supervises: it searches, silences,
// reconnects and reports. One thread polls and one per controller sends commands. They share the
// SDK object, the tallies and m_running; the figures from m_kernelDropsAtStart down belong to the
// supervising thread alone.
class Soak {
  public:
    explicit Soak(const Options& options) : m_options(options) {}

    // Returns 1 if the setup failed and 0 after a full run. Lost samples and failed commands show
    // only in the printed figures, not in the result.
    int run();

  private:
    bool setUp();
    bool connect(std::size_t index);
    void pollLoop();
    void commandLoop(std::size_t index);
    // The summary passes duringRun as false: the worker threads are joined by then, and their
    // absence would pull the minimum thread count down.
    void report(double seconds, bool duringRun = true);
    void summary(double seconds);
    bool live(std::size_t index) const { return index != kSilentIndex; }

    Options m_options;
    // Declared before the SDK object and so destroyed after it, also when setUp gives up halfway.
    std::unique_ptr<zrqvsim::Simulator> m_simulator;
    std::unique_ptr<ZRQVProtocolImpl> m_sdk;
    // Filled in setUp before any thread starts and only read afterwards, so it needs no lock.
    std::vector<int> m_ids;

    // Guards m_tallies while the poller runs. Before it starts and after it is joined, the tallies
    // are used without the lock.
    std::mutex m_tallyMutex;
    std::vector<DeviceTally> m_tallies;
    // Sized once at construction: atomics can be neither copied nor moved, so the vector cannot
    // grow later. This also keeps the references held by the command threads valid.
    std::vector<CommandTally> m_commands{kControllers};
    std::atomic<bool> m_running{true};

    std::uint64_t m_kernelDropsAtStart = 0;
    // Stays -1 in a run of less than a minute, and the summary then prints -1.0.
    double m_residentAtOneMinute = -1.0;
    // The minima start far above any real count, so the first report replaces them.
    int m_minThreads = 1 << 30;
    int m_maxThreads = 0;
    int m_minDescriptors = 1 << 30;
    int m_maxDescriptors = 0;
    int m_silences = 0;
    int m_reconnects = 0;
    int m_failedReconnects = 0;
    int m_searches = 0;
    int m_searchesShort = 0;
};

// Starts the simulator first, since its addresses are needed to bind the SDK and to query the
// controllers. Each controller is then asked for its ID, connected and set streaming in turn; the
// first that fails ends the setup.
bool Soak::setUp() {
    zrqvsim::SimulatorOptions options;
    options.network = zrqvsim::Simulator::kAutoNetwork;
    options.controllers = kControllers;
    for (int i = 0; i < kControllers; ++i) {
        zrqvsim::ControllerConfig config;
        config.samplingInterval = kIntervalCode;
        config.outputMask = kElevenChannels;
        options.configs.push_back(config);
    }
    m_simulator = std::make_unique<zrqvsim::Simulator>(options);
    std::string error;
    if (!m_simulator->start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return false;
    }
    m_sdk = std::make_unique<ZRQVProtocolImpl>();
    m_sdk->printCommands = false;
    m_sdk->BindLocalAddress(parseAddress(m_simulator->localAddress()));
    const int port = freeUdpPort(m_simulator->localAddress());
    if (port < 1024 || m_sdk->OpenConnectionEthernet(port) != ZRQV_SUCCESS) {
        std::fprintf(stderr, "the SDK could not open its port\n");
        return false;
    }
    m_ids.assign(kControllers, -1);
    m_tallies.assign(kControllers, DeviceTally{});
    for (std::size_t i = 0; i < kControllers; ++i) {
        const ZRQV_IPAddr address = parseAddress(m_simulator->controllerAddress(i));
        // The -1 assigned above serves as the failure mark, so the ID is checked below instead of
        // the call's result.
        m_sdk->QueryIDFromDevice(&address, 1, &m_ids[i]);
        m_tallies[i].id = m_ids[i];
        // A connected controller streams at once, while the later ones are still being set up.
        // Nothing reads the samples until pollLoop starts.
        if (m_ids[i] == -1 || !connect(i)) {
            std::fprintf(stderr, "controller %zu did not connect\n", i);
            return false;
        }
    }
    return true;
}

// Used by setUp for every controller and by run() for the one that was silenced. It needs a valid
// entry in m_ids and reports success only when both the connection and the data output are on.
bool Soak::connect(std::size_t index) {
    const int id = m_ids[index];
    m_sdk->printData(id) = false;
    if (m_sdk->SetConnectionOn(id) != ZRQV_SUCCESS) {
        return false;
    }
    // Cleared on both sides of SetConnectionOn, so that printing is off while connecting and also
    // when the stream starts, whatever the connection does to the flag.
    m_sdk->printData(id) = false;
    return m_sdk->SetDataOutputOn(id) == ZRQV_SUCCESS;
}

void Soak::pollLoop() {
    // One buffer serves all devices, so each read must be tallied before the next one overwrites
    // it.
    std::vector<ZRQV_DataNode> nodes(kPollRoom);
    auto next = Clock::now();
    while (m_running.load()) {
        // Deadlines advance from the previous deadline, not from the end of the work, so the time
        // spent reading does not stretch the period. After an overrun sleep_until returns at once
        // until the loop has caught up.
        next += kPollPeriod;
        std::this_thread::sleep_until(next);
        for (std::size_t i = 0; i < kControllers; ++i) {
            int count = 0;
            if (m_sdk->TransferAllDataNode(m_ids[i], nodes.data(), kPollRoom, &count) ==
                ZRQV_SUCCESS) {
                // Taken only after the transfer, so the reporter never waits for the SDK call,
                // just for the counting.
                std::lock_guard lock(m_tallyMutex);
                m_tallies[i].take(nodes.data(), count);
            }
        }
    }
}

// Sends one command per round, so each of the three kinds comes round every 300 ms. A round
// skipped by continue still advances the round number and the deadline, and is not counted as
// sent.
void Soak::commandLoop(std::size_t index) {
    const int id = m_ids[index];
    CommandTally& tally = m_commands[index];
    ZRQV_ExposureSetting exposure{};
    bool haveExposure = false;
    auto next = Clock::now();
    for (int round = 0; m_running.load(); ++round) {
        next += kCommandPeriod;
        std::this_thread::sleep_until(next);
        if (!m_sdk->isConnected(id)) {
            continue;  // lost: the supervisor reconnects it
        }
        ZRQV_ERRCODE result = ZRQV_SUCCESS;
        switch (round % 3) {
            case 0:
                result = m_sdk->GetExposureSetting(id, &exposure);
                // Stays true once any read has succeeded; a later failed read does not stop the
                // write-backs.
                haveExposure = haveExposure || result == ZRQV_SUCCESS;
                break;
            case 1: {
                ZRQV_SAMPLING_INTERVAL interval{};
                result = m_sdk->GetSamplingInterval(id, &interval);
                break;
            }
            default:
                // Without a successful read there are no settings of the controller to write back,
                // and the zeroed structure must not be sent in their place.
                if (!haveExposure) {
                    continue;
                }
                result = m_sdk->SetExposureSetting(id, exposure);
                break;
        }
        tally.sent.fetch_add(1);
        if (result != ZRQV_SUCCESS) {
            tally.failed.fetch_add(1);
            tally.lastFailure.store(result);
        }
        // A command that waited out its window must not make the next ones bunch up.
        next = std::max(next, Clock::now());
    }
}

// Reads the process figures, adds up the tallies and prints one line. Skipped numbers are kept
// apart: for the live controllers they are losses, for the silenced one they are expected.
void Soak::report(double seconds, bool duringRun) {
    const double resident = ProcessFigures::residentMiB();
    const int threads = ProcessFigures::threadCount();
    const int descriptors = ProcessFigures::descriptorCount();
    if (duringRun) {
        m_minThreads = std::min(m_minThreads, threads);
        m_maxThreads = std::max(m_maxThreads, threads);
        m_minDescriptors = std::min(m_minDescriptors, descriptors);
        m_maxDescriptors = std::max(m_maxDescriptors, descriptors);
    }
    std::uint64_t delivered = 0;
    std::uint64_t missingLive = 0;
    std::uint64_t missingSilent = 0;
    {
        // Held just for the sums, so that a slow output does not hold up the poller.
        std::lock_guard lock(m_tallyMutex);
        for (std::size_t i = 0; i < kControllers; ++i) {
            delivered += m_tallies[i].delivered;
            (live(i) ? missingLive : missingSilent) += m_tallies[i].missing;
        }
    }
    std::printf(
        "[soak] t=%6.0f s  rss=%8.1f MiB  threads=%3d  fds=%3d  delivered=%12llu  "
        "lost_live=%llu  skipped_silent=%llu  kernel_drops=%llu\n",
        seconds, resident, threads, descriptors, static_cast<unsigned long long>(delivered),
        static_cast<unsigned long long>(missingLive),
        static_cast<unsigned long long>(missingSilent),
        static_cast<unsigned long long>(ProcessFigures::udpReceiveBufferErrors() - m_kernelDropsAtStart));
    std::fflush(stdout);
}

// Sets up, starts the workers, supervises until the time is up, then winds down in a fixed order:
// workers joined, output off, last samples read, summary printed, SDK destroyed, simulator
// stopped.
int Soak::run() {
    if (!setUp()) {
        return 1;
    }
    // Read after the setup, so drops counted before the run do not appear in the reports.
    m_kernelDropsAtStart = ProcessFigures::udpReceiveBufferErrors();
    const auto start = Clock::now();
    // Minutes may be fractional, so the sum is done in floating-point seconds: 0.5 gives 30 s.
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(m_options.minutes * 60.0));
    // Owned here, joined below before the SDK object goes away.
    std::vector<std::thread> threads;
    threads.emplace_back(&Soak::pollLoop, this);
    for (std::size_t i = 0; i < kControllers; ++i) {
        threads.emplace_back(&Soak::commandLoop, this, i);
    }
    // Taken with the workers already started, so the thread minimum includes them.
    report(0.0);

    auto nextReport = start + kReportPeriod;
    int minute = 0;
    bool silent = false;
    zrqvsim::SimController& quiet = m_simulator->controller(kSilentIndex);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = Clock::now();
        const auto intoRun = now - start;
        // 85 s into the run gives minute 1 and 25 s into it, the first moment at which the silence
        // of that minute is over.
        const auto intoMinute = intoRun % std::chrono::minutes(1);
        const int thisMinute =
            static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(intoRun).count());

        // minute starts at 0, so the first search falls at the start of the second minute. It runs
        // on this thread, and silences, reconnects and reports wait until it returns.
        if (thisMinute != minute) {
            minute = thisMinute;
            // Eight entries more than there are controllers, so the room does not limit the result
            // to the expected number.
            std::vector<int> found(kControllers + 8, -1);
            int count = 0;
            m_sdk->SearchForDevice(found.data(), static_cast<int>(found.size()), &count);
            ++m_searches;
            m_searchesShort += count < kControllers ? 1 : 0;
        }
        const bool shouldBeSilent =
            intoMinute >= kSilenceStart && intoMinute < kSilenceStart + kSilenceLength;
        // Acts only on a change, so setSilent is called once at each end of the window and every
        // silence is counted once.
        if (shouldBeSilent != silent) {
            silent = shouldBeSilent;
            quiet.setSilent(silent);
            m_silences += silent ? 1 : 0;
        }
        // Left alone while the controller is silent, since an attempt could not be answered. If an
        // attempt fails and the device stays unconnected, the next pass tries again, and every
        // failure is counted.
        if (!silent && !m_sdk->isConnected(m_ids[kSilentIndex])) {
            // Lost to the silence limit: connect again and restart its stream.
            if (connect(kSilentIndex)) {
                ++m_reconnects;
            } else {
                ++m_failedReconnects;
            }
        }
        if (m_residentAtOneMinute < 0.0 && intoRun >= std::chrono::minutes(1)) {
            m_residentAtOneMinute = ProcessFigures::residentMiB();
        }
        if (now >= nextReport) {
            // Advances by the period instead of from now, so a late report does not shift the ones
            // after it.
            nextReport += kReportPeriod;
            // The simulator logs every request it gets (up to 65,536 of them); emptied here so
            // that the resident memory shows the SDK's growth, not the log's.
            for (std::size_t i = 0; i < kControllers; ++i) {
                m_simulator->controller(i).clearFrameLog();
            }
            report(std::chrono::duration<double>(intoRun).count());
        }
    }
    // A run may end inside the silent window, as one of 0.35 minutes (21 s) does; the controller
    // must speak again to answer the commands below.
    quiet.setSilent(false);
    // The workers see this at the top of their loops, so a join can take as long as the command or
    // read in progress.
    m_running.store(false);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Switched off only after the join, so that no command thread is still talking to the
    // controllers.
    for (const int id : m_ids) {
        m_sdk->SetDataOutputOff(id);
    }
    // What arrived up to data output off.
    std::vector<ZRQV_DataNode> nodes(kPollRoom);
    for (std::size_t i = 0; i < kControllers; ++i) {
        int count = 0;
        if (m_sdk->TransferAllDataNode(m_ids[i], nodes.data(), kPollRoom, &count) == ZRQV_SUCCESS) {
            // No lock is needed here, as the poller has been joined.
            m_tallies[i].take(nodes.data(), count);
        }
    }
    // Must come before the SDK object is reset, because it reads the receivers' drop counts
    // through it.
    summary(std::chrono::duration<double>(Clock::now() - start).count());
    // The SDK closes its port and is destroyed while the controllers are still there to answer;
    // only then does the simulator stop.
    m_sdk->CloseConnectionPort();
    m_sdk.reset();
    m_simulator->stop();
    return 0;
}

// Sets the controllers' own send counts beside what was delivered, with the SDK's two drop counts
// next to them, so that a loss can be traced to the place where it happened. Runs after the
// workers have ended and therefore reads the tallies without the lock.
void Soak::summary(double seconds) {
    report(seconds, false);
    std::printf("\n[soak] summary after %.1f minutes, %d controllers at code %d (%d channels)\n",
                seconds / 60.0, kControllers, kIntervalCode, 11);
    std::printf("[soak] %-3s %-5s %12s %12s %10s %10s %10s %10s %10s %10s\n", "#", "id", "sent",
                "delivered", "sent-deliv", "gap_lost", "gaps", "byte_drop", "ring_over",
                "cmd_fail");
    std::uint64_t liveSent = 0;
    std::uint64_t liveDelivered = 0;
    std::uint64_t liveMissing = 0;
    std::uint64_t liveFailures = 0;
    for (std::size_t i = 0; i < kControllers; ++i) {
        const DeviceTally& tally = m_tallies[i];
        const std::uint64_t sent = m_simulator->controller(i).streamStats().samples;
        // There may be no receiver for the ID, for instance for a device that is not connected;
        // both drop counts are then printed as 0.
        const auto receiver = Access::deviceReceiver(*m_sdk, tally.id);
        const std::uint64_t byteDrops = receiver ? receiver->droppedDatagrams() : 0;
        const std::uint64_t overwrites = receiver ? receiver->batchRing().lostSamples() : 0;
        // The difference between sent and delivered is printed as signed, so it can show a
        // negative value instead of wrapping.
        std::printf("[soak] %-3zu %-5d %12llu %12llu %10lld %10llu %10llu %10llu %10llu %10llu%s\n",
                    i, tally.id, static_cast<unsigned long long>(sent),
                    static_cast<unsigned long long>(tally.delivered),
                    static_cast<long long>(sent) - static_cast<long long>(tally.delivered),
                    static_cast<unsigned long long>(tally.missing),
                    static_cast<unsigned long long>(tally.gapEvents),
                    static_cast<unsigned long long>(byteDrops),
                    static_cast<unsigned long long>(overwrites),
                    static_cast<unsigned long long>(m_commands[i].failed.load()),
                    live(i) ? "" : "  (silenced)");
        // The silenced controller keeps its own row but stays out of these totals, which would
        // otherwise mix its intended gaps with real losses.
        if (live(i)) {
            liveSent += sent;
            liveDelivered += tally.delivered;
            liveMissing += tally.missing;
            liveFailures += m_commands[i].failed.load();
        }
    }
    std::uint64_t commands = 0;
    for (const CommandTally& tally : m_commands) {
        commands += tally.sent.load();
    }
    std::printf(
        "[soak] live controllers: sent %llu, delivered %llu, lost by sample number %llu, "
        "command failures %llu of %llu commands (all controllers)\n",
        static_cast<unsigned long long>(liveSent), static_cast<unsigned long long>(liveDelivered),
        static_cast<unsigned long long>(liveMissing), static_cast<unsigned long long>(liveFailures),
        static_cast<unsigned long long>(commands));
    std::printf(
        "[soak] silences %d, reconnects %d (failed %d), searches %d (%d found fewer than "
        "%d)\n",
        m_silences, m_reconnects, m_failedReconnects, m_searches, m_searchesShort, kControllers);
    std::printf("[soak] resident memory: %.1f MiB at 1 minute, %.1f MiB at the end\n",
                m_residentAtOneMinute, ProcessFigures::residentMiB());
    std::printf("[soak] threads %d..%d, descriptors %d..%d while streaming\n", m_minThreads,
                m_maxThreads, m_minDescriptors, m_maxDescriptors);
    std::fflush(stdout);
}

}  // namespace

// Exit codes: 2 for a bad command line, 1 when the setup failed, 0 after a complete run.
int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: soak_streaming [--minutes M]\n");
        return 2;
    }
    Soak soak(options);
    return soak.run();
}
