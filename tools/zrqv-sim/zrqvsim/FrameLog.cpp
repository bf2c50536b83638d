/*
 * Keeps received frames in a bounded queue under one mutex. Each append wakes the waiting callers,
 * which then test only the entries they have not yet looked at.
 */
#include "zrqvsim/FrameLog.h"

namespace zrqvsim {

void FrameLog::append(LoggedFrame frame) {
    {
        std::lock_guard lock(m_mutex);
        if (m_frames.size() >= kCapacity) {
            m_frames.pop_front();
            ++m_dropped;
        }
        m_frames.push_back(std::move(frame));
    }
    // Notified after the lock is released, so a woken waiter does not block on it at once.
    m_changed.notify_all();
}

std::vector<LoggedFrame> FrameLog::snapshot() const {
    std::lock_guard lock(m_mutex);
    return {m_frames.begin(), m_frames.end()};
}

void FrameLog::clear() {
    std::lock_guard lock(m_mutex);
    m_frames.clear();
}

std::uint64_t FrameLog::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

// The match function runs with the mutex held, so it must not call back into this log.
std::optional<LoggedFrame> FrameLog::waitFor(const std::function<bool(const LoggedFrame&)>& match,
                                             std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    std::size_t checked = 0;
    std::uint64_t droppedSeen = m_dropped;
    while (true) {
        // Entries dropped meanwhile shift the deque; start over where the unseen ones begin.
        const std::uint64_t shift = m_dropped - droppedSeen;
        droppedSeen = m_dropped;
        // With 10 entries checked and 3 dropped since, the first unseen one is now at index 7; if
        // more were dropped than checked, it is at 0.
        checked = shift >= checked ? 0 : checked - static_cast<std::size_t>(shift);
        for (; checked < m_frames.size(); ++checked) {
            if (match(m_frames[checked])) {
                return m_frames[checked];
            }
        }
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A frame may have arrived as the deadline passed, so the rest is tested once more
            // before giving up.
            for (; checked < m_frames.size(); ++checked) {
                if (match(m_frames[checked])) {
                    return m_frames[checked];
                }
            }
            return std::nullopt;
        }
    }
}

}  // namespace zrqvsim
