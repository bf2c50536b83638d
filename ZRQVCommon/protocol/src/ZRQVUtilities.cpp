/*
 * Pauses the calling thread, and replaces a text file's whole content while holding one lock
 * shared by all paths.
 */
#include "ZRQVUtilities.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

void sleepMs(int milliseconds) {
    if (milliseconds <= 0) {
        return;
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(milliseconds));
}

bool writeTextFile(const std::string& text, const std::string& path, const std::string& leading) {
    static std::mutex mutex;  // several listener threads may note at once
    std::lock_guard lock(mutex);
    const std::filesystem::path file(path);
    std::error_code error;
    if (!std::filesystem::exists(file, error) && file.has_parent_path() &&
        !std::filesystem::exists(file.parent_path(), error)) {
        // Makes one missing level only; error is not checked, so a folder still missing shows as
        // the failed open below.
        std::filesystem::create_directory(file.parent_path(), error);
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out << leading << text;
    // Pushes the buffered bytes out now, so a failed write shows in the result.
    out.flush();
    return static_cast<bool>(out);
}
