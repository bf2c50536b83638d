#pragma once
// Small helpers of the SDK that the application's dialogs use as well.

#include <string>

#include "ZRQVExport.h"

// Sleeps the calling thread until milliseconds after now on the steady clock; 0 or less returns
// at once.
ZRQV_EXPORT void sleepMs(int milliseconds);

// Rewrites path with leading + text (never appends). When the file does not exist yet and its
// folder (one level) is missing, creates the folder. False when the file cannot be opened or
// written. Safe to call from several threads at once.
ZRQV_EXPORT bool writeTextFile(const std::string& text, const std::string& path, const std::string& leading);
