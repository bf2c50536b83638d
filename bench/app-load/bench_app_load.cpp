// The desktop program under load: the real main window, offscreen, against eight simulated
// controllers in this process.
//
// Load run (the default):
//   1. All devices: eight controllers at sampling-interval code 8 (6.25 us, 5 channels) stream
//      into the measure page with eight sub-windows open and the multi-device recorder on, for
//      --seconds (60).
//   2. Device curve: single-device sampling of the current controller into the device page's
//      curve, 10,000 and then 200,000 points shown (the default and the most), --curve-seconds
//      (10) each.
//   3. One device: single-device sampling of the current controller with the frequency-domain
//      dialog open and refreshing, for --freq-seconds (20).
//   4. Held window: the eight controllers stream into the measure page with the multi-device
//      recorder on, and the GUI thread is held (busy elsewhere, no events processed) for
//      --hold-seconds (20) in the middle of the run. Then the same hold with the current
//      controller alone, recorded by the single device's recorder: once drawn on the device
//      page's curve, once with the frequency-domain dialog refreshing.
//   5. The SDK alone: bench_mainroad's BM_StreamEightControllers/8 in a child process (the same
//      stream without the program around it), for its CPU figure beside the program's.
// Figures of each phase:
//   GUI stall       lateness of a 5 ms precise timer on the GUI thread (median, p99, max);
//                   the worst ticks, how the GUI thread spent them and how long the whole
//                   machine stood still meanwhile (MachinePauseWatch), and the figures again
//                   without those pauses; every tick later than 50 ms named: the events that
//                   ran in its gap and the program's frames the GUI thread was seen in
//                   (SlowSpanWatch)
//   replot          milliseconds per replot of each kind of plot (beforeReplot..afterReplot)
//   CPU             the process, the simulator's and the bench's threads, and the rest (the
//                   program), in percent of one core; the program's busiest threads
//   rows            samples the controllers sent, rows the recorder wrote, samples still in
//                   the SDK's rings when the acquisition stopped, and the difference (lost)
//   memory          resident set 10 s into the phase and at its end
//   files           of the held window: each controller's file read back, its sample numbers
//                   from the first row to the last one the controller sent; the rows the
//                   display let go meanwhile
// Targets: stall max <= 50 ms, p99 <= 5 ms; lost 0; memory at most 400 MiB and flat from 10 s
// to the end; the program with eight sub-windows and the recorder at most 40 % of one core (its
// own share: the simulator's and the bench's threads are not counted). The SDK stream alone is
// shown beside it for comparison; recording 1.28 M rows a second as CSV text costs more than the
// SDK's stream by itself, so no ratio to it is a target. Held window: every file holds every
// sample number from its first row to the last one sent, and the resident set grows by at most
// 100 MiB over the hold.
//
// Soak run (--soak, --minutes M, default 10): see AppLoadSoak.h.
//
//   bench_app_load [--seconds S] [--curve-seconds S] [--freq-seconds S] [--hold-seconds S]
//                  [--no-hold] [--held-only] [--no-baseline] [--code C]
// --held-only runs the held-window phase alone (its three holds), without the SDK baseline.
//   bench_app_load --soak [--minutes M] [--code C] [--keep-recordings DIR]
// Run it from a Release build; pin it away from other loads with taskset when the machine is
// shared. It writes its recordings under a temporary folder and removes them at exit.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ActionsTestSupport.h"
#include "AppLoadSoak.h"
#include "AppTestSupport.h"
#include "KVFontAlias.h"
#include "LoadedWindow.h"
#include "MachinePauseWatch.h"
#include "ProcessFigures.h"
#include "ReplotClock.h"
#include "SdkRings.h"
#include "SdkTestAccess.h"
#include "SlowSpanWatch.h"
#include "StallProbe.h"
#include "WatchedApplication.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVStartup.h"
#include "qcustomplot.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;

constexpr int kControllers = 8;
constexpr int kProbeIntervalMs = 5;

void printStall(const char* what, const StallProbe::Figures& f) {
    std::printf(
        "[app-load]   GUI stall %s (%d ms timer): %zu ticks, median %.2f ms, p99 %.2f ms, "
        "max %.1f ms, %zu over 50 ms   [target: max <= 50, p99 <= 5: %s]\n",
        what, kProbeIntervalMs, f.ticks, f.medianMs, f.p99Ms, f.maxMs, f.over50Ms,
        f.maxMs <= 50.0 && f.p99Ms <= 5.0 ? "met" : "MISSED");
    std::printf(
        "[app-load]   worst ticks, ms late at seconds into the phase (the GUI thread ran / waited "
        "for a core / the whole machine stood still): %s\n",
        f.worstText().c_str());
    std::printf(
        "[app-load]   GUI stall %s without the machine's pauses: max %.1f ms, %zu over 50 ms\n",
        what, f.maxOutsidePausesMs, f.over50MsOutsidePauses);
    if (const SlowSpanWatch* watch = SlowSpanWatch::instance()) {
        std::printf("[app-load]   ticks later than 50 ms, what ran (seconds since the start):\n%s",
                    watch->report("[app-load]     ").c_str());
    }
}

