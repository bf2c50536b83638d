#pragma once
// How late the GUI thread's event loop serves a timer: a precise timer that should fire every
// interval; each tick's lateness is the gap since the previous tick minus the interval, so a
// slot that holds the thread for 80 ms shows as one tick about 80 ms late.
//
// Operator actions that the program runs synchronously on the GUI thread by design (a device
// search holds it for its reply window) can be marked; ticks whose gap overlaps a marked span
// are counted apart from the streaming figures.
//
// Each tick also takes the GUI thread's scheduler figures (/proc/self/task/<tid>/schedstat: time
// run, time waited on a run queue), so a late tick tells whether the thread was busy in the
// program, ready but not given a core (a loaded machine), or blocked. With a MachinePauseWatch
// the late ticks also say how much of their gap the whole machine stood still.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class MachinePauseWatch;

class StallProbe : public QObject {
  public:
    struct Figures {
        std::size_t ticks = 0;
        double medianMs = 0.0;
        double p99Ms = 0.0;
        double maxMs = 0.0;
        std::size_t over50Ms = 0;  // ticks later than the 50 ms target
        // The same without the time the whole machine stood still (with a pause watch only).
        double maxOutsidePausesMs = 0.0;
        std::size_t over50MsOutsidePauses = 0;
        // The latest ticks, worst first (at most five): how the gap was spent.
        struct Late {
            double latenessMs = 0.0;
            double atSeconds = 0.0;  // since start()
            double ranMs = 0.0;      // the GUI thread ran
            double queuedMs = 0.0;   // it was ready, waiting for a core
            double pausedMs = -1.0;  // the whole machine stood still; < 0 not watched
        };
        std::vector<Late> worst;
        // "lateness at t s (ran r, queued q, machine paused p)" of each of worst,
        // comma-separated.
        std::string worstText() const;
    };

    explicit StallProbe(int intervalMs = 5);
    ~StallProbe() override;

    // Ticks are checked against the watch's pauses from now on; it must outlive the probe.
    void setPauseWatch(const MachinePauseWatch* watch) { m_pauseWatch = watch; }

    void start();
    void stop();
    // Forgets the ticks and the marks so far.
    void clear();

    // Marks the span from now until endAction() as an operator action.
    void beginAction();
    void endAction();

    // Ticks outside marked spans, and ticks inside them.
    Figures streamingFigures() const;
    // The largest lateness of a tick outside the actions so far, kept as the ticks come: cheap
    // enough for a progress line on the thread the probe measures, where the figures above,
    // which go over every tick, would show up as a stall of their own.
    double streamingMaxSoFarMs() const { return m_streamingMaxMs; }
    Figures actionFigures() const;

  private:
    struct Tick {
        qint64 fromNs = 0;  // the previous tick
        qint64 atNs = 0;
        double latenessMs = 0.0;
        double ranMs = 0.0;
        double queuedMs = 0.0;
    };
    struct Span {
        qint64 beginNs = 0;
        qint64 endNs = 0;
    };

    void onTick();
    // Milliseconds of the tick's gap in which the whole machine stood still; -1 without a watch.
    double pausedMs(const Tick& tick) const;
    bool overlapsAction(const Tick& tick) const;
    Figures figuresOf(std::vector<Tick> ticks) const;
    // Run and run-queue nanoseconds of the GUI thread so far, from its scheduler statistics.
    void schedulerTimes(std::uint64_t& ranNs, std::uint64_t& queuedNs);

    int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::int64_t m_clockZeroNs = 0;  // m_clock's start on the steady clock
    const MachinePauseWatch* m_pauseWatch = nullptr;
    int m_schedstat = -1;  // the GUI thread's schedstat, opened on the first read
    qint64 m_lastNs = -1;
    qint64 m_startNs = 0;
    std::uint64_t m_lastRanNs = 0;
    std::uint64_t m_lastQueuedNs = 0;
    std::vector<Tick> m_ticks;
    std::vector<Span> m_actions;
    bool m_inAction = false;
    double m_streamingMaxMs = 0.0;
};
