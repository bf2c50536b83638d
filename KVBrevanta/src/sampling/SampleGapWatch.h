#pragma once
// Samples missing from one controller's stream, found by its sample numbers: the controller
// counts them by one (modulo 2^30), so a step of more than one means the samples between were
// lost on the way. A step back or a repeated number loses nothing; a step back means the
// controller counts from 0 again (it restarted, or its count was reset), which the watch notes.
// Not thread-safe: the owner guards it.

#include <QList>
#include <QVector>
#include <QtGlobal>

#include <initializer_list>

class SampleGapWatch {
  public:
    // The controller's sample counter has 30 bits.
    static constexpr qint64 kNumberModulus = qint64{1} << 30;

    // A new run: the next number starts the count afresh (nothing is missing before it). The
    // last number seen is kept: a next number below it still shows that the count started
    // again while no run read the controller.
    void restart() { counting = false; }
    // The sample numbers of one batch, in the order the controller sent them.
    void add(const QList<double>& numbers);
    void add(const QVector<double>& numbers);
    void add(std::initializer_list<double> numbers) { add(QVector<double>(numbers)); }
    // The samples missing since the last report, when there are some and the last report is at
    // least minIntervalMs old (or there was none); 0 otherwise. The count starts again at 0.
    quint64 takeReport(qint64 nowMs, qint64 minIntervalMs);
    quint64 missingSinceReport() const { return missing; }
    // Whether the numbers stepped back since the last call (half the counter's range and more
    // forward counts as back); the note is cleared.
    bool takeCountStartedAgain();

  private:
    template <typename Numbers>
    void addNumbers(const Numbers& numbers);

    qint64 previous = -1;
    bool counting = false;
    bool steppedBack = false;
    quint64 missing = 0;
    bool reported = false;
    qint64 lastReportMs = 0;
};
