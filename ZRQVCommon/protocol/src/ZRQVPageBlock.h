#pragma once
// Anonymous memory of a fixed size whose pages cost nothing until they are written: the system
// commits a page on its first write, and every page goes back to the system when the block is
// released. The rings reserve their whole capacity this way and pay only for the part their
// backlog reaches. (A std::vector would value-initialise every element and so commit every
// page; a heap block may come from memory the allocator already holds, which calloc then
// clears page by page and free keeps.)
//
// The pages read as zero until written.

#include <cstddef>
#include <type_traits>

class ZRQVPageBlock {
  public:
    ZRQVPageBlock() = default;
    // Reserves at least bytes; an empty block when the reservation fails or bytes is 0.
    explicit ZRQVPageBlock(std::size_t bytes);
    ~ZRQVPageBlock();
    ZRQVPageBlock(ZRQVPageBlock&& other) noexcept;
    ZRQVPageBlock& operator=(ZRQVPageBlock&& other) noexcept;
    ZRQVPageBlock(const ZRQVPageBlock&) = delete;
    ZRQVPageBlock& operator=(const ZRQVPageBlock&) = delete;

    explicit operator bool() const { return m_data != nullptr; }
    std::size_t size() const { return m_size; }

    // Gives the pages wholly between the two byte offsets (the last one too when to reaches the
    // block's end) back to the system; they read as zero and are committed again when next
    // written. Nothing else may touch them meanwhile.
    void discard(std::size_t from, std::size_t to);

    // The block as an array of T; T must need no construction.
    template <typename T>
    T* as() const {
        static_assert(std::is_trivial_v<T>);
        return static_cast<T*>(m_data);
    }

  private:
    void release();

    void* m_data = nullptr;
    std::size_t m_size = 0;
};
