#include "SampleSilenceWatch.h"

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
            entries.insert(id, Entry{nowMs, false});
        }
    }
}

bool SampleSilenceWatch::delivered(int deviceId, qint64 nowMs) {
    const auto it = entries.find(deviceId);
    if (it != entries.end()) {
        *it = Entry{nowMs, false};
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
