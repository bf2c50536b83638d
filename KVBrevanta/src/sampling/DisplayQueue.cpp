#include "DisplayQueue.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <vector>

DisplayQueue::DisplayQueue(QObject* parent) : QObject(parent) {}

void DisplayQueue::handOver(std::function<void()> show, quint64 rows, std::function<void()> letGo) {
    if (QThread::currentThread() == thread()) {
        // What waits was handed over before: it goes first.
        takeWaiting();
        show();
        return;
    }
    std::vector<Entry> dropped;
    std::unique_lock<std::mutex> lock(mutex);
    const quint64 number = ++handedCount;
    const bool keepingUp = takenCount + 1 == number;
    rowsWaiting += rows;
    entries.push_back({std::move(show), std::move(letGo), rows});
    // The display may skip what the GUI thread has no time for; what records and keeps the data
    // has had it already. The newest entry always stays.
    while (entries.size() > 1 && (rowsWaiting > rowLimit || entries.size() > entryLimit)) {
        Entry& oldest = entries.front();
        rowsWaiting -= oldest.rows;
        undisplayed += oldest.rows;
        ++takenCount;
        dropped.push_back(std::move(oldest));
        entries.pop_front();
    }
    const bool post = !takePosted;
    takePosted = true;
    lock.unlock();
    if (!dropped.empty()) {
        taken.notify_all();
        for (const Entry& entry : dropped) {
            if (entry.letGo) {
                entry.letGo();
            }
        }
        dropped.clear();  // the values they held go here, outside the lock
    }
    if (post) {
        postTake();
    }
    // The display paces the thread while it keeps up. Held elsewhere, it would hold the thread
    // too, and the controllers' samples would pile up in the SDK's rings, which lose them.
    if (keepingUp) {
        lock.lock();
        taken.wait_for(lock, kKeepingUpWait, [&] { return takenCount >= number; });
    }
}

void DisplayQueue::countSkipped(quint64 rows) {
    std::lock_guard<std::mutex> guard(mutex);
    undisplayed += rows;
}

void DisplayQueue::setRowLimit(quint64 rows) {
    std::lock_guard<std::mutex> guard(mutex);
    rowLimit = rows;
}

void DisplayQueue::setEntryLimit(std::size_t limit) {
    std::lock_guard<std::mutex> guard(mutex);
    entryLimit = std::max<std::size_t>(limit, 1);
}

quint64 DisplayQueue::undisplayedRows() const {
    std::lock_guard<std::mutex> guard(mutex);
    return undisplayed;
}

std::size_t DisplayQueue::waitingEntries() const {
    std::lock_guard<std::mutex> guard(mutex);
    return entries.size();
}

void DisplayQueue::postTake() {
    QMetaObject::invokeMethod(
        this, [this] { take(kTakeSliceMs); }, Qt::QueuedConnection);
}

void DisplayQueue::take(int sliceMs) {
    QElapsedTimer running;
    running.start();
    for (;;) {
        Entry entry;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (entries.empty()) {
                takePosted = false;
                return;
            }
            if (sliceMs >= 0 && running.elapsed() >= sliceMs) {
                // The rest after the events that came meanwhile (the posted flag stays set).
                postTake();
                return;
            }
            entry = std::move(entries.front());
            entries.pop_front();
            rowsWaiting -= entry.rows;
        }
        entry.show();
        {
            std::lock_guard<std::mutex> guard(mutex);
            ++takenCount;
        }
        taken.notify_all();
    }
}
