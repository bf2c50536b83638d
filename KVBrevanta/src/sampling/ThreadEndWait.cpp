/*
 * Off the application's thread this is one blocking wait; on it, waits of up to 5 ms alternate
 * with event handling until the thread ends or the deadline passes.
 */
#include "ThreadEndWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

bool waitForThreadEnd(QThread& thread, int timeoutMs) {
    // A thread cannot outwait its own end.
    if (&thread == QThread::currentThread()) {
        return false;
    }
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        return thread.wait(deadline);
    }
    while (!thread.wait(5)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    }
    return true;
}
