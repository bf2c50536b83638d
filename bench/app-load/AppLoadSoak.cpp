#include "AppLoadSoak.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVDoubleSpinBox.h"
#include "LoadedWindow.h"
#include "MachinePauseWatch.h"
#include "MallocFigures.h"
#include "ProcessFigures.h"
#include "SdkRings.h"
#include "SlowSpanWatch.h"
#include "StallProbe.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"

namespace {

constexpr int kControllers = 8;
constexpr std::size_t kSilentIndex = kControllers - 1;
constexpr int kSilenceStart = 20;  // second of each minute
constexpr int kSilenceLength = 6;  // beyond the heartbeat's 2400 ms limit
constexpr int kTripSecond = 45;    // search or page trip, alternating minutes
constexpr int kRotateSecond = 58;  // the recording starts anew
constexpr int kSteadySecond = 40;  // memory, threads and descriptors compared here

constexpr int kSampleNumberChannel = 1;

// Where one controller's rows stand at a stop: sent by the simulator, decoded by the SDK (and
// announced by frames that came while its output was off), waiting in the SDK's ring, read by
// the sampling thread (and missing between the sample numbers it read within a run; read while
// no recording was on, between two recordings), recorded.
struct RowSteps {
    std::int64_t sent = 0;
    std::int64_t decoded = 0;
    std::int64_t whileOff = 0;
    std::int64_t stored = 0;
    std::int64_t read = 0;
    std::int64_t missing = 0;
    std::int64_t betweenRecordings = 0;
    std::int64_t recorded = 0;
};

// Counted on the sampling thread, read by the GUI thread.
struct ReadCount {
    std::atomic<std::uint64_t> rows{0};
    std::atomic<std::uint64_t> missing{0};
    // Read while the recording was off: the program records a batch when it reads it, so what
    // it reads between a recording's stop and the next one's start belongs to neither.
    std::atomic<std::uint64_t> betweenRecordings{0};
    std::atomic<std::int64_t> lastNumber{-1};  // -1: a run begins

    void add(const QVector<ZRQV_DataNode>& data, int count, bool recording) {
        std::uint64_t rowsNow = 0;
        std::uint64_t missingNow = 0;
        std::int64_t last = lastNumber.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            const ZRQV_DataNode& node = data[i];
            if (node.channel != kSampleNumberChannel) {
                continue;
            }
            ++rowsNow;
            const auto number = static_cast<std::int64_t>(node.value);
            if (last >= 0 && number > last + 1) {
                missingNow += static_cast<std::uint64_t>(number - last - 1);
            }
            last = number;
        }
        lastNumber.store(last, std::memory_order_relaxed);
        rows.fetch_add(rowsNow, std::memory_order_relaxed);
        if (!recording) {
            betweenRecordings.fetch_add(rowsNow, std::memory_order_relaxed);
        }
        missing.fetch_add(missingNow, std::memory_order_relaxed);
    }
};

struct Spread {
    double low = 0.0;
    double high = 0.0;
    bool seen = false;
    void add(double value) {
        low = seen ? std::min(low, value) : value;
        high = seen ? std::max(high, value) : value;
        seen = true;
    }
};

// Removes finished recordings on a thread of the bench's own. Dropping a minute of eight
// recordings from the page cache takes about a second: on the GUI thread it would hold the
// window that long, and the batches piling up meanwhile would raise the program's memory. The
// removal's CPU is the bench's, counted apart from the program's.
class FileRemover {
  public:
    FileRemover() {
        std::promise<int> started;
        std::future<int> tid = started.get_future();
        m_thread = std::thread([this, &started] {
            started.set_value(static_cast<int>(::syscall(SYS_gettid)));
            run();
        });
        m_threadId = tid.get();
    }
    ~FileRemover() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;

    int threadId() const { return m_threadId; }
    void remove(const QStringList& paths) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_paths.insert(m_paths.end(), paths.begin(), paths.end());
        }
        m_wake.notify_one();
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_paths.empty(); });
            if (m_paths.empty()) {
                return;  // stopping, with nothing left to remove
            }
            const QString path = m_paths.front();
            m_paths.pop_front();
            lock.unlock();
            if (!QFile::remove(path)) {
                std::printf("[soak] the finished recording %s could not be removed\n",
                            path.toLocal8Bit().constData());
            }
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_paths;
    bool m_stopping = false;
    int m_threadId = 0;
    std::thread m_thread;
};

