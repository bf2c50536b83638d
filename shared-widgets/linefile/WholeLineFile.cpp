#include "WholeLineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

WholeLineFile::~WholeLineFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

bool WholeLineFile::open(const std::string& path, OpenMode mode) {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
    m_descriptor = -1;
    m_error = 0;
    m_size = 0;
    m_wholeSize = 0;
    m_lines = 0;
    m_writtenBehind = 0;
    m_writeBehind = true;
    m_path = path;
    const int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (mode == OpenMode::CreateNew ? O_EXCL : O_TRUNC);
    do {
        m_descriptor = ::open(path.c_str(), flags, 0666);
    } while (m_descriptor < 0 && errno == EINTR);
    if (m_descriptor < 0) {
        m_error = errno;
        return false;
    }
    return true;
}

bool WholeLineFile::write(std::string_view bytes, std::optional<std::uint64_t> lineEnds) {
    if (m_descriptor < 0) {
        return false;
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t written = ::write(m_descriptor, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A short write is followed by one that fails: the first error names the cause.
            const int error = written < 0 ? errno : EIO;
            account(bytes.substr(0, bytes.size() - rest.size()), std::nullopt);
            return fail(error);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    account(bytes, lineEnds);
    struct stat status {};
    if (::fstat(m_descriptor, &status) == 0 && status.st_nlink == 0) {
        return fail(ENOENT);
    }
    return writeBehind();
}

// A file that does not take the hints (a device, a file system without them) is written as
// usual. A window that could not be written out is lost data, and the file fails with the
// system's reason like a failed write.
bool WholeLineFile::writeBehind() {
    while (m_writeBehind && m_size - m_writtenBehind >= 2 * kWriteBehindWindow) {
        const auto older = static_cast<off_t>(m_writtenBehind);
        const auto newer = static_cast<off_t>(m_writtenBehind + kWriteBehindWindow);
        const auto window = static_cast<off_t>(kWriteBehindWindow);
        // The newer window starts on its way; the older one, started a window ago, is waited
        // for (it is usually there already) and then leaves the cache.
        ::sync_file_range(m_descriptor, newer, window, SYNC_FILE_RANGE_WRITE);
        if (::sync_file_range(m_descriptor, older, window,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            const int error = errno;
            if (error == EINTR) {
                return true;  // the next write waits again
            }
            if (error == ESPIPE || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
                m_writeBehind = false;
                return true;
            }
            return fail(error);
        }
        ::posix_fadvise(m_descriptor, older, window, POSIX_FADV_DONTNEED);
        m_writtenBehind += kWriteBehindWindow;
    }
    return true;
}

bool WholeLineFile::close() {
    if (m_descriptor < 0) {
        return !failed();
    }
    const int result = ::close(m_descriptor);
    m_descriptor = -1;
    // After EINTR the descriptor is gone all the same on Linux, and nothing was lost.
    if (result != 0 && errno != EINTR && !failed()) {
        m_error = errno;
    }
    return !failed();
}

std::string WholeLineFile::errorText() const {
    return m_error == 0 ? std::string() : std::string(std::strerror(m_error));
}

void WholeLineFile::account(std::string_view written, std::optional<std::uint64_t> lineEnds) {
    const std::uint64_t start = m_size;
    m_size += written.size();
    const std::size_t lastEnd = written.rfind('\n');
    if (lastEnd == std::string_view::npos) {
        return;
    }
    m_wholeSize = start + lastEnd + 1;
    if (lineEnds) {
        assert(static_cast<std::uint64_t>(std::count(written.begin(), written.end(), '\n')) ==
               *lineEnds);
        m_lines += *lineEnds;
        return;
    }
    // memchr scans many bytes per step; a plain count goes byte by byte.
    const char* at = written.data();
    const char* const end = at + lastEnd + 1;
    while (at < end) {
        at =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))) + 1;
        ++m_lines;
    }
}

bool WholeLineFile::fail(int error) {
    m_error = error;
    if (m_size != m_wholeSize) {
        // Cutting a file shorter needs no space, so it works on a full disk too.
        if (::ftruncate(m_descriptor, static_cast<off_t>(m_wholeSize)) == 0) {
            m_size = m_wholeSize;
        }
    }
    ::close(m_descriptor);
    m_descriptor = -1;
    return false;
}
