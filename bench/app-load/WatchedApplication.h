#pragma once
// The bench's application: every event passes the slow-span watch on its way to the receiver,
// so a late tick names the events that held the GUI thread.

#include <QApplication>

class WatchedApplication : public QApplication {
  public:
    WatchedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
