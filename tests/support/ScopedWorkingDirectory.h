#pragma once
// Runs a test in a fresh temporary working directory (where the SDK looks for its marker file and
// the heartbeat writes its notes), removed again with everything in it afterwards.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class ScopedWorkingDirectory {
  public:
    ScopedWorkingDirectory() : m_previous(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sdk-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
            std::filesystem::current_path(m_path);
        }
    }
    ~ScopedWorkingDirectory() {
        std::error_code error;
        std::filesystem::current_path(m_previous, error);
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, error);
        }
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

    bool isValid() const { return !m_path.empty(); }
    static void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    }

  private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};