// The slow-span watch forgets what it saw before a phase's probe starts.
void startProbe(StallProbe& probe) {
    if (SlowSpanWatch* watch = SlowSpanWatch::instance()) {
        watch->clear();
    }
    probe.start();
}

void printReplots(const ReplotClock& clock, double seconds) {
    for (const auto& [group, f] : clock.figures()) {
        std::printf(
            "[app-load]   replot %-22s %6zu replots (%.1f/s), median %.2f ms, p99 %.2f ms, "
            "max %.1f ms, %.1f%% of the GUI thread\n",
            group.toUtf8().constData(), f.replots, static_cast<double>(f.replots) / seconds,
            f.medianMs, f.p99Ms, f.maxMs, 100.0 * f.totalMs / (seconds * 1000.0));
    }
}

void printCpu(const ProcessFigures::Cpu& cpu) {
    std::printf(
        "[app-load]   CPU (%% of one core over %.1f s): process %.1f, simulator and bench %.1f, "
        "program %.1f\n",
        cpu.seconds, cpu.processPercent, cpu.apartPercent, cpu.programPercent);
    std::string top;
    int shown = 0;
    for (const ProcessFigures::ThreadShare& thread : cpu.threads) {
        if (shown++ == 8 || thread.percent < 0.5) {
            break;
        }
        char entry[96];
        std::snprintf(entry, sizeof entry, "%s%s %.1f", top.empty() ? "" : ", ",
                      thread.name.c_str(), thread.percent);
        top += entry;
    }
    std::printf("[app-load]   busiest program threads: %s\n", top.c_str());
}

// Runs the GUI thread's own event loop for seconds; everySecond gets the seconds passed.
void runEventLoop(double seconds, const std::function<void(int)>& everySecond = nullptr) {
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer tick;
    int passed = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++passed;
        if (everySecond) {
            everySecond(passed);
        }
    });
    end.start(static_cast<int>(seconds * 1000.0));
    tick.start(1000);
    loop.exec();
}

struct Options {
    double loadSeconds = 60.0;
    double freqSeconds = 20.0;
    double curveSeconds = 10.0;
    double holdSeconds = 20.0;
    bool hold = true;
    bool heldOnly = false;
    bool baseline = true;
    bool soak = false;
    double soakMinutes = 10.0;
    int intervalCode = 8;
    QString keepRecordings;
};

// Runs bench_mainroad's stream of the same eight controllers through the SDK alone; its
// counters, or an empty object.
QJsonObject sdkOnlyStreamCost(int intervalCode) {
    // The figures go to a file of their own: the SDK prints to standard output.
    QTemporaryDir folder;
    const QString results = folder.path() + QStringLiteral("/mainroad.json");
    QProcess process;
    process.setProgram(QStringLiteral(BENCH_MAINROAD_PATH));
    process.setArguments(
        {QStringLiteral("--benchmark_filter=^BM_StreamEightControllers/%1/").arg(intervalCode),
         QStringLiteral("--benchmark_out=") + results,
         QStringLiteral("--benchmark_out_format=json")});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10000) || !process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    QFile file(results);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QJsonArray runs =
        QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("benchmarks")].toArray();
    return runs.isEmpty() ? QJsonObject{} : runs.first().toObject();
}

struct PhaseResult {
    bool ok = true;
    double programCpu = 0.0;
};

// Prints a streaming phase's stall, replot and CPU figures; the phase met its targets when no
// tick was late by more than 50 ms, the 99th percentile stayed below 20 ms and sampling stopped.
PhaseResult streamingPhaseResult(const ProcessFigures::Snapshot& start,
                                 const ProcessFigures::Snapshot& end, const StallProbe& probe,
                                 const ReplotClock& replots, const std::set<int>& simulatorThreads,
                                 bool stopped) {
    PhaseResult result;
    const double seconds = std::chrono::duration<double>(end.at - start.at).count();
    const StallProbe::Figures stall = probe.streamingFigures();
    printStall("while streaming", stall);
    printReplots(replots, seconds);
    const ProcessFigures::Cpu cpu = ProcessFigures::cpuBetween(start, end, simulatorThreads);
    printCpu(cpu);
    result.programCpu = cpu.programPercent;
    result.ok = stall.maxMs <= 50.0 && stall.p99Ms <= 5.0 && stopped;
    return result;
}

