#pragma once
// What one controller's sample numbers tell: samples lost on the way, and a count that started
// again because the controller restarted. The controller counts its samples by one in a 30-bit
// counter that runs over from 2^30 - 1 to 0; a restart, and the operator's own reset of the
// sample number, start the count again at 0.
//
// A number x after the previous one p reads as:
// - p + 1, or 0 after 2^30 - 1: the next in turn.
// - within kLateReach behind p, counted across the top (p small, x just below 2^30): a late
//   number, as in case 4 below. Only a gap of nearly the whole count would read so otherwise.
// - above p + 1: the samples between were lost on the way (a gap).
// - p again: a repeat; nothing lost, nothing new.
// - below p: the count went back. The counter never goes back by itself, so one of:
//   1. The operator's reset, while one is expected (expectReset) and x is small.
//   2. The counter ran over with a gap: p lies near the top, x near 0, and the numbers passed
//      over, (2^30 - 1 - p) + x, are at most kWrapReach. Those are missing.
//   3. A restart: x is small (below kStartAgainBelow: a controller counts from 0 after it and
//      the host sees its first numbers as they come), or x lies further below p than a late
//      datagram reaches. Nothing is missing: the numbers before x went before the host asked.
//   4. A late number: x lies within kLateReach below p and is not small, which a datagram sent
//      twice or overtaken on the way explains and a restart never does. Nothing is counted and
//      p stays, so the next number in turn after p is no gap.
// Near the top, cases 2 and 3 both fit a small x: the wrap holds only while the numbers passed
// over are what a gap can be, so a restart is taken for a wrap only in the last kWrapReach
// numbers before the top. An outage longer than that across the top reads as a restart instead:
// the program then checks what it had set, which costs a few exchanges and loses nothing.
// Near the start of the count (p below kStartAgainBelow) every step back reads as a restart; a
// repeated datagram there cannot be told from one.
//
// The operator's reset is confirmed by the controller, and its numbers may reach the watch before
// or after the confirmation does (expectReset). Before: the step back to a small number already
// read as a restart or a run-over is the reset, so the restart is taken back, and so are the
// numbers a run-over counted missing (a reset near the top). After: the next step back to a small
// number is the reset. An expected reset that does not show is forgotten once numbers have gone
// on in turn kResetShowsWithinMs after it, or when the first numbers of a run go on where the
// count stood, so a restart much later is never taken for it. Between runs no time counts: no
// numbers come, and the next run's first ones decide.
//
// A restart is noted once (takeRestarted), whichever batches showed it. Not thread-safe: the
// owner guards it.

#include <QList>
#include <QVector>
#include <QtGlobal>

#include <initializer_list>

class SampleGapWatch {
  public:
    // The controller's sample counter has 30 bits.
    static constexpr qint64 kNumberModulus = qint64{1} << 30;
    // The most numbers a gap across the counter's top may pass over: 6.5 s at the shortest
    // sampling interval (6.25 us), beyond the 2 s after which a controller is named silent, and
    // as many as the SDK's sample ring holds at its default size.
    static constexpr qint64 kWrapReach = qint64{1} << 20;
    // Numbers that start the count again lie below this. A restarted controller counts from 0
    // and the host reads its numbers as they come: what it may miss first is what the network
    // and the SDK's sample ring (2^20 - 1 samples at its default size) can lose.
    static constexpr qint64 kStartAgainBelow = qint64{1} << 20;
    // How far back a datagram sent twice or overtaken on the way reaches: a datagram of 2048
    // bytes holds fewer than 512 samples, so eight of them and more.
    static constexpr qint64 kLateReach = 4096;
    // A confirmed reset's numbers reach the host within this while the controller streams (what
    // the network and the sample ring hold back is far less): numbers still going on in turn
    // after it show that the reset did not take, or was read already.
    static constexpr qint64 kResetShowsWithinMs = 2000;

    // A new run: the next number starts the count afresh (nothing is missing before it). The
    // last number seen is kept: a next number below it still shows that the count started
    // again while no run read the controller.
    void restart() { counting = false; }
    // The sample numbers of one batch, in the order the controller sent them, read at nowMs
    // (milliseconds on the owner's steady clock). True when they showed a restart: the one
    // takeRestarted reports next (unless a confirmation takes it for the operator's reset).
    bool add(const QList<double>& numbers, qint64 nowMs);
    bool add(const QVector<double>& numbers, qint64 nowMs);
    bool add(std::initializer_list<double> numbers, qint64 nowMs) {
        return add(QVector<double>(numbers), nowMs);
    }
    // The samples missing since the last report, when there are some and the last report is at
    // least minIntervalMs old (or there was none); 0 otherwise. The count starts again at 0.
    quint64 takeReport(qint64 nowMs, qint64 minIntervalMs);
    quint64 missingSinceReport() const { return missing; }
    // Whether the controller restarted since the last call; the note is cleared.
    bool takeRestarted();
    // The operator's reset of the sample number was confirmed at nowMs (the clock of add). The
    // count's start again near 0 that it causes is the reset, neither a restart nor a gap: a
    // step back to a small number noted since the last report (a restart not yet taken, or a
    // run-over whose missing numbers were not reported yet), or else the next one (see above).
    void expectReset(qint64 nowMs);

  private:
    // What a number below previous, other than the next in turn after the counter's top, was.
    enum class StepBack { Reset, RunOver, Restart, Late };
    // The last step back to a small number, while a confirmation may still take it for the
    // operator's reset.
    enum class SmallStepBack { None, RunOver, Restart };

    template <typename Numbers>
    bool addNumbers(const Numbers& numbers, qint64 nowMs);
    StepBack stepBack(qint64 number);

    qint64 previous = -1;
    bool counting = false;
    bool restarted = false;
    bool resetExpected = false;
    qint64 resetExpectedAtMs = 0;
    SmallStepBack smallStepBack = SmallStepBack::None;
    quint64 runOverMissing = 0;  // what the noted run-over counted missing
    quint64 missing = 0;
    bool reported = false;
    qint64 lastReportMs = 0;
};
