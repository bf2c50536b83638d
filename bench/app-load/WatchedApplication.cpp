#include "WatchedApplication.h"

#include "SlowSpanWatch.h"

WatchedApplication::WatchedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool WatchedApplication::notify(QObject* receiver, QEvent* event) {
    SlowSpanWatch* watch = SlowSpanWatch::instance();
    if (watch == nullptr) {
        return QApplication::notify(receiver, event);
    }
    watch->enter(receiver, event);
    // The program's slots do not throw (Qt would end the program if they did), but the watch's
    // frame must not outlive its event whatever happens.
    struct Leave {
        SlowSpanWatch* watch;
        ~Leave() { watch->leave(); }
    } leave{watch};
    return QApplication::notify(receiver, event);
}
