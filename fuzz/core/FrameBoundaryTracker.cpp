#include "FrameBoundaryTracker.h"

#include "KVCtrlCmd.h"
#include "ZRQVFrameParser.h"

namespace {
constexpr std::uint8_t kHeadFirst = 0x3F;
constexpr std::uint8_t kHeadSecond = 0xF3;
constexpr std::size_t kHeadAndLength = 4;
// Head, length, id and command: what a linked receiver needs to see before it takes a head.
constexpr std::size_t kHeadToCommand = 10;
// Id, code, status and the two trailing bytes: no frame is shorter.
constexpr std::uint32_t kMinFrameLength = 9;
// A frame with its head and length fills one datagram at most.
constexpr std::uint32_t kMaxFrameLength = ZRQVFrameParser::kMaxFrameBytes - kHeadAndLength;
}  // namespace

void FrameBoundaryTracker::judgeAfresh() {
    m_checksCrc = false;
    m_row.clear();
}

void FrameBoundaryTracker::setLink(bool linked, std::int32_t linkedId, int awaitedCode) {
    m_linked = linked;
    m_linkedId = linkedId;
    m_awaitedCode = awaitedCode;
}

void FrameBoundaryTracker::append(const std::uint8_t* bytes, std::size_t length,
                                  std::uint32_t datagram) {
    for (std::size_t i = 0; i < length; ++i) {
        m_pending.push_back({bytes[i], datagram});
    }
}

void FrameBoundaryTracker::feed(const std::uint8_t* bytes, std::size_t length, bool datagram) {
    // A datagram comes whole: its end is known before any head in it is decided.
    append(bytes, length, datagram ? ++m_datagrams : 0);
    settle();
}

FrameBoundaryTracker::Decision FrameBoundaryTracker::decide(std::size_t& frameBytes, bool& crcHeld,
                                                            std::uint16_t& crc) {
    const std::size_t n = m_pending.size();
    const auto at = [this](std::size_t i) { return m_pending[i].value; };
    if (n < 2) {
        return Decision::Wait;
    }
    if (at(1) != kHeadSecond) {
        return Decision::Stray;
    }
    if (n < kHeadAndLength) {
        return Decision::Wait;
    }
    const std::uint32_t length = (std::uint32_t{at(2)} << 8) | at(3);
    if (length < kMinFrameLength || length > kMaxFrameLength) {
        return Decision::Stray;
    }
    // The id is judged under the link in force when its bytes come, as the parser judges it.
    if (!m_frontIdJudged) {
        if (n < kHeadToCommand) {
            if (m_linked) {
                return Decision::Wait;
            }
        } else {
            const auto id = static_cast<std::int32_t>((std::uint32_t{at(4)} << 24) |
                                                      (std::uint32_t{at(5)} << 16) |
                                                      (std::uint32_t{at(6)} << 8) | at(7));
            const int code = (at(8) << 8) | at(9);
            // An answer to a search (0x0A01) is taken whoever sends it.
            if (m_linked && id != m_linkedId && code != m_awaitedCode && code != 0x0A01) {
                return Decision::Stray;
            }
            m_frontIdJudged = true;
        }
    }
    const std::size_t whole = kHeadAndLength + length;
    if (n < whole) {
        return Decision::Wait;
    }
    crc = 0xFFFF;
    for (std::size_t i = kHeadAndLength; i + 2 < whole; ++i) {
        const std::uint8_t byte = at(i);
        crc = zrqv::crc16(&byte, 1, crc);
    }
    crcHeld = crc == ((at(whole - 2) << 8) | at(whole - 1));
    if (crcHeld) {
        frameBytes = whole;
        return Decision::Take;
    }
    if (m_checksCrc) {
        return Decision::Stray;
    }
    // A frame that lies whole in one datagram ends at its end or right before the next head.
    const std::uint32_t datagram = m_pending[0].datagram;
    const auto inDatagram = [&](std::size_t i) {
        return i < n && m_pending[i].datagram == datagram;
    };
    if (datagram != 0 && inDatagram(whole - 1) && inDatagram(whole) &&
        (at(whole) != kHeadFirst || (inDatagram(whole + 1) && at(whole + 1) != kHeadSecond))) {
        return Decision::Stray;
    }
    frameBytes = whole;
    return Decision::Take;
}

void FrameBoundaryTracker::settle() {
    for (;;) {
        while (!m_pending.empty() && m_pending.front().value != kHeadFirst) {
            m_pending.pop_front();
        }
        if (m_pending.empty()) {
            return;
        }
        std::size_t frameBytes = 0;
        bool crcHeld = false;
        std::uint16_t crc = 0;
        const Decision decision = decide(frameBytes, crcHeld, crc);
        if (decision != Decision::Wait) {
            m_frontIdJudged = false;
        }
        switch (decision) {
            case Decision::Wait:
                return;
            case Decision::Stray:
                m_pending.pop_front();  // the search goes on at the next byte
                break;
            case Decision::Take:
                m_pending.erase(m_pending.begin(),
                                m_pending.begin() + static_cast<std::ptrdiff_t>(frameBytes));
                ++m_frames;
                noteTaken(crcHeld, crc);
                break;
        }
    }
}

void FrameBoundaryTracker::noteTaken(bool crcHeld, std::uint16_t crc) {
    if (m_checksCrc) {
        return;
    }
    if (!crcHeld) {
        m_row.clear();
        return;
    }
    for (const std::uint16_t counted : m_row) {
        if (counted == crc) {
            return;
        }
    }
    m_row.push_back(crc);
    if (m_row.size() >= static_cast<std::size_t>(ZRQVFrameParser::kFramesToTrustCrc)) {
        m_checksCrc = true;
        m_row.clear();
    }
}

std::size_t FrameBoundaryTracker::bytesToDecide() const {
    const std::size_t n = m_pending.size();
    if (n < kHeadAndLength) {
        return kHeadAndLength - n;  // with zeros, the length field (or the head) is refused
    }
    if (m_linked && !m_frontIdJudged && n < kHeadToCommand) {
        return kHeadToCommand - n;
    }
    const std::uint32_t length = (std::uint32_t{m_pending[2].value} << 8) | m_pending[3].value;
    return kHeadAndLength + length - n;
}

std::string FrameBoundaryTracker::completion() const {
    // Zeros never start a head, so each round decides the head at the front, and a head found
    // behind a refused one is decided in a later round.
    FrameBoundaryTracker rest = *this;
    const std::uint32_t tail = rest.m_datagrams + 1;
    std::string zeros;
    while (!rest.m_pending.empty()) {
        const std::size_t more = rest.bytesToDecide();
        for (std::size_t i = 0; i < more; ++i) {
            rest.m_pending.push_back({0, m_datagrams == 0 ? 0u : tail});
        }
        zeros.append(more, '\0');
        rest.settle();
    }
    return zeros;
}
