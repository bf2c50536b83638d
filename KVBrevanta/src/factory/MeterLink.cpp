/*
 * Runs a request and reply exchange with a serial multimeter. A reader thread moves the bytes that
 * arrive into a shared string, while the thread taking a reading empties that string, sends the
 * query and polls for the unit keyword of the current mode. The string is guarded by a small spin
 * lock on an atomic byte; the running flag and the mode are atomics of their own. The mode picks
 * both the command sent and the keyword searched for, so after a switch a reply in the old unit no
 * longer counts as a reading.
 */
#include "MeterLink.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ZRQVUtilities.h"

namespace {

constexpr char kMeasureCommand[] = "MEAS?\r\n";
// How long a waiting reading sleeps between two looks at the receive text.
constexpr auto kReplyPollPeriod = std::chrono::microseconds(100);

struct ModeCommand {
    const char* command;
    const char* keyword;
};
// The row index is the Mode value, so the rows must stay in the order of the enum: mode 2 sends
// "OHMS\r\n" and waits for "OHMS".
constexpr ModeCommand kModes[] = {
    {"VDC\r\n", "VDC"},
    {"ADC\r\n", "ADC"},
    {"OHMS\r\n", "OHMS"},
};

bool isKnownMode(int mode) {
    return mode >= 0 && mode < static_cast<int>(std::size(kModes));
}

}  // namespace

MeterLink::MeterLink() = default;

MeterLink::~MeterLink() {
    stop();
}

const char* MeterLink::unitKeyword(int mode) {
    return isKnownMode(mode) ? kModes[mode].keyword : "";
}

bool MeterLink::open(int portNumber, int baudRate) {
    // Assigning a new thread to m_reader while the old one is still joinable would terminate the
    // program, so the old reader is joined first.
    if (m_running.load()) {
        stop();
    }
    // Raised before the thread starts, because meterReadLoop leaves at once when it finds the flag
    // false.
    m_running.store(true);
    const bool opened = m_port.open(portNumber, baudRate, 'N', 8, 1);
    if (opened) {
        m_reader = std::thread(&MeterLink::meterReadLoop, this);
    } else {
        m_running.store(false);
    }
    return opened;
}

void MeterLink::stop() {
    // The order matters: the flag lets the loop end, the join waits for a read in progress, and
    // the port is closed when no reader uses it any more.
    m_running.store(false);
    if (m_reader.joinable()) {
        m_reader.join();
    }
    m_port.close();
}

bool MeterLink::isOpen() const {
    return m_port.isOpen();
}

void MeterLink::setMeterMode(int mode) {
    if (!isKnownMode(mode)) {
        return;
    }
    const char* command = kModes[mode].command;
    m_port.write(command, static_cast<int>(std::strlen(command)));
    m_mode.store(mode);
}

void MeterLink::lockReceive() {
    // Held only for a short append, search or copy; on a busy machine the holder may be
    // descheduled, so a waiter gives its time slice away after a few tries.
    int spins = 0;
    std::uint8_t expected = 0;
    while (!m_receiveLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange writes the value it saw into expected. Left at 1, the next try would
        // match a held lock and enter beside its holder.
        expected = 0;
        if (++spins > 64) {
            std::this_thread::yield();
        }
    }
}

void MeterLink::unlockReceive() {
    m_receiveLock.store(0, std::memory_order_release);
}

void MeterLink::meterReadLoop() {
    char chunk[kReceiveLimit];
    while (m_running.load()) {
        const int n = m_port.read(chunk, static_cast<int>(sizeof chunk));
        // Nothing arrived or the read failed; the short sleep keeps the loop from spinning, and
        // the flag is tested again afterwards.
        if (n <= 0) {
            sleepMs(1);
            continue;
        }
        std::fputs("Fluke: [", stdout);
        std::fwrite(chunk, 1, static_cast<std::size_t>(n), stdout);
        std::fputs("]\n", stdout);
        lockReceive();
        m_received.append(chunk, static_cast<std::size_t>(n));
        // The new chunk goes too: 200 characters held plus 100 new ones make 300, over 256, and
        // leave an empty text. Exactly 256 are kept.
        if (m_received.size() > kReceiveLimit) {
            m_received.clear();
        }
        unlockReceive();
    }
}

double MeterLink::readMeterValue(int timeoutMs, const std::function<bool()>& hold) {
    lockReceive();
    // Emptied before the query goes out, so a keyword left from an earlier reply cannot end the
    // wait.
    m_received.clear();
    unlockReceive();
    m_port.write(kMeasureCommand, static_cast<int>(std::strlen(kMeasureCommand)));

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto window = std::chrono::milliseconds(timeoutMs);
    while (Clock::now() - start < window) {
        // hold is asked once a keyword is present, outside the lock, and an empty function holds
        // nothing. The window bounds the hold as well; when it runs out, the text is still parsed.
        if (findMeterUnit() >= 0 && !(hold && hold())) {
            break;
        }
        std::this_thread::sleep_until(Clock::now() + kReplyPollPeriod);
    }
    return parseMeterValue();
}

int MeterLink::findMeterUnit() {
    const char* keyword = unitKeyword(m_mode.load());
    int position = -1;
    lockReceive();
    if (!m_received.empty() && *keyword != '\0') {
        const std::size_t found = m_received.find(keyword);
        if (found != std::string::npos) {
            position = static_cast<int>(found);
        }
    }
    unlockReceive();
    return position;
}

double MeterLink::parseMeterValue() {
    const int position = findMeterUnit();
    if (position < 0) {
        return kNoReading;
    }
    lockReceive();
    // The reader may have emptied the text since the search.
    const std::string front =
        m_received.substr(0, std::min(m_received.size(), static_cast<std::size_t>(position)));
    unlockReceive();
    // With "1.234 VDC" the keyword is at 6, so front is "1.234 " and the result 1.234.
    return leadingNumber(front);
}

double MeterLink::leadingNumber(const std::string& text) {
    // Independent of the process locale (a decimal comma locale would cut "1.5" to 1).
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes no sign of its own here, so "+-1" stays 0 as with atof.
    if (i >= text.size() || text[i] == '+' || text[i] == '-') {
        return 0.0;
    }
    double value = 0.0;
    // Parsing stops at the first character that cannot belong to the number. For " -1.5E-3 " the
    // space is skipped, the minus noted, 1.5E-3 read and -0.0015 returned.
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                        std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) {
        return 0.0;
    }
    return negative ? -value : value;
}