class Soak {
  public:
    Soak(double minutes, const QString& folder, bool keepFiles,
         const std::set<int>& simulatorThreads, const MachinePauseWatch& pauses)
        : m_seconds(static_cast<int>(minutes * 60.0)),
          m_folder(folder),
          m_keepFiles(keepFiles),
          m_apartThreads(simulatorThreads),
          m_session(actionsSession()) {
        for (int i = 0; i < kControllers; ++i) {
            m_ids.push_back(m_session.deviceId(static_cast<std::size_t>(i)));
        }
        m_apartThreads.insert(m_remover.threadId());
        m_probe.setPauseWatch(&pauses);
    }

    ~Soak() {
        if (m_silencer.joinable()) {
            m_silencer.join();
        }
    }
    Soak(const Soak&) = delete;
    Soak& operator=(const Soak&) = delete;

    int run();

  private:
    void onSecond(int second);
    void silence(bool silent);
    void reconnectSilentController();
    void search();
    void pageTrip();
    void editParameter();
    void rotateRecording();
    // Clicks the record button while no read batch is on its way to the recorder, so each
    // batch's count of being read between two recordings is what the program decided for it.
    void switchRecording(const std::function<void()>& click);
    void collectRecording();
    void report(int second);
    // Resident memory beside what the allocator and the SDK's rings hold, around the trips.
    void printMemory(const char* when) const;
    std::uint64_t recordedSoFar(std::size_t index) const;
    std::uint64_t betweenRecordings(std::size_t index) const;
    // Counts what the sampling thread reads before the window gets it.
    void watchReads();
    RowSteps rowSteps(std::size_t index) const;
    // With the acquisition stopped and handed over: rows a never-silenced controller sent and
    // the recorder did not take since the last checkpoint, printed with what happened before,
    // and at which step they went.
    void checkpoint(const char* what);

    int m_seconds;
    QString m_folder;
    bool m_keepFiles = false;
    std::set<int> m_apartThreads;  // the simulator's and the file remover's
    AppSimulatorSession& m_session;
    std::vector<int> m_ids;
    LoadedWindow m_window;
    FileRemover m_remover;
    StallProbe m_probe;
    std::map<int, std::uint64_t> m_recorded;          // per device id, closed recordings
    std::vector<std::uint64_t> m_sentBefore;          // simulator counters when the run began
    std::map<int, std::int64_t> m_lostSeen;           // per device id, at the last checkpoint
    std::vector<std::unique_ptr<ReadCount>> m_reads;  // by controller index
    std::vector<RowSteps> m_stepsSeen;                // by controller index, at the last checkpoint
    // Held by the sampling thread from a batch's count to its delivery, and by the GUI thread
    // while it switches the recording.
    std::mutex m_deliveryLock;
    int m_second = 0;
    int m_silences = 0;
    int m_reconnectClicks = 0;
    int m_searches = 0;
    int m_pageTrips = 0;
    int m_rotations = 0;
    int m_restartFailures = 0;
    bool m_silent = false;
    std::thread m_silencer;
    Spread m_memory;
    Spread m_threads;
    Spread m_descriptors;
    double m_exposureTarget = 80.0;
    SdkRings::Drops m_dropsBefore;
    std::uint64_t m_ownUdpDropsBefore = 0;
    qint64 m_longestRecordingStopMs = 0;
};

