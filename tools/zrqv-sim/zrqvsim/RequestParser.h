#pragma once
// Splits a byte stream into request frames. A datagram is parsed on its own (a frame cut at its
// end is lost, as on a real controller); a serial line keeps the parser's state across reads.
// Bytes that do not start a frame are skipped one at a time until the next 3F F3.

#include <cstdint>
#include <string>
#include <vector>

#include "zrqvsim/Request.h"

namespace zrqvsim {

class RequestParser {
  public:
    void feed(const char* data, std::size_t size, std::vector<Request>& out);
    void reset() { m_buffer.clear(); }
    std::uint64_t skippedBytes() const { return m_skipped; }

    // The largest length field taken as a frame; a bigger one is read as a false head. The
    // largest request of the command set (a firmware chunk) is far below.
    static constexpr std::size_t kMaxLengthField = 4096;

  private:
    std::string m_buffer;
    std::uint64_t m_skipped = 0;
};

}  // namespace zrqvsim
