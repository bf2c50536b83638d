#include "WholeLineFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

bool WholeLineFile::write(std::string_view bytes) {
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
            account(bytes.substr(0, bytes.size() - rest.size()));
            return fail(error);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    account(bytes);
    struct stat status {};
    if (::fstat(m_descriptor, &status) == 0 && status.st_nlink == 0) {
        return fail(ENOENT);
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

namespace {

// Line ends in bytes, eight bytes at a time: this runs over every byte a recorder writes, and
// a search per line costs a call for every forty bytes.
std::uint64_t countLineEnds(std::string_view bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
    std::uint64_t count = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        // A byte of x is zero exactly where the byte was a line end. Adding 0x7f to its low
        // seven bits sets its top bit unless they were all zero; or-ing x back in covers a set
        // top bit. No carry crosses into the next byte, so no byte disturbs another.
        const std::uint64_t x = word ^ ('\n' * kOnes);
        const std::uint64_t nonZero = ((x & kLow7) + kLow7) | x;
        // One bit per line end, at the top of its byte; the product adds the eight bytes up
        // in its top byte.
        const std::uint64_t lineEnds = (~nonZero & ~kLow7) >> 7;
        count += (lineEnds * kOnes) >> 56;
    }
    for (; at < bytes.size(); ++at) {
        count += bytes[at] == '\n' ? 1 : 0;
    }
    return count;
}

}  // namespace

void WholeLineFile::account(std::string_view written) {
    const std::uint64_t start = m_size;
    m_size += written.size();
    const std::size_t lastEnd = written.rfind('\n');
    if (lastEnd == std::string_view::npos) {
        return;
    }
    m_wholeSize = start + lastEnd + 1;
    m_lines += countLineEnds(written.substr(0, lastEnd + 1));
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