int Soak::run() {
    if (!m_window.connectDevices(m_ids)) {
        std::printf("[soak] the controllers could not be connected\n");
        return 1;
    }
    // Looked for twice a second: the look costs the GUI thread what the program is measured by.
    MessageBoxCatcher boxes(500);
    m_window.showMeasurePage();
    m_window.openSubWindows(kControllers);
    QDir().mkpath(m_folder);

    std::vector<std::uint64_t>& sentBefore = m_sentBefore;
    for (int i = 0; i < kControllers; ++i) {
        sentBefore.push_back(
            m_session.controller(static_cast<std::size_t>(i)).streamStats().samples);
    }
    m_dropsBefore = SdkRings::drops(m_ids);
    m_ownUdpDropsBefore = ProcessFigures::ownUdpDrops();
    watchReads();
    m_window.startRecording(m_folder);
    if (!m_window.startAcquisition()) {
        std::printf("[soak] the acquisition did not start\n");
        return 1;
    }
    const ProcessFigures::Snapshot start = ProcessFigures::snapshot();
    if (SlowSpanWatch* watch = SlowSpanWatch::instance()) {
        watch->clear();
    }
    m_probe.start();

    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    int done = 0;  // seconds handled
    QTimer tick;
    tick.setInterval(200);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const int now = static_cast<int>(clock.elapsed() / 1000);
        // A second an action held the thread through is handled late, never skipped.
        while (done < now && done < m_seconds) {
            onSecond(++done);
        }
        if (done >= m_seconds) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    tick.stop();
    m_probe.stop();
    const ProcessFigures::Snapshot end = ProcessFigures::snapshot();

    const bool stopped = m_window.stopAcquisition();
    checkpoint("end");
    m_window.stopRecording();
    m_window.waitForRecordingSaved();
    collectRecording();
    // What the controllers sent after the last poll waits in the SDK's rings.
    std::map<int, std::uint64_t> left = SdkRings::drain(m_ids);

    const StallProbe::Figures streaming = m_probe.streamingFigures();
    const StallProbe::Figures actions = m_probe.actionFigures();
    std::printf(
        "[soak] GUI stall while streaming: %zu ticks, median %.2f ms, p99 %.2f ms, max %.1f ms, "
        "%zu over 50 ms   [target: max <= 50: %s]\n",
        streaming.ticks, streaming.medianMs, streaming.p99Ms, streaming.maxMs, streaming.over50Ms,
        streaming.maxMs <= 50.0 ? "met" : "MISSED");
    std::printf(
        "[soak] worst ticks, ms late at seconds into the soak (the GUI thread ran / waited for a "
        "core / the whole machine stood still): %s\n",
        streaming.worstText().c_str());
    std::printf(
        "[soak] GUI stall while streaming without the machine's pauses: max %.1f ms, %zu "
        "over 50 ms\n",
        streaming.maxOutsidePausesMs, streaming.over50MsOutsidePauses);
    if (const SlowSpanWatch* watch = SlowSpanWatch::instance()) {
        std::printf(
            "[soak] ticks later than 50 ms, streaming or not, what ran (seconds since the "
            "start of the bench):\n%s",
            watch->report("[soak]   ").c_str());
    }
    std::printf(
        "[soak] GUI stall during the operator's searches, page trips, reconnections and "
        "recording restarts: %zu ticks, median %.2f ms, p99 %.2f ms, max %.1f ms; the longest "
        "recording stop took %lld ms\n",
        actions.ticks, actions.medianMs, actions.p99Ms, actions.maxMs,
        static_cast<long long>(m_longestRecordingStopMs));

    std::int64_t lostLive = 0;
    for (int i = 0; i < kControllers; ++i) {
        const int id = m_ids[static_cast<std::size_t>(i)];
        const std::uint64_t sent =
            m_session.controller(static_cast<std::size_t>(i)).streamStats().samples -
            sentBefore[static_cast<std::size_t>(i)];
        const std::uint64_t recorded = m_recorded[id];
        const std::uint64_t between = betweenRecordings(static_cast<std::size_t>(i));
        const auto lost = static_cast<std::int64_t>(sent) - static_cast<std::int64_t>(recorded) -
                          static_cast<std::int64_t>(left[id]) - static_cast<std::int64_t>(between);
        const bool silenced = static_cast<std::size_t>(i) == kSilentIndex;
        if (!silenced) {
            lostLive += lost;
        }
        std::printf(
            "[soak]   controller %d: sent %llu, recorded %llu, read between two recordings "
            "%llu, left in the SDK %llu, lost %lld%s\n",
            id, static_cast<unsigned long long>(sent), static_cast<unsigned long long>(recorded),
            static_cast<unsigned long long>(between), static_cast<unsigned long long>(left[id]),
            static_cast<long long>(lost), silenced ? " (silenced every minute, reconnected)" : "");
    }
    std::printf("[soak] rows lost by the controllers never silenced: %lld   [target: 0: %s]\n",
                static_cast<long long>(lostLive), lostLive == 0 ? "met" : "MISSED");
    const SdkRings::Drops drops = SdkRings::drops(m_ids);
    std::printf(
        "[soak] lost before the program: datagrams refused by the SDK's byte rings %llu, samples "
        "overwritten in its sample rings %llu; UDP receive-buffer drops of the machine %llu, of "
        "this process's sockets (SDK and simulator) %llu\n",
        static_cast<unsigned long long>(drops.byteRing - m_dropsBefore.byteRing),
        static_cast<unsigned long long>(drops.sampleRing - m_dropsBefore.sampleRing),
        static_cast<unsigned long long>(drops.kernel - m_dropsBefore.kernel),
        static_cast<unsigned long long>(ProcessFigures::ownUdpDrops() - m_ownUdpDropsBefore));
    const bool memoryFlat = m_memory.high <= m_memory.low * 1.05 + 8.0;
    std::printf(
        "[soak] after the first minute, at second %d of each: resident %.1f..%.1f MiB, threads "
        "%.0f..%.0f, descriptors %.0f..%.0f   [target: flat and constant: %s]\n",
        kSteadySecond, m_memory.low, m_memory.high, m_threads.low, m_threads.high,
        m_descriptors.low, m_descriptors.high,
        memoryFlat && m_threads.low == m_threads.high && m_descriptors.low == m_descriptors.high
            ? "met"
            : "MISSED");
    const ProcessFigures::Cpu cpu = ProcessFigures::cpuBetween(start, end, m_apartThreads);
    std::printf(
        "[soak] CPU (%% of one core): process %.1f, simulator and the bench's own threads %.1f, "
        "program %.1f\n",
        cpu.processPercent, cpu.apartPercent, cpu.programPercent);
    std::printf(
        "[soak] silences %d, reconnect clicks %d, searches %d, page trips %d, recordings %d, "
        "acquisition restarts that failed %d\n",
        m_silences, m_reconnectClicks, m_searches, m_pageTrips, m_rotations + 1, m_restartFailures);
    // A controller whose output-off went unanswered stops acquiring in the SDK all the same;
    // what it still had on its way is then dropped there.
    const QStringList refusedStops =
        m_window.logText().split(QLatin1Char('\n')).filter(QStringLiteral("停止数据输出失败"));
    std::printf("[soak] output-off commands that failed: %lld%s%s\n",
                static_cast<long long>(refusedStops.size()), refusedStops.isEmpty() ? "" : ": ",
                refusedStops.join(QStringLiteral(" | ")).toUtf8().constData());
    if (!boxes.texts().isEmpty()) {
        std::printf("[soak] message boxes: %s\n",
                    boxes.texts().join(QStringLiteral(" | ")).toUtf8().constData());
    }
    const bool ok = stopped && streaming.maxMs <= 50.0 && lostLive == 0 && memoryFlat &&
                    m_threads.low == m_threads.high && m_descriptors.low == m_descriptors.high &&
                    m_restartFailures == 0;
    // Whether the memory the allocator keeps can go back: after the figures, not before them.
    std::printf("[soak] at the end: %s; %s\n", MallocFigures::text(MallocFigures::now()).c_str(),
                MallocFigures::trimText().c_str());
    std::printf("[soak] %s\n", ok ? "every target met" : "targets MISSED");
    return ok ? 0 : 1;
}

