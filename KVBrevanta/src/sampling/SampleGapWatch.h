#pragma once
// What one controller's sample numbers tell: samples lost on the way, and a count that started
// again because the controller restarted. The controller counts its samples by one in a 30-bit
// counter that runs over from 2^30 - 1 to 0; a restart, and the operator's own reset of the
// sample number, start the count again at 0.
//
// A number x after the previous one p reads as:
// - p + 1, or 0 after 2^30 - 1: the next in turn.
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
    // Whether the controller restarted since the last call; the note is cleared.
    bool takeRestarted();
    // The operator's reset of the sample number was confirmed. The count's start again near 0
    // that it causes is the reset, neither a restart nor a gap: one noted since the last
    // takeRestarted (its numbers may have come before the confirmation), or else the next one.
    // A run whose first numbers do not start again ends the wait: the reset was seen already or
    // did not take.
    void expectReset();

  private:
    template <typename Numbers>
    void addNumbers(const Numbers& numbers);
    // Reads a number below previous that is not the next in turn after the counter's top;
    // false for a late number, which the watch passes over.
    bool stepBack(qint64 number);

    qint64 previous = -1;
    bool counting = false;
    bool restarted = false;
    qint64 restartedAt = 0;  // the first number of the last restart noted
    bool resetExpected = false;
    quint64 missing = 0;
    bool reported = false;
    qint64 lastReportMs = 0;
};
