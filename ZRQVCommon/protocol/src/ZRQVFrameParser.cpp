#include "ZRQVFrameParser.h"

#include <algorithm>
#include <cstdio>

#include "KVClock.h"
#include "KVCtrlCmd.h"
#include "KVSharedConstants.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVLogger.h"

namespace {

constexpr std::size_t kPayloadReserve = 2048;  // a datagram's worth
constexpr int kTrailerBytes = 2;
constexpr int kHeadAndLengthBytes = 4;

const auto kHeadFirst = static_cast<std::uint8_t>(ZRQV_FRAME_HEAD[0]);
const auto kHeadSecond = static_cast<std::uint8_t>(ZRQV_FRAME_HEAD[1]);

std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

bool trailerIs(std::uint16_t crc, std::uint8_t high, std::uint8_t low) {
    return crc == ((high << 8) | low);
}

}  // namespace

void ZRQVFrameParser::addStray(std::uint8_t byte) {
    if (m_stray.shown < kStrayBytesShown) {
        m_stray.first[m_stray.shown++] = byte;
    }
    ++m_stray.count;
}

void ZRQVFrameParser::onFrameHead() {
    reportIfDue();
}

void ZRQVFrameParser::reportIfDue() {
    if (hasPendingReport() && KVClock::readMilliseconds(m_clock) >= reportDueMs()) {
        reportPending();
    }
}

void ZRQVFrameParser::countUnaskedFrame(std::int32_t deviceId, std::uint16_t cmd) {
    ++m_unasked.count;
    m_unasked.lastDeviceId = deviceId;
    const std::uint16_t* const begin = m_unasked.code;
    const std::uint16_t* const end = begin + m_unasked.codes;
    if (std::find(begin, end, cmd) == end) {
        if (m_unasked.codes < kUnaskedCodesShown) {
            m_unasked.code[m_unasked.codes++] = cmd;
        } else {
            m_unasked.moreCodes = true;
        }
    }
    reportIfDue();
}

void ZRQVFrameParser::reportPending() {
    if (!hasPendingReport()) {
        return;
    }
    printStrayLine();
    printUnaskedLine();
    m_lastReportMs = KVClock::readMilliseconds(m_clock);
}

void ZRQVFrameParser::printStrayLine() {
    if (!hasStrayBytes()) {
        return;
    }
    // One print: the line reaches the sink whole, whatever else prints meanwhile.
    char shown[kStrayBytesShown * 3 + 4] = {};
    int at = 0;
    for (int i = 0; i < m_stray.shown; ++i) {
        at += std::snprintf(shown + at, sizeof shown - static_cast<std::size_t>(at), " %02X",
                            m_stray.first[i]);
    }
    const bool more = m_stray.count > static_cast<std::uint64_t>(m_stray.shown);
    ZRQVLogger::instance().print("FRAME HEAD%d ERROR ! %llu %s:%s%s\n",
                                 m_stray.afterFirstHead ? 2 : 1,
                                 static_cast<unsigned long long>(m_stray.count),
                                 m_stray.count == 1 ? "byte" : "bytes", shown, more ? " ..." : "");
    m_stray = StrayRun{};
}

void ZRQVFrameParser::printUnaskedLine() {
    if (m_unasked.count == 0) {
        return;
    }
    char codes[kUnaskedCodesShown * 5 + 4] = {};
    int at = 0;
    for (int i = 0; i < m_unasked.codes; ++i) {
        at += std::snprintf(codes + at, sizeof codes - static_cast<std::size_t>(at), " %04X",
                            m_unasked.code[i]);
    }
    ZRQVLogger::instance().print("Command return from %d not asked for: %llu %s, command%s%s%s\n",
                                 static_cast<int>(m_unasked.lastDeviceId),
                                 static_cast<unsigned long long>(m_unasked.count),
                                 m_unasked.count == 1 ? "frame" : "frames",
                                 m_unasked.codes == 1 && !m_unasked.moreCodes ? "" : "s", codes,
                                 m_unasked.moreCodes ? " ..." : "");
    m_unasked = UnaskedFrames{};
}

void ZRQVFrameParser::dropPartialFrame() {
    switch (m_state) {
        case State::HeadFirst:
            return;
        case State::HeadSecond:
        case State::LengthHigh:
        case State::LengthLow:
            // No length known yet: the head bytes that came are stray bytes like any other.
            if (!hasStrayBytes()) {
                m_stray.afterFirstHead = m_state == State::HeadSecond;
            }
            addStray(kHeadFirst);
            if (m_state != State::HeadSecond) {
                addStray(kHeadSecond);
            }
            if (m_state == State::LengthLow) {
                addStray(static_cast<std::uint8_t>(m_frame.length >> 8));
            }
            break;
        default: {
            // Head and length field, then what came of the rest.
            const int whole = 4 + m_frame.length;
            ZRQVLogger::instance().print("FRAME DROPPED ! %d of %d bytes came\n",
                                         whole - m_remaining, whole);
            break;
        }
    }
    m_headBytes = 0;
    m_state = State::HeadFirst;
    m_again.clear();
    m_againAt = 0;
}

