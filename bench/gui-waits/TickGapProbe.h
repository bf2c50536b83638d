#pragma once
// How long the GUI thread's event loop went without a poll: a precise 1 ms timer on that thread,
// and the longest time between two of its ticks (the span from the last tick to stop() counts
// too). A slot, a synchronous exchange or a search that holds the thread for 300 ms shows as one
// gap of about 300 ms; a loop that keeps turning shows gaps of about 1 ms, also while a modal
// dialog or a wait that processes events runs.

#include <QElapsedTimer>
#include <QTimer>

class TickGapProbe {
  public:
    TickGapProbe();

    // Forgets what it measured and starts ticking.
    void start();
    void stop();
    // The longest gap between two ticks since start(), in milliseconds.
    double longestGapMs() const { return static_cast<double>(m_longestNs) / 1e6; }

  private:
    void onTick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = -1;
    qint64 m_longestNs = 0;
};
