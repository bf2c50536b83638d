#include "SampleSilenceWatch.h"

#include <bit>
#include <iterator>

void SampleSilenceWatch::start(const QVector<int>& deviceIds, qint64 nowMs) {
    entries.clear();
    watchOnly(deviceIds, nowMs);
}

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

bool SampleSilenceWatch::delivered(int deviceId, quint16 channels, qint64 nowMs) {
    const auto it = entries.find(deviceId);
    if (it != entries.end()) {
        it->lastDeliveryMs = nowMs;
        it->reported = false;
        it->seenChannels |= channels;
        it->reportedChannels &= static_cast<quint16>(~channels);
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
                                            const std::function<bool(int)>& waitsForTrigger) {
    QVector<int> silent;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->reported || nowMs - it->lastDeliveryMs < kSilenceMs) {
            continue;
        }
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
    qint64 nowMs, const std::function<bool(int)>& deferred) {
    QVector<QPair<int, quint16>> stopped;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // A silent controller is named as a whole.
        if (it->seenChannels == 0 || nowMs - it->lastDeliveryMs >= kSilenceMs) {
            continue;
        }
        quint16 bits = 0;
        for (int channel = 0; channel < kChannels; ++channel) {
            const auto bit = static_cast<quint16>(1u << channel);
            if ((it->seenChannels & bit) != 0 && (it->reportedChannels & bit) == 0 &&
                nowMs - it->channelLastMs[static_cast<std::size_t>(channel)] >= kSilenceMs) {
                bits |= bit;
            }
        }
        if (bits == 0 || (deferred && deferred(it.key()))) {
            continue;
        }
        it->reportedChannels |= bits;
        stopped.append({it.key(), bits});
    }
    return stopped;
}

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
