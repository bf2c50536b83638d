#pragma once
// The SDK's serial ports, keyed by COM number: opened together at one baud rate (8N1), read one
// port at a time or round robin, written to one port or to all (port number -1).
//
// Reads and writes may run on several threads while another thread closes the set: each call
// takes its own reference to the port object, so an object never disappears under a caller.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "KVSerialPort.h"

class KVSerialPortSet {
  public:
    static constexpr int kDefaultBaudRate = 115200;

    KVSerialPortSet();
    ~KVSerialPortSet();
    KVSerialPortSet(const KVSerialPortSet&) = delete;
    KVSerialPortSet& operator=(const KVSerialPortSet&) = delete;

    // Replaces the whole set: port objects of the previous set are released (an open one
    // closes). A number listed twice is kept once, at its first place.
    void setPorts(const std::vector<int>& portNumbers);
    // The numbers in the order the client gave them.
    std::vector<int> portNumbers() const;

    void setBaudRate(int baudRate);
    int baudRate() const;

    // Opens every port at the set's baud rate, 8N1; every port is tried. True only when every
    // port opened (true for an empty set); otherwise the ports opened by this call are closed
    // again, so a failed open holds no device. False for a port that was open already.
    bool openAll();
    // Closes every port and empties the set's port objects (the number list stays); true only
    // when every port had been open.
    bool closeAll();

    // -1 when the number is not in the set.
    int readPort(char* buffer, int maxLength, int portNumber);
    // Round robin over the ports, starting after the one tried last; the first read that returns
    // bytes sets *portNumber and gives its count. 0 when no port had data.
    int readAny(char* buffer, int maxLength, int* portNumber);
    // portNumber -1: the same bytes to every port, result 0. Otherwise that port's write
    // result, or -1 when the number is not in the set.
    int write(const char* data, int length, int portNumber);

  private:
    std::shared_ptr<KVSerialPort> port(int portNumber) const;

    mutable std::mutex m_mutex;
    std::vector<int> m_portList;
    std::map<int, std::shared_ptr<KVSerialPort>> m_ports;
    int m_baudRate = kDefaultBaudRate;
    int m_roundRobinIndex = -1;
};
