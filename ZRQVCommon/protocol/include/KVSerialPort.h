#pragma once
// One serial port, named by its COM number (ComPortMap turns the number into a device path).
// The port is opened exclusively in raw mode: no echo, no line editing, no flow control and no
// translation of CR, LF, XON or XOFF, so every byte of a frame passes unchanged.
//
// Any number of threads may write while another closes: close() waits for the writes in
// progress, and a write after it gets 0. A reader must be stopped before the close, as the
// SDK's listeners are.
//
// Reads never block on an empty line: a read asks the driver how many bytes are queued and
// takes at most that many. In non-blocking mode (the default) an idle read returns 0 after
// about a millisecond, which paces the SDK's serial listener.
//
// Exported by the shared library: the program's multimeter link talks through it as well.

#include <atomic>
#include <mutex>

#include "ZRQVExport.h"

class ZRQV_EXPORT KVSerialPort {
  public:
    KVSerialPort();
    ~KVSerialPort();
    KVSerialPort(const KVSerialPort&) = delete;
    KVSerialPort& operator=(const KVSerialPort&) = delete;

    // Parity letter 'N', 'O', 'E' or 'M' (anything else is 'N'); stop-bit code 1, 2 or 3 for
    // one, two and one and a half stop bits (anything else is 1; one and a half become two).
    // Raises RTS where the line has one. False when the port is already open, the device does
    // not exist or is held by another user, or the line settings are refused (the port is then
    // closed again).
    bool open(int portNumber, int baudRate, char parity, int dataBits, int stopBits);
    // Opens exclusively and stores the number, but leaves the line settings as they are.
    bool openPort(int portNumber);
    void close();
    // False when not open.
    bool closePort();
    bool isOpen() const;

    int portNumber() const;
    // Stores the number, opens nothing.
    void setPortNumber(int portNumber);

    // Bytes queued in the driver's input, 0 when the query fails.
    int bytesAvailable() const;
    // The longest pause between two bytes of one read, in milliseconds.
    bool setReadIntervalTimeout(int milliseconds);
    // Always true.
    bool setNonBlocking(bool nonBlocking);

    // Bytes read, 0 when nothing was queued (non-blocking), -1 on a failure (the input is then
    // discarded; the port stays open).
    int read(char* buffer, int maxLength);
    // The whole length or -1 (the output is then discarded); 0 when the port is not open.
    int write(const char* data, int length);

  private:
    // The descriptor of the device opened exclusively, or -1. Not yet the port's: writers see a
    // descriptor only once it is set up, so no frame goes into a line being configured and no
    // frame written meanwhile is lost to the purge that ends the set-up.
    int openDevice(int portNumber) const;
    static bool applyLineSettings(int fd, int baudRate, char parity, int dataBits, int stopBits);
    void publish(int fd, int portNumber);

    std::atomic<int> m_fd{-1};
    // Held by each write and by close(): a descriptor closed under a write could be reused by
    // the next open and get the bytes.
    std::mutex m_closeMutex;
    std::atomic<int> m_portNumber{-1};
    std::atomic<bool> m_nonBlocking{true};
};
