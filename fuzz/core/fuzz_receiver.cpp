// The receiver's frame parser fed arbitrary datagram sequences, with what the receiver does with
// the frames: measurement payloads decoded into a sample ring that readers take from, resize
// and copy in the order the input gives. No thread and no byte ring: the parser, the decoder and
// the ring are driven directly, as the receiver's worker drives them.
//
// Besides the sanitizers, it checks what must hold whatever the controller sends: a frame's
// payload is what its length announces, a sample holds one value per channel of its mask, a read
// never writes more than it was given room for, a frame that follows the input is still found
// (the parser kept the frame boundaries), and a second parser fed the same bytes one at a time
// hands out the same frames (a frame taken in one step equals the frame taken in pieces).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "FrameBoundaryTracker.h"
#include "KVCtrlCmd.h"
#include "ReceiverScript.h"
#include "ZRQVBatchRing.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVFrameParser.h"

using namespace fuzzreceiver;

namespace {

constexpr int kReadRoom = 256;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "receiver fuzz check failed: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

void checkSamples(const std::vector<ZRQVSampleBatch>& samples, int got) {
    check(got >= 0 && static_cast<std::size_t>(got) == samples.size(),
          "sample count differs from the samples handed out");
    for (const ZRQVSampleBatch& sample : samples) {
        check(sample.valueCount() == std::popcount(sample.channelMask()),
              "sample with a value count other than its channel count");
    }
}

// A heartbeat reply of a device id no input is likely to carry.
std::string markerFrame(std::int32_t id) {
    const auto uid = static_cast<std::uint32_t>(id);
    return std::string{'\x3F',
                       '\xF3',
                       '\x00',
                       '\x09',
                       static_cast<char>(uid >> 24),
                       static_cast<char>(uid >> 16),
                       static_cast<char>(uid >> 8),
                       static_cast<char>(uid),
                       '\x0A',
                       '\x04',
                       '\x00',
                       '\x00',
                       '\x00'};
}

// A frame as the parser hands it out, kept beyond the next parse.
struct SeenFrame {
    int length;
    std::int32_t deviceId;
    std::uint16_t cmd;
    std::uint8_t status;
    std::string payload;
    std::uint8_t trailer[2];

