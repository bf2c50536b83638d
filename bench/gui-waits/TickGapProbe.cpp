#include "TickGapProbe.h"

#include <algorithm>

TickGapProbe::TickGapProbe() {
    // A coarse timer may be moved by up to 5 % of its interval to batch wake-ups: a precise
    // one fires as soon as the loop polls, which is what is measured.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { onTick(); });
    m_clock.start();
}

void TickGapProbe::start() {
    m_longestNs = 0;
    m_lastNs = m_clock.nsecsElapsed();
    m_timer.start();
}

void TickGapProbe::stop() {
    onTick();
    m_timer.stop();
    m_lastNs = -1;
}

void TickGapProbe::onTick() {
    const qint64 now = m_clock.nsecsElapsed();
    if (m_lastNs >= 0) {
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
    }
    m_lastNs = now;
}
