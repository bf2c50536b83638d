/*
 * Keeps a group of serial ports by number and opens, reads, writes and closes them. One mutex
 * guards the number list, the port objects, the baud rate and the round-robin position. Calls that
 * reach a device take shared references under that mutex and release it before the device work, so
 * a slow port does not block access to the set. setPorts creates the port objects, openAll opens
 * them, and closeAll drops them while the number list stays.
 */
#include "KVSerialPortSet.h"

#include <algorithm>

KVSerialPortSet::KVSerialPortSet() = default;

KVSerialPortSet::~KVSerialPortSet() = default;

void KVSerialPortSet::setPorts(const std::vector<int>& portNumbers) {
    std::vector<int> list;
    std::map<int, std::shared_ptr<KVSerialPort>> ports;
    // Numbers 3, 1, 3 give the list 3, 1, which sets the round-robin order, while the map sorts
    // its keys as 1, 3.
    for (int number : portNumbers) {
        // A second listing would give one port two readers.
        if (ports.count(number) != 0) {
            continue;
        }
        auto port = std::make_shared<KVSerialPort>();
        port->setPortNumber(number);
        ports.emplace(number, std::move(port));
        list.push_back(number);
    }
    std::map<int, std::shared_ptr<KVSerialPort>> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_portList = std::move(list);
        released.swap(m_ports);
        m_ports = std::move(ports);
        // The next readAny steps from -1 to index 0, the first port of the new list.
        m_roundRobinIndex = -1;
    }
    // The old port objects close outside the lock when their last user lets them go.
}

std::vector<int> KVSerialPortSet::portNumbers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_portList;
}

// Takes effect at the next openAll; ports already open keep their rate.
void KVSerialPortSet::setBaudRate(int baudRate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_baudRate = baudRate;
}

int KVSerialPortSet::baudRate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_baudRate;
}

bool KVSerialPortSet::openAll() {
    std::vector<std::shared_ptr<KVSerialPort>> ports;
    int baudRate;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_ports) {
            ports.push_back(entry.second);
        }
        baudRate = m_baudRate;
    }
    bool allOpened = true;
    // Plain pointers are enough here, because ports holds a reference to each object until the
    // call returns.
    std::vector<KVSerialPort*> openedHere;
    for (const auto& port : ports) {
        // A port that was open before makes the call fail but is not added to openedHere, so the
        // rollback leaves it open.
        if (port->isOpen()) {
            allOpened = false;
            continue;
        }
        if (port->open(port->portNumber(), baudRate, 'N', 8, 1)) {
            openedHere.push_back(port.get());
        } else {
            allOpened = false;
        }
    }
    if (!allOpened) {
        for (KVSerialPort* port : openedHere) {
            port->closePort();
        }
    }
    return allOpened;
}

bool KVSerialPortSet::closeAll() {
    std::map<int, std::shared_ptr<KVSerialPort>> ports;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After the swap, port() finds no number until setPorts builds new objects.
        ports.swap(m_ports);
    }
    bool allClosed = true;
    for (const auto& entry : ports) {
        // closePort stands first in the condition so that it still runs after an earlier port has
        // reported false.
        allClosed = entry.second->closePort() && allClosed;
    }
    return allClosed;
}

std::shared_ptr<KVSerialPort> KVSerialPortSet::port(int portNumber) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(portNumber);
    return it != m_ports.end() ? it->second : nullptr;
}

int KVSerialPortSet::readPort(char* buffer, int maxLength, int portNumber) {
    const std::shared_ptr<KVSerialPort> target = port(portNumber);
    // The read may wait for bytes; it runs without the set's mutex, so other threads can still use
    // or close the set.
    return target ? target->read(buffer, maxLength) : -1;
}

int KVSerialPortSet::readAny(char* buffer, int maxLength, int* portNumber) {
    // The order comes from the number list; numbers whose port object has gone (closeAll) are
    // passed over.
    const std::size_t count = portNumbers().size();
    // At most one turn per listed number. The lock is released between turns, so the list may be
    // replaced meanwhile, hence the new test for an empty one, which also keeps the modulo from
    // dividing by zero.
    for (std::size_t attempt = 0; attempt < count; ++attempt) {
        int number;
        std::shared_ptr<KVSerialPort> target;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_portList.empty()) {
                return 0;
            }
            // With three ports, index 2 is followed by (2 + 1) % 3 = 0. The position is stored
            // before the read, so a busy port does not keep the next call to itself.
            m_roundRobinIndex = (m_roundRobinIndex + 1) % static_cast<int>(m_portList.size());
            number = m_portList[static_cast<std::size_t>(m_roundRobinIndex)];
            const auto it = m_ports.find(number);
            if (it == m_ports.end()) {
                continue;
            }
            target = it->second;
        }
        // A quiet port passes the turn on only when it is non-blocking or closed; otherwise read
        // waits here for its bytes.
        const int got = target->read(buffer, maxLength);
        if (got > 0) {
            if (portNumber != nullptr) {
                *portNumber = number;
            }
            return got;
        }
    }
    return 0;
}

int KVSerialPortSet::write(const char* data, int length, int portNumber) {
    if (portNumber != -1) {
        const std::shared_ptr<KVSerialPort> target = port(portNumber);
        return target ? target->write(data, length) : -1;
    }
    std::vector<std::shared_ptr<KVSerialPort>> ports;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_ports) {
            ports.push_back(entry.second);
        }
    }
    for (const auto& target : ports) {
        // Each port's result is dropped, so one that fails does not keep the bytes from the rest.
        target->write(data, length);
    }
    return 0;
}
