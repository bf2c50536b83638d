#include "StallProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

StallProbe::StallProbe(int intervalMs) : m_intervalMs(intervalMs) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::onTick);
    m_clock.start();
}

// The probe reads this two hundred times a second on the thread it measures, so the file stays
// open and is read again from its start: opening it each time would cost that thread more than
// some of the work it watches.
void StallProbe::schedulerTimes(std::uint64_t& ranNs, std::uint64_t& queuedNs) {
    ranNs = 0;
    queuedNs = 0;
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
    while (at < end && *at == ' ') {
        ++at;
    }
    std::from_chars(at, end, queuedNs);
}

double StallProbe::stealSinceLastLook() {
    if (m_procStat < 0) {
        m_procStat = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    }
    // The per-CPU lines come first; the rest of the file is not needed.
    char text[4096];
    const ssize_t length = m_procStat < 0 ? -1 : ::pread(m_procStat, text, sizeof text, 0);
    if (length <= 0) {
        return -1.0;
    }
    std::vector<std::uint64_t> steal;
    const char* at = text;
    const char* const end = text + length;
    while (end - at > 4 && std::string_view(at, 3) == "cpu") {
        const char* const lineEnd = std::find(at, end, '\n');
        if (lineEnd == end) {
            break;
        }
        const bool perCpu = at[3] != ' ';
        // Fields after the name: user nice system idle iowait irq softirq steal ...
        std::uint64_t value = 0;
        const char* field = std::find(at, lineEnd, ' ');
        for (int i = 0; i < 8 && field < lineEnd; ++i) {
            while (field < lineEnd && *field == ' ') {
                ++field;
            }
            field = std::from_chars(field, lineEnd, value).ptr;
        }
        if (perCpu) {
            steal.push_back(value);
        }
        at = lineEnd + 1;
    }
    double most = -1.0;
    if (!m_steal.empty() && m_steal.size() == steal.size()) {
        const double msPerTick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
        most = 0.0;
        for (std::size_t cpu = 0; cpu < steal.size(); ++cpu) {
            most = std::max(most, static_cast<double>(steal[cpu] - m_steal[cpu]) * msPerTick);
        }
    }
    m_steal = std::move(steal);
    return most;
}

StallProbe::~StallProbe() {
    if (m_schedstat >= 0) {
        ::close(m_schedstat);
    }
    if (m_procStat >= 0) {
        ::close(m_procStat);
    }
}

void StallProbe::start() {
    m_lastNs = m_clock.nsecsElapsed();
    m_startNs = m_lastNs;
    schedulerTimes(m_lastRanNs, m_lastQueuedNs);
    stealSinceLastLook();
    m_ticksSinceLook = 0;
    m_timer.start();
}

void StallProbe::stop() {
    m_timer.stop();
    m_lastNs = -1;
}

void StallProbe::clear() {
    m_ticks.clear();
    m_actions.clear();
    m_inAction = false;
    if (m_lastNs >= 0) {
        m_lastNs = m_clock.nsecsElapsed();
    }
}

void StallProbe::beginAction() {
    m_actions.push_back(Span{m_clock.nsecsElapsed(), -1});
    m_inAction = true;
}

void StallProbe::endAction() {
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
        const double latenessMs = std::max(0.0, gapMs - m_intervalMs);
        // Steal is counted in clock ticks (10 ms): a look once a second costs next to nothing
        // and still places a long theft in its second.
        double stealMs = -1.0;
        if (latenessMs > kLookAtStealAboveMs || ++m_ticksSinceLook * m_intervalMs >= 1000) {
            stealMs = stealSinceLastLook();
            m_ticksSinceLook = 0;
        }
        m_ticks.push_back(Tick{m_lastNs, now, latenessMs,
                               static_cast<double>(ran - m_lastRanNs) / 1e6,
                               static_cast<double>(queued - m_lastQueuedNs) / 1e6,
                               latenessMs > kLookAtStealAboveMs ? stealMs : -1.0});
    }
    m_lastNs = now;
    m_lastRanNs = ran;
    m_lastQueuedNs = queued;
}

bool StallProbe::overlapsAction(const Tick& tick) const {
    for (const Span& span : m_actions) {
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
        if (late.stealMs >= 0.0) {
            std::snprintf(entry, sizeof entry, ", host steal %.0f", late.stealMs);
            text += entry;
        }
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
                                              it->ranMs, it->queuedMs, it->stealMs});
    }
    return figures;
}
