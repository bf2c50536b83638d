/*
 * Turns two probes' batches into MATH results. Each batch joins its probe's queue, both queues are
 * cut to the display range, and as many pairs as the shorter one holds leave from the fronts. The
 * queues need no lock, as only add touches them; settings are copied under a mutex.
 */
#include "MathCombination.h"

#include <algorithm>

namespace {

void keepNewest(std::deque<double>& values, quint64 count) {
    if (values.size() > count) {
        values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(count));
    }
}

}  // namespace

SampleVectorTable MathCombination::Results::recordTable() const {
    return SampleVectorTable{QVector<QVector<double>>{values[0], values[1], values[2]}};
}

void MathCombination::setSettings(const Settings& settings) {
    std::lock_guard<std::mutex> guard(settingsMutex);
    current = settings;
}

MathCombination::Settings MathCombination::settings() const {
    std::lock_guard<std::mutex> guard(settingsMutex);
    return current;
}

MathCombination::Results MathCombination::add(int deviceId, const QVector<double>& positions) {
    const Settings now = settings();
    // Read and cleared in one go: a restart requested after this still acts on the next batch.
    if (restartPending.exchange(false)) {
        probe1.clear();
        probe2.clear();
    }
    if (deviceId == now.probe2Id) {
        probe2.insert(probe2.end(), positions.cbegin(), positions.cend());
    } else if (deviceId == now.probe1Id) {
        probe1.insert(probe1.end(), positions.cbegin(), positions.cend());
    }
    // A range of 0, the default, empties both queues here, so no pair forms.
    keepNewest(probe1, now.displayRange);
    keepNewest(probe2, now.displayRange);

    Results results;
    results.startIndex = nextIndex;
    const auto pairs = static_cast<int>(std::min(probe1.size(), probe2.size()));
    for (QVector<double>& column : results.values) {
        column.reserve(pairs);
    }
    for (int i = 0; i < pairs; ++i) {
        const double b = probe1[static_cast<std::size_t>(i)];
        const double a = probe2[static_cast<std::size_t>(i)];
        results.values[0].append(b);
        results.values[1].append(a);
        // Signs 1 and -1 with offset 0.5 turn 3 and 2 into 1.5.
        results.values[2].append(now.sign1 * b + now.sign2 * a + now.offset);
    }
    // At least one queue is empty afterwards.
    probe1.erase(probe1.begin(), probe1.begin() + pairs);
    probe2.erase(probe2.begin(), probe2.begin() + pairs);
    nextIndex += static_cast<quint64>(pairs);
    return results;
}
