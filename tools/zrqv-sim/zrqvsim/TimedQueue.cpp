/*
 * Holds datagrams in a map ordered by due time until a periodic call sends those whose time has
 * come. One mutex guards the entries and the drop count, and it is released before the transports
 * are called.
 */
#include "zrqvsim/TimedQueue.h"

namespace zrqvsim {

void TimedQueue::push(Clock::time_point due, Transport* transport, const Peer& peer,
                      std::string datagram) {
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kCapacity) {
        ++m_dropped;
        return;
    }
    // Equal times keep their insertion order (multimap inserts at the upper bound).
    m_entries.emplace(due, Entry{transport, peer, std::move(datagram)});
}

void TimedQueue::sendDue(Clock::time_point now) {
    std::vector<Entry> due;
    {
        // Due entries are moved out and erased under one lock, so a concurrent push or clear
        // cannot meet a half-emptied entry.
        std::lock_guard lock(m_mutex);
        // The upper bound includes entries due exactly at now.
        auto end = m_entries.upper_bound(now);
        for (auto it = m_entries.begin(); it != end; ++it) {
            due.push_back(std::move(it->second));
        }
        m_entries.erase(m_entries.begin(), end);
    }
    for (Entry& entry : due) {
        entry.transport->send(entry.peer, {std::move(entry.datagram)});
    }
}

void TimedQueue::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::size_t TimedQueue::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::uint64_t TimedQueue::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

}  // namespace zrqvsim
