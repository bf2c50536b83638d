#pragma once
// Crash report: when the program dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), a text file "<folder of the executable>/YYYY-MM-DD-hh-mm-ss-<n>-KV.dmp" receives the
// signal and a backtrace of the crashing thread; n counts from 0 past names already taken, so
// two crashes within one second keep both reports. Then the process ends with that signal.
// The handler is async-signal-safe: no allocation, no locks, only system calls.

#include <cstddef>
#include <ctime>
#include <string>

// Installs the handlers (on an alternate stack, so a stack overflow is reported too). Call once,
// first thing in main().
void installCrashReport();

// The local time as the handler reads it (async-signal-safe).
std::tm crashReportLocalTime();

// What the handler does for a signal, without ending the process: writes the report and
// returns the counter used, or -1 when nothing could be written. folder ends in '/'. The time
// is read afresh for every name tried.
int writeCrashReport(const char* folder, int signalNumber,
                     std::tm (*localTime)() = crashReportLocalTime);

// "<folder>YYYY-MM-DD-hh-mm-ss-<counter>-KV.dmp" into buffer (zero-terminated); false when it
// does not fit.
bool formatCrashReportName(char* buffer, std::size_t size, const char* folder,
                           const std::tm& localTime, int counter);
