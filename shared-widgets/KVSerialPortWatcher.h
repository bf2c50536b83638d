#pragma once
// Notices serial ports appearing and disappearing: a thread lists the COM ports every 500 ms and
// announces each change (the system's part of the list is taken again only when the system's
// terminal devices changed). Ports are named by the COM-number map, and ports the map names through
// the environment or its ini file (pseudo-terminals, which the system listing does not show)
// count while their device exists.
//
// The signals are emitted on the thread the watcher lives in (the GUI thread): the polling
// thread posts them to the watcher object, so a receiver connected without a context object
// still runs there.

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class QSerialPortInfo;

class KVSerialPortWatcher : public QObject {
    Q_OBJECT

  public:
    // The process-wide watcher, created on first use on the GUI thread. It polls until the
    // application quits or its QCoreApplication is destroyed, whichever comes first, and is
    // stopped and joined then.
    static KVSerialPortWatcher* instance();

    explicit KVSerialPortWatcher(QObject* parent = nullptr);
    ~KVSerialPortWatcher() override;

    // Ends the polling thread and joins it; idempotent. Not from the polling thread itself.
    void stop();
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }

    // Runs once, on the watcher's thread, when the port disappears; replaces an earlier one. The
    // function runs with the watcher's lock held and must not call back into the watcher.
    void setPullOutFunction(int portNumber, std::function<void()> function);

    // The COM numbers present now: the system's ports in its order, then the configured ports
    // whose device exists.
    static QVector<int> listComPortNumbers();
    // "COM7" -> 7; a name without the prefix or digits -> 0.
    static int comNumberFromName(const QString& portName);

  signals:
    void sigPortsChanged();
    void sigPortPullOut(QVector<int> ports);

  private slots:
    void onPortPullOut(QVector<int> ports);

  private:
    void pollSerialPorts();
    // The system's listing of serial ports.
    static QList<QSerialPortInfo> systemPorts();
    // The COM numbers of ports, then of the configured ports whose device exists.
    static QVector<int> comPortNumbers(const QList<QSerialPortInfo>& ports);

    std::atomic<bool> m_running{false};
    std::thread m_thread;
    QVector<int> m_lastPorts;  // polling thread only
    std::map<int, std::function<void()>> m_pullOutFunctions;
    std::mutex m_mutex;  // guards the pull-out functions

    // Lets stop() cut the 500 ms sleep short.
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};
