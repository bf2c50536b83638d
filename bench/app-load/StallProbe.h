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
// program, ready but not given a core (a loaded machine), or blocked. On a virtual machine the
// host can take a virtual CPU away while the thread is on it or waiting for it, which the guest
// counts as run or queue time; a late tick therefore also takes the most steal time any CPU had
// since the probe's last look (it looks every second and at every late tick).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class StallProbe : public QObject {
  public:
    struct Figures {
        std::size_t ticks = 0;
        double medianMs = 0.0;
        double p99Ms = 0.0;
        double maxMs = 0.0;
        std::size_t over50Ms = 0;  // ticks later than the 50 ms target
        // The latest ticks, worst first (at most five): how the gap was spent.
        struct Late {
            double latenessMs = 0.0;
            double atSeconds = 0.0;  // since start()
            double ranMs = 0.0;      // the GUI thread ran
            double queuedMs = 0.0;   // it was ready, waiting for a core
            double stealMs = -1.0;   // most host steal on one CPU about then; < 0 unknown
        };
        std::vector<Late> worst;
        // "lateness at t s (ran r, queued q, host steal s)" of each of worst, comma-separated.
        std::string worstText() const;
    };

    explicit StallProbe(int intervalMs = 5);
    ~StallProbe() override;

    void start();
    void stop();
    // Forgets the ticks and the marks so far.
    void clear();

    // Marks the span from now until endAction() as an operator action.
    void beginAction();
    void endAction();

    // Ticks outside marked spans, and ticks inside them.
    Figures streamingFigures() const;
    Figures actionFigures() const;

  private:
    // A tick this late takes a look at the steal time.
    static constexpr double kLookAtStealAboveMs = 20.0;

    struct Tick {
        qint64 fromNs = 0;  // the previous tick
        qint64 atNs = 0;
        double latenessMs = 0.0;
        double ranMs = 0.0;
        double queuedMs = 0.0;
        double stealMs = -1.0;
    };
    struct Span {
        qint64 beginNs = 0;
        qint64 endNs = 0;
    };

    void onTick();
    bool overlapsAction(const Tick& tick) const;
    Figures figuresOf(std::vector<Tick> ticks) const;
    // Run and run-queue nanoseconds of the GUI thread so far, from its scheduler statistics.
    void schedulerTimes(std::uint64_t& ranNs, std::uint64_t& queuedNs);
    // The most steal time, in ms, that one CPU had since the last call (the first call, and a
    // machine that does not count steal time, give -1).
    double stealSinceLastLook();

    int m_intervalMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_schedstat = -1;  // the GUI thread's schedstat, opened on the first read
    qint64 m_lastNs = -1;
    qint64 m_startNs = 0;
    std::uint64_t m_lastRanNs = 0;
    std::uint64_t m_lastQueuedNs = 0;
    int m_procStat = -1;                  // /proc/stat, opened on the first look
    std::vector<std::uint64_t> m_steal;   // each CPU's steal ticks at the last look
    int m_ticksSinceLook = 0;
    std::vector<Tick> m_ticks;
    std::vector<Span> m_actions;
    bool m_inAction = false;
};
