#pragma once
// Client of the bench multimeter on a COM port. A reader thread collects everything the meter
// sends into a short receive text; a reading empties that text, sends "MEAS?" and waits for a
// reply that carries the unit keyword of the current measuring function, then takes the number
// in front of the keyword.
//
// Threads: the owner opens, stops and switches the mode; one other thread at a time may take
// readings; the reader appends. The receive text is touched only under the receive lock. A
// missing reading is -100 (kNoReading), compared exactly by the callers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "KVSerialPort.h"

class MeterLink {
  public:
    static constexpr double kNoReading = -100.0;
    // Measuring functions and the commands that select them.
    enum Mode { kVoltageDc = 0, kCurrentDc = 1, kResistance = 2 };
    // Longest receive text kept; a longer one is emptied, so a reply cut by it is lost.
    static constexpr std::size_t kReceiveLimit = 256;

    MeterLink();
    ~MeterLink();
    MeterLink(const MeterLink&) = delete;
    MeterLink& operator=(const MeterLink&) = delete;

    // 9600 8N1 style: no parity, 8 data bits, 1 stop bit. A link still open is stopped first.
    // The reader starts only when the port opened with its settings.
    bool open(int portNumber, int baudRate);
    // Ends the reader and closes the port; harmless when closed.
    void stop();
    bool isOpen() const;

    // Modes 0 to 2 send their command and are kept (also on a closed port, where nothing is
    // sent); any other value does nothing. No answer is awaited.
    void setMeterMode(int mode);
    int meterMode() const { return m_mode.load(); }

    // One reading: waits up to timeoutMs (steady clock) for a complete reply, but keeps waiting
    // while hold() returns true; then parses. kNoReading when no complete reply came.
    double readMeterValue(int timeoutMs, const std::function<bool()>& hold);
    // The number in front of the first unit keyword of the current mode, kNoReading without one.
    double parseMeterValue();
    // Position of the current mode's unit keyword in the receive text, or -1.
    int findMeterUnit();

    // Unit keyword of a mode (empty for an unknown mode).
    static const char* unitKeyword(int mode);
    // The leading number of a text as atof reads it in the C locale: leading white space
    // skipped, optional sign, digits, decimal point and exponent; 0 when it starts otherwise.
    static double leadingNumber(const std::string& text);

  private:
    void meterReadLoop();
    void lockReceive();
    void unlockReceive();

    KVSerialPort m_port;
    std::string m_received;
    std::atomic<std::uint8_t> m_receiveLock{0};
    std::thread m_reader;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_mode{kVoltageDc};
};
