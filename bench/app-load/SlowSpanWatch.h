#pragma once
// Names what held the GUI thread when a timer tick came late. A precise timer of its own ticks
// every few milliseconds on the GUI thread, as the stall probe's does; every gap between two of
// its ticks longer than the threshold is kept with
//   - the events dispatched in the gap that took longest: the receiver's class and object name
//     and the event type, with their milliseconds;
//   - where the thread was meanwhile: once a gap has lasted a while, a watch thread takes the
//     GUI thread's call stack every few milliseconds, and the program's frames in those stacks
//     (the slot or lambda, the plot's replot, a lock it waits on) are named with the number of
//     samples they appear in, and the innermost frame of each sample as well.
// An event that runs a nested event loop (a modal dialog) spans many ticks; it is not named as
// the cause of a gap, since the ticks came inside it. The events of the nested loop are.
//
// Only the GUI thread's events are timed; other threads' events pass through untouched. The
// application's notify() reports each event here (WatchedApplication).

#include <QObject>
#include <QString>
#include <QTimer>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QEvent;

class SlowSpanWatch : public QObject {
  public:
    struct Event {
        double ms = 0.0;
        std::string what;  // class 'object name' event type
    };
    struct Span {
        double ms = 0.0;
        double atSeconds = 0.0;     // since the watch was made
        double ranMs = -1.0;        // the GUI thread ran in the gap (-1: not known)
        double queuedMs = -1.0;     // it was ready but waited for a core
        std::vector<Event> events;  // the longest, longest first (at most three)
        int eventCount = 0;
        int samples = 0;
        // Program frames of the samples, most often seen first, with their sample counts.
        std::vector<std::pair<std::string, int>> frames;
        // The innermost frame of each sample (whatever library), most often seen first.
        std::vector<std::pair<std::string, int>> innermost;
    };

    // Made on the GUI thread once the application exists.
    explicit SlowSpanWatch(double thresholdMs = 50.0, int intervalMs = 5);
    ~SlowSpanWatch() override;

    // The watch the application reports to, if one exists.
    static SlowSpanWatch* instance();

    // The application's notify() around each event of any thread.
    void enter(QObject* receiver, const QEvent* event);
    void leave();

    // The slow gaps since the last clear, in time order (the first 64 kept).
    std::vector<Span> spans() const;
    void clear();
    // One block per slow gap: milliseconds, when, events, stack frames; "none" without any.
    std::string report(const char* indent) const;

  private:
    struct Frame {
        std::int64_t startNs = 0;
        std::uint64_t span = 0;
        const char* className = nullptr;
        QString objectName;
        int type = 0;
    };
    struct RawEvent {
        double ms = 0.0;
        const char* className = nullptr;
        QString objectName;
        int type = 0;
    };
    struct KeptSpan {
        std::uint64_t id = 0;
        double ms = 0.0;
        double atSeconds = 0.0;
        double ranMs = -1.0;
        double queuedMs = -1.0;
        std::vector<RawEvent> events;
        int eventCount = 0;
    };
    static constexpr int kStackDepth = 64;
    static constexpr int kMaxSamples = 8192;
    static constexpr int kMaxKept = 64;
    struct Sample {
        std::uint64_t span = 0;
        int depth = 0;
        void* frames[kStackDepth];
    };

    void onTick();
    // The GUI thread's run and run-queue nanoseconds so far (its scheduler statistics).
    bool schedulerTimes(std::uint64_t& ranNs, std::uint64_t& queuedNs);
    void watchLoop();
    static void onSampleSignal(int);
    static std::int64_t nowNs();

    const double m_thresholdMs;
    const std::int64_t m_zeroNs;
    const pthread_t m_guiThread;
    QTimer m_timer;
    int m_schedstat = -1;
    std::uint64_t m_lastRanNs = 0;
    std::uint64_t m_lastQueuedNs = 0;
    std::vector<Frame> m_frames;  // the GUI thread's events in progress, outermost first
    // The gap since the last tick: its id, start, and the longest events dispatched in it.
    std::atomic<std::uint64_t> m_span{1};
    std::atomic<std::int64_t> m_spanStartNs{0};
    std::vector<RawEvent> m_spanEvents;
    int m_spanEventCount = 0;

    // Stack samples, each written by the GUI thread in its signal handler.
    std::vector<Sample> m_samples;
    std::atomic<int> m_sampleCount{0};
    std::atomic<bool> m_sampleTaken{true};

    mutable std::mutex m_mutex;
    std::vector<KeptSpan> m_kept;

    std::atomic<bool> m_running{true};
    std::thread m_watcher;
};
