// The receiver's frame parser fed arbitrary datagram sequences, with what the receiver does with
// the frames: measurement payloads decoded into a sample ring that readers take from, resize
// and copy in the order the input gives. No thread and no byte ring: the parser, the decoder and
// the ring are driven directly, as the receiver's worker drives them.
//
// The datagrams go to two parsers: one told where each datagram ends, as the UDP receiver's, and
// one fed them as the pieces of a byte stream, as a serial line's reads. The link the input
// switches on and off, and the reply it awaits, go to both.
//
// Besides the sanitizers, it checks what must hold whatever the controller sends: a frame's
// payload is what its length announces, a sample holds one value per channel of its mask, a read
// never writes more than it was given room for, each parser hands out the frames an independent
// tracker of the framing rule finds, datagram by datagram (a head taken only when what follows
// fits it, stray bytes in front of a frame costing that frame nothing), a frame that follows the
// input is still found (the parser kept the frame boundaries), and on the byte stream a third
// parser fed the same bytes one at a time hands out the same frames (a frame taken in one step
// equals the frame taken in pieces).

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

// A heartbeat reply under id with a one-byte payload and its CRC, the payload chosen so that the
// CRC's last byte is not zero: no frame the tracker finishes with zeros ends so, and a parser
// that checks CRCs takes it.
std::string markerFrame(std::int32_t id) {
    const auto uid = static_cast<std::uint32_t>(id);
    std::string frame{'\x3F',
                      '\xF3',
                      '\x00',
                      '\x0A',
                      static_cast<char>(uid >> 24),
                      static_cast<char>(uid >> 16),
                      static_cast<char>(uid >> 8),
                      static_cast<char>(uid),
                      '\x0A',
                      '\x04',
                      '\x00',
                      '\x00'};
    std::uint16_t crc = 0;
    for (int payload = 0; payload < 256; ++payload) {
        frame.back() = static_cast<char>(payload);
        crc = zrqv::crc16(frame.data() + 4, frame.size() - 4);
        if ((crc & 0xFF) != 0) {
            break;
        }
    }
    frame.push_back(static_cast<char>(crc >> 8));
    frame.push_back(static_cast<char>(crc & 0xFF));
    return frame;
}

