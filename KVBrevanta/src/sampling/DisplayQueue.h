#pragma once
// What the sampling thread hands to the GUI thread for display, in order, without ever holding
// the reading: each entry is a closure that shows it and the rows it carries. The handing thread
// waits a moment (kKeepingUpWait) for its entry to be taken while the GUI thread keeps up, so the
// display paces the reading then; once an entry has waited that long the thread reads on and
// does not wait again until the GUI thread has taken everything handed before. The queue is
// bounded by rows and by entries (a read may show nothing, as the MATH page's reads with no pair
// do, and such entries would pile up without limit): beyond either bound the oldest entries are
// let go, counted. What records and keeps the data has had it before the hand-over, so only the
// display skips.
//
// The queue lives on the GUI thread, which takes the entries in slices of kTakeSliceMs and lets
// other events in between. Handed over on the GUI thread itself, an entry is shown at once.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class DisplayQueue : public QObject {
    Q_OBJECT

  public:
    // How long the GUI thread takes entries in one go before it lets other events in.
    static constexpr int kTakeSliceMs = 4;
    // How long the handing thread waits for its entry while the GUI thread keeps up.
    static constexpr std::chrono::milliseconds kKeepingUpWait{200};
    // Rows waiting beyond which the oldest entries go undisplayed: about a second of eight
    // controllers at the shortest interval.
    static constexpr quint64 kRowLimit = 1000000;
    // Entries waiting beyond which the oldest go undisplayed: well over a second of reads.
    static constexpr std::size_t kEntryLimit = 4096;

    explicit DisplayQueue(QObject* parent = nullptr);

    // Any thread: show runs on the GUI thread, in the order of the hand-overs; letGo runs on the
    // handing thread instead when the queue lets the entry go (to release what waits for its
    // display). May wait up to kKeepingUpWait, never longer.
    void handOver(std::function<void()> show, quint64 rows, std::function<void()> letGo = {});
    // Rows a display skipped before handing them over (a redraw was still pending).
    void countSkipped(quint64 rows);

    // GUI thread: shows every entry waiting now (a stopped run's last ones).
    void takeWaiting() { take(-1); }

    void setRowLimit(quint64 rows);
    void setEntryLimit(std::size_t entries);
    // Rows never shown because the GUI thread fell behind; the recording had them all.
    quint64 undisplayedRows() const;
    // Entries waiting for the GUI thread now.
    std::size_t waitingEntries() const;

  private:
    struct Entry {
        std::function<void()> show;
        std::function<void()> letGo;
        quint64 rows = 0;
    };

    void take(int sliceMs);
    void postTake();

    mutable std::mutex mutex;
    std::condition_variable taken;
    std::deque<Entry> entries;
    bool takePosted = false;  // a take waits in the event queue
    quint64 handedCount = 0;
    quint64 takenCount = 0;  // shown or let go
    quint64 rowsWaiting = 0;
    quint64 rowLimit = kRowLimit;
    std::size_t entryLimit = kEntryLimit;
    quint64 undisplayed = 0;
};
