#include "ZRQVFrameParser.h"

#include <algorithm>

#include "KVCtrlCmd.h"
#include "KVSharedConstants.h"
#include "ZRQVLogger.h"

namespace {

constexpr std::size_t kPayloadReserve = 2048;  // a datagram's worth
constexpr int kTrailerBytes = 2;

const auto kHeadFirst = static_cast<std::uint8_t>(ZRQV_FRAME_HEAD[0]);
const auto kHeadSecond = static_cast<std::uint8_t>(ZRQV_FRAME_HEAD[1]);

void reportHeadError(std::uint8_t byte, const char* text) {
    ZRQVLogger& logger = ZRQVLogger::instance();
    logger.print("%02X ", byte);
    logger.print("%s", text);
}

}  // namespace

ZRQVFrameParser::ZRQVFrameParser() {
    m_frame.payload.reserve(kPayloadReserve);
}

void ZRQVFrameParser::startFrame() {
    // A payload moved out by the last frame's handler leaves an empty string behind.
    m_frame.payload.clear();
    if (m_frame.payload.capacity() < kPayloadReserve) {
        m_frame.payload.reserve(kPayloadReserve);
    }
    m_frame.length = 0;
    m_frame.deviceId = 0;
    m_frame.cmd = 0;
    m_frame.status = 0;
    m_fieldBytes = 0;
    m_remaining = 0;
}

std::size_t ZRQVFrameParser::parse(const std::uint8_t* bytes, std::size_t length) {
    m_ready = false;
    std::size_t i = 0;
    while (i < length) {
        const std::uint8_t b = bytes[i];
        switch (m_state) {
            case State::HeadFirst:
                startFrame();
                if (b == kHeadFirst) {
                    m_state = State::HeadSecond;
                } else {
                    reportHeadError(b, "FRAME HEAD1 ERROR !\n");
                }
                ++i;
                break;
            case State::HeadSecond:
                if (b == kHeadSecond) {
                    m_state = State::LengthHigh;
                } else {
                    reportHeadError(b, "FRAME HEAD2 ERROR !\n");
                    m_state = State::HeadFirst;
                }
                ++i;
                break;
            case State::LengthHigh:
                m_frame.length = b << 8;
                m_state = State::LengthLow;
                ++i;
                break;
            case State::LengthLow:
                m_frame.length += b;
                ++i;
                // A length below 9 leaves no room for id, command, status and the trailing
                // bytes: no frame can have it, so it is dropped rather than followed.
                if (m_frame.length < zrqv::kReplyLengthExtra) {
                    m_state = State::HeadFirst;
                } else {
                    m_remaining = m_frame.length;
                    m_state = State::DeviceId;
                }
                break;
            case State::DeviceId:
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
                --m_remaining;
                m_frame.cmd = static_cast<std::uint16_t>((m_frame.cmd << 8) | b);
                if (++m_fieldBytes == 2) {
                    m_fieldBytes = 0;
                    m_state = State::Status;
                }
                ++i;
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
                m_frame.payload.append(reinterpret_cast<const char*>(bytes + i), n);
                m_remaining -= static_cast<int>(n);
                i += n;
                if (m_remaining == kTrailerBytes) {
                    m_state = State::TrailerFirst;
                }
                break;
            }
            case State::TrailerFirst:
                m_state = State::TrailerSecond;
                ++i;
                break;
            case State::TrailerSecond:
                m_state = State::HeadFirst;
                m_ready = true;
                return i + 1;
        }
    }
    return i;
}