PhaseResult runAllDevices(LoadedWindow& window, const Options& options, const QString& folder,
                          const std::set<int>& simulatorThreads, const MachinePauseWatch& pauses) {
    AppSimulatorSession& session = actionsSession();
    std::vector<int> ids;
    for (int i = 0; i < kControllers; ++i) {
        ids.push_back(session.deviceId(static_cast<std::size_t>(i)));
    }
    window.showMeasurePage();
    window.openSubWindows(kControllers);
    ReplotClock replots;
    for (QCustomPlot* plot : window.subWindowPlots()) {
        replots.watch(plot, QStringLiteral("sub-window"));
    }
    StallProbe probe(kProbeIntervalMs);
    probe.setPauseWatch(&pauses);

    std::printf(
        "[app-load] all devices: %d controllers at interval code %d, %zu sub-windows, "
        "multi-device recorder on, %.0f s; load average %s\n",
        kControllers, options.intervalCode, window.subWindowPlots().size(), options.loadSeconds,
        ProcessFigures::loadAverage().c_str());
    window.startRecording(folder);
    std::vector<std::uint64_t> sentBefore;
    for (int i = 0; i < kControllers; ++i) {
        sentBefore.push_back(session.controller(static_cast<std::size_t>(i)).streamStats().samples);
    }
    const SdkRings::Drops dropsBefore = SdkRings::drops(ids);
    if (!window.startAcquisition()) {
        std::printf("[app-load] the acquisition did not start\n");
        return PhaseResult{false, 0.0};
    }
    const double rssBefore = ProcessFigures::residentMiB();
    const ProcessFigures::Snapshot start = ProcessFigures::snapshot();
    startProbe(probe);
    double rssAt10 = 0.0;
    double rssAt20 = 0.0;
    std::string memoryCurve;
    int maxBacklog = 0;
    runEventLoop(options.loadSeconds, [&](int second) {
        maxBacklog = std::max(maxBacklog, window.recordBacklog());
        const double rss = ProcessFigures::residentMiB();
        if (second == 10) {
            rssAt10 = rss;
        }
        if (second == 20) {
            rssAt20 = rss;
        }
        if (second <= 20 || second % 5 == 0) {
            char entry[48];
            std::snprintf(entry, sizeof entry, "%s%d s %.0f", memoryCurve.empty() ? "" : ", ",
                          second, rss);
            memoryCurve += entry;
        }
    });
    const ProcessFigures::Snapshot end = ProcessFigures::snapshot();
    const double rssAtEnd = ProcessFigures::residentMiB();
    probe.stop();
    const double seconds = std::chrono::duration<double>(end.at - start.at).count();

    const bool stopped = window.stopAcquisition();
    // The stop returns at once; the recorder's workers write what it accepted, then close the
    // files. The rows are counted once they have.
    QElapsedTimer recordingStop;
    recordingStop.start();
    window.stopRecording();
    const qint64 recordingStopMs = recordingStop.elapsed();
    window.waitForRecordingSaved();
    const std::map<int, std::uint64_t> left = SdkRings::drain(ids);
    const SdkRings::Drops dropsAfter = SdkRings::drops(ids);

    PhaseResult result =
        streamingPhaseResult(start, end, probe, replots, simulatorThreads, stopped);

    std::uint64_t sentTotal = 0;
    std::uint64_t recordedTotal = 0;
    std::uint64_t leftTotal = 0;
    std::int64_t lostTotal = 0;
    std::string perController;
    for (int i = 0; i < kControllers; ++i) {
        const int id = ids[static_cast<std::size_t>(i)];
        const std::uint64_t sent =
            session.controller(static_cast<std::size_t>(i)).streamStats().samples -
            sentBefore[static_cast<std::size_t>(i)];
        const std::uint64_t recorded = window.recordedRows(id);
        const std::uint64_t leftOver = left.count(id) ? left.at(id) : 0;
        const auto lost = static_cast<std::int64_t>(sent) - static_cast<std::int64_t>(recorded) -
                          static_cast<std::int64_t>(leftOver);
        sentTotal += sent;
        recordedTotal += recorded;
        leftTotal += leftOver;
        lostTotal += lost;
        perController += ' ';
        perController += std::to_string(lost);
    }
    std::printf(
        "[app-load]   rows: sent %llu, recorded %llu (%.0f rows/s), left in the SDK's rings at "
        "stop %llu, lost %lld (per controller:%s)   [target: 0 lost: %s]\n",
        static_cast<unsigned long long>(sentTotal), static_cast<unsigned long long>(recordedTotal),
        static_cast<double>(recordedTotal) / seconds, static_cast<unsigned long long>(leftTotal),
        static_cast<long long>(lostTotal), perController.c_str(),
        lostTotal == 0 ? "met" : "MISSED");
    std::printf(
        "[app-load]   recorder: at most %d batches waiting for the disk (read every second); "
        "stopping it took %lld ms\n",
        maxBacklog, static_cast<long long>(recordingStopMs));
    std::printf(
        "[app-load]   SDK drops: datagrams refused by byte rings %llu, samples overwritten in "
        "sample rings %llu; UDP receive-buffer drops of the machine %llu\n",
        static_cast<unsigned long long>(dropsAfter.byteRing - dropsBefore.byteRing),
        static_cast<unsigned long long>(dropsAfter.sampleRing - dropsBefore.sampleRing),
        static_cast<unsigned long long>(dropsAfter.kernel - dropsBefore.kernel));
    const bool flat = rssAtEnd <= rssAt10 * 1.05 + 8.0;
    const bool bounded = std::max(rssAt10, rssAtEnd) <= 400.0;
    std::printf(
        "[app-load]   resident memory: %.1f MiB at 10 s, %.1f MiB at %.0f s   [target: flat: "
        "%s, at most 400 MiB: %s]",
        rssAt10, rssAtEnd, seconds, flat ? "met" : "MISSED", bounded ? "met" : "MISSED");
    if (rssAt20 > 0.0 && seconds > 25.0) {
        std::printf("; from 20 s: %+.1f MiB", rssAtEnd - rssAt20);
    }
    std::printf("\n");
    std::printf("[app-load]   resident memory (MiB): %.0f before the start, %s\n", rssBefore,
                memoryCurve.c_str());
    // The SDK's rings commit only the pages their backlog reaches: what they reserve, and what
    // of it they have written.
    double byteRings = 0.0;
    double byteRingsWritten = 0.0;
    double sampleRings = 0.0;
    double sampleRingsWritten = 0.0;
    for (const int id : ids) {
        if (const auto receiver = Access::deviceReceiver(*sdkInstance(), id)) {
            byteRings += receiver->byteRingCapacity() / 1048576.0;
            byteRingsWritten += receiver->byteRingTouched() / 1048576.0;
            const ZRQVBatchRing& ring = receiver->batchRing();
            const double values = static_cast<double>(ring.valueCapacity());
            const double slotCount = ring.slotCount();
            sampleRings += (values * 8.0 + slotCount * 2.0) / 1048576.0;
            if (values > 0.0) {
                const double touched = static_cast<double>(ring.touchedValues());
                sampleRingsWritten +=
                    (touched * 8.0 + touched * slotCount / values * 2.0) / 1048576.0;
            }
        }
    }
    std::printf(
        "[app-load]   SDK rings of the eight controllers: byte rings %.0f MiB, sample rings about "
        "%.0f MiB (values and slots); written of them: %.1f MiB and %.1f MiB\n",
        byteRings, sampleRings, byteRingsWritten, sampleRingsWritten);
    if (!stopped) {
        std::printf("[app-load]   the sampling thread did not stop\n");
    }
    result.ok = result.ok && lostTotal == 0 && flat && bounded;
    return result;
}

