#pragma once
// A text file the operator keeps (a recording, a saved table), written so that it never ends in
// a cut line. Every write and the close are checked; on the first failure (disk full, size
// limit, I/O error) the file is cut back to the end of its last whole line and closed, and
// lines() tells how many whole lines it holds. A file whose last name went away while it was
// written (its folder removed) counts as failed too: the writes would go on succeeding into a
// file that nobody can open again.
// The file is written behind the writer: each window of kWriteBehindWindow bytes goes to the
// disk once the next one is full, and leaves the page cache when it is there. A recording of
// gigabytes then runs through a few megabytes of cache instead of taking fresh pages all the
// time (which can cost several times the write itself on a virtual machine whose host takes
// back free memory) and pushing out what the rest of the machine keeps cached.
// Plain C++ and POSIX: the recorder, the column files and the application's saves share it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class WholeLineFile {
  public:
    enum class OpenMode {
        CreateNew,  // fails with EEXIST when the name is taken
        Replace,    // an existing file is emptied
    };

    WholeLineFile() = default;
    ~WholeLineFile();
    WholeLineFile(const WholeLineFile&) = delete;
    WholeLineFile& operator=(const WholeLineFile&) = delete;

    // False with error() set when the file cannot be opened. Closes a file still open first.
    bool open(const std::string& path, OpenMode mode);
    // The bytes need not end a line: the next write may finish it. False once the file failed.
    // A writer that knows how many line ends the bytes hold (the recorder counts its rows) gives
    // their number, which spares a scan of every byte.
    bool write(std::string_view bytes, std::optional<std::uint64_t> lineEnds = std::nullopt);
    // False when the file failed before or its close fails; a file never opened closes true.
    bool close();

    bool isOpen() const { return m_descriptor >= 0; }
    bool failed() const { return m_error != 0; }
    // errno of the first failure, 0 while none.
    int error() const { return m_error; }
    // The system's text for error() (strerror), empty while none.
    std::string errorText() const;
    // Whole lines in the file.
    std::uint64_t lines() const { return m_lines; }
    const std::string& path() const { return m_path; }

    static constexpr std::uint64_t kWriteBehindWindow = 8u << 20;

  private:
    // Sends full windows behind the newest one to the disk and drops them from the cache; false
    // when a window could not be written out (the file has failed).
    bool writeBehind();
    // Counts the line ends of written unless the writer gave their number.
    void account(std::string_view written, std::optional<std::uint64_t> lineEnds);
    bool fail(int error);

    int m_descriptor = -1;
    int m_error = 0;
    std::uint64_t m_size = 0;       // bytes in the file
    std::uint64_t m_wholeSize = 0;  // bytes up to and including the last line end
    std::uint64_t m_lines = 0;
    std::uint64_t m_writtenBehind = 0;  // bytes before this are on disk and out of the cache
    bool m_writeBehind = true;          // false once the file turned the hints down
    std::string m_path;
};
