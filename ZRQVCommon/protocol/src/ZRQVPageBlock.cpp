#include "ZRQVPageBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

ZRQVPageBlock::ZRQVPageBlock(std::size_t bytes) {
    if (bytes == 0) {
        return;
    }
    // No swap is set aside for the reservation: only written pages are ever backed.
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data != MAP_FAILED) {
        m_data = data;
        m_size = bytes;
    }
}

ZRQVPageBlock::~ZRQVPageBlock() {
    release();
}

ZRQVPageBlock::ZRQVPageBlock(ZRQVPageBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

ZRQVPageBlock& ZRQVPageBlock::operator=(ZRQVPageBlock&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void ZRQVPageBlock::discard(std::size_t from, std::size_t to) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Only pages wholly inside the range go; the mapping runs to the end of its last page, so a
    // range that reaches the block's end takes that page too.
    const std::size_t end = std::min(to, m_size);
    const std::size_t first = (from + page - 1) / page * page;
    const std::size_t last = end == m_size ? (end + page - 1) / page * page : end / page * page;
    if (m_data == nullptr || first >= last) {
        return;
    }
    // Advisory: a refusal leaves the pages committed, as they were.
    ::madvise(static_cast<std::uint8_t*>(m_data) + first, last - first, MADV_DONTNEED);
}

void ZRQVPageBlock::release() {
    if (m_data != nullptr) {
        ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
}
