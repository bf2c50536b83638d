/*
 * Pairs two signals of each watched plot: beforeReplot stores a start time under the plot's
 * address, and afterReplot turns it into milliseconds and appends them to the plot's group.
 * figures() works on sorted copies, so it can be called between replots without disturbing the
 * recording.
 */
#include "ReplotClock.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "qcustomplot.h"

namespace {

qint64 nowNs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed();
}

}  // namespace

void ReplotClock::watch(QCustomPlot* plot, const QString& group) {
    // Indexing creates the group, so figures() lists it with zero replots even if its plot never
    // draws.
    m_durations[group];
    connect(plot, &QCustomPlot::beforeReplot, this, [this, plot] { m_startNs[plot] = nowNs(); });
    connect(plot, &QCustomPlot::afterReplot, this, [this, plot, group] {
        const auto start = m_startNs.find(plot);
        if (start != m_startNs.end()) {
            m_durations[group].push_back(static_cast<double>(nowNs() - *start) / 1e6);
            m_startNs.erase(start);
        }
    });
    // The key is a bare address; without this a later plot at the same address could inherit a
    // stale start.
    connect(plot, &QObject::destroyed, this, [this, plot] { m_startNs.remove(plot); });
}

void ReplotClock::clear() {
    for (auto& entry : m_durations) {
        // Only the durations go; the groups stay listed.
        entry.second.clear();
    }
}

std::map<QString, ReplotClock::Figures> ReplotClock::figures() const {
    std::map<QString, Figures> result;
    for (const auto& [group, durations] : m_durations) {
        Figures figures;
        figures.replots = durations.size();
        if (!durations.empty()) {
            std::vector<double> sorted = durations;
            std::sort(sorted.begin(), sorted.end());
            const auto at = [&](double fraction) {
                // Nearest rank: of 10 durations, 0.5 gives ceil(5) - 1 = index 4 and 0.99 gives
                // ceil(9.9) - 1 = index 9.
                const auto index = static_cast<std::size_t>(
                    std::ceil(fraction * static_cast<double>(sorted.size())) - 1.0);
                return sorted[std::min(index, sorted.size() - 1)];
            };
            figures.medianMs = at(0.5);
            figures.p99Ms = at(0.99);
            figures.maxMs = sorted.back();
            figures.totalMs = std::accumulate(sorted.begin(), sorted.end(), 0.0);
        }
        result[group] = figures;
    }
    return result;
}
