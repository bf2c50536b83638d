#include "ZRQVPageBlock.h"

#include <sys/mman.h>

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

void ZRQVPageBlock::release() {
    if (m_data != nullptr) {
        ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
}
