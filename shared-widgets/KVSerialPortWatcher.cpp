#include "KVSerialPortWatcher.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QSerialPortInfo>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ComPortMap.h"

namespace {

KVSerialPortWatcher* g_instance = nullptr;

void stopInstance() {
    if (g_instance != nullptr) {
        g_instance->stop();
    }
}

// The system's terminal devices by name, sorted; nothing when the folder cannot be read.
std::optional<std::vector<std::string>> terminalNames() {
    std::error_code error;
    std::filesystem::directory_iterator entries("/sys/class/tty", error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        names.push_back(entries->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isCharacterDevice(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace

KVSerialPortWatcher* KVSerialPortWatcher::instance() {
    static KVSerialPortWatcher* watcher = [] {
        auto* created = new KVSerialPortWatcher;
        g_instance = created;
        // The thread must be gone before the application's objects are: stop at quit, and at the
        // latest when the QCoreApplication is destroyed or the process exits without one.
        if (auto* application = QCoreApplication::instance()) {
            QObject::connect(application, &QCoreApplication::aboutToQuit, created,
                             [created] { created->stop(); });
        }
        qAddPostRoutine(stopInstance);
        std::atexit(stopInstance);
        return created;
    }();
    return watcher;
}

KVSerialPortWatcher::KVSerialPortWatcher(QObject* parent) : QObject(parent) {
    qRegisterMetaType<QVector<int>>("QVector<int>");
    connect(this, &KVSerialPortWatcher::sigPortPullOut, this, &KVSerialPortWatcher::onPortPullOut);
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread(&KVSerialPortWatcher::pollSerialPorts, this);
}

KVSerialPortWatcher::~KVSerialPortWatcher() {
    stop();
}

void KVSerialPortWatcher::stop() {
    {
        std::lock_guard lock(m_sleepMutex);
        m_running.store(false, std::memory_order_release);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void KVSerialPortWatcher::setPullOutFunction(int portNumber, std::function<void()> function) {
    std::lock_guard lock(m_mutex);
    m_pullOutFunctions[portNumber] = std::move(function);
}

int KVSerialPortWatcher::comNumberFromName(const QString& portName) {
    QString digits = portName;
    digits.remove(QStringLiteral("COM"), Qt::CaseSensitive);
    return digits.toInt(nullptr, 10);
}

QList<QSerialPortInfo> KVSerialPortWatcher::systemPorts() {
    // libudev, behind the system listing, sets up process-wide state on first use without a
    // lock; one listing at a time keeps the polling thread and a GUI-thread caller apart.
    static std::mutex listingMutex;
    std::lock_guard lock(listingMutex);
    return QSerialPortInfo::availablePorts();
}

QVector<int> KVSerialPortWatcher::comPortNumbers(const QList<QSerialPortInfo>& ports) {
    QVector<int> numbers;
    for (const QSerialPortInfo& info : ports) {
        const QString name = info.portName();
        int number = 0;
        if (name.startsWith(QLatin1String("COM"))) {
            number = comNumberFromName(name);
        } else {
            number = std::max(0, ComPortMap::portNumber(info.systemLocation().toStdString()));
        }
        numbers.append(number);
    }
    for (const int number : ComPortMap::configuredPorts()) {
        if (!numbers.contains(number) && isCharacterDevice(ComPortMap::devicePath(number))) {
            numbers.append(number);
        }
    }
    return numbers;
}

QVector<int> KVSerialPortWatcher::listComPortNumbers() {
    return comPortNumbers(systemPorts());
}

void KVSerialPortWatcher::pollSerialPorts() {
    m_lastPorts.clear();
    std::optional<std::vector<std::string>> listedTtys;
    QList<QSerialPortInfo> ports;
    while (m_running.load(std::memory_order_acquire)) {
        // The system's listing reads a dozen files for each of the many terminals the system
        // has, some milliseconds a time; it changes only with the terminals themselves, so it
        // is taken again only when their names changed (or cannot be read). The names the map
        // gives and the configured ports are looked at every time.
        const std::optional<std::vector<std::string>> ttys = terminalNames();
        if (!ttys || ttys != listedTtys) {
            ports = systemPorts();
            listedTtys = ttys;
        }
        const QVector<int> current = comPortNumbers(ports);
        if (current != m_lastPorts) {
            // Posted to this object, so the signal is emitted on the GUI thread. A watcher
            // destroyed first takes its posted events with it.
            QMetaObject::invokeMethod(
                this, [this] { emit sigPortsChanged(); }, Qt::QueuedConnection);
            m_lastPorts = current;
        }

        QVector<int> pulledOut;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& entry : m_pullOutFunctions) {
                if (!current.contains(entry.first)) {
                    pulledOut.append(entry.first);
                }
            }
        }
        if (!pulledOut.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this, pulledOut] { emit sigPortPullOut(pulledOut); }, Qt::QueuedConnection);
        }

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        std::unique_lock lock(m_sleepMutex);
        m_wake.wait_until(lock, deadline,
                          [this] { return !m_running.load(std::memory_order_acquire); });
    }
}

void KVSerialPortWatcher::onPortPullOut(QVector<int> ports) {
    std::lock_guard lock(m_mutex);
    for (const int port : ports) {
        const auto found = m_pullOutFunctions.find(port);
        if (found == m_pullOutFunctions.end()) {
            continue;
        }
        const auto function = std::move(found->second);
        m_pullOutFunctions.erase(found);
        if (function) {
            function();
        }
    }
}
