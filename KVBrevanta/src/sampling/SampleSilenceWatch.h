#pragma once
// Controllers of a run that stopped delivering samples: a controller that restarted, lost its
// link or stopped streaming for any other reason says nothing, so the only sign is that its
// samples stop coming. Each watched controller that delivered nothing for kSilenceMs is named
// once, and again only after it delivered in between. A named controller that delivers again,
// in this run or a later one, has ended its silence, which the watch says once. That alone
// tells no restart: a link that dropped for a while comes back the same way. Whether the count
// started again, the sample numbers tell (SampleGapWatch). Times are milliseconds of the
// owner's steady clock. Not thread-safe: the owner guards it.

#include <QHash>
#include <QSet>
#include <QVector>
#include <QtGlobal>

#include <functional>

class SampleSilenceWatch {
  public:
    // Two seconds without a sample: long beyond the slowest sampling interval and a busy
    // machine's pauses, short enough that the operator hears of it within three.
    static constexpr qint64 kSilenceMs = 2000;

    // A run starts at nowMs for these controllers: each is watched from now on. Silences named
    // in an earlier run stay open until their controller delivers.
    void start(const QVector<int>& deviceIds, qint64 nowMs);
    // The run goes on with these controllers: those new to it are watched from nowMs, those no
    // longer in it are let go.
    void watchOnly(const QVector<int>& deviceIds, qint64 nowMs);
    // deviceId delivered samples at nowMs; a reported silence ends. True when this ended a
    // silence that was named (in any run).
    bool delivered(int deviceId, qint64 nowMs);
    // The controllers silent for kSilenceMs or more at nowMs that were not reported yet; each is
    // reported once per silence. A controller for which waitsForTrigger says so is not reported:
    // an external trigger may legitimately keep it quiet.
    QVector<int> takeSilent(qint64 nowMs, const std::function<bool(int)>& waitsForTrigger);

  private:
    struct Entry {
        qint64 lastDeliveryMs = 0;
        bool reported = false;
    };
    QHash<int, Entry> entries;
    // Controllers named silent that have not delivered since; kept across runs.
    QSet<int> namedSilent;
};
