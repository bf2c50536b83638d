/*
 * Simulates a bench meter wired to a controller's analog output, reached through a
 * pseudo-terminal. start() opens the terminal, publishes its path in an environment variable and
 * runs a thread that gathers bytes into command lines; stop() undoes this in reverse. Mode
 * commands are only stored, while a measurement request computes a value from the controller's
 * current record and sends it back as text. The mode, silence and running flags are atomic, and a
 * mutex guards the random generator and the reply decoration.
 */
#include "zrqvsim/SimMeter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "zrqvsim/PtyTransport.h"
#include "zrqvsim/SimController.h"

namespace zrqvsim {
namespace {

constexpr std::uint8_t kCurrentRangeByte = 10;
constexpr int kPollMs = 20;
constexpr double kOpenCircuitOhms = 9.9999e9;

// COM number 3 gives ZRQV_COM3.
std::string comVariable(int comNumber) {
    return "ZRQV_COM" + std::to_string(comNumber);
}

}  // namespace

SimMeter::SimMeter(const SimMeterOptions& options, SimController* controller)
    : m_options(options), m_controller(controller), m_random(options.seed) {}

SimMeter::~SimMeter() {
    stop();
}

std::string SimMeter::devicePath() const {
    return m_pty ? m_pty->slavePath() : std::string();
}

bool SimMeter::start(std::string* error) {
    if (m_running.load()) {
        return true;
    }
    auto pty = std::make_unique<PtyTransport>();
    if (!pty->open(error)) {
        return false;
    }
    // Set only after a successful open, so a failed start leaves the meter as it was. Both the
    // terminal and the running flag must be in place before the thread starts, because serve()
    // reads them straight away.
    m_pty = std::move(pty);
    ::setenv(comVariable(m_options.comNumber).c_str(), m_pty->slavePath().c_str(), 1);
    m_running.store(true);
    m_thread = std::thread([this] { serve(); });
    return true;
}

void SimMeter::stop() {
    // The exchange lets only one caller do the shutdown; a repeated stop, as from the destructor,
    // does nothing. The thread is joined before the terminal is released because it still uses its
    // descriptor.
    if (!m_running.exchange(false)) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    ::unsetenv(comVariable(m_options.comNumber).c_str());
    m_pty.reset();
}

void SimMeter::setDecoration(const std::string& before, const std::string& between) {
    std::lock_guard lock(m_mutex);
    m_before = before;
    m_between = between;
}

void SimMeter::serve() {
    const int fd = m_pty->masterFd();
    char buffer[256];
    while (m_running.load()) {
        pollfd entry{fd, POLLIN, 0};
        // The timeout bounds how long stop() waits for an idle thread to notice the cleared flag.
        const int ready = ::poll(&entry, 1, kPollMs);
        if (ready <= 0 || (entry.revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // The line is kept across reads, so a command arriving in pieces is still recognised.
            // Carriage returns are dropped, so both line endings work, and characters beyond 256
            // are discarded until the newline.
            if (c == '\n') {
                handleLine(m_line);
                m_line.clear();
            } else if (c != '\r' && m_line.size() < 256) {
                m_line.push_back(c);
            }
        }
    }
}

// Commands must match exactly, including case; other lines get no answer.
void SimMeter::handleLine(const std::string& line) {
    if (line == "VDC") {
        m_mode.store(kVoltageDc);
    } else if (line == "ADC") {
        m_mode.store(kCurrentDc);
    } else if (line == "OHMS") {
        m_mode.store(kResistance);
    } else if (line == "MEAS?") {
        // Counted before the silence check, so unanswered requests show up too.
        m_requests.fetch_add(1);
        if (m_silent.load()) {
            return;
        }
        const std::string reply = replyText() + "\r\n";
        m_pty->send(Peer{}, {reply});
    }
}

std::string SimMeter::replyText() {
    // Must come before the lock below, since measure() takes the same non-recursive mutex. A value
    // of 7.5 prints as +7.50000E+00.
    const double value = measure();
    char number[32];
    std::snprintf(number, sizeof number, "%+.5E", value);
    const int mode = m_mode.load();
    const char* unit = mode == kVoltageDc ? "VDC" : mode == kCurrentDc ? "mADC" : "OHMS";
    std::lock_guard lock(m_mutex);
    return m_before + number + m_between + unit;
}

// An unknown range byte gives an empty window, which the callers treat as no output.
void SimMeter::rangeWindow(std::uint8_t rangeByte, double* low, double* high) {
    switch (rangeByte) {
        case 0:
            *low = 0.0;
            *high = 5.0;
            break;
        case 1:
            *low = 0.0;
            *high = 10.0;
            break;
        case 2:
            *low = -5.0;
            *high = 5.0;
            break;
        case 3:
            *low = -10.0;
            *high = 10.0;
            break;
        case kCurrentRangeByte:
            *low = 4.0;
            *high = 20.0;
            break;
        default:
            *low = 0.0;
            *high = 0.0;
            break;
    }
}

double SimMeter::nominalOutput(const ControllerRecord& record, double overrange) {
    const AnalogOutput& output = record.analogOutput;
    double low = 0.0;
    double high = 0.0;
    rangeWindow(output.rangeByte, &low, &high);
    if (output.enable == 0 || low == high) {
        return 0.0;
    }
    // Without manual output the result rests at the bottom of the window, such as 4 on the 4 to 20
    // range.
    if (record.analogManual.enable == 0) {
        return low;
    }
    double code = record.analogManual.code;
    if (record.analogChipModel == 0) {
        // Only bytes 0 to 3 and the current range get past the empty-window check, so the index
        // stays within 0 to 4.
        const std::size_t entry = output.rangeByte == kCurrentRangeByte ? 4 : output.rangeByte;
        const AnalogCorrection& words = record.analogCorrections[entry];
        // A gain word of 65535 and an offset word of 32767 leave the code unchanged; an offset
        // word of 32867 adds 100.
        code = code * (words.gain / 65535.0) + (static_cast<double>(words.offset) - 32767.0);
    }
    code = std::clamp(code, 0.0, 65535.0);
    // Overrange widens the window at both ends. On 0 to 10 with 0.1, code 0 gives -1, half scale
    // gives 5 and 65535 gives 11.
    return low + (code / 65535.0 * (1.0 + 2.0 * overrange) - overrange) * (high - low);
}

double SimMeter::measure() {
    // One copy serves the whole calculation, so a record change midway cannot mix two states.
    const ControllerRecord record = m_controller->record();
    const int mode = m_mode.load();
    if (mode == kResistance) {
        return kOpenCircuitOhms;
    }
    const bool currentRange = record.analogOutput.rangeByte == kCurrentRangeByte;
    // Measuring current on a voltage range, or voltage on the current range, reads exactly zero,
    // without noise.
    if ((mode == kCurrentDc) != currentRange) {
        return 0.0;
    }
    double low = 0.0;
    double high = 0.0;
    rangeWindow(record.analogOutput.rangeByte, &low, &high);
    const double span = high - low;
    double noise = 0.0;
    {
        std::lock_guard lock(m_mutex);
        std::uniform_real_distribution<double> spread(-m_options.noise, m_options.noise);
        // Noise is a fraction of the span: 0.001 on a 10 V window gives up to 0.01 V either way.
        noise = spread(m_random) * span;
    }
    if (record.analogOutput.enable == 0 || span <= 0.0) {
        return noise;
    }
    // Gain error scales with the value, offset error with the span. On 0 to 10, a nominal 5 with
    // errors of 0.01 and 0.002 becomes 5.05 + 0.02 = 5.07 before noise.
    const double value = nominalOutput(record, m_options.overrange) * (1.0 + m_options.gainError) +
                         m_options.offsetError * span + noise;
    // The output stage cannot drive far past its window.
    return std::clamp(value, low - 0.1 * span, high + 0.1 * span);
}

}  // namespace zrqvsim