void ZRQVFrameParser::noteTaken() {
    ++m_framesTaken;
    if (!m_frame.crcHeld) {
        // Taken only while not checked.
        ++m_untrustedFrames;
        m_rowLength = 0;
        return;
    }
    // Whatever else it shows, it came through the line whole; but a row long enough to fail ends
    // only with as many frames that hold in a row, or a whole heartbeat reply between the data
    // frames of a line that damages the longer frames would call the line sound every 800 ms.
    if (m_failedInARow < kFailedFramesToFail || ++m_heldAfterFailing >= kFailedFramesToFail) {
        endFailures();
    }
    if (!m_checksCrc) {
        countTowardsTrust(
            static_cast<std::uint16_t>((m_frame.trailer[0] << 8) | m_frame.trailer[1]));
    }
}

void ZRQVFrameParser::countTowardsTrust(std::uint16_t crc) {
    const std::uint16_t* const row = m_rowCrcs;
    if (std::find(row, row + m_rowLength, crc) != row + m_rowLength) {
        return;  // a repeat is no new evidence
    }
    if (m_rowLength + 1 == kFramesToTrustCrc) {
        m_checksCrc = true;
        m_rowLength = 0;
        return;
    }
    m_rowCrcs[m_rowLength++] = crc;
}

void ZRQVFrameParser::noteCrcFailed(std::uint16_t cmd) {
    if (m_linked && cmd != m_awaitedCode && cmd != m_requestCode && cmd != zrqv::kCmdHeartbeat &&
        cmd != zrqv::kCmdDataOutputOn && cmd != zrqv::kCmdPixelFrame) {
        return;
    }
    m_heldAfterFailing = 0;
    if (m_failedInARow++ == 0) {
        m_failingSinceMs = KVClock::readMilliseconds(m_clock);
    }
}

void ZRQVFrameParser::endFailures() {
    m_failedInARow = 0;
    m_heldAfterFailing = 0;
}

void ZRQVFrameParser::judgeAfresh() {
    m_checksCrc = false;
    m_rowLength = 0;
    m_untrustedFrames = 0;
    endFailures();
}

ZRQVFrameParser::ZRQVFrameParser(const KVClock* clock) : m_clock(clock) {
    m_pieces.reserve(kPayloadReserve);
}

void ZRQVFrameParser::startFrame() {
    m_pieces.clear();
    m_frame.payload = {};
    m_frame.length = 0;
    m_frame.deviceId = 0;
    m_frame.cmd = 0;
    m_frame.status = 0;
    m_frame.trailer[0] = 0;
    m_frame.trailer[1] = 0;
    m_frame.crcHeld = false;
    m_fieldBytes = 0;
    m_remaining = 0;
    m_headBytes = 0;
}

ZRQVFrameParser::Head ZRQVFrameParser::judgeHead(const std::uint8_t* bytes, std::size_t length,
                                                 bool datagramEnd, std::size_t& frameBytes,
                                                 bool& crcHeld) const {
    // A lone first head byte, or a head whose length field has not come yet, is left to the
    // byte-by-byte states.
    if (length < kHeadAndLengthBytes || bytes[1] != kHeadSecond) {
        return Head::Partial;
    }
    const int frameLength = (bytes[2] << 8) | bytes[3];
    // A length below 9 leaves no room for id, command, status and the trailing bytes, and a
    // controller sends every frame in one datagram of at most kMaxFrameBytes: such a head is
    // dropped rather than followed, or a made-up length would swallow up to 64 KiB of the frames
    // after it, the replies of a quiet controller for minutes.
    if (frameLength < zrqv::kReplyLengthExtra ||
        frameLength > kMaxFrameBytes - kHeadAndLengthBytes) {
        return Head::Stray;
    }
    if (length >= kHeadAndLengthBytes + 6 &&
        foreignDevice(static_cast<std::int32_t>(readU32(bytes + 4)),
                      static_cast<std::uint16_t>((bytes[8] << 8) | bytes[9]))) {
        return Head::Stray;
    }
    const auto whole = static_cast<std::size_t>(kHeadAndLengthBytes + frameLength);
    if (whole > length) {
        return Head::Partial;  // runs on into the bytes that follow (the next datagram)
    }
    const std::uint8_t* const trailer = bytes + whole - kTrailerBytes;
    crcHeld = trailerIs(
        zrqv::crc16(bytes + kHeadAndLengthBytes, whole - kHeadAndLengthBytes - kTrailerBytes),
        trailer[0], trailer[1]);
    if (!crcHeld) {
        if (m_checksCrc) {
            return Head::CrcFailed;
        }
        // Inside a datagram a controller's frame is followed by its end or by the next frame,
        // whose head may be cut by the datagram's end after its first byte.
        if (datagramEnd && whole != length &&
            (bytes[whole] != kHeadFirst ||
             (whole + 1 < length && bytes[whole + 1] != kHeadSecond))) {
            return Head::Stray;
        }
    }
    frameBytes = whole;
    return Head::Whole;
}