void Soak::onSecond(int second) {
    m_second = second;
    const int minute = second / 60;
    const int within = second % 60;
    if (within == kSilenceStart) {
        silence(true);
    } else if (within == kSilenceStart + kSilenceLength) {
        silence(false);
    } else if (within > kSilenceStart + kSilenceLength && within < kTripSecond) {
        reconnectSilentController();
    }
    if (within == kTripSecond && second + 5 < m_seconds) {
        if (minute % 2 == 1) {
            search();
        } else {
            pageTrip();
        }
    }
    if (within == kRotateSecond && second + 5 < m_seconds) {
        rotateRecording();
    }
    if (within == kSteadySecond && minute >= 1) {
        m_memory.add(ProcessFigures::residentMiB());
        m_threads.add(ProcessFigures::threadCount());
        m_descriptors.add(ProcessFigures::descriptorCount());
    }
    if (second % 10 == 0) {
        report(second);
    }
}

void Soak::silence(bool silent) {
    // From a thread of its own: the simulator's controller takes the lock its streaming holds, and
    // the GUI thread must not wait for the simulator.
    if (m_silencer.joinable()) {
        m_silencer.join();
    }
    m_silencer =
        std::thread([this, silent] { m_session.controller(kSilentIndex).setSilent(silent); });
    m_silent = silent;
    m_silences += silent ? 1 : 0;
}

