#include "ZRQVSamplingThread.h"

#include "ThreadEndWait.h"

ZRQVSamplingThread::ZRQVSamplingThread(int stopPauseMs, QObject* parent)
    : QThread(parent), stopPauseMs(stopPauseMs) {
    // Emitted on the thread itself, after run() has returned.
    connect(
        this, &QThread::finished, this,
        [this] { loopEnded.store(true, std::memory_order_release); }, Qt::DirectConnection);
}

bool ZRQVSamplingThread::waitForLoopEnd(int timeoutMs) {
    if (!waitForThreadEnd(*this, timeoutMs)) {
        return false;
    }
    // Read for its ordering only: whether the loop is over is the thread's end. A flag reset at
    // each start could be left out of step with the thread by a start made while an earlier
    // run was still finishing, and a destructor waiting on it then waited for a thread that was
    // gone.
    static_cast<void>(loopEnded.load(std::memory_order_acquire));
    return true;
}

void ZRQVSamplingThread::startLoop() {
    if (running.load() && isRunning()) {
        return;
    }
    // A run that was stopped but is still in its last cycle would otherwise go on with the old
    // settings once it saw the flag set again.
    if (isRunning()) {
        waitForLoopEnd(-1);
    }
    // The new run's thread takes over what the last one's left (a buffer it keeps, for one), so
    // the last loop's end is ordered before this start even when nobody waited for it.
    static_cast<void>(loopEnded.load(std::memory_order_acquire));
    running.store(true);
    start(QThread::InheritPriority);
}

void ZRQVSamplingThread::stopLoop() {
    if (!running.load()) {
        return;
    }
    running.store(false);
    QThread::msleep(static_cast<unsigned long>(stopPauseMs));
    quit();
}

void ZRQVSamplingThread::stopAndWait() {
    running.store(false);
    waitForLoopEnd(-1);
}

bool ZRQVSamplingThread::waitUntilStopped(int timeoutMs) {
    return waitForLoopEnd(timeoutMs);
}
