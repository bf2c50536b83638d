/*
 * Writes a text report with a backtrace when the process receives a fatal signal, then lets the
 * signal end the process. Installation does beforehand what a signal handler must not do: it reads
 * the time zone, loads the unwinder and registers a separate stack. The handler finds the
 * executable's folder and has the report created there under a name made of local time and a
 * counter. Text is built in fixed buffers on the stack and sent out with plain system calls,
 * because the crash may have interrupted the heap allocator or a lock holder.
 */
#include "ZRQVCrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Upper limit of the names tried for one report, counters 0 to 99999.
constexpr int kMaxCounter = 100000;
constexpr int kMaxFrames = 128;

// Offset of local time from UTC, taken when the handlers are installed: localtime_r is not
// async-signal-safe (it may lock and read the time-zone files).
std::atomic<long> g_utcOffsetSeconds{0};
// Set by the first crash and not cleared again, as the process is about to end.
std::atomic_flag g_crashing = ATOMIC_FLAG_INIT;
// A crash by stack overflow leaves no room on the normal stack, so the handler needs memory of its
// own.
alignas(16) char g_alternateStack[64 * 1024];

// Appends text to buffer at *used; false when it does not fit (with the terminating zero).
bool append(char* buffer, std::size_t size, std::size_t* used, const char* text) {
    const std::size_t length = std::strlen(text);
    // The 1 is for the terminating zero. When the text does not fit, nothing is copied and the
    // buffer keeps its earlier, terminated content.
    if (*used + length + 1 > size) {
        return false;
    }
    std::memcpy(buffer + *used, text, length);
    *used += length;
    buffer[*used] = '\0';
    return true;
}

// value in decimal, at least width digits (zero-padded).
bool appendNumber(char* buffer, std::size_t size, std::size_t* used, long value, int width) {
    char digits[24];
    int count = 0;
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic because the lowest long has no positive
    // counterpart.
    unsigned long magnitude =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // Digits come out last one first. The do-while lets 0 produce one digit even with width 0.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && count < 20);
    // For value 7 and width 2 this adds a "0" behind the 7, and the reversed copy below reads
    // "07". A minus sign does not count towards width.
    while (count < width && count < 20) {
        digits[count++] = '0';
    }
    char text[24];
    int position = 0;
    if (negative) {
        text[position++] = '-';
    }
    while (count > 0) {
        text[position++] = digits[--count];
    }
    text[position] = '\0';
    return append(buffer, size, used, text);
}

void writeText(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        // write() may take part of the text, so the loop goes on with the rest. An interrupted
        // call is repeated; any other failure ends the output, since there is nowhere to report
        // it.
        const ssize_t written = ::write(fd, text, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian), arithmetic only.
void civilFromDays(long days, int* year, int* month, int* day) {
    // Counts from 1 March of year 0 instead, which puts the leap day at the end of the counted
    // year. Day 0 becomes 719468, that is era 4, year 369 of the era and day 306 of the year: 1
    // January 1970.
    days += 719468;
    // Division truncates towards zero; the correction makes it round down for days before the
    // shifted start.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March = 0, so 10 and 11 are January and February. They belong to the next
    // calendar year, which is why the year gets 1 added for them.
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

std::tm utcShiftedToLocalTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The stored offset turns UTC into local time by plain addition, with no time-zone lookup
    // inside the handler.
    const long seconds = static_cast<long>(now.tv_sec) + g_utcOffsetSeconds.load();
    long days = seconds / 86400;
    long secondOfDay = seconds % 86400;
    // The remainder of a negative time is negative: -1 second has to become second 86399 of the
    // day before.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    std::tm result{};
    int year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, &year, &month, &day);
    // std::tm counts years from 1900 and months from 0. Fields not set here, such as the weekday,
    // stay 0.
    result.tm_year = year - 1900;
    result.tm_mon = month - 1;
    result.tm_mday = day;
    result.tm_hour = static_cast<int>(secondOfDay / 3600);
    result.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    result.tm_sec = static_cast<int>(secondOfDay % 60);
    return result;
}

// Runs in signal context: code reached from here must not allocate memory or take a lock that the
// interrupted thread may hold.
void onFatalSignal(int signalNumber, siginfo_t* /*info*/, void* /*context*/) {
    // Another thread crashing at the same time waits here for the first report to end the
    // process: one report per crash.
    if (g_crashing.test_and_set()) {
        for (;;) {
            ::pause();
        }
    }
    // readlink() adds no terminating zero; the extra byte leaves room for the one set below.
    char path[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) {
        writeText(STDERR_FILENO, "readlink /proc/self/exe failed.\n");
    } else {
        path[length] = '\0';
        char* slash = std::strrchr(path, '/');
        if (slash == nullptr) {
            writeText(STDERR_FILENO, "no folder in the executable path.\n");
        } else {
            // Cuts behind the last slash and keeps it, because the report name is appended to the
            // folder directly: "/opt/app/tool" becomes "/opt/app/".
            slash[1] = '\0';
            writeCrashReport(path, signalNumber);
        }
    }
    // End with the signal's own default action (core dump or termination status).
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

}  // namespace