    static SeenFrame of(const ZRQVFrameParser::Frame& f) {
        return {f.length,
                f.deviceId,
                f.cmd,
                f.status,
                std::string(f.payload),
                {f.trailer[0], f.trailer[1]}};
    }
    bool operator==(const SeenFrame&) const = default;
};

class Driver {
  public:
    Driver(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(size), m_ring(data[2]), m_acquiring((data[0] & kAcquiring) != 0) {}

    void run() {
        m_at = kSetupSize;
        while (m_at < m_size) {
            const std::uint8_t tag = m_data[m_at++];
            if (tag < 0x80) {
                datagram(tag);
                continue;
            }
            switch (tag) {
                case kTakeSamples:
                    read(ZRQVBatchRing::ReadMode::Oldest, next());
                    break;
                case kCopySamples: {
                    const std::uint8_t n = next();
                    std::vector<ZRQVSampleBatch> samples;
                    checkSamples(samples, m_ring.copyNewest(n, samples));
                    ZRQVSampleBatch latest{};
                    if (m_ring.latest(latest)) {
                        checkSamples({latest}, 1);
                    }
                    read(ZRQVBatchRing::ReadMode::Newest, n);
                    break;
                }
                case kToggleAcquiring:
                    m_acquiring = !m_acquiring;
                    break;
                case kResizeRing:
                    m_ring.resize(next());
                    break;
                case kSync:
                    sync();
                    break;
                case kAwait:
                    m_at += 2;
                    break;
                case kTake:
                case kCallback:
                case kCallbackSize:
                    ++m_at;
                    break;
                default:
                    break;
            }
        }
    }

    // Feeds what completes the open frame, then a marker frame: the parser must hand out the
    // marker, so every byte before it was framed as the receiver frames it.
    void sync() {
        static std::uint32_t markers = 0;
        const auto id = static_cast<std::int32_t>(0x5A5A0000u | (++markers & 0xFFFFu));
        const std::string tail = m_tracker.completion() + markerFrame(id);
        m_tracker = FrameBoundaryTracker();
        m_markerSeen = false;
        m_marker = id;
        feed(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
        check(m_markerSeen, "frame after the input never parsed");
    }

    void finish() {
        std::vector<ZRQVSampleBatch> samples;
        checkSamples(samples, m_ring.takeAll(samples));
    }

  private:
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

    void datagram(std::uint8_t tag) {
        const std::size_t declared = (std::size_t{tag} << 8) | next();
        const std::size_t length = std::min(declared, m_size - m_at);
        const std::uint8_t* bytes = m_data + m_at;
        m_at += length;
        if (length == 0 || length > kMaxDatagram) {
            return;  // the socket delivers no empty datagram
        }
        const std::uint64_t framesBefore = m_tracker.frames();
        const std::uint64_t parsedBefore = m_parsedFrames;
        m_tracker.feed(bytes, length);
        feed(bytes, length);
        check(m_parsedFrames - parsedBefore == m_tracker.frames() - framesBefore,
              "parser handed out another number of frames than the datagram held");
    }

    void feed(const std::uint8_t* bytes, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i) {
            check(m_byteParser.parse(bytes + i, 1) == 1, "parser fed one byte consumed none");
            if (m_byteParser.frameReady()) {
                m_byByte.push_back(SeenFrame::of(m_byteParser.frame()));
            }
        }
        std::size_t offset = 0;
        while (offset < length) {
            const std::size_t used = m_parser.parse(bytes + offset, length - offset);
            check(used > 0 && used <= length - offset, "parser consumed nothing or too much");
            offset += used;
            if (m_parser.frameReady()) {
                check(!m_byByte.empty() && m_byByte.front() == SeenFrame::of(m_parser.frame()),
                      "frame differs from the one parsed byte by byte");
                m_byByte.pop_front();
                ++m_parsedFrames;
                handle(m_parser.frame());
            }
        }
        check(m_byByte.empty(), "frame parsed byte by byte only");
    }

    void handle(const ZRQVFrameParser::Frame& frame) {
        check(frame.length >= zrqv::kReplyLengthExtra &&
                  frame.payload.size() ==
                      static_cast<std::size_t>(frame.length - zrqv::kReplyLengthExtra),
              "frame payload does not match its length");
        if (frame.deviceId == m_marker && frame.cmd == zrqv::kCmdHeartbeat) {
            m_markerSeen = true;
        }
        if (frame.cmd == zrqv::kCmdDataOutputOn && m_acquiring &&
            ZRQVDeviceReceiver::decodeMeasureFrame(frame.payload, m_decoded)) {
            checkSamples(m_decoded, static_cast<int>(m_decoded.size()));
            m_ring.push(m_decoded.data(), static_cast<int>(m_decoded.size()));
        }
    }

    void read(ZRQVBatchRing::ReadMode mode, int room) {
        std::vector<ZRQV_DataNode> nodes(kReadRoom + 1, ZRQV_DataNode{-7, 0.0});
        const int max = std::min(room, kReadRoom);
        const ZRQVBatchRing::ReadResult result = m_ring.read(mode, max, nullptr, nodes.data());
        check(result.written >= 0 && result.written <= max, "read wrote more than its room");
        check(nodes[static_cast<std::size_t>(max)].channel == -7, "read wrote past its room");
        for (int i = 0; i < result.written; ++i) {
            const int channel = nodes[static_cast<std::size_t>(i)].channel;
            check(channel >= 0 && channel < ZRQVSampleBatch::kMaxChannels,
                  "node of a channel outside the mask");
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    ZRQVFrameParser m_parser;
    ZRQVFrameParser m_byteParser;  // the same bytes one at a time
    std::deque<SeenFrame> m_byByte;
    std::uint64_t m_parsedFrames = 0;
    FrameBoundaryTracker m_tracker;
    ZRQVBatchRing m_ring;
    std::vector<ZRQVSampleBatch> m_decoded;
    bool m_acquiring;
    std::int32_t m_marker = 0;
    bool m_markerSeen = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kSetupSize) {
        return 0;
    }
    Driver driver(data, size);
    driver.run();
    driver.sync();
    driver.finish();
    return 0;
}
