/*
 * Turns timer callbacks into a list of ticks and later sorts that list into figures. start() takes
 * the baseline of clock and scheduler counters, each onTick() stores the differences since the
 * last one and moves the baseline on, and stop() ends the series but keeps the ticks for reading.
 * beginAction() and endAction() only record spans; whether a tick belongs to one is worked out
 * afterwards, so streamingFigures() and actionFigures() split the same list between them. All
 * times are nanoseconds of m_clock until pausedMs() shifts them to the watch's clock.
 */
#include "StallProbe.h"

#include "MachinePauseWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

StallProbe::StallProbe(int intervalMs) : m_intervalMs(intervalMs) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::onTick);
    m_clock.start();
    // Read right after m_clock starts, so that adding it to an m_clock time gives the same moment
    // on the pause watch's clock.
    m_clockZeroNs = MachinePauseWatch::nowNs();
}

double StallProbe::pausedMs(const Tick& tick) const {
    if (!m_pauseWatch) {
        return -1.0;
    }
    return m_pauseWatch->pausedMs(m_clockZeroNs + tick.fromNs, m_clockZeroNs + tick.atNs);
}

// The probe reads this two hundred times a second on the thread it measures, so the file stays
// open and is read again from its start: opening it each time would cost that thread more than
// some of the work it watches.
void StallProbe::schedulerTimes(std::uint64_t& ranNs, std::uint64_t& queuedNs) {
    ranNs = 0;
    queuedNs = 0;
    // The path names the calling thread and is opened once, so the first call must come from the
    // thread to be measured.
    if (m_schedstat < 0) {
        const std::string path = "/proc/self/task/" + std::to_string(::gettid()) + "/schedstat";
        m_schedstat = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    char text[128];
    const ssize_t length = m_schedstat < 0 ? -1 : ::pread(m_schedstat, text, sizeof text, 0);
    if (length <= 0) {
        return;
    }
    const char* const end = text + length;
    const char* at = std::from_chars(text, end, ranNs).ptr;
    // std::from_chars does not skip blanks, so the second number would fail to parse without this:
    // "123 456 7" gives ran 123 and queued 456.
    while (at < end && *at == ' ') {
        ++at;
    }
    std::from_chars(at, end, queuedNs);
}

StallProbe::~StallProbe() {
    if (m_schedstat >= 0) {
        ::close(m_schedstat);
    }
}

void StallProbe::start() {
    m_lastNs = m_clock.nsecsElapsed();
    m_startNs = m_lastNs;
    schedulerTimes(m_lastRanNs, m_lastQueuedNs);
    m_timer.start();
}

void StallProbe::stop() {
    m_timer.stop();
    // Marks the probe as not running, so clear() leaves the baseline alone.
    m_lastNs = -1;
}

void StallProbe::clear() {
    m_ticks.clear();
    m_streamingMaxMs = 0.0;
    m_actions.clear();
    m_inAction = false;
    // While running, the next gap starts here, so time before the clear is not counted as
    // lateness.
    if (m_lastNs >= 0) {
        m_lastNs = m_clock.nsecsElapsed();
    }
}

void StallProbe::beginAction() {
    // An end of -1 means the action is still open.
    m_actions.push_back(Span{m_clock.nsecsElapsed(), -1});
    m_inAction = true;
}

void StallProbe::endAction() {
    // Does nothing without an open action, also when clear() dropped the mark in between.
    if (m_inAction && !m_actions.empty()) {
        m_actions.back().endNs = m_clock.nsecsElapsed();
    }
    m_inAction = false;
}

void StallProbe::onTick() {
    const qint64 now = m_clock.nsecsElapsed();
    std::uint64_t ran = 0;
    std::uint64_t queued = 0;
    schedulerTimes(ran, queued);
    if (m_lastNs >= 0) {
        const double gapMs = static_cast<double>(now - m_lastNs) / 1e6;
        // With a 5 ms interval a gap of 85 ms is 80 ms late; a gap of 3 ms, as can follow a late
        // tick, counts as 0 and not as -2.
        m_ticks.push_back(Tick{m_lastNs, now, std::max(0.0, gapMs - m_intervalMs),
                               static_cast<double>(ran - m_lastRanNs) / 1e6,
                               static_cast<double>(queued - m_lastQueuedNs) / 1e6});
        // Actions come one after the other: only the last one can overlap the newest tick.
        const bool inAction =
            m_inAction || (!m_actions.empty() && m_actions.back().endNs >= m_lastNs);
        // A synchronous action has already ended when its late tick is served, so m_inAction alone
        // would miss it; the end time compared with the previous tick catches it.
        if (!inAction) {
            m_streamingMaxMs = std::max(m_streamingMaxMs, m_ticks.back().latenessMs);
        }
    }
    m_lastNs = now;
    m_lastRanNs = ran;
    m_lastQueuedNs = queued;
}

bool StallProbe::overlapsAction(const Tick& tick) const {
    for (const Span& span : m_actions) {
        // An open action reaches at least to this tick.
        const qint64 end = span.endNs < 0 ? tick.atNs : span.endNs;
        if (span.beginNs <= tick.atNs && end >= tick.fromNs) {
            return true;
        }
    }
    return false;
}

StallProbe::Figures StallProbe::streamingFigures() const {
    std::vector<Tick> ticks;
    ticks.reserve(m_ticks.size());
    for (const Tick& tick : m_ticks) {
        if (!overlapsAction(tick)) {
            ticks.push_back(tick);
        }
    }
    return figuresOf(std::move(ticks));
}

StallProbe::Figures StallProbe::actionFigures() const {
    std::vector<Tick> ticks;
    for (const Tick& tick : m_ticks) {
        if (overlapsAction(tick)) {
            ticks.push_back(tick);
        }
    }
    return figuresOf(std::move(ticks));
}

std::string StallProbe::Figures::worstText() const {
    std::string text;
    for (const Late& late : worst) {
        char entry[128];
        std::snprintf(entry, sizeof entry, "%s%.1f at %.1f s (ran %.1f, queued %.1f",
                      text.empty() ? "" : ", ", late.latenessMs, late.atSeconds, late.ranMs,
                      late.queuedMs);
        text += entry;
        if (late.pausedMs >= 0.0) {
            std::snprintf(entry, sizeof entry, ", machine paused %.1f", late.pausedMs);
            text += entry;
        }
        // Closed here because the pause part is optional.
        text += ')';
    }
    return text;
}

StallProbe::Figures StallProbe::figuresOf(std::vector<Tick> ticks) const {
    Figures figures;
    figures.ticks = ticks.size();
    if (ticks.empty()) {
        return figures;
    }
    std::sort(ticks.begin(), ticks.end(),
              [](const Tick& a, const Tick& b) { return a.latenessMs < b.latenessMs; });
    const auto at = [&](double fraction) {
        // Nearest rank, without averaging: of 4 ticks the median is index ceil(2) - 1 = 1, of 10
        // the p99 is index ceil(9.9) - 1 = 9.
        const auto index =
            static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(ticks.size())) - 1.0);
        return ticks[std::min(index, ticks.size() - 1)].latenessMs;
    };
    figures.medianMs = at(0.5);
    figures.p99Ms = at(0.99);
    figures.maxMs = ticks.back().latenessMs;
    figures.over50Ms = static_cast<std::size_t>(std::count_if(
        ticks.begin(), ticks.end(), [](const Tick& t) { return t.latenessMs > 50.0; }));
    for (auto it = ticks.rbegin(); it != ticks.rend() && figures.worst.size() < 5; ++it) {
        figures.worst.push_back(Figures::Late{it->latenessMs,
                                              static_cast<double>(it->atNs - m_startNs) / 1e9,
                                              it->ranMs, it->queuedMs, pausedMs(*it)});
    }
    // Only ticks late enough to matter are checked against the pauses; the rest stay as they are.
    constexpr double kCheckAboveMs = 10.0;
    for (const Tick& tick : ticks) {
        double lateness = tick.latenessMs;
        if (lateness > kCheckAboveMs) {
            // The inner max turns the -1 of a missing watch into no deduction. A tick 70 ms late
            // with 30 ms paused counts as 40 and drops out of the over-50 count.
            lateness = std::max(0.0, lateness - std::max(0.0, pausedMs(tick)));
        }
        figures.maxOutsidePausesMs = std::max(figures.maxOutsidePausesMs, lateness);
        figures.over50MsOutsidePauses += lateness > 50.0 ? 1 : 0;
    }
    return figures;
}