bool formatCrashReportName(char* buffer, std::size_t size, const char* folder,
                           const std::tm& localTime, int counter) {
    std::size_t used = 0;
    // Checked before the first write, as a buffer of size 0 has no room even for the terminating
    // zero.
    if (size == 0) {
        return false;
    }
    buffer[0] = '\0';
    // The chain stops at the first part that does not fit. Folder "/tmp/" with tm_year 70, tm_mon
    // 0, tm_mday 1, time 0 and counter 0 gives "/tmp/1970-01-01-00-00-00-0-KV.dmp".
    return append(buffer, size, &used, folder) &&
           appendNumber(buffer, size, &used, localTime.tm_year + 1900, 4) &&
           append(buffer, size, &used, "-") &&
           appendNumber(buffer, size, &used, localTime.tm_mon + 1, 2) &&
           append(buffer, size, &used, "-") &&
           appendNumber(buffer, size, &used, localTime.tm_mday, 2) &&
           append(buffer, size, &used, "-") &&
           appendNumber(buffer, size, &used, localTime.tm_hour, 2) &&
           append(buffer, size, &used, "-") &&
           appendNumber(buffer, size, &used, localTime.tm_min, 2) &&
           append(buffer, size, &used, "-") &&
           appendNumber(buffer, size, &used, localTime.tm_sec, 2) &&
           append(buffer, size, &used, "-") && appendNumber(buffer, size, &used, counter, 0) &&
           append(buffer, size, &used, "-KV.dmp");
}

std::tm crashReportLocalTime() {
    return utcShiftedToLocalTime();
}

// Returns the counter used in the file name, or -1 when no file could be created. The folder has
// to end with a slash.
int writeCrashReport(const char* folder, int signalNumber, std::tm (*localTime)()) {
    char name[PATH_MAX + 1];
    int fd = -1;
    int counter = 0;
    // Creating with O_EXCL takes the next counter atomically: a name that exists (an earlier
    // crash in the same second, or another process crashing now) is never replaced.
    for (; counter < kMaxCounter; ++counter) {
        // The time is taken anew for each try, so the name follows the clock if a second passes
        // meanwhile.
        if (!formatCrashReportName(name, sizeof name, folder, localTime(), counter)) {
            return -1;
        }
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only an existing name is worth another try; an error such as a missing folder or
        // permission would meet the next counter too.
        if (fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return -1;
    }
    // The fixed texts and the numbers together stay below 256 bytes, so the results of the appends
    // need no check.
    char line[256];
    std::size_t used = 0;
    line[0] = '\0';
    append(line, sizeof line, &used, "Brevanta crashed: ");
    append(line, sizeof line, &used, signalName(signalNumber));
    append(line, sizeof line, &used, " (");
    appendNumber(line, sizeof line, &used, signalNumber, 0);
    append(line, sizeof line, &used, ") in process ");
    appendNumber(line, sizeof line, &used, static_cast<long>(::getpid()), 0);
    append(line, sizeof line, &used, ", thread ");
    // The kernel's thread number, as /proc and debuggers show it, not the pthread handle.
    appendNumber(line, sizeof line, &used, static_cast<long>(::syscall(SYS_gettid)), 0);
    append(line, sizeof line, &used, "\nBacktrace of the crashing thread:\n");
    writeText(fd, line);
    void* frames[kMaxFrames];
    // Frames beyond kMaxFrames are left out. The list starts inside the reporting code itself, so
    // the crashing function comes further down.
    const int count = ::backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor, without allocating.
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    return counter;
}

void installCrashReport() {
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // On failure the offset stays 0 and the names carry UTC. The offset is not refreshed later, so
    // a change to or from daylight saving time during the run does not show in the names.
    if (::localtime_r(&now, &local) != nullptr) {
        g_utcOffsetSeconds.store(local.tm_gmtoff);
    }
    // The first backtrace() loads the unwinder, which allocates: do it here, not in the handler.
    void* frames[4];
    (void)::backtrace(frames, 4);

    // Registered before the handlers, since SA_ONSTACK has an effect only once an alternate stack
    // exists. The registration belongs to the thread that calls this function.
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO selects the three-argument handler. Without SA_NODEFER the signal stays blocked
    // while its handler runs, so the raise() at the handler's end is delivered on return, by then
    // with the default action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kFatalSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}