PhaseResult runDeviceCurve(LoadedWindow& window, const Options& options, double displayRange,
                           const std::set<int>& simulatorThreads, const MachinePauseWatch& pauses) {
    PhaseResult result;
    window.showDevicePage();
    window.chooseCurveChannel(1);  // position 1
    window.typeDisplayRange(displayRange);
    ReplotClock replots;
    replots.watch(window.curvePlot(), QStringLiteral("device curve"));
    std::printf(
        "[app-load] device curve: single-device sampling (interval code %d), position 1, %.0f "
        "points shown (%.0f kept), %.0f s; load average %s\n",
        options.intervalCode, displayRange, displayRange * 1.5, options.curveSeconds,
        ProcessFigures::loadAverage().c_str());
    if (!window.startSingleSampling()) {
        std::printf("[app-load] single-device sampling did not start\n");
        result.ok = false;
        return result;
    }
    processEventsFor(1000);  // the curve fills
    replots.clear();
    StallProbe probe(kProbeIntervalMs);
    probe.setPauseWatch(&pauses);
    const ProcessFigures::Snapshot start = ProcessFigures::snapshot();
    startProbe(probe);
    runEventLoop(options.curveSeconds);
    probe.stop();
    const ProcessFigures::Snapshot end = ProcessFigures::snapshot();
    const bool stopped = window.stopSingleSampling();
    return streamingPhaseResult(start, end, probe, replots, simulatorThreads, stopped);
}