std::size_t ZRQVFrameParser::refuseHead(std::size_t taken) {
    // The bytes after the first head byte: those of the head, and of a frame refused at its end
    // (its CRC failed) all the rest.
    const bool atEnd = m_state == State::TrailerSecond;
    const std::size_t after =
        static_cast<std::size_t>(m_headBytes - 1) + (atEnd ? 1 + m_pieces.size() + 2 : 0);
    const std::size_t here = std::min(after, taken);
    const std::size_t earlier = after - here;
    if (earlier > 0) {
        // Bytes of earlier parses. Given back only from the caller's bytes: a head that begins
        // among bytes given back ends there or in the caller's, so all of them are in this scan.
        m_again.assign(reinterpret_cast<const char*>(m_head + 1),
                       static_cast<std::size_t>(m_headBytes - 1));
        if (atEnd) {
            m_again.push_back(static_cast<char>(m_frame.status));
            m_again += m_pieces;
            m_again.push_back(static_cast<char>(m_frame.trailer[0]));
            m_again.push_back(static_cast<char>(m_frame.trailer[1]));
        }
        m_again.resize(earlier);
        m_againAt = 0;
    }
    m_headBytes = 0;
    m_state = State::HeadFirst;
    addStray(kHeadFirst);
    return here;
}

void ZRQVFrameParser::takeWholeFrame(const std::uint8_t* bytes, std::size_t frameBytes,
                                     bool crcHeld) {
    // What the byte-by-byte states leave behind for such a frame, field by field.
    startFrame();
    onFrameHead();
    m_frame.length = static_cast<int>(frameBytes) - kHeadAndLengthBytes;
    m_frame.deviceId = static_cast<std::int32_t>(readU32(bytes + 4));
    m_frame.cmd = static_cast<std::uint16_t>((bytes[8] << 8) | bytes[9]);
    m_frame.status = bytes[10];
    constexpr std::size_t kPayloadStart = kHeadAndLengthBytes + 7;  // id, command, status
    m_frame.payload = std::string_view(reinterpret_cast<const char*>(bytes + kPayloadStart),
                                       frameBytes - kPayloadStart - kTrailerBytes);
    m_frame.trailer[0] = bytes[frameBytes - 2];
    m_frame.trailer[1] = bytes[frameBytes - 1];
    m_frame.crcHeld = crcHeld;
    m_ready = true;
    noteTaken();
}

std::size_t ZRQVFrameParser::parse(const std::uint8_t* bytes, std::size_t length,
                                   bool datagramEnd) {
    m_ready = false;
    std::size_t used = 0;
    for (;;) {
        // Bytes given back came before the caller's. Their datagram ended with an earlier parse:
        // a frame among them that runs on continues into the caller's bytes.
        while (hasBytesGivenBack()) {
            m_againAt += scan(reinterpret_cast<const std::uint8_t*>(m_again.data()) + m_againAt,
                              m_again.size() - m_againAt, false);
            if (m_ready) {
                return used;
            }
        }
        if (used == length) {
            return used;
        }
        used += scan(bytes + used, length - used, datagramEnd);
        if (m_ready || !hasBytesGivenBack()) {
            return used;
        }
    }
}

