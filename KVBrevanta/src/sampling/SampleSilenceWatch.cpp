/*
 * Tells when controllers, or single channels of controllers that still deliver, have gone quiet
 * for too long. Each delivery stamps the controller and the channels it carried, and the two
 * polling methods compare those stamps with the current time, reporting each silence once until a
 * new delivery clears the mark. All times passed in must come from the same clock, since only
 * their differences count. The allowed quiet time grows with a controller's output period and
 * never falls below kSilenceMs.
 */
#include "SampleSilenceWatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "ControllerOutputPace.h"

// At slow output the two-period term wins: a period of 1,500,000 us gives 3000 ms plus a quarter
// of kSilenceMs, so one late sample is not taken for silence.
qint64 SampleSilenceWatch::silenceMsAt(double outputPeriodUs) {
    const auto twoPeriodsMs = static_cast<qint64>(std::ceil(2.0 * outputPeriodUs / 1000.0));
    return std::max(kSilenceMs, twoPeriodsMs + kSilenceMs / 4);
}

qint64 SampleSilenceWatch::silenceMs(const ZRQV_DeviceConfig& config) {
    return silenceMsAt(ControllerOutputPace::periodUs(config));
}

// Rounds up to a tenth of a second, so the text never understates the time: 2010 ms becomes 2109 /
// 100 = 21, shown as 2.1.
QString SampleSilenceWatch::secondsText(qint64 silenceMs) {
    return QString::number(static_cast<double>((silenceMs + 99) / 100) / 10.0);
}

// The floor of kSilenceMs is what lets both polling methods skip this call for shorter gaps.
qint64 SampleSilenceWatch::silenceMsOf(const SilenceTime& silenceTime, int deviceId) {
    return silenceTime ? std::max(kSilenceMs, silenceTime(deviceId)) : kSilenceMs;
}

void SampleSilenceWatch::start(const QVector<int>& deviceIds, qint64 nowMs) {
    entries.clear();
    watchOnly(deviceIds, nowMs);
}

// Controllers already watched keep their stamps and marks; only new ones start their quiet time at
// nowMs. An id of -1 is passed over.
void SampleSilenceWatch::watchOnly(const QVector<int>& deviceIds, qint64 nowMs) {
    for (auto it = entries.begin(); it != entries.end();) {
        it = deviceIds.contains(it.key()) ? std::next(it) : entries.erase(it);
    }
    for (const int id : deviceIds) {
        if (id != -1 && !entries.contains(id)) {
            Entry entry;
            entry.lastDeliveryMs = nowMs;
            entries.insert(id, entry);
        }
    }
}

// True only for the first delivery after takeSilent named the controller. That note lives outside
// the entries, so it outlasts start and watchOnly.
bool SampleSilenceWatch::delivered(int deviceId, quint16 channels, qint64 nowMs) {
    const auto it = entries.find(deviceId);
    if (it != entries.end()) {
        it->lastDeliveryMs = nowMs;
        it->reported = false;
        it->seenChannels |= channels;
        it->reportedChannels &= static_cast<quint16>(~channels);
        // Each pass clears the lowest set bit: 0b0110 visits channel 1, then channel 2.
        for (quint16 left = channels; left != 0; left &= static_cast<quint16>(left - 1)) {
            const int channel = std::countr_zero(left);
            if (channel < kChannels) {
                it->channelLastMs[static_cast<std::size_t>(channel)] = nowMs;
            }
        }
    }
    // Nearly always empty: a batch costs one look.
    return !namedSilent.isEmpty() && namedSilent.remove(deviceId);
}

QVector<int> SampleSilenceWatch::takeSilent(qint64 nowMs,
                                            const std::function<bool(int)>& waitsForTrigger,
                                            const SilenceTime& silenceTime) {
    QVector<int> silent;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const qint64 quietMs = nowMs - it->lastDeliveryMs;
        // Only a controller quiet for the shortest silence time is asked its own.
        if (it->reported || quietMs < kSilenceMs || quietMs < silenceMsOf(silenceTime, it.key())) {
            continue;
        }
        // The entry stays unmarked here, so a controller still quiet once it no longer waits is
        // named by a later call.
        if (waitsForTrigger && waitsForTrigger(it.key())) {
            continue;
        }
        it->reported = true;
        namedSilent.insert(it.key());
        silent.append(it.key());
    }
    return silent;
}

QVector<QPair<int, quint16>> SampleSilenceWatch::takeSilentChannels(
    qint64 nowMs, const std::function<bool(int)>& deferred, const SilenceTime& silenceTime) {
    QVector<QPair<int, quint16>> stopped;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Channels are learned from deliveries, so one that has never delivered is not reported as
        // stopped.
        if (it->seenChannels == 0) {
            continue;
        }
        // A channel missing for less than the shortest silence time has not stopped, and none
        // came later than its controller's last delivery: the controller's own time is asked
        // only when a channel not yet reported has been missing that long.
        const quint16 watched = it->seenChannels & static_cast<quint16>(~it->reportedChannels);
        qint64 longestMissingMs = 0;
        for (int channel = 0; channel < kChannels; ++channel) {
            if ((watched & (1u << channel)) != 0) {
                longestMissingMs = std::max(
                    longestMissingMs, nowMs - it->channelLastMs[static_cast<std::size_t>(channel)]);
            }
        }
        if (longestMissingMs < kSilenceMs) {
            continue;
        }
        const qint64 limitMs = silenceMsOf(silenceTime, it.key());
        // A silent controller is named as a whole.
        if (nowMs - it->lastDeliveryMs >= limitMs) {
            continue;
        }
        quint16 bits = 0;
        for (int channel = 0; channel < kChannels; ++channel) {
            const auto bit = static_cast<quint16>(1u << channel);
            if ((watched & bit) != 0 &&
                nowMs - it->channelLastMs[static_cast<std::size_t>(channel)] >= limitMs) {
                bits |= bit;
            }
        }
        // Deferring leaves the bits unmarked, so a later call can still report them.
        if (bits == 0 || (deferred && deferred(it.key()))) {
            continue;
        }
        it->reportedChannels |= bits;
        stopped.append({it.key(), bits});
    }
    return stopped;
}

// Gives every seen channel a full silence time again from nowMs. Channels already reported stay so
// until they deliver.
void SampleSilenceWatch::rearmChannels(int deviceId, qint64 nowMs) {
    const auto it = entries.find(deviceId);
    if (it == entries.end()) {
        return;
    }
    for (int channel = 0; channel < kChannels; ++channel) {
        if ((it->seenChannels & (1u << channel)) != 0) {
            it->channelLastMs[static_cast<std::size_t>(channel)] = nowMs;
        }
    }
}
