#include "ZRQVSamplingThread.h"

#include "ThreadEndWait.h"

ZRQVSamplingThread::ZRQVSamplingThread(int stopPauseMs, QObject* parent)
    : QThread(parent), stopPauseMs(stopPauseMs) {}

void ZRQVSamplingThread::startLoop() {
    if (running.load() && isRunning()) {
        return;
    }
    // A run that was stopped but is still in its last cycle would otherwise go on with the old
    // settings once it saw the flag set again.
    if (isRunning()) {
        waitForThreadEnd(*this, -1);
    }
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
    waitForThreadEnd(*this, -1);
}

bool ZRQVSamplingThread::waitUntilStopped(int timeoutMs) {
    return waitForThreadEnd(*this, timeoutMs);
}