std::size_t ZRQVFrameParser::scan(const std::uint8_t* bytes, std::size_t length, bool datagramEnd) {
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = bytes[i];
        switch (m_state) {
            case State::HeadFirst:
                if (b == kHeadFirst) {
                    std::size_t whole = 0;
                    bool crcHeld = false;
                    const Head head = judgeHead(bytes + i, length - i, datagramEnd, whole, crcHeld);
                    if (head == Head::Whole) {
                        takeWholeFrame(bytes + i, whole, crcHeld);
                        return i + whole;
                    }
                    if (head == Head::Stray || head == Head::CrcFailed) {
                        // A head was seen, as when it comes byte by byte; the search goes on at
                        // the next byte: a real head may lie in what this one would have taken
                        // for its length, id or payload.
                        if (head == Head::CrcFailed) {
                            noteCrcFailed(
                                static_cast<std::uint16_t>((bytes[i + 8] << 8) | bytes[i + 9]));
                        }
                        onFrameHead();
                        addStray(kHeadFirst);
                    } else {
                        startFrame();
                        keepHeadByte(b);
                        m_state = State::HeadSecond;
                    }
                } else {
                    startFrame();
                    addStray(b);
                }
                ++i;
                break;
            case State::HeadSecond:
                if (b == kHeadSecond) {
                    keepHeadByte(b);
                    onFrameHead();
                    m_state = State::LengthHigh;
                    ++i;
                } else {
                    // Only the first head byte is stray: b may be the head of the frame that
                    // follows (3F 3F F3 ...), so it is looked at again.
                    if (!hasStrayBytes()) {
                        m_stray.afterFirstHead = true;
                    }
                    addStray(kHeadFirst);
                    m_headBytes = 0;
                    m_state = State::HeadFirst;
                }
                break;
            case State::LengthHigh:
                keepHeadByte(b);
                m_frame.length = b << 8;
                m_state = State::LengthLow;
                ++i;
                break;
            case State::LengthLow:
                keepHeadByte(b);
                ++i;
                m_frame.length += b;
                // No frame has such a length (see judgeHead).
                if (m_frame.length < zrqv::kReplyLengthExtra ||
                    m_frame.length > kMaxFrameBytes - kHeadAndLengthBytes) {
                    i -= refuseHead(i);
                    if (hasBytesGivenBack()) {
                        return i;
                    }
                    break;
                }
                m_remaining = m_frame.length;
                m_state = State::DeviceId;
                break;
            case State::DeviceId:
                keepHeadByte(b);
                --m_remaining;
                m_frame.deviceId = static_cast<std::int32_t>(
                    (static_cast<std::uint32_t>(m_frame.deviceId) << 8) | b);
                if (++m_fieldBytes == 4) {
                    m_fieldBytes = 0;
                    m_state = State::Command;
                }
                ++i;
                break;
            case State::Command:
                keepHeadByte(b);
                --m_remaining;
                m_frame.cmd = static_cast<std::uint16_t>((m_frame.cmd << 8) | b);
                ++i;
                if (++m_fieldBytes == 2) {
                    m_fieldBytes = 0;
                    m_state = State::Status;
                    if (foreignDevice(m_frame.deviceId, m_frame.cmd)) {
                        i -= refuseHead(i);
                        if (hasBytesGivenBack()) {
                            return i;
                        }
                    }
                }
                break;
            case State::Status:
                m_frame.status = b;
                --m_remaining;
                m_state = m_remaining == kTrailerBytes ? State::TrailerFirst : State::Payload;
                ++i;
                break;
            case State::Payload: {
                // The whole payload part this call holds goes in one piece.
                const std::size_t n =
                    std::min(static_cast<std::size_t>(m_remaining - kTrailerBytes), length - i);
                m_pieces.append(reinterpret_cast<const char*>(bytes + i), n);
                m_remaining -= static_cast<int>(n);
                i += n;
                if (m_remaining == kTrailerBytes) {
                    m_state = State::TrailerFirst;
                }
                break;
            }
            case State::TrailerFirst:
                m_frame.trailer[0] = b;
                m_state = State::TrailerSecond;
                ++i;
                break;
            case State::TrailerSecond: {
                m_frame.trailer[1] = b;
                ++i;
                std::uint16_t crc =
                    zrqv::crc16(m_head + kHeadAndLengthBytes, kHeadBytesKept - kHeadAndLengthBytes);
                crc = zrqv::crc16(&m_frame.status, 1, crc);
                crc = zrqv::crc16(m_pieces.data(), m_pieces.size(), crc);
                const bool crcHeld = trailerIs(crc, m_frame.trailer[0], m_frame.trailer[1]);
                if (!crcHeld && m_checksCrc) {
                    noteCrcFailed(m_frame.cmd);
                    i -= refuseHead(i);
                    if (hasBytesGivenBack()) {
                        return i;
                    }
                    break;
                }
                m_frame.payload = m_pieces;
                m_frame.crcHeld = crcHeld;
                m_state = State::HeadFirst;
                m_ready = true;
                noteTaken();
                return i;
            }
        }
    }
    return i;
}
