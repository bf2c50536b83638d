#pragma once
// Program-wide signals between windows that do not know each other. Lives on the GUI thread;
// both signals are emitted there, so their receivers run inside the emit.

#include <QObject>

class ZRQVGlobalSignalSender : public QObject {
    Q_OBJECT

  public:
    // Created on first use, never destroyed.
    static ZRQVGlobalSignalSender* instance();

  signals:
    // The parameters of the current device changed as a whole: reload the cached configuration.
    void deviceChanged();
    // Make this device the current one.
    void deviceIDChanged(int deviceId);

  private:
    ZRQVGlobalSignalSender() = default;
};