void Soak::reconnectSilentController() {
    const int id = m_ids[kSilentIndex];
    if (!m_window.isConnected(id)) {
        ++m_reconnectClicks;
        m_probe.beginAction();
        m_window.clickConnect(id);
        m_probe.endAction();
    }
}

void Soak::search() {
    ++m_searches;
    printMemory("before the search");
    m_probe.beginAction();
    m_window.clickSearch();  // stops the acquisition
    // The operator reads the panels before starting again; meanwhile the stopped run hands over
    // what it still holds (a start switches the outputs on, which clears the SDK's rings).
    processEventsFor(500);
    checkpoint("search");
    printMemory("search, acquisition stopped");
    if (!m_window.startAcquisition()) {
        ++m_restartFailures;
    }
    m_probe.endAction();
}

void Soak::pageTrip() {
    ++m_pageTrips;
    printMemory("before the page trip");
    m_probe.beginAction();
    m_window.showDevicePage();  // stops the acquisition
    editParameter();
    auto* tabs = m_window.window()->findChild<QTabWidget*>(QStringLiteral("m_pTwMeasure"));
    if (tabs != nullptr) {
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i) && tabs->isTabEnabled(i)) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                processEventsFor(50);
            }
        }
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    }
    m_window.showMeasurePage();
    checkpoint("page trip");
    printMemory("page trip, acquisition stopped");
    if (!m_window.startAcquisition()) {
        ++m_restartFailures;
    }
    m_probe.endAction();
}

void Soak::editParameter() {
    // The auto-exposure target of the current controller, typed and confirmed.
    auto* box =
        m_window.window()->findChild<KVDoubleSpinBox*>(QStringLiteral("m_pSbxAutoExposureTarget"));
    if (box == nullptr || !box->isVisible() || !box->isEnabled()) {
        return;
    }
    m_exposureTarget = m_exposureTarget == 80.0 ? 81.0 : 80.0;
    QLineEdit* edit = box->findChild<QLineEdit*>();
    box->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(m_exposureTarget));
    QTest::keyClick(edit, Qt::Key_Return);
}

void Soak::rotateRecording() {
    // Stop and start in one go, as an operator's two clicks would be, only quicker. The program
    // records each batch on the sampling thread as it reads it, so what it reads between the
    // two clicks is in neither file: counted apart (read between two recordings), not lost.
    // The stop returns at once; the rows are counted after the workers have written them, which
    // this waits for on the GUI thread as the start right after it would.
    m_probe.beginAction();
    switchRecording([this] {
        QElapsedTimer stopping;
        stopping.start();
        m_window.stopRecording();
        m_longestRecordingStopMs = std::max(m_longestRecordingStopMs, stopping.elapsed());
    });
    m_window.waitForRecordingSaved();
    collectRecording();
    switchRecording([this] { m_window.startRecording(m_folder); });
    m_probe.endAction();
    ++m_rotations;
}

void Soak::switchRecording(const std::function<void()>& click) {
    std::unique_lock<std::mutex> lock(m_deliveryLock, std::defer_lock);
    while (!lock.try_lock()) {
        // The sampling thread may be waiting for this thread to take the batch it holds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::yield();
    }
    click();
}

void Soak::collectRecording() {
    for (const int id : m_ids) {
        m_recorded[id] += m_window.recordedRows(id);
    }
    if (m_keepFiles) {
        return;
    }
    const QDir folder(m_folder);
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files)) {
        paths.append(folder.filePath(name));
    }
    m_remover.remove(paths);
}

std::uint64_t Soak::betweenRecordings(std::size_t index) const {
    return index < m_reads.size() ? m_reads[index]->betweenRecordings.load() : 0;
}

std::uint64_t Soak::recordedSoFar(std::size_t index) const {
    const int id = m_ids[index];
    const auto closed = m_recorded.find(id);
    return (closed == m_recorded.end() ? 0 : closed->second) + m_window.recordedRows(id);
}