PhaseResult runFrequencyDialog(LoadedWindow& window, const Options& options,
                               const std::set<int>& simulatorThreads,
                               const MachinePauseWatch& pauses) {
    PhaseResult result;
    window.showDevicePage();
    ReplotClock replots;
    replots.watch(window.curvePlot(), QStringLiteral("device curve"));
    if (auto* dialog = window.window()->findChild<ZRQVFreqDataDlg*>()) {
        for (QCustomPlot* plot : dialog->findChildren<QCustomPlot*>()) {
            replots.watch(plot, QStringLiteral("frequency ") + plot->objectName().mid(7));
        }
    }
    std::printf(
        "[app-load] one device: single-device sampling (interval code %d) with the "
        "frequency-domain dialog refreshing, %.0f s; load average %s\n",
        options.intervalCode, options.freqSeconds, ProcessFigures::loadAverage().c_str());
    if (!window.startSingleSampling()) {
        std::printf("[app-load] single-device sampling did not start\n");
        result.ok = false;
        return result;
    }
    StallProbe probe(kProbeIntervalMs);
    probe.setPauseWatch(&pauses);
    ProcessFigures::Snapshot start;
    ProcessFigures::Snapshot end;
    const bool refreshed = window.withFrequencyDialog([&](ZRQVFreqDataDlg*) {
        processEventsFor(500);  // the first batches fill the filters
        replots.clear();
        start = ProcessFigures::snapshot();
        startProbe(probe);
        runEventLoop(options.freqSeconds);
        probe.stop();
        end = ProcessFigures::snapshot();
    });
    const bool stopped = window.stopSingleSampling();
    if (!refreshed) {
        std::printf("[app-load] the frequency-domain dialog did not refresh\n");
        result.ok = false;
        return result;
    }
    return streamingPhaseResult(start, end, probe, replots, simulatorThreads, stopped);
}

// What one controller's recorded file holds: its rows and their sample numbers.
struct RecordedNumbers {
    bool read = false;
    std::uint64_t rows = 0;
    double first = -1.0;
    double last = -1.0;
    std::uint64_t missing = 0;   // numbers skipped between neighbouring rows
    std::uint64_t disorder = 0;  // rows whose number did not grow
};

RecordedNumbers readRecordedNumbers(const QString& path) {
    RecordedNumbers numbers;
    std::ifstream file(path.toLocal8Bit().constData());
    if (!file) {
        return numbers;
    }
    std::string line;
    std::getline(file, line);  // the header
    while (std::getline(file, line)) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            continue;
        }
        const double number = std::strtod(line.c_str() + comma + 1, nullptr);
        if (numbers.rows == 0) {
            numbers.first = number;
        } else if (number > numbers.last + 1.0) {
            numbers.missing += static_cast<std::uint64_t>(number - numbers.last - 1.0);
        } else if (number <= numbers.last) {
            ++numbers.disorder;
        }
        numbers.last = number;
        ++numbers.rows;
    }
    numbers.read = true;
    return numbers;
}

// The resident set around a hold of the GUI thread: before, at most during, right after.
struct HeldMemory {
    double before = 0.0;
    double peak = 0.0;
    double after = 0.0;
    double growth() const { return peak - before; }
};