bool isMarker(const ZRQVFrameParser::Frame& frame, const std::string& marker) {
    const std::size_t n = marker.size();
    return frame.cmd == zrqv::kCmdHeartbeat && frame.length == zrqv::kReplyLengthExtra + 1 &&
           frame.trailer[0] == static_cast<std::uint8_t>(marker[n - 2]) &&
           frame.trailer[1] == static_cast<std::uint8_t>(marker[n - 1]) &&
           frame.payload == std::string_view(marker).substr(n - 3, 1);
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

void checkPayload(const ZRQVFrameParser::Frame& frame) {
    check(frame.length >= zrqv::kReplyLengthExtra &&
              frame.payload.size() ==
                  static_cast<std::size_t>(frame.length - zrqv::kReplyLengthExtra),
          "frame payload does not match its length");
}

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
                case kAwait: {
                    const int high = next();
                    m_awaitedCode = (high << 8) | next();
                    setLink();
                    break;
                }
                case kClearWait:
                    m_awaitedCode = -1;
                    setLink();
                    break;
                case kLink:
                    m_linkedId = next();
                    setLink();
                    break;
                case kJudgeAfresh:
                    m_datagramParser.judgeAfresh();
                    m_streamParser.judgeAfresh();
                    m_byteParser.judgeAfresh();
                    m_datagramTracker.judgeAfresh();
                    m_streamTracker.judgeAfresh();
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

    // Feeds what completes the open frames, then a marker frame: both parsers must hand out the
    // marker, so every byte before it was framed as the receiver frames it.
    void sync() {
        static std::uint32_t markers = 0;
        ++markers;
        const std::int32_t id = m_linkedId != 0
                                    ? m_linkedId
                                    : static_cast<std::int32_t>(0x5A5A0000u | (markers & 0xFFFFu));
        const std::string marker = markerFrame(id);
        const auto* markerBytes = reinterpret_cast<const std::uint8_t*>(marker.data());
        {
            const std::string tail = m_datagramTracker.completion();
            m_marker = id;
            m_markerBytes = marker;
            m_markerSeen = false;
            if (!tail.empty()) {
                feedDatagram(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
            }
            feedDatagram(markerBytes, marker.size());
            check(m_markerSeen, "frame after the input never parsed (datagrams)");
        }
        {
            const std::string tail = m_streamTracker.completion() + marker;
            m_markerSeen = false;
            feedStream(reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
            check(m_markerSeen, "frame after the input never parsed (byte stream)");
        }
        m_marker = 0;
    }

    void finish() {
        std::vector<ZRQVSampleBatch> samples;
        checkSamples(samples, m_ring.takeAll(samples));
    }

  private:
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

    // kLink 0 switches the link off.
    void setLink() {
        const bool linked = m_linkedId != 0;
        m_datagramParser.setLink(linked, m_linkedId, m_awaitedCode);
        m_streamParser.setLink(linked, m_linkedId, m_awaitedCode);
        m_byteParser.setLink(linked, m_linkedId, m_awaitedCode);
        m_datagramTracker.setLink(linked, m_linkedId, m_awaitedCode);
        m_streamTracker.setLink(linked, m_linkedId, m_awaitedCode);
    }

    void datagram(std::uint8_t tag) {
        const std::size_t declared = (std::size_t{tag} << 8) | next();
        const std::size_t length = std::min(declared, m_size - m_at);
        const std::uint8_t* bytes = m_data + m_at;
        m_at += length;
        if (length == 0 || length > kMaxDatagram) {
            return;  // the socket delivers no empty datagram
        }
        feedDatagram(bytes, length);
        feedStream(bytes, length);
    }

    // As the UDP receiver parses a datagram: knowing where it ends.
    void feedDatagram(const std::uint8_t* bytes, std::size_t length) {
        const std::uint64_t expected = m_datagramTracker.frames();
        m_datagramTracker.feed(bytes, length, true);
        std::uint64_t parsed = 0;
        std::size_t offset = 0;
        while (offset < length) {
            const std::size_t used = m_datagramParser.parse(bytes + offset, length - offset, true);
            check((used > 0 || m_datagramParser.frameReady()) && used <= length - offset,
                  "parser consumed nothing and found no frame, or consumed too much");
            offset += used;
            if (m_datagramParser.frameReady()) {
                ++parsed;
                handle(m_datagramParser.frame(), true);
            }
        }
        check(parsed == m_datagramTracker.frames() - expected,
              "parser handed out another number of frames than the datagram held");
    }

    // As a serial line's reads are parsed, and once more byte by byte.
    void feedStream(const std::uint8_t* bytes, std::size_t length) {
        const std::uint64_t expected = m_streamTracker.frames();
        m_streamTracker.feed(bytes, length, false);
        for (std::size_t i = 0; i < length;) {
            const std::size_t used = m_byteParser.parse(bytes + i, 1);
            check(used == 1 || m_byteParser.frameReady(),
                  "parser fed one byte consumed none and found no frame");
            i += used;
            if (m_byteParser.frameReady()) {
                m_byByte.push_back(SeenFrame::of(m_byteParser.frame()));
            }
        }
        std::uint64_t parsed = 0;
        std::size_t offset = 0;
        while (offset < length) {
            const std::size_t used = m_streamParser.parse(bytes + offset, length - offset);
            check((used > 0 || m_streamParser.frameReady()) && used <= length - offset,
                  "parser consumed nothing and found no frame, or consumed too much");
            offset += used;
            if (m_streamParser.frameReady()) {
                check(
                    !m_byByte.empty() && m_byByte.front() == SeenFrame::of(m_streamParser.frame()),
                    "frame differs from the one parsed byte by byte");
                m_byByte.pop_front();
                ++parsed;
                handle(m_streamParser.frame(), false);
            }
        }
        check(m_byByte.empty(), "frame parsed byte by byte only");
        check(parsed == m_streamTracker.frames() - expected,
              "parser handed out another number of frames than the stream piece held");
    }

    void handle(const ZRQVFrameParser::Frame& frame, bool fromDatagrams) {
        checkPayload(frame);
        if (m_marker != 0 && frame.deviceId == m_marker && isMarker(frame, m_markerBytes)) {
            m_markerSeen = true;
        }
        // The ring is the UDP receiver's.
        if (fromDatagrams && frame.cmd == zrqv::kCmdDataOutputOn && m_acquiring &&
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
    ZRQVFrameParser m_datagramParser;
    FrameBoundaryTracker m_datagramTracker;
    ZRQVFrameParser m_streamParser;
    ZRQVFrameParser m_byteParser;  // the stream's bytes one at a time
    FrameBoundaryTracker m_streamTracker;
    std::deque<SeenFrame> m_byByte;
    std::int32_t m_linkedId = 0;
    int m_awaitedCode = -1;
    ZRQVBatchRing m_ring;
    std::vector<ZRQVSampleBatch> m_decoded;
    bool m_acquiring;
    std::int32_t m_marker = 0;
    std::string m_markerBytes;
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