void Soak::watchReads() {
    for (int i = 0; i < kControllers; ++i) {
        m_reads.push_back(std::make_unique<ReadCount>());
    }
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        m_stepsSeen.push_back(rowSteps(i));
    }
    ZRQVSingleDataSampleThrd* thread = m_window.samplingThread();
    const ZRQVSampleCallback deliver = thread->multiDeviceCallback;
    const auto* panel = m_window.window()->findChild<KVDataFileRecordWidget*>(
        QStringLiteral("m_recordWidgetMulti"));
    thread->multiDeviceCallback = [this, deliver, panel](int id, const QVector<ZRQV_DataNode>& data,
                                                         int count) {
        // The recording stays as it is until the batch has reached the recorder (or not).
        const std::lock_guard<std::mutex> guard(m_deliveryLock);
        const auto it = std::find(m_ids.begin(), m_ids.end(), id);
        if (it != m_ids.end()) {
            m_reads[static_cast<std::size_t>(it - m_ids.begin())]->add(data, count,
                                                                       panel->isRecording());
        }
        deliver(id, data, count);
    };
}

RowSteps Soak::rowSteps(std::size_t index) const {
    const SdkRings::Samples sdk = SdkRings::samples(m_ids[index]);
    RowSteps steps;
    steps.sent = static_cast<std::int64_t>(m_session.controller(index).streamStats().samples);
    steps.decoded = static_cast<std::int64_t>(sdk.decoded);
    steps.whileOff = static_cast<std::int64_t>(sdk.whileOff);
    steps.stored = static_cast<std::int64_t>(sdk.stored);
    if (index < m_reads.size()) {
        steps.read = static_cast<std::int64_t>(m_reads[index]->rows.load());
        steps.missing = static_cast<std::int64_t>(m_reads[index]->missing.load());
        steps.betweenRecordings = static_cast<std::int64_t>(betweenRecordings(index));
    }
    steps.recorded = static_cast<std::int64_t>(recordedSoFar(index));
    return steps;
}

void Soak::checkpoint(const char* what) {
    m_window.samplingThread()->waitUntilStopped(5000);
    // The stopped run's last batches may still wait for the GUI thread.
    processEventsFor(50);
    QElapsedTimer waited;
    waited.start();
    while (m_window.recordBacklog() > 0 && waited.elapsed() < 5000) {
        processEventsFor(10);
    }
    RowSteps total;
    std::int64_t lostTotal = 0;
    for (std::size_t i = 0; i < kSilentIndex; ++i) {
        const int id = m_ids[i];
        const auto sent = static_cast<std::int64_t>(m_session.controller(i).streamStats().samples -
                                                    m_sentBefore[i]);
        const std::int64_t lost = sent - static_cast<std::int64_t>(recordedSoFar(i)) -
                                  static_cast<std::int64_t>(betweenRecordings(i));
        const std::int64_t lostNow = lost - m_lostSeen[id];
        m_lostSeen[id] = lost;
        lostTotal += lostNow;

        const RowSteps now = rowSteps(i);
        const RowSteps& before = m_stepsSeen[i];
        RowSteps d;
        d.sent = now.sent - before.sent;
        d.decoded = now.decoded - before.decoded;
        d.whileOff = now.whileOff - before.whileOff;
        d.stored = now.stored - before.stored;
        d.read = now.read - before.read;
        d.missing = now.missing - before.missing;
        d.betweenRecordings = now.betweenRecordings - before.betweenRecordings;
        d.recorded = now.recorded - before.recorded;
        m_stepsSeen[i] = now;
        total.sent += d.sent;
        total.decoded += d.decoded;
        total.whileOff += d.whileOff;
        total.read += d.read;
        total.missing += d.missing;
        total.betweenRecordings += d.betweenRecordings;
        total.recorded += d.recorded;
        total.stored += now.stored;

        // Each step's loss: sent but never parsed (network, kernel, byte ring); parsed while the
        // SDK took the output for off; decoded but neither read nor still in the ring (ring
        // overwritten, cleared by an output-on, or dropped by a read); read while a recording
        // was on but not recorded.
        const std::int64_t beforeSdk = d.sent - d.decoded - d.whileOff;
        const std::int64_t inSdk = d.decoded - d.read - d.stored;
        const std::int64_t afterRead = d.read - d.betweenRecordings - d.recorded;
        if (lostNow != 0 || beforeSdk != 0 || d.whileOff != 0 || inSdk != 0 || afterRead != 0 ||
            d.missing != 0 || now.stored != 0 || d.betweenRecordings != 0) {
            std::printf(
                "[soak] %4d s, %s: controller %d lost %lld rows since the last stop: sent %lld, "
                "decoded by the SDK %lld, read %lld, recorded %lld; lost before the SDK %lld, "
                "dropped by the SDK as output was off %lld, lost in the SDK's ring %lld, read "
                "between two recordings %lld, lost between the read and the recorder %lld; "
                "missing between the sample numbers read %lld; left in the ring %lld\n",
                m_second, what, id, static_cast<long long>(lostNow), static_cast<long long>(d.sent),
                static_cast<long long>(d.decoded), static_cast<long long>(d.read),
                static_cast<long long>(d.recorded), static_cast<long long>(beforeSdk),
                static_cast<long long>(d.whileOff), static_cast<long long>(inSdk),
                static_cast<long long>(d.betweenRecordings), static_cast<long long>(afterRead),
                static_cast<long long>(d.missing), static_cast<long long>(now.stored));
        }
    }
    std::printf(
        "[soak] %4d s, %s, controllers 1-%zu since the last stop: sent %lld, decoded by the SDK "
        "%lld, dropped as output was off %lld, read %lld, read between two recordings %lld, "
        "recorded %lld, left in the rings %lld, lost %lld\n",
        m_second, what, kSilentIndex, static_cast<long long>(total.sent),
        static_cast<long long>(total.decoded), static_cast<long long>(total.whileOff),
        static_cast<long long>(total.read), static_cast<long long>(total.betweenRecordings),
        static_cast<long long>(total.recorded), static_cast<long long>(total.stored),
        static_cast<long long>(lostTotal));
    // The next run's sample numbers start wherever the controller went on.
    for (const auto& reads : m_reads) {
        reads->lastNumber.store(-1);
    }
}

