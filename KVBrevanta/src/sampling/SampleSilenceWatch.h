#pragma once
// Controllers of a run that stopped delivering samples: a controller that restarted, lost its
// link or stopped streaming for any other reason says nothing, so the only sign is that its
// samples stop coming. Each watched controller that delivered nothing for its silence time is
// named once, and again only after it delivered in between. The silence time keeps the
// controller's own pace: kSilenceMs, longer for a controller whose time-domain sub-sampling sends
// a sample every second or more (silenceMsAt). A named controller that delivers again, in this
// run or a later one, has ended its silence, which the watch says once. That alone tells no
// restart: a link that dropped for a while comes back the same way. Whether the count started
// again, the sample numbers tell (SampleGapWatch).
//
// The channels of a watched controller are watched the same way: a channel that came in the run
// and has been missing for the controller's silence time while its controller still delivers has
// stopped (probe 2's values on the synchronous MATH page come as probe 1's position 2 and stop
// without probe 1 falling silent). A batch or two without it is no stop. A channel that never
// came in the run never stops. Times are milliseconds of the owner's steady clock. Not
// thread-safe: the owner guards it.

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <functional>

struct ZRQV_DeviceConfig;

class SampleSilenceWatch {
  public:
    // Two seconds without a sample: long beyond the slowest sampling interval and a busy
    // machine's pauses, short enough that the operator hears of it within three. The shortest
    // silence time of any controller.
    static constexpr qint64 kSilenceMs = 2000;

    // A controller's silence time, milliseconds, for the microseconds between two samples it
    // sends: two periods and a quarter of kSilenceMs, and never less than kSilenceMs (which
    // holds up to 750 ms a sample). Two periods: one sample lost on the way, or held back by
    // the controller until its frame left, is a gap the sample numbers tell, not a silence; the
    // quarter covers the reading thread and a busy machine, as kSilenceMs does at fast paces.
    static qint64 silenceMsAt(double outputPeriodUs);
    // The silence time of a controller with this configuration (ControllerOutputPace).
    static qint64 silenceMs(const ZRQV_DeviceConfig& config);
    // A silence time as the log line names it: seconds, rounded up to a tenth ("2", "6.5").
    static QString secondsText(qint64 silenceMs);
    // Gives a watched controller's silence time when the watch needs it, which is only once it
    // has been quiet (or missed a channel) for kSilenceMs; a time below kSilenceMs counts as
    // kSilenceMs. Empty: kSilenceMs for every controller.
    using SilenceTime = std::function<qint64(int deviceId)>;

    // A run starts at nowMs for these controllers: each is watched from now on. Silences named
    // in an earlier run stay open until their controller delivers.
    void start(const QVector<int>& deviceIds, qint64 nowMs);
    // The run goes on with these controllers: those new to it are watched from nowMs, those no
    // longer in it are let go.
    void watchOnly(const QVector<int>& deviceIds, qint64 nowMs);
    static constexpr int kChannels = 14;

    // deviceId delivered samples of these channels (bit i: channel i) at nowMs; a reported
    // silence ends. True when this ended a silence that was named (in any run).
    bool delivered(int deviceId, quint16 channels, qint64 nowMs);
    // The controllers silent for their silence time or more at nowMs that were not reported
    // yet; each is reported once per silence. A controller for which waitsForTrigger says so is
    // not reported: an external trigger may legitimately keep it quiet.
    QVector<int> takeSilent(qint64 nowMs, const std::function<bool(int)>& waitsForTrigger,
                            const SilenceTime& silenceTime);
    // The channels that stopped by nowMs (missing for their controller's silence time) and were
    // not reported yet, per controller that still delivers; each stop is reported once, again
    // only after the channel came in between. A controller for which deferred says so is passed
    // over now (its stops are reported later, unless rearmChannels came between).
    QVector<QPair<int, quint16>> takeSilentChannels(qint64 nowMs,
                                                    const std::function<bool(int)>& deferred,
                                                    const SilenceTime& silenceTime);
    // The controller's channels that came count as having come at nowMs: a wait in which they
    // could not come (the controller was being set up again) is no stop.
    void rearmChannels(int deviceId, qint64 nowMs);

  private:
    static qint64 silenceMsOf(const SilenceTime& silenceTime, int deviceId);

    struct Entry {
        qint64 lastDeliveryMs = 0;
        bool reported = false;
        quint16 seenChannels = 0;      // channels that came while watched
        quint16 reportedChannels = 0;  // channels reported stopped and not come since
        std::array<qint64, kChannels> channelLastMs{};
    };
    QHash<int, Entry> entries;
    // Controllers named silent that have not delivered since; kept across runs.
    QSet<int> namedSilent;
};
