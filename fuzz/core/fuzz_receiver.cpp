// Receiver fed arbitrary datagram sequences: the bytes go through the byte ring to the worker's
// frame parser, which dispatches replies (to a waiting command), measurement frames (into the
// sample ring or the data callbacks) and pixel packets (into the spectrum table), while this
// thread plays the command threads and data readers in the order the input gives.
//
// Besides the sanitizers, it checks what must hold whatever the controller sends: a taken reply
// carries the awaited code and its whole payload, a sample holds one value per channel of its
// mask, the spectrum table never exceeds 1024 pixels, a callback's values all lie in its buffer,
// and a frame that follows the input is still found (the parser kept the frame boundaries).

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FrameBoundaryTracker.h"
#include "KVClock.h"
#include "KVCtrlCmd.h"
#include "ReceiverScript.h"
#include "ZRQVDeviceReceiver.h"

using namespace fuzzreceiver;

namespace {

// Replies the command thread may wait for in one input: each wait can hold the worker for its
// window, so many of them would only slow the fuzzer down.
constexpr int kMaxTakes = 4;
// Far beyond every hold of the receiver (10 ms per reply, 5 ms per spectrum frame).
constexpr int kMarkerTimeoutMs = 20000;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "receiver fuzz check failed: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition) {
        fail(what);
    }
}

volatile double gValueSink;

int onValues(double* values, double count) {
    // Every value is read, so a count beyond the buffer is an overflow the sanitizer sees.
    double sum = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        sum += values[i];
    }
    gValueSink = sum;
    return 0;
}

int onNodes(ZRQV_DataNode* nodes, double count) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        check(nodes[i].channel >= 0 && nodes[i].channel < ZRQVSampleBatch::kMaxChannels,
              "callback node of a channel outside the mask");
        gValueSink = nodes[i].value;
    }
    return 0;
}

void checkSamples(const std::vector<ZRQVSampleBatch>& samples, int got) {
    check(got >= 0 && static_cast<std::size_t>(got) == samples.size(),
          "sample count differs from the samples handed out");
    for (const ZRQVSampleBatch& sample : samples) {
        check(sample.valueCount() == std::popcount(sample.channelMask()),
              "sample with a value count other than its channel count");
    }
}

void checkPixels(const std::vector<ZRQV_PixelNode>& pixels) {
    check(pixels.size() <= static_cast<std::size_t>(ZRQVDeviceReceiver::kMaxPixels),
          "spectrum table larger than 1024 pixels");
}

void setCallbacks(ZRQVDeviceReceiver& receiver, unsigned kind) {
    receiver.removeValueCallback();
    receiver.removeNodeCallback();
    if (kind == 1) {
        receiver.installValueCallback(onValues);
    } else if (kind == 2) {
        receiver.installNodeCallback(onNodes);
    }
}