void Soak::printMemory(const char* when) const {
    std::printf(
        "[soak] %4d s, %s: resident %.1f MiB, %s, SDK rings written %.0f MiB (byte rings %.1f)\n",
        m_second, when, ProcessFigures::residentMiB(),
        MallocFigures::text(MallocFigures::now()).c_str(), SdkRings::writtenMiB(m_ids),
        SdkRings::byteRingsWrittenMiB(m_ids));
}

void Soak::report(int second) {
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        rows += recordedSoFar(i);
    }
    const SdkRings::Drops drops = SdkRings::drops(m_ids);
    std::printf("[soak] %4d s: %s, SDK rings written %.0f MiB (byte rings %.1f)\n", second,
                MallocFigures::text(MallocFigures::now()).c_str(), SdkRings::writtenMiB(m_ids),
                SdkRings::byteRingsWrittenMiB(m_ids));
    std::printf(
        "[soak] %4d s: resident %.1f MiB, threads %d, descriptors %d, rows recorded %llu, "
        "batches waiting for the disk %d, SDK drops %llu+%llu, UDP drops %llu, stall max so far "
        "%.1f ms, acquiring %s, controller %d %s\n",
        second, ProcessFigures::residentMiB(), ProcessFigures::threadCount(),
        ProcessFigures::descriptorCount(), static_cast<unsigned long long>(rows),
        m_window.recordBacklog(),
        static_cast<unsigned long long>(drops.byteRing - m_dropsBefore.byteRing),
        static_cast<unsigned long long>(drops.sampleRing - m_dropsBefore.sampleRing),
        static_cast<unsigned long long>(drops.kernel - m_dropsBefore.kernel),
        m_probe.streamingMaxSoFarMs(), m_window.isSampling() ? "yes" : "NO", m_ids[kSilentIndex],
        m_silent ? "silent" : (m_window.isConnected(m_ids[kSilentIndex]) ? "connected" : "lost"));
}

}  // namespace

int runSoak(double minutes, const QString& workFolder, const QString& keepFolder,
            const std::set<int>& simulatorThreads, const MachinePauseWatch& pauses) {
    std::printf("[soak] %.1f minutes, %d controllers\n", minutes, kControllers);
    Soak soak(minutes,
              keepFolder.isEmpty() ? workFolder + QStringLiteral("/recordings") : keepFolder,
              !keepFolder.isEmpty(), simulatorThreads, pauses);
    return soak.run();
}