// Holds the GUI thread for seconds (busy elsewhere, no events processed) while a thread of the
// bench watches the resident set.
HeldMemory holdGuiThread(double seconds) {
    HeldMemory memory;
    memory.before = ProcessFigures::residentMiB();
    std::atomic<bool> holding{true};
    double peak = memory.before;
    std::thread memoryWatch([&] {
        while (holding.load()) {
            peak = std::max(peak, ProcessFigures::residentMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    holding = false;
    memoryWatch.join();
    memory.after = ProcessFigures::residentMiB();
    memory.peak = std::max(peak, memory.after);
    return memory;
}

void printHeldMemory(const HeldMemory& memory, double fiveSecondsLater) {
    std::printf(
        "[app-load]   resident memory: %.1f MiB before the hold, at most %.1f MiB during it, "
        "%.1f MiB right after it, %.1f MiB 5 s later; growth over the hold %+.1f MiB   [target: "
        "<= 100 MiB: %s]\n",
        memory.before, memory.peak, memory.after, fiveSecondsLater, memory.growth(),
        memory.growth() <= 100.0 ? "met" : "MISSED");
}

// The recording goes on while the GUI thread is held: every row of every controller reaches its
// file, and what waits for the window meanwhile is bounded.
PhaseResult runHeldWindow(LoadedWindow& window, const Options& options, const QString& folder) {
    AppSimulatorSession& session = actionsSession();
    std::vector<int> ids;
    for (int i = 0; i < kControllers; ++i) {
        ids.push_back(session.deviceId(static_cast<std::size_t>(i)));
    }
    window.showMeasurePage();
    PhaseResult result;
    std::printf(
        "[app-load] held window: %d controllers at interval code %d into the measure page, "
        "multi-device recorder on, the GUI thread held for %.0f s; load average %s\n",
        kControllers, options.intervalCode, options.holdSeconds,
        ProcessFigures::loadAverage().c_str());
    // Each controller numbers its samples from 0 in this phase.
    std::vector<std::uint64_t> sentBefore;
    for (int i = 0; i < kControllers; ++i) {
        sdkInstance()->ResetSamplingNumber(ids[static_cast<std::size_t>(i)]);
        sentBefore.push_back(session.controller(static_cast<std::size_t>(i)).streamStats().samples);
    }
    ZRQVAcquisitionSession& acquisition = window.window()->acquisitionSession();
    const quint64 undisplayedBefore = acquisition.run().undisplayedRows();
    window.startRecording(folder);
    if (!window.startAcquisition()) {
        std::printf("[app-load] the acquisition did not start\n");
        result.ok = false;
        return result;
    }
    runEventLoop(5.0);
    const HeldMemory memory = holdGuiThread(options.holdSeconds);
    runEventLoop(5.0);  // the display catches up
    const double rssEnd = ProcessFigures::residentMiB();
    const bool stopped = window.stopAcquisition();
    window.stopRecording();
    window.waitForRecordingSaved();
    const std::map<int, std::uint64_t> left = SdkRings::drain(ids);

    bool filesWhole = true;
    std::string perController;
    std::uint64_t rowsTotal = 0;
    for (int i = 0; i < kControllers; ++i) {
        const int id = ids[static_cast<std::size_t>(i)];
        const std::uint64_t sent =
            session.controller(static_cast<std::size_t>(i)).streamStats().samples -
            sentBefore[static_cast<std::size_t>(i)];
        const RecordedNumbers numbers = readRecordedNumbers(window.recordedFile(id));
        const bool whole = numbers.read && numbers.rows > 0 && numbers.missing == 0 &&
                           numbers.disorder == 0 &&
                           numbers.last == static_cast<double>(sent) - 1.0 &&
                           (left.count(id) == 0 || left.at(id) == 0);
        filesWhole = filesWhole && whole;
        rowsTotal += numbers.rows;
        char entry[160];
        std::snprintf(entry, sizeof entry,
                      "%s %d: %llu rows, numbers %.0f..%.0f of %llu sent, %llu missing%s",
                      i == 0 ? "" : ";", i + 1, static_cast<unsigned long long>(numbers.rows),
                      numbers.first, numbers.last, static_cast<unsigned long long>(sent),
                      static_cast<unsigned long long>(numbers.missing),
                      numbers.disorder > 0 ? ", out of order" : "");
        perController += entry;
    }
    std::printf(
        "[app-load]   files:%s   [target: every number from the first row to the last "
        "one sent: %s]\n",
        perController.c_str(), filesWhole ? "met" : "MISSED");
    std::printf(
        "[app-load]   %llu rows recorded; rows the display let go while held: %llu\n",
        static_cast<unsigned long long>(rowsTotal),
        static_cast<unsigned long long>(acquisition.run().undisplayedRows() - undisplayedBefore));
    printHeldMemory(memory, rssEnd);
    if (!stopped) {
        std::printf("[app-load]   the sampling thread did not stop\n");
    }
    result.ok = stopped && filesWhole && memory.growth() <= 100.0;
    return result;
}

// The single device's roads never wait for the window either: the current controller alone,
// recorded by the single device's recorder and drawn on the device page's curve, or handed to
// the refreshing frequency-domain dialog, with the GUI thread held as above. Every sample number
// from the file's first row to the last one sent is in the file.
PhaseResult runHeldSingleDevice(LoadedWindow& window, const Options& options, const QString& folder,
                                bool frequencyDialog) {
    AppSimulatorSession& session = actionsSession();
    PhaseResult result;
    window.showDevicePage();
    window.chooseCurveChannel(1);  // position 1
    const int id = currentDevice()->currentDeviceId.load();
    std::size_t index = kControllers;
    for (std::size_t i = 0; i < kControllers; ++i) {
        if (session.deviceId(i) == id) {
            index = i;
        }
    }
    const char* road = frequencyDialog ? "frequency-domain dialog refreshing" : "device page curve";
    std::printf(
        "[app-load] held window, one device (%s): controller %zu at interval code %d, "
        "single-device recorder on, the GUI thread held for %.0f s; load average %s\n",
        road, index + 1, options.intervalCode, options.holdSeconds,
        ProcessFigures::loadAverage().c_str());
    if (index == kControllers) {
        std::printf("[app-load]   no current controller\n");
        result.ok = false;
        return result;
    }
    sdkInstance()->ResetSamplingNumber(id);
    const std::uint64_t sentBefore = session.controller(index).streamStats().samples;
    ZRQVAcquisitionSession& acquisition = window.window()->acquisitionSession();
    const quint64 undisplayedBefore = acquisition.run().undisplayedRows();
    window.startSingleRecording(folder);
    if (!window.startSingleSampling()) {
        std::printf("[app-load]   single-device sampling did not start\n");
        window.stopSingleRecording();
        result.ok = false;
        return result;
    }
    HeldMemory memory;
    double rssEnd = 0.0;
    const auto holdAndCatchUp = [&] {
        runEventLoop(5.0);
        memory = holdGuiThread(options.holdSeconds);
        runEventLoop(5.0);  // the display catches up
        rssEnd = ProcessFigures::residentMiB();
    };
    bool refreshed = true;
    if (frequencyDialog) {
        refreshed = window.withFrequencyDialog([&](ZRQVFreqDataDlg*) { holdAndCatchUp(); });
    } else {
        holdAndCatchUp();
    }
    const bool stopped = window.stopSingleSampling();
    window.stopSingleRecording();
    window.waitForSingleRecordingSaved();
    const std::map<int, std::uint64_t> left = SdkRings::drain({id});

    const std::uint64_t sent = session.controller(index).streamStats().samples - sentBefore;
    const RecordedNumbers numbers = readRecordedNumbers(window.singleRecordedFile());
    const bool whole = numbers.read && numbers.rows > 0 && numbers.missing == 0 &&
                       numbers.disorder == 0 && numbers.last == static_cast<double>(sent) - 1.0 &&
                       (left.count(id) == 0 || left.at(id) == 0);
    std::printf(
        "[app-load]   file: %llu rows, numbers %.0f..%.0f of %llu sent, %llu missing%s   "
        "[target: every number from the first row to the last one sent: %s]\n",
        static_cast<unsigned long long>(numbers.rows), numbers.first, numbers.last,
        static_cast<unsigned long long>(sent), static_cast<unsigned long long>(numbers.missing),
        numbers.disorder > 0 ? ", out of order" : "", whole ? "met" : "MISSED");
    std::printf(
        "[app-load]   rows the display let go while held: %llu\n",
        static_cast<unsigned long long>(acquisition.run().undisplayedRows() - undisplayedBefore));
    printHeldMemory(memory, rssEnd);
    if (!refreshed) {
        std::printf("[app-load]   the frequency-domain dialog did not refresh\n");
    }
    if (!stopped) {
        std::printf("[app-load]   the sampling thread did not stop\n");
    }
    result.ok = refreshed && stopped && whole && memory.growth() <= 100.0;
    return result;
}

int runLoad(const Options& options, const QString& workFolder,
            const std::set<int>& simulatorThreads, const MachinePauseWatch& pauses) {
    LoadedWindow window;
    std::vector<int> ids;
    for (int i = 0; i < kControllers; ++i) {
        ids.push_back(actionsSession().deviceId(static_cast<std::size_t>(i)));
    }
    if (!window.connectDevices(ids)) {
        std::printf("[app-load] the controllers could not be connected\n");
        return 1;
    }
    // Looked for twice a second: the look costs the GUI thread what the program is measured by.
    MessageBoxCatcher boxes(500);
    const QString folder = workFolder + QStringLiteral("/recordings");
    QDir().mkpath(folder);

    PhaseResult all;
    bool curvesOk = true;
    PhaseResult single;
    if (!options.heldOnly) {
        all = runAllDevices(window, options, folder, simulatorThreads, pauses);
        // The recordings are large (tens of MB per second); they have been counted.
        QDir(folder).removeRecursively();
        for (const double points : {10000.0, 200000.0}) {
            curvesOk =
                runDeviceCurve(window, options, points, simulatorThreads, pauses).ok && curvesOk;
        }
        window.typeDisplayRange(10000.0);
        single = runFrequencyDialog(window, options, simulatorThreads, pauses);
    }
    bool heldOk = true;
    if (options.hold || options.heldOnly) {
        heldOk = runHeldWindow(window, options, folder).ok;
        QDir(folder).removeRecursively();
        for (const bool frequencyDialog : {false, true}) {
            heldOk = runHeldSingleDevice(window, options, folder, frequencyDialog).ok && heldOk;
            QDir(folder).removeRecursively();
        }
    }
    if (!boxes.texts().isEmpty()) {
        std::printf("[app-load] message boxes: %s\n",
                    boxes.texts().join(QStringLiteral(" | ")).toUtf8().constData());
    }

    if (options.baseline) {
        std::printf(
            "[app-load] the SDK alone: bench_mainroad BM_StreamEightControllers/%d; load "
            "average %s\n",
            options.intervalCode, ProcessFigures::loadAverage().c_str());
        const QJsonObject sdk = sdkOnlyStreamCost(options.intervalCode);
        if (sdk.isEmpty()) {
            std::printf("[app-load]   bench_mainroad gave no figures\n");
        } else {
            const double sdkPath = sdk[QStringLiteral("sdk_path_10s_cpu_pct")].toDouble();
            std::printf(
                "[app-load]   SDK path (listener, workers, polling calls) %.1f %% of one core "
                "(alternating windows %.1f %%; plain receiver %.1f %%); lost %.0f\n",
                sdkPath, sdk[QStringLiteral("sdk_path_cpu_pct")].toDouble(),
                sdk[QStringLiteral("plain_cpu_pct")].toDouble(),
                sdk[QStringLiteral("lost")].toDouble());
            const double ratio = sdkPath > 0.0 ? all.programCpu / sdkPath : 0.0;
            std::printf(
                "[app-load]   CPU side by side, %% of one core: program with eight "
                "sub-windows and the recorder %.1f | SDK stream alone %.1f | ratio %.1f\n",
                all.programCpu, sdkPath, ratio);
        }
    }
    const bool cpuOk = options.heldOnly || all.programCpu <= 40.0;
    if (!options.heldOnly) {
        std::printf(
            "[app-load] CPU of the program with eight sub-windows and the recorder: %.1f %% of "
            "one core   [target: <= 40: %s]\n",
            all.programCpu, cpuOk ? "met" : "MISSED");
    }
    const bool ok = all.ok && single.ok && curvesOk && heldOk && cpuOk;
    std::printf("[app-load] %s; load average %s\n", ok ? "every target met" : "targets MISSED",
                ProcessFigures::loadAverage().c_str());
    return ok ? 0 : 1;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](double& target) {
            if (i + 1 >= argc) {
                return false;
            }
            target = std::atof(argv[++i]);
            return target > 0.0;
        };
        double number = 0.0;
        if (arg == "--seconds") {
            if (!value(options.loadSeconds))
                return false;
        } else if (arg == "--freq-seconds") {
            if (!value(options.freqSeconds))
                return false;
        } else if (arg == "--curve-seconds") {
            if (!value(options.curveSeconds))
                return false;
        } else if (arg == "--hold-seconds") {
            if (!value(options.holdSeconds))
                return false;
        } else if (arg == "--no-hold") {
            options.hold = false;
        } else if (arg == "--held-only") {
            options.heldOnly = true;
            options.baseline = false;
        } else if (arg == "--minutes") {
            if (!value(options.soakMinutes))
                return false;
        } else if (arg == "--code") {
            if (!value(number))
                return false;
            options.intervalCode = static_cast<int>(number);
        } else if (arg == "--keep-recordings" && i + 1 < argc) {
            options.keepRecordings = QDir(QString::fromLocal8Bit(argv[++i])).absolutePath();
        } else if (arg == "--no-baseline") {
            options.baseline = false;
        } else if (arg == "--soak") {
            options.soak = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program's own start does: its memory is measured here.
    fixAllocatorMapThreshold();
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: bench_app_load [--seconds S] [--curve-seconds S] [--freq-seconds S] "
            "[--hold-seconds S] [--no-hold] [--held-only] [--no-baseline] [--code C]\n"
            "       bench_app_load --soak [--minutes M] [--code C] [--keep-recordings DIR]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    KVFontAlias::installNextToExecutable();
    QTemporaryDir workFolder(QDir::tempPath() + QStringLiteral("/brevanta-load-XXXXXX"));
    if (!workFolder.isValid() || !QDir::setCurrent(workFolder.path())) {
        std::fprintf(stderr, "no temporary working folder\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int status = 0;
    {
        WatchedApplication application(argc, argv);
        applyApplicationLook();
        const SlowSpanWatch spanWatch;
        resetProgramFiles();
        if (options.soak) {
            // A controller that falls silent is to be found lost and connected again.
            systemSettings()->setValue(QStringLiteral("connection/heartbeat"),
                                       QStringLiteral("true"));
            systemSettings()->sync();
        }
        std::printf("[app-load] cpus %s, load average %s\n", ProcessFigures::cpusAllowed().c_str(),
                    ProcessFigures::loadAverage().c_str());

        // The simulator's threads are the ones its start adds, except the SDK's own.
        const std::set<int> before = ProcessFigures::threadIds();
        std::vector<zrqvsim::ControllerConfig> configs;
        for (int i = 0; i < kControllers; ++i) {
            zrqvsim::ControllerConfig config;
            config.samplingInterval = options.intervalCode;
            config.outputMask = 0x001F;  // timestamp, sample number, position 1 and 2, thickness
            configs.push_back(config);
        }
        AppSimulatorSession& session = actionsSession(configs, kControllers);
        if (!session.running()) {
            return 1;
        }
        std::set<int> simulatorThreads;
        for (const int tid : ProcessFigures::threadIds()) {
            if (!before.count(tid) && ProcessFigures::threadName(tid).rfind("zrqv-", 0) != 0) {
                simulatorThreads.insert(tid);
            }
        }
        // Its two threads are the bench's; their CPU is counted with the simulator's.
        const MachinePauseWatch pauses;
        const std::set<int> watchThreads = pauses.threadIds();
        simulatorThreads.insert(watchThreads.begin(), watchThreads.end());
        for (const int tid : ProcessFigures::threadIds()) {
            if (ProcessFigures::threadName(tid) == "bench-spanwatch") {
                simulatorThreads.insert(tid);
            }
        }

        status = options.soak ? runSoak(options.soakMinutes, workFolder.path(),
                                        options.keepRecordings, simulatorThreads, pauses)
                              : runLoad(options, workFolder.path(), simulatorThreads, pauses);
        session.stop();
        systemSettings()->sync();
    }
    return status;
}