void readPixels(ZRQVDeviceReceiver& receiver) {
    // As the spectrum reader does: a finished frame is copied, then released.
    const bool complete = receiver.isFrameComplete();
    checkPixels(receiver.pixelTable());
    if (complete) {
        receiver.setFrameComplete(false);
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

class Driver {
  public:
    Driver(ZRQVDeviceReceiver& receiver, const std::uint8_t* data, std::size_t size,
           bool pixelReader)
        : m_receiver(receiver), m_data(data), m_size(size), m_pixelReader(pixelReader) {}

    void run() {
        m_at = kSetupSize;
        while (m_at < m_size) {
            const std::uint8_t tag = m_data[m_at++];
            if (tag < 0x80) {
                datagram(tag);
                continue;
            }
            switch (tag) {
                case kAwait:
                    m_awaited = static_cast<std::uint16_t>(next() << 8);
                    m_awaited = static_cast<std::uint16_t>(m_awaited | next());
                    m_receiver.markCommandSent();
                    break;
                case kTake:
                    take(next());
                    break;
                case kClearWait:
                    m_receiver.clearWaiting();
                    break;
                case kTakeSamples: {
                    std::vector<ZRQVSampleBatch> samples;
                    const int got = m_receiver.batchRing().takeOldest(next(), samples);
                    checkSamples(samples, got);
                    break;
                }
                case kCopySamples: {
                    std::vector<ZRQVSampleBatch> samples;
                    const int got = m_receiver.batchRing().copyNewest(next(), samples);
                    checkSamples(samples, got);
                    ZRQVSampleBatch latest{};
                    if (m_receiver.batchRing().latest(latest)) {
                        checkSamples({latest}, 1);
                    }
                    break;
                }
                case kReadPixels:
                    readPixels(m_receiver);
                    break;
                case kToggleAcquiring:
                    m_receiver.acquiring.store(!m_receiver.acquiring.load());
                    break;
                case kResizeRing:
                    m_receiver.resizeBatchRing(next());
                    break;
                case kCallback: {
                    const std::uint8_t kind = next();
                    m_receiver.setCallbackBufferSize(kind >> 2);
                    setCallbacks(m_receiver, kind & 3);
                    break;
                }
                case kCallbackSize:
                    m_receiver.setCallbackBufferSize(next());
                    break;
                case kSync:
                    sync();
                    break;
                default:
                    break;
            }
        }
        m_receiver.clearWaiting();
    }

    // Pushes what completes the open frame, then a marker frame, and waits until the worker
    // has parsed it: then every byte pushed before has been parsed.
    void sync() {
        static std::uint32_t markers = 0;
        const auto id = static_cast<std::int32_t>(0x5A5A0000u | (++markers & 0xFFFFu));
        const std::string tail = m_tracker.completion() + markerFrame(id);
        for (std::size_t at = 0; at < tail.size(); at += kMaxDatagram) {
            const std::size_t n = std::min(kMaxDatagram, tail.size() - at);
            check(m_receiver.pushBytes(tail.data() + at, n), "byte ring refused the marker frame");
        }
        m_tracker = FrameBoundaryTracker();
        const std::int64_t end = steadyMilliseconds() + kMarkerTimeoutMs;
        while (m_receiver.deviceId() != id) {
            check(steadyMilliseconds() < end, "frame after the input never parsed");
            if (m_pixelReader) {
                readPixels(m_receiver);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }

  private:
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

    void datagram(std::uint8_t tag) {
        const std::size_t declared = (std::size_t{tag} << 8) | next();
        const std::size_t length = std::min(declared, m_size - m_at);
        const std::uint8_t* bytes = m_data + m_at;
        m_at += length;
        if (length == 0 || length > kMaxDatagram) {
            return;  // the socket drops what does not fit its 2048-byte buffer
        }
        if (m_receiver.pushBytes(bytes, length)) {
            m_tracker.feed(bytes, length);
        }
    }

    void take(std::uint8_t window) {
        if (m_takes++ >= kMaxTakes) {
            return;
        }
        zrqv::KVCtrlCmd reply;
        const std::int64_t deadline = steadyMilliseconds() + 1 + window % 8;
        if (m_receiver.takeReply(m_awaited, deadline, reply)) {
            check(reply.cmd == m_awaited, "reply taken for another command code");
            check(reply.length >= zrqv::kReplyLengthExtra &&
                      reply.payload.size() ==
                          static_cast<std::size_t>(reply.length - zrqv::kReplyLengthExtra),
                  "reply payload does not match its frame length");
        }
    }

    ZRQVDeviceReceiver& m_receiver;
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_pixelReader;
    std::size_t m_at = 0;
    FrameBoundaryTracker m_tracker;
    std::uint16_t m_awaited = 0;
    int m_takes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kSetupSize) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    auto receiver = std::make_unique<ZRQVDeviceReceiver>();
    receiver->setPrinting((flags & kDumping) != 0);
    // A ring of the default million slots would cost the fuzzer more than the parsing.
    receiver->resizeBatchRing(data[2]);
    receiver->setCallbackBufferSize(data[1] + 1);
    if (flags & kTimedCallback) {
        receiver->setCallbackInterval(1000);
    }
    setCallbacks(*receiver, (flags >> 2) & 3);
    receiver->acquiring.store((flags & kAcquiring) != 0);

    Driver driver(*receiver, data, size, (flags & kPixelReader) != 0);
    driver.run();
    driver.sync();

    std::vector<ZRQVSampleBatch> samples;
    checkSamples(samples, receiver->batchRing().takeAll(samples));
    checkPixels(receiver->pixelTable());
    return 0;
}
