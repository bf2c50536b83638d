// Receiver: byte ring, frame parser, reply hand-off, measurement decoding, pixel packets,
// callbacks. Driven through pushBytes (the worker parses) or parseFrames (the test thread
// parses), without sockets.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "ManualClock.h"
#include "ScriptedPeer.h"
#include "SdkTestAccess.h"
#include "ZRQVBatchRing.h"
#include "ZRQVByteRing.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVPageBlock.h"

using coretest::bytes;
using coretest::measurePayload;
using coretest::replyFrame;

namespace {

// The 0x0D00 reply of device 1 with payload 05 00; its last two bytes are not looked at.
const std::string kReply = bytes(
    {0x3F, 0xF3, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x01, 0x0D, 0x00, 0x00, 0x05, 0x00, 0x12, 0x34});

std::int64_t deadline(int ms) {
    return steadyMilliseconds() + ms;
}

// Feeds the parser on this thread, once the worker has gone to sleep: before it does, its first
// round still looks at the parser.
void parse(ZRQVDeviceReceiver& receiver, const std::string& data) {
    ASSERT_TRUE(coretest::waitUntil(
        [&] { return ZRQVProtocolImplTestAccess::receiverAsleep(receiver); }, 15000));
    receiver.parseFrames(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

bool push(ZRQVDeviceReceiver& receiver, const std::string& data) {
    return receiver.pushBytes(data.data(), data.size());
}

// Whether the worker has handled every byte pushed so far and gone to sleep. The ring is looked
// at first: the worker announces its sleep only after handling the last bytes it took out.
bool settled(ZRQVDeviceReceiver& receiver) {
    return ZRQVProtocolImplTestAccess::byteRingEmpty(receiver) &&
           ZRQVProtocolImplTestAccess::receiverAsleep(receiver);
}

bool waitSettled(ZRQVDeviceReceiver& receiver) {
    return coretest::waitUntil([&] { return settled(receiver); }, 15000);
}

// A command's wait of waitMs on a hand-moved clock, once the worker has handled what was pushed:
// the clock moves over the whole wait first, so takeReply answers at once with what the waiter
// holds at its deadline.
bool takeReplyAfter(ZRQVDeviceReceiver& receiver, ManualClock& clock, std::uint16_t cmd, int waitMs,
                    zrqv::KVCtrlCmd& reply) {
    const std::int64_t deadlineMs = clock.milliseconds() + waitMs;
    clock.advanceMs(waitMs);
    return receiver.takeReply(cmd, deadlineMs, reply);
}

// Moves the clock on by ms and wakes the worker until condition holds: a report that became due
// is printed by the worker's next round, which the wake-up starts.
bool advanceUntil(ZRQVDeviceReceiver& receiver, ManualClock& clock, std::int64_t ms,
                  const std::function<bool()>& condition) {
    clock.advanceMs(ms);
    return coretest::waitUntil(
        [&] {
            receiver.wakeWorker();
            return condition();
        },
        15000);
}

std::vector<ZRQVSampleBatch> drain(ZRQVDeviceReceiver& receiver) {
    std::vector<ZRQVSampleBatch> samples;
    receiver.batchRing().takeAll(samples);
    return samples;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Byte ring

TEST(ByteRing, DatagramThatDoesNotFitIsDroppedWholeNeverAPrefix) {
    ZRQVByteRing ring;
    EXPECT_FALSE(ring.isAllocated());
    std::vector<std::uint8_t> block(2000, 0xAB);
    std::size_t accepted = 0;
    while (ring.push(block.data(), block.size())) {
        ++accepted;
    }
    EXPECT_EQ(accepted, ZRQVByteRing::kCapacity / 2000);
    EXPECT_EQ(ring.size(), accepted * 2000);  // 432 bytes of room stay empty
    EXPECT_EQ(ring.droppedDatagrams(), 1u);
    EXPECT_EQ(ring.droppedBytes(), 2000u);
    const std::uint8_t small[432] = {};
    EXPECT_TRUE(ring.push(small, sizeof small));  // exactly what is left still fits
    EXPECT_EQ(ring.size(), ZRQVByteRing::kCapacity);
}

namespace {
// Datagrams whose bytes count on from one to the next, and a check of what comes out.
struct ByteSequence {
    std::uint32_t pushed = 0;
    std::uint32_t popped = 0;
    std::vector<std::uint8_t> datagram(std::size_t length) {
        std::vector<std::uint8_t> data(length);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(pushed++ * 7);
        }
        return data;
    }
    // Whether out continues the sequence.
    bool follows(const std::uint8_t* out, std::size_t length) {
        bool same = true;
        for (std::size_t i = 0; i < length; ++i) {
            same = same && out[i] == static_cast<std::uint8_t>(popped * 7);
            ++popped;
        }
        return same;
    }
};
}  // namespace

TEST(ByteRing, BytesSurviveTheWrapOfStorageUnderAReaderThatFallsBehind) {
    // The reader stays one datagram behind, so the ring is never empty and the positions run
    // round the whole storage; datagrams that meet its end are split and joined again.
    ZRQVByteRing ring;
    ByteSequence sequence;
    std::vector<std::uint8_t> out(3001);
    ASSERT_TRUE(ring.push(sequence.datagram(3001).data(), 3001));
    for (int round = 0; round < 12000; ++round) {
        ASSERT_TRUE(ring.push(sequence.datagram(3001).data(), 3001));
        ASSERT_EQ(ring.pop(out.data(), out.size()), out.size());
        ASSERT_TRUE(sequence.follows(out.data(), out.size())) << round;
    }
    EXPECT_EQ(ring.touchedBytes(), ZRQVByteRing::kCapacity);
    ASSERT_EQ(ring.pop(out.data(), out.size()), out.size());
    EXPECT_TRUE(sequence.follows(out.data(), out.size()));
    EXPECT_TRUE(ring.empty());
}

TEST(ByteRing, EmptyRingStartsAgainAtTheFrontOfItsStorage) {
    // Whenever the ring is empty the next datagram goes to the front: what the ring ever wrote
    // is its largest backlog, however many bytes went through.
    struct Case {
        const char* name;
        std::size_t backlog;  // datagrams held once, before the reader keeps up
        std::size_t popSize;  // the reader's piece size
    };
    const Case cases[] = {
        {"reader takes each datagram whole", 1, 4096},
        {"reader takes small pieces", 1, 700},
        {"one backlog of ten datagrams", 10, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZRQVByteRing ring;
        ByteSequence sequence;
        std::vector<std::uint8_t> out(c.popSize);
        const auto drain = [&] {
            std::size_t n = 0;
            while ((n = ring.pop(out.data(), out.size())) > 0) {
                ASSERT_TRUE(sequence.follows(out.data(), n));
            }
        };
        for (std::size_t i = 0; i < c.backlog; ++i) {
            ASSERT_TRUE(ring.push(sequence.datagram(3001).data(), 3001));
        }
        drain();
        for (int round = 0; round < 12000; ++round) {  // 36 MB, more than the capacity
            ASSERT_TRUE(ring.push(sequence.datagram(3001).data(), 3001));
            drain();
        }
        EXPECT_EQ(ring.touchedBytes(), c.backlog * 3001);
        EXPECT_EQ(sequence.popped, sequence.pushed);
    }
}

TEST(ByteRing, StreamBetweenTwoThreadsArrivesWholeAndInOrder) {
    // The producer sets the front afresh whenever it finds the ring empty, while the consumer
    // takes pieces of any size: every byte comes out once, in order.
    ZRQVByteRing ring;
    ByteSequence sequence;
    constexpr std::uint32_t kTotal = 64u * 1024 * 1024;
    std::thread producer([&] {
        std::size_t length = 1;
        while (sequence.pushed < kTotal) {
            length = length % 2900 + 97;
            const std::vector<std::uint8_t> data = sequence.datagram(length);
            while (!ring.push(data.data(), data.size())) {
                std::this_thread::yield();  // full: the consumer makes room
            }
        }
    });
    std::vector<std::uint8_t> out(5000);
    std::size_t piece = 1;
    bool inOrder = true;
    const auto take = [&] {
        piece = piece % 4999 + 1;
        const std::size_t n = ring.pop(out.data(), piece);
        inOrder = inOrder && sequence.follows(out.data(), n);
        return n;
    };
    while (sequence.popped < kTotal) {
        if (take() == 0) {
            std::this_thread::yield();
        }
    }
    producer.join();
    while (take() > 0) {
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(sequence.popped, sequence.pushed);
}

// ---------------------------------------------------------------------------------------------
// Parser and reply hand-off

TEST(ReceiverParser, FrameSplitAtEveryByteIsParsedOnce) {
    ZRQVDeviceReceiver receiver;
    receiver.setPrinting(false);
    for (std::size_t cut = 1; cut < kReply.size(); ++cut) {
        receiver.markCommandSent(0x0D00);
        ASSERT_TRUE(push(receiver, kReply.substr(0, cut)));
        ASSERT_TRUE(push(receiver, kReply.substr(cut)));
        zrqv::KVCtrlCmd reply;
        ASSERT_TRUE(receiver.takeReply(0x0D00, deadline(2000), reply)) << "cut " << cut;
        EXPECT_EQ(reply.deviceId, 1);
        EXPECT_EQ(reply.cmd, 0x0D00);
        EXPECT_EQ(reply.flag, 0);
        EXPECT_EQ(reply.length, 11);
        EXPECT_EQ(reply.payload, bytes({0x05, 0x00}));
        EXPECT_EQ(reply.reserved, 0);
    }
    EXPECT_EQ(receiver.deviceId(), 1);
}

TEST(ReceiverParser, TwoFramesInOneChunkAreBothDispatched) {
    ZRQVDeviceReceiver receiver;
    receiver.setPrinting(false);
    receiver.acquiring.store(true);
    const std::string data = replyFrame(4, 0x0E02, 0, measurePayload(0x0002, {{7}, {8}}));
    receiver.markCommandSent(0x0D00);
    ASSERT_TRUE(push(receiver, data + kReply));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(receiver.takeReply(0x0D00, deadline(2000), reply));
    EXPECT_EQ(reply.payload, bytes({0x05, 0x00}));
    const auto samples = drain(receiver);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].value(0), 7.0);
    EXPECT_EQ(samples[1].value(0), 8.0);
}

TEST(ReceiverParser, StrayBytesAreReportedAsOneLinePerRun) {
    struct Case {
        const char* what;
        std::string stray;
        std::string line;
    };
    const Case cases[] = {
        {"one byte", bytes({0x41}), "FRAME HEAD1 ERROR ! 1 byte: 41\n"},
        {"seventeen bytes: the first sixteen are shown", "ABCDEFGHIJKLMNOPQ",
         "FRAME HEAD1 ERROR ! 17 bytes: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ...\n"},
        {"a first head byte not followed by the second", bytes({0x3F, 0x41, 0x42}),
         "FRAME HEAD2 ERROR ! 3 bytes: 3F 41 42\n"},
    };
    for (const Case& c : cases) {
        // A new receiver each time: its first line is due at once.
        ZRQVDeviceReceiver receiver;
        coretest::SinkCapture sink;  // from here on: the receiver's own note is not part of it
        receiver.setPrinting(false);
        receiver.markCommandSent(0x0D00);
        ASSERT_TRUE(push(receiver, c.stray + kReply)) << c.what;
        zrqv::KVCtrlCmd reply;
        // The frame after the stray bytes is still parsed.
        ASSERT_TRUE(receiver.takeReply(0x0D00, deadline(2000), reply)) << c.what;
        EXPECT_EQ(sink.text(), c.line) << c.what;
    }
}

TEST(ReceiverParser, FirstHeadByteBeforeAHeadIsTheOnlyStrayByte) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    coretest::SinkCapture sink;
    receiver.setPrinting(false);
    // 3F 3F F3: the second 3F refuses the first as a head, and the search for a head goes on
    // from that second 3F, so the frame behind it is kept and only the first 3F is reported.
    receiver.markCommandSent(0x0D00);
    ASSERT_TRUE(push(receiver, bytes({0x3F}) + kReply));
    ASSERT_TRUE(waitSettled(receiver));
    zrqv::KVCtrlCmd reply;
    EXPECT_TRUE(takeReplyAfter(receiver, clock, 0x0D00, 100, reply));
    EXPECT_EQ(reply.payload, bytes({0x05, 0x00}));
    ASSERT_TRUE(coretest::waitUntil([&] { return !sink.text().empty(); }, 5000));
    EXPECT_EQ(sink.text(), "FRAME HEAD2 ERROR ! 1 byte: 3F\n");
}

TEST(ReceiverParser, StrayTrafficCostsAtMostALineASecond) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    coretest::SinkCapture sink;
    receiver.setPrinting(false);
    receiver.acquiring.store(true);
    // A thousand datagrams of stray bytes, each followed by a good frame, over three seconds.
    constexpr int kDatagrams = 1000;
    std::int64_t elapsedMs = 0;
    for (int i = 0; i < kDatagrams; ++i) {
        if (i > 0 && i % 400 == 0) {
            clock.advanceMs(ZRQVFrameParser::kReportGapMs);
            elapsedMs += ZRQVFrameParser::kReportGapMs;
        }
        ASSERT_TRUE(push(receiver, std::string(100, 'A') +
                                       replyFrame(2, 0x0E02, 0, measurePayload(0x0002, {{i}}))));
    }
    ASSERT_TRUE(waitSettled(receiver));
    EXPECT_EQ(drain(receiver).size(), static_cast<std::size_t>(kDatagrams));
    // Every stray byte is counted in the lines, the last of them once the traffic has paused
    // and the second it came in is over.
    std::uint64_t counted = 0;
    ASSERT_TRUE(advanceUntil(receiver, clock, ZRQVFrameParser::kReportGapMs, [&] {
        counted = 0;
        const std::string text = sink.text();
        for (std::size_t at = text.find("! "); at != std::string::npos;
             at = text.find("! ", at + 1)) {
            counted += std::stoull(text.substr(at + 2));
        }
        return counted == 100u * kDatagrams;
    })) << counted;
    elapsedMs += ZRQVFrameParser::kReportGapMs;
    const std::string text = sink.text();
    std::int64_t lines = 0;
    for (std::size_t at = text.find("ERROR ! "); at != std::string::npos;
         at = text.find("ERROR ! ", at + 1)) {
        ++lines;
    }
    // The first line comes at once, each further one a second after the last at the earliest.
    EXPECT_GE(lines, 2) << text;
    EXPECT_LE(lines, 1 + elapsedMs / ZRQVFrameParser::kReportGapMs) << text;
}

TEST(ReceiverParser, LengthNoFrameCanHaveIsDroppedAndTheNextFrameParses) {
    ZRQVDeviceReceiver receiver;
    coretest::SinkCapture sink;  // from here on: the receiver's own note is not part of it
    receiver.acquiring.store(true);
    ZRQVFrameParser parser;
    // Below 9 there is no room for id, command, status and trailing bytes; above 2044 the frame
    // would be longer than a datagram.
    const int lengths[] = {0, 1, 5, 8, 2045, 0x1000, 0xFFFF};
    int n = 0;
    for (const int length : lengths) {
        const std::string bogus = bytes({0x3F, 0xF3, length >> 8, length & 0xFF});
        const auto* raw = reinterpret_cast<const std::uint8_t*>(bogus.data());
        EXPECT_EQ(parser.parse(raw, bogus.size()), bogus.size());
        EXPECT_FALSE(parser.frameReady());
        EXPECT_EQ(parser.state(), ZRQVFrameParser::State::HeadFirst) << length;
        parse(receiver, bogus);
        parse(receiver, replyFrame(2, 0x0E02, 0, measurePayload(0x0002, {{n++}})));
    }
    const auto samples = drain(receiver);
    ASSERT_EQ(samples.size(), std::size(lengths));
    EXPECT_EQ(samples.back().value(0), n - 1.0);
}

TEST(ReceiverParser, FrameTakenInOneStepEqualsTheSameFrameTakenInPieces) {
    // What the parser meets in a stream: a stray byte, a first head byte before a head, a
    // length no frame can have, the shortest and the longest frame, a measurement frame,
    // frames back to back, a frame whose trailing bytes are no CRC before and after the
    // controller's CRCs held three times in a row (taken, then stray), and a frame cut off at
    // the end. A frame that lies whole in one chunk is taken in one step, one split over chunks
    // byte run by byte run: however the stream is cut, the same frames, reports (at the same
    // frames) and final state must come out.
    std::string longest(ZRQVFrameParser::kMaxFrameBytes - 13, '\0');
    for (std::size_t i = 0; i < longest.size(); ++i) {
        longest[i] = static_cast<char>(i * 7 + 1);
    }
    const std::string stream =
        bytes({0x41, 0x3F}) + kReply + replyFrame(-1, 0x0A04, 0x03, {}) +
        bytes({0x3F, 0xF3, 0x00, 0x08}) +
        replyFrame(7, 0x0E02, 0, measurePayload(0x001F, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, -10}})) +
        bytes({0x3F, 0xF3, 0x08, 0x00}) + replyFrame(0x12345678, 0x0707, 0x10, longest) + kReply +
        replyFrame(1, 0x0D00, 0, bytes({0x05, 0x00})) + kReply.substr(0, 9);
    struct Seen {
        int length;
        std::int32_t deviceId;
        std::uint16_t cmd;
        std::uint8_t status;
        std::string payload;
        std::uint8_t trailer0;
        std::uint8_t trailer1;
        std::size_t printedSoFar;  // reports are printed where a frame head is found
        bool operator==(const Seen&) const = default;
    };
    struct Outcome {
        std::vector<Seen> frames;
        ZRQVFrameParser::State state;
        std::string printed;
    };
    const auto parseInChunks = [&](std::size_t chunk) {
        ManualClock clock;  // frozen: which report waits for the next second does not vary
        coretest::SinkCapture sink;
        ZRQVFrameParser parser(&clock);
        Outcome outcome;
        const auto* raw = reinterpret_cast<const std::uint8_t*>(stream.data());
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            for (std::size_t offset = 0; offset < n;) {
                const std::size_t used = parser.parse(raw + at + offset, n - offset);
                EXPECT_TRUE((used > 0 || parser.frameReady()) && used <= n - offset)
                    << "chunk " << chunk;
                offset += used;
                if (parser.frameReady()) {
                    const ZRQVFrameParser::Frame& f = parser.frame();
                    outcome.frames.push_back({f.length, f.deviceId, f.cmd, f.status,
                                              std::string(f.payload), f.trailer[0], f.trailer[1],
                                              sink.text().size()});
                }
            }
        }
        outcome.state = parser.state();
        parser.reportPending();
        outcome.printed = sink.text();
        return outcome;
    };
    const Outcome byByte = parseInChunks(1);
    ASSERT_EQ(byByte.frames.size(), 5u);
    // The first head byte in front of a head costs that frame nothing.
    EXPECT_EQ(byByte.frames[0].payload, bytes({0x05, 0x00}));
    EXPECT_GT(byByte.frames[0].printedSoFar, 0u);
    EXPECT_EQ(byByte.frames[1].cmd, 0x0A04);
    EXPECT_EQ(byByte.frames[1].deviceId, -1);
    EXPECT_EQ(byByte.frames[1].status, 0x03);
    EXPECT_EQ(byByte.frames[1].length, 9);
    EXPECT_EQ(byByte.frames[2].cmd, 0x0E02);
    EXPECT_EQ(byByte.frames[3].deviceId, 0x12345678);
    EXPECT_EQ(byByte.frames[3].payload, longest);
    EXPECT_EQ(byByte.frames[4].payload, bytes({0x05, 0x00}));
    EXPECT_NE(byByte.frames[4].trailer0 * 256 + byByte.frames[4].trailer1, 0x1234)
        << "the second reply without a CRC was taken";
    // The refused reply's 15 bytes end the second report, after the two refused heads.
    EXPECT_EQ(
        byByte.printed,
        "FRAME HEAD1 ERROR ! 2 bytes: 41 3F\n"
        "FRAME HEAD1 ERROR ! 23 bytes: 3F F3 00 08 3F F3 08 00 3F F3 00 0B 00 00 00 01 ...\n");
    EXPECT_EQ(byByte.state, ZRQVFrameParser::State::Command);
    EXPECT_EQ(byByte.printed.rfind("FRAME HEAD1 ERROR ! 2 bytes: 41 3F\n", 0), 0u)
        << byByte.printed;
    for (const std::size_t chunk :
         {std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{11}, std::size_t{64},
          std::size_t{2047}, std::size_t{2048}, stream.size()}) {
        const Outcome cut = parseInChunks(chunk);
        EXPECT_TRUE(cut.frames == byByte.frames) << "chunk " << chunk;
        EXPECT_EQ(cut.state, byByte.state) << "chunk " << chunk;
        EXPECT_EQ(cut.printed, byByte.printed) << "chunk " << chunk;
    }
}

TEST(ReceiverParser, LongestFrameArrivesWholeAcrossChunks) {
    ZRQVDeviceReceiver receiver;
    receiver.setPrinting(false);
    // 2048 bytes in all, behind 3000 bytes of other frames: the worker's 4096-byte chunk ends
    // inside it.
    std::string payload(ZRQVFrameParser::kMaxFrameBytes - 13, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 13);
    }
    std::string before;
    while (before.size() < 3000) {
        before += replyFrame(9, 0x0A04, 0, {});
    }
    receiver.markCommandSent(0x0707);
    ASSERT_TRUE(push(receiver, before + replyFrame(9, 0x0707, 0x10, payload)));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(receiver.takeReply(0x0707, deadline(2000), reply));
    EXPECT_EQ(reply.payload, payload);
    EXPECT_EQ(reply.flag, 0x10);
}

TEST(ReceiverParser, FrameWhoseRestNeverCameIsGivenUpOnceTheTrafficPauses) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    coretest::SinkCapture sink;
    receiver.setPrinting(false);
    // A head announcing 2000 bytes, of which only a few come: without the pause rule the next
    // replies would be taken as the rest of it.
    ASSERT_TRUE(push(receiver, bytes({0x3F, 0xF3, 0x07, 0xCC, 0, 0, 0, 1, 0x0D, 0x00})));
    ASSERT_TRUE(waitSettled(receiver));
    clock.advanceMs(ZRQVDeviceReceiver::kStaleFrameMs + 100);
    receiver.markCommandSent(0x0D00);
    ASSERT_TRUE(push(receiver, kReply));
    ASSERT_TRUE(waitSettled(receiver));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(takeReplyAfter(receiver, clock, 0x0D00, 0, reply));
    EXPECT_EQ(reply.payload, bytes({0x05, 0x00}));
    EXPECT_EQ(sink.text(), "FRAME DROPPED ! 10 of 2000 bytes came\n");
}

// Holds the worker in a data callback until opened, so it parses what arrives meanwhile late.
struct WorkerGate {
    std::mutex mutex;
    std::condition_variable condition;
    bool held = false;
    bool open = false;
};
WorkerGate gGate;
int holdingCallback(double*, double) {
    std::unique_lock lock(gGate.mutex);
    gGate.held = true;
    gGate.condition.notify_all();
    gGate.condition.wait(lock, [] { return gGate.open; });
    return 0;
}

TEST(ReceiverParser, FrameWhoseHalvesCameTogetherIsKeptHoweverLateTheWorkerRuns) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    receiver.setPrinting(false);
    receiver.acquiring.store(true);
    receiver.installValueCallback(holdingCallback);
    ASSERT_TRUE(push(receiver, replyFrame(1, 0x0E02, 0, measurePayload(0x0002, {{1}}))));
    {
        std::unique_lock lock(gGate.mutex);
        ASSERT_TRUE(
            gGate.condition.wait_for(lock, std::chrono::seconds(5), [] { return gGate.held; }));
    }
    // The reply in two pieces a moment apart, taken out only well after the pause limit.
    receiver.markCommandSent(0x0D00);
    ASSERT_TRUE(push(receiver, kReply.substr(0, 6)));
    clock.advanceMs(10);
    ASSERT_TRUE(push(receiver, kReply.substr(6)));
    clock.advanceMs(ZRQVDeviceReceiver::kStaleFrameMs + 200);
    {
        std::lock_guard lock(gGate.mutex);
        gGate.open = true;
    }
    gGate.condition.notify_all();
    ASSERT_TRUE(waitSettled(receiver));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(takeReplyAfter(receiver, clock, 0x0D00, 0, reply));
    EXPECT_EQ(reply.payload, bytes({0x05, 0x00}));
}

TEST(ReceiverIdentity, ConnectedReceiverKeepsItsIdAndSerialNumberWhenFramesNameOthers) {
    ZRQVDeviceReceiver receiver;
    coretest::SinkCapture sink;
    receiver.setPrinting(false);
    // Not connected: every frame names the receiver, as discovery needs.
    parse(receiver, replyFrame(4, 0x0A01, 0, std::string("SN4") + '\0'));
    EXPECT_EQ(receiver.deviceId(), 4);
    parse(receiver, replyFrame(7, 0x0A04, 0, {}));
    EXPECT_EQ(receiver.deviceId(), 7);

    receiver.linkAs(4);
    EXPECT_TRUE(receiver.connected.load());
    EXPECT_EQ(receiver.deviceId(), 4);
    for (const int other : {2, -1068024685, -1}) {
        parse(receiver, replyFrame(other, 0x0A04, 0, {}));
        parse(receiver, replyFrame(other, 0x0A01, 0, std::string("HOSTILE") + '\0'));
        EXPECT_EQ(receiver.deviceId(), 4) << other;
        EXPECT_EQ(receiver.serialNumber(), "SN4") << other;
    }
    // Its own identity reply still renews the serial number.
    parse(receiver, replyFrame(4, 0x0A01, 0, std::string("SN4B") + '\0'));
    EXPECT_EQ(receiver.serialNumber(), "SN4B");

    // With the link off again, frames name it as before.
    receiver.connected.store(false);
    parse(receiver, replyFrame(2, 0x0A04, 0, {}));
    EXPECT_EQ(receiver.deviceId(), 2);
}

// ---------------------------------------------------------------------------------------------
// CRC judgement

namespace {

// Replies of device 1: with their CRC, and with it broken as a damaged frame or firmware without
// a CRC leaves it.
std::string heldFrame(std::uint16_t cmd) {
    return replyFrame(1, cmd, 0, {});
}
std::string failingFrame(std::uint16_t cmd) {
    std::string frame = heldFrame(cmd);
    frame.back() = static_cast<char>(frame.back() ^ 0x01);
    return frame;
}

// Three distinct replies whose CRC holds: every frame is checked from then on.
void trustCrc(ZRQVDeviceReceiver& receiver) {
    for (const std::uint16_t cmd : {0x0D00, 0x0D01, 0x0D02}) {
        parse(receiver, heldFrame(cmd));
    }
    ASSERT_TRUE(receiver.crcJudgement().checked);
}

}  // namespace

namespace {

constexpr std::uint16_t kHeartbeat = 0x0A04;
constexpr std::uint16_t kEncoderPosition = 0x0B23;  // a read whose reply changes every time
constexpr std::uint16_t kData = 0x0E02;
// Time on the hand-moved clock moves in steps of this.
constexpr std::int64_t kTickMs = 10;
constexpr std::int64_t kHeartbeatLookMs = 100;  // how often the heartbeat thread looks

// How a controller without its CRC leaves the trailing bytes of its heartbeat reply: 00 00, or
// as they were when the CRC was still on (the reply is the same bytes every time, and firmware
// that writes it into a buffer of its own never writes them again).
enum class HeartbeatTrailer { Zero, LeftFromBefore };

std::uint16_t heartbeatReplyCrc(int id) {
    const std::string frame = replyFrame(id, kHeartbeat, 0, {});
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(frame[frame.size() - 2]) << 8) |
                                      static_cast<std::uint8_t>(frame.back()));
}

std::string counterPayload(std::uint32_t n) {
    return bytes({static_cast<int>(n >> 24) & 0xFF, static_cast<int>(n >> 16) & 0xFF,
                  static_cast<int>(n >> 8) & 0xFF, static_cast<int>(n) & 0xFF});
}

// A controller linked to a receiver on a hand-moved clock, and the traffic the SDK has with it:
// a client's read every paceMs, a heartbeat once 800 ms passed without a send while the
// heartbeat switch is on, data frames every streamMs while streaming. Every frame comes in a
// datagram of its own, and the worker has handled it before the next one comes.
class ScriptedLink {
  public:
    struct Traffic {
        std::int64_t paceMs = 0;  // 0: no reads
        bool heartbeat = true;
        std::int64_t streamMs = 0;  // 0: no stream
    };
    struct Sent {
        std::int64_t atMs;  // since the link began
        std::uint16_t cmd;
        bool failed;  // its CRC failed
    };

    explicit ScriptedLink(int id) : m_id(id) {
        m_receiver.setPrinting(false);
        for (const std::uint16_t cmd : {0x0D00, 0x0D01, 0x0D02}) {
            parse(m_receiver, replyFrame(id, cmd, 0, {}));
        }
        m_receiver.linkAs(id);
        m_startMs = m_clock.milliseconds();
    }

    // From now on the controller's frames carry no CRC (false), or carry it again.
    void setSendsCrc(bool sends) { m_sendsCrc = sends; }
    void setHeartbeatTrailer(HeartbeatTrailer trailer) { m_heartbeatTrailer = trailer; }
    // The line damages each every-th frame from now on (0: none).
    void setDamage(std::uint32_t every) {
        m_damageEvery = every;
        m_sinceDamage = 0;
    }
    // The line damages the frames for which damaged(code, n) is true, n counting the frames of
    // that code sent since the link began from 1; on top of setDamage. Empty: none.
    void setDamaged(std::function<bool(std::uint16_t, int)> damaged) {
        m_damaged = std::move(damaged);
    }

    // Runs the traffic for durationMs, or until after returns false; after is called once the
    // worker handled each frame.
    void run(const Traffic& traffic, std::int64_t durationMs,
             const std::function<bool(const Sent&)>& after) {
        const std::int64_t end = m_clock.milliseconds() + durationMs;
        while (m_clock.milliseconds() < end) {
            m_clock.advanceMs(kTickMs);
            const std::int64_t now = m_clock.milliseconds();
            const std::int64_t at = now - m_startMs;
            std::vector<Sent> sent;
            if (traffic.streamMs > 0 && at % traffic.streamMs == 0) {
                sent.push_back(send(dataFrame(), false));
            }
            if (traffic.paceMs > 0 && at % traffic.paceMs == 0) {
                sent.push_back(send(frame(kEncoderPosition, counterPayload(++m_counter)), true));
            } else if (traffic.heartbeat && at % kHeartbeatLookMs == 0 &&
                       m_receiver.isHeartbeatDue(now)) {
                m_receiver.markCommandSent(kHeartbeat);
                m_receiver.clearWaiting();  // sent without waiting for its reply
                sent.push_back(send(frame(kHeartbeat, {}), false));
            }
            for (const Sent& one : sent) {
                if (!after(one)) {
                    return;
                }
            }
        }
    }

    ZRQVDeviceReceiver::CrcJudgement judgement() const { return m_receiver.crcJudgement(); }

  private:
    std::string frame(std::uint16_t cmd, const std::string& payload) const {
        std::string built = replyFrame(m_id, cmd, 0, payload);
        const bool keepsCrc =
            m_sendsCrc ||
            (cmd == kHeartbeat && m_heartbeatTrailer == HeartbeatTrailer::LeftFromBefore);
        if (!keepsCrc) {
            built[built.size() - 2] = 0;
            built[built.size() - 1] = 0;
        }
        return built;
    }
    std::string dataFrame() {
        const auto n = static_cast<std::int32_t>(++m_samples);
        return frame(kData, coretest::measurePayload(0x0002, {{n}}));
    }
    // A read's reply is awaited while it comes; its waiter gives up afterwards.
    Sent send(std::string bytes, bool awaited) {
        const std::uint16_t cmd = static_cast<std::uint16_t>(
            (static_cast<std::uint8_t>(bytes[8]) << 8) | static_cast<std::uint8_t>(bytes[9]));
        const std::string whole = replyFrame(m_id, cmd, 0, bytes.substr(11, bytes.size() - 13));
        const int nth = ++m_sentOf[cmd];
        bool damaged = m_damaged && m_damaged(cmd, nth);
        if (m_damageEvery > 0 && ++m_sinceDamage == m_damageEvery) {
            m_sinceDamage = 0;
            damaged = true;
        }
        if (damaged) {
            bytes.back() = static_cast<char>(bytes.back() ^ 0x01);
        }
        if (awaited) {
            m_receiver.markCommandSent(cmd);
        }
        EXPECT_TRUE(m_receiver.pushBytes(bytes.data(), bytes.size(), true));
        EXPECT_TRUE(waitSettled(m_receiver));
        if (awaited) {
            m_receiver.clearWaiting();
        }
        return {m_clock.milliseconds() - m_startMs, cmd, bytes != whole};
    }

    int m_id;
    ManualClock m_clock;
    ZRQVDeviceReceiver m_receiver{&m_clock};
    std::int64_t m_startMs = 0;
    bool m_sendsCrc = true;
    HeartbeatTrailer m_heartbeatTrailer = HeartbeatTrailer::Zero;
    std::uint32_t m_damageEvery = 0;
    std::uint32_t m_sinceDamage = 0;
    std::function<bool(std::uint16_t, int)> m_damaged;
    std::map<std::uint16_t, int> m_sentOf;
    std::uint32_t m_counter = 0;
    std::uint32_t m_samples = 0;
};

std::string describe(int id, const ScriptedLink::Traffic& traffic) {
    std::string text = "id " + std::to_string(id);
    if (traffic.paceMs > 0) {
        text += ", a read every " + std::to_string(traffic.paceMs) + " ms";
    }
    if (traffic.streamMs > 0) {
        text += ", streaming";
    }
    return text + (traffic.heartbeat ? ", heartbeat on" : ", heartbeat off");
}

}  // namespace

TEST(ReceiverCrc, AControllerWithoutItsCrcIsFailingAtItsThirdFailedFrameInARowAtAnyPace) {
    // A client reads a value every paceMs and every reply fails its check. However far apart in
    // time, the third failure in a row makes the controller failing. Heartbeat replies between
    // the reads fail too (id 1), or hold by their CRC 0000 (1568, 71169) or by a trailer left as
    // it was while the CRC was on (id 1, again); a reply that holds came through the line whole,
    // so it keeps the failures on either side of it apart. Reads closer than the heartbeat's
    // 800 ms have no heartbeat reply between them.
    struct Controller {
        int id;
        HeartbeatTrailer heartbeatTrailer;
    };
    const Controller controllers[] = {{1, HeartbeatTrailer::Zero},
                                      {1568, HeartbeatTrailer::Zero},
                                      {71169, HeartbeatTrailer::Zero},
                                      {1, HeartbeatTrailer::LeftFromBefore}};
    ASSERT_NE(heartbeatReplyCrc(1), 0);
    ASSERT_EQ(heartbeatReplyCrc(1568), 0);
    ASSERT_EQ(heartbeatReplyCrc(71169), 0);
    constexpr int kFailedReads = 4;
    for (const Controller& controller : controllers) {
        for (const bool heartbeat : {false, true}) {
            for (const std::int64_t pace : {100, 1900, 2100, 3000}) {
                const ScriptedLink::Traffic traffic{pace, heartbeat, 0};
                const std::string what = describe(controller.id, traffic) +
                                         (controller.heartbeatTrailer == HeartbeatTrailer::Zero
                                              ? ""
                                              : ", heartbeat reply's trailer left from before");
                coretest::SinkCapture sink;
                ScriptedLink link(controller.id);
                link.setHeartbeatTrailer(controller.heartbeatTrailer);
                // Replies and heartbeat replies with their CRC first: they held before.
                link.run(traffic, 4000, [&](const ScriptedLink::Sent& sent) {
                    EXPECT_FALSE(sent.failed) << what;
                    return true;
                });
                ASSERT_TRUE(link.judgement().checked) << what;
                link.setSendsCrc(false);
                const bool heartbeatFails = controller.heartbeatTrailer == HeartbeatTrailer::Zero &&
                                            heartbeatReplyCrc(controller.id) != 0;
                // Whether the failures come in a row: what the case is about.
                const bool inARow = heartbeatFails || !heartbeat || pace < 800;
                int failed = 0;
                int failedReads = 0;
                bool wasFailing = false;
                link.run(traffic, 60000, [&](const ScriptedLink::Sent& sent) {
                    failed = sent.failed ? failed + 1 : 0;
                    failedReads += sent.cmd == kEncoderPosition ? 1 : 0;
                    EXPECT_EQ(sent.failed, sent.cmd != kHeartbeat || heartbeatFails) << what;
                    const ZRQVDeviceReceiver::CrcJudgement judgement = link.judgement();
                    EXPECT_TRUE(judgement.checked) << what;
                    EXPECT_EQ(judgement.failing, failed >= 3)
                        << what << ": " << failed << " failed frames in a row, the last at "
                        << sent.atMs << " ms";
                    wasFailing = wasFailing || judgement.failing;
                    return failedReads < kFailedReads;
                });
                EXPECT_EQ(failedReads, kFailedReads) << what;
                EXPECT_EQ(wasFailing, inARow) << what;
            }
        }
    }
}

TEST(ReceiverCrc, FailingLastsWhileFramesFailAndEndsAfterThreeInARowThatHoldAgain) {
    // The controller's CRC goes off at 3 s and comes back at 10 s. Once failing, it stays failing
    // until then: id 1568's heartbeat reply holds by its CRC 0000 whatever the firmware sends,
    // and between the failing data frames of a stream each one once made the controller checked
    // for a while. Three frames in a row that hold again make it checked again, whatever their
    // code: on an idle link the heartbeat replies, the same bytes as before, show it (once they
    // showed nothing, and id 1 stayed failing for good). Id 1568 is failing on an idle link only
    // while the line damages every frame, and where reads fail in a row with no heartbeat
    // between them.
    struct Case {
        int id;
        ScriptedLink::Traffic traffic;
        bool damage;  // the line damages every frame instead of the CRC going off
    };
    const Case cases[] = {
        {1, {0, true, 0}, false},      {1568, {0, true, 0}, true},
        {1, {0, true, 20}, false},     {1568, {0, true, 20}, false},
        {1, {2100, false, 0}, false},  {1568, {2100, false, 0}, false},
        {1568, {300, true, 0}, false},
    };
    for (const Case& c : cases) {
        const std::string what = describe(c.id, c.traffic) + (c.damage ? ", damaged" : "");
        coretest::SinkCapture sink;
        ScriptedLink link(c.id);
        link.run(c.traffic, 3000, [](const ScriptedLink::Sent&) { return true; });
        ASSERT_FALSE(link.judgement().failing) << what;
        if (c.damage) {
            link.setDamage(1);
        } else {
            link.setSendsCrc(false);
        }
        bool wasFailing = false;
        link.run(c.traffic, 7000, [&](const ScriptedLink::Sent& sent) {
            const bool failing = link.judgement().failing;
            EXPECT_TRUE(failing || !wasFailing) << what << ", at " << sent.atMs << " ms";
            wasFailing = wasFailing || failing;
            return true;
        });
        EXPECT_TRUE(wasFailing) << what;
        link.setDamage(0);
        link.setSendsCrc(true);
        int held = 0;
        link.run(c.traffic, 8000, [&](const ScriptedLink::Sent& sent) {
            EXPECT_FALSE(sent.failed) << what;
            EXPECT_EQ(link.judgement().failing, ++held < ZRQVDeviceReceiver::kFailedFramesToFail)
                << what << ", at " << sent.atMs << " ms";
            return true;
        });
        EXPECT_TRUE(link.judgement().checked) << what;
    }
}

TEST(ReceiverCrc, ALineThatDamagesSomeFramesNeverMakesAControllerFailing) {
    // One frame in a hundred damaged, or one heartbeat reply in two on an idle link: the frames
    // that hold in between end the failures, the repeated heartbeat reply too, for id 1568 also
    // where it holds only by its CRC 0000.
    struct Case {
        ScriptedLink::Traffic traffic;
        std::uint32_t damageEvery;
        std::int64_t durationMs;
    };
    const Case cases[] = {
        {{0, true, 0}, 100, 300000}, {{0, true, 0}, 2, 60000},    {{0, true, 20}, 100, 10000},
        {{0, true, 20}, 2, 5000},    {{2100, true, 0}, 2, 60000},
    };
    for (const int id : {1, 1568}) {
        for (const Case& c : cases) {
            const std::string what =
                describe(id, c.traffic) + ", one frame in " + std::to_string(c.damageEvery);
            coretest::SinkCapture sink;
            ScriptedLink link(id);
            link.run(c.traffic, 3000, [](const ScriptedLink::Sent&) { return true; });
            link.setDamage(c.damageEvery);
            int failed = 0;
            link.run(c.traffic, c.durationMs, [&](const ScriptedLink::Sent& sent) {
                failed += sent.failed ? 1 : 0;
                const ZRQVDeviceReceiver::CrcJudgement judgement = link.judgement();
                EXPECT_TRUE(judgement.checked && !judgement.failing)
                    << what << ", at " << sent.atMs << " ms";
                return !judgement.failing;
            });
            EXPECT_GE(failed, 3) << what;
        }
    }
}

TEST(ReceiverCrc, FailingIsThreeFailedFramesInARowNeverFailuresThatAFrameHoldingKeepsApart) {
    // Which frames the line damages, over idle and streaming links. Any frame whose CRC holds
    // between two failures keeps them apart, a heartbeat reply sent again alike included, and
    // for 1568 and 71169 one that holds by its CRC 0000: a damaged read reply once stayed open
    // until a reply of its own code held, so two damaged heartbeat replies however much later
    // made the controller failing. Three failures in a row are failing at any pace, whatever
    // their codes, once the first came kFailingAfterMs ago (a shorter burst on a fast stream is
    // not), and then only three frames in a row that hold end them: a whole heartbeat reply
    // among the damaged data frames of a stream once made the controller checked at every
    // heartbeat while every sample was refused.
    using Damaged = std::function<bool(std::uint16_t, int)>;
    const auto frames = [](std::uint16_t code, std::vector<int> nths) -> Damaged {
        return [code, nths](std::uint16_t cmd, int nth) {
            return cmd == code && std::find(nths.begin(), nths.end(), nth) != nths.end();
        };
    };
    const auto either = [](Damaged a, Damaged b) -> Damaged {
        return [a, b](std::uint16_t cmd, int nth) { return a(cmd, nth) || b(cmd, nth); };
    };
    struct Case {
        const char* what;
        ScriptedLink::Traffic traffic;
        Damaged damaged;
        std::int64_t durationMs;
        int failures;  // frames damaged in all; 0: three or more
        bool failing;
    };
    // On an idle link the heartbeat goes out every 900 ms (800 ms without a send, looked at every
    // 100 ms) and a read takes its place; while streaming, a data frame comes every 20 ms.
    const Case cases[] = {
        // The read at 20 s, heartbeat replies 23 to 39 whole after it, 40 and 41 at 36.2 s and
        // 37.1 s.
        {"idle, a damaged read reply, then two damaged heartbeat replies in a row 16 s later",
         {20000, true, 0},
         either(frames(kEncoderPosition, {1}), frames(kHeartbeat, {40, 41})),
         39000,
         3,
         false},
        {"idle, three damaged heartbeat replies in a row",
         {0, true, 0},
         frames(kHeartbeat, {5, 6, 7}),
         10000,
         3,
         true},
        {"idle, two damaged heartbeat replies, one whole, two damaged",
         {0, true, 0},
         frames(kHeartbeat, {5, 6, 8, 9}),
         10000,
         4,
         false},
        {"every read reply damaged, reads 3 s apart, heartbeat replies whole between them",
         {3000, true, 0},
         frames(kEncoderPosition, {1, 2, 3, 4, 5}),
         16000,
         5,
         false},
        {"three damaged read replies in a row 300 ms apart",
         {300, true, 0},
         frames(kEncoderPosition, {3, 4, 5}),
         3000,
         3,
         true},
        {"three damaged read replies in a row 3 s apart, heartbeat off",
         {3000, false, 0},
         frames(kEncoderPosition, {1, 2, 3}),
         19000,
         3,
         true},
        // The read at 3 s, heartbeat replies 4 and 5 at 3.9 s and 4.8 s, the next read (whole)
        // at 6 s.
        {"a damaged read reply and the two heartbeat replies after it",
         {3000, true, 0},
         either(frames(kEncoderPosition, {1}), frames(kHeartbeat, {4, 5})),
         8500,
         3,
         true},
        {"streaming, one data frame in ten damaged",
         {0, true, 20},
         [](std::uint16_t cmd, int nth) { return cmd == kData && nth % 10 == 0; },
         10000,
         0,
         false},
        {"streaming, two data frames damaged in every three",
         {0, true, 20},
         [](std::uint16_t cmd, int nth) { return cmd == kData && nth % 3 != 0; },
         10000,
         0,
         false},
        {"streaming, every heartbeat reply damaged",
         {0, true, 20},
         [](std::uint16_t cmd, int) { return cmd == kHeartbeat; },
         10000,
         0,
         false},
        // Data frames 1 to 150 until 3 s, whole heartbeat replies at 0.9 s, 1.8 s and 2.7 s.
        {"streaming, every data frame damaged for 3 s, the heartbeat replies whole",
         {0, true, 20},
         [](std::uint16_t cmd, int nth) { return cmd == kData && nth <= 150; },
         4000,
         150,
         true},
        {"streaming, three damaged data frames in a row within 100 ms, again and again",
         {0, true, 20},
         [](std::uint16_t cmd, int nth) { return cmd == kData && nth % 10 < 3; },
         10000,
         0,
         false},
        // Data frames 41 to 50 from 820 ms to 1 s, the first heartbeat reply at 900 ms.
        {"streaming, every frame damaged for 180 ms, a heartbeat reply among them",
         {0, true, 20},
         either([](std::uint16_t cmd, int nth) { return cmd == kData && nth >= 41 && nth <= 50; },
                frames(kHeartbeat, {1})),
         3000,
         11,
         true},
    };
    for (const int id : {1, 1568, 71169}) {
        for (const Case& c : cases) {
            const std::string what = "id " + std::to_string(id) + ", " + c.what;
            coretest::SinkCapture sink;
            ScriptedLink link(id);
            link.setDamaged(c.damaged);
            int failures = 0;
            int inARow = 0;
            int heldAfterRow = 0;
            std::int64_t firstAtMs = 0;
            bool wasFailing = false;
            constexpr int kRow = ZRQVDeviceReceiver::kFailedFramesToFail;
            link.run(c.traffic, c.durationMs, [&](const ScriptedLink::Sent& sent) {
                if (sent.failed) {
                    ++failures;
                    firstAtMs = inARow++ == 0 ? sent.atMs : firstAtMs;
                    heldAfterRow = 0;
                } else if (inARow < kRow || ++heldAfterRow == kRow) {
                    inARow = 0;
                    heldAfterRow = 0;
                }
                const ZRQVDeviceReceiver::CrcJudgement judgement = link.judgement();
                EXPECT_TRUE(judgement.checked) << what;
                EXPECT_EQ(
                    judgement.failing,
                    inARow >= kRow && sent.atMs - firstAtMs >= ZRQVDeviceReceiver::kFailingAfterMs)
                    << what << ": " << inARow << " failed frames in a row, the last at "
                    << sent.atMs << " ms";
                wasFailing = wasFailing || judgement.failing;
                return true;
            });
            if (c.failures > 0) {
                EXPECT_EQ(failures, c.failures) << what;
            } else {
                EXPECT_GE(failures, 3) << what;
            }
            EXPECT_EQ(wasFailing, c.failing) << what;
            EXPECT_FALSE(link.judgement().failing) << what << ", at the end";
        }
    }
}

TEST(ReceiverCrc, ANewJudgementIsPendingUntilBytesComeAndThenStartsFromNothing) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    receiver.setPrinting(false);
    coretest::SinkCapture sink;
    ASSERT_NO_FATAL_FAILURE(trustCrc(receiver));
    for (int k = 0; k < 3; ++k) {
        parse(receiver, failingFrame(0x0A04));
        clock.advanceMs(800);
    }
    ASSERT_TRUE(receiver.crcJudgement().failing);

    receiver.judgeCrcAfresh();
    // What was published belongs to the old judgement.
    ZRQVDeviceReceiver::CrcJudgement judgement = receiver.crcJudgement();
    EXPECT_TRUE(judgement.pending);
    EXPECT_FALSE(judgement.checked);
    EXPECT_FALSE(judgement.failing);

    // The frame that failed before is taken now, unchecked.
    receiver.markCommandSent(0x0A01);
    parse(receiver, failingFrame(0x0A01));
    zrqv::KVCtrlCmd reply;
    EXPECT_TRUE(receiver.takeReply(0x0A01, clock.milliseconds(), reply));
    judgement = receiver.crcJudgement();
    EXPECT_FALSE(judgement.pending);
    EXPECT_FALSE(judgement.checked);
    EXPECT_EQ(judgement.untrustedFrames, 1u);
}

TEST(ReceiverReply, ReplyWithAnotherCodeDoesNotEndTheWait) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    receiver.setPrinting(false);
    receiver.markCommandSent(0x0D00);
    const std::int64_t start = clock.milliseconds();
    bool taken = true;
    std::int64_t endedAt = 0;
    std::thread waiter([&] {
        zrqv::KVCtrlCmd reply;
        taken = receiver.takeReply(0x0D00, start + 150, reply);
        endedAt = clock.milliseconds();
    });
    const bool handled =
        push(receiver, replyFrame(1, 0x0D01, 0, bytes({0x01}))) && waitSettled(receiver);
    // The wait ends on its deadline, and only there: the clock gets there in two steps.
    clock.advanceMs(149);
    clock.advanceMs(1);
    waiter.join();
    ASSERT_TRUE(handled);
    EXPECT_FALSE(taken);
    EXPECT_GE(endedAt - start, 150);
    EXPECT_FALSE(receiver.isReplyAwaited());
}

TEST(ReceiverReply, ReplyNobodyWaitsForIsWithdrawn) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    receiver.setPrinting(false);
    ASSERT_TRUE(push(receiver, kReply));  // no command waits: offered and withdrawn at once
    ASSERT_TRUE(waitSettled(receiver));
    EXPECT_EQ(receiver.deviceId(), 1);
    receiver.markCommandSent(0x0D00);
    zrqv::KVCtrlCmd reply;
    EXPECT_FALSE(takeReplyAfter(receiver, clock, 0x0D00, 100, reply));

    // A late reply after the waiter gave up is not taken by the next waiter either.
    receiver.markCommandSent(0x0D00);
    EXPECT_FALSE(takeReplyAfter(receiver, clock, 0x0D00, 30, reply));
    ASSERT_TRUE(push(receiver, replyFrame(1, 0x0D00, 0, bytes({0x07}))));
    ASSERT_TRUE(waitSettled(receiver));
    receiver.markCommandSent(0x0D00);
    EXPECT_FALSE(takeReplyAfter(receiver, clock, 0x0D00, 100, reply));
}

TEST(ReceiverReply, AnsweredCommandGetsItsReplyHoweverLateTheWaiterRuns) {
    // On a busy machine the waiting thread may get a processor only long after its reply came.
    // The reply is kept for it rather than withdrawn after the worker's short hold, and a copy
    // arriving meanwhile neither replaces it nor is left over for the next command.
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    receiver.setPrinting(false);
    receiver.markCommandSent(0x0D00);
    parse(receiver, kReply);  // parsed on this thread: returns once the reply is handed over
    parse(receiver, replyFrame(1, 0x0D00, 0, bytes({0x07})));
    clock.advanceMs(50);  // far past the 10 ms hold
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(takeReplyAfter(receiver, clock, 0x0D00, 100, reply));
    EXPECT_EQ(reply.payload, bytes({0x05, 0x00}));
    receiver.markCommandSent(0x0D00);
    EXPECT_FALSE(takeReplyAfter(receiver, clock, 0x0D00, 50, reply));

    // A reply kept for an exchange that ended without taking it is not the next one's.
    receiver.markCommandSent(0x0D00);
    parse(receiver, kReply);
    receiver.clearWaiting();
    receiver.markCommandSent(0x0D00);
    EXPECT_FALSE(takeReplyAfter(receiver, clock, 0x0D00, 50, reply));
}

TEST(ReceiverReply, ConnectionReplySetsSerialNumberAndIsOffered) {
    ZRQVDeviceReceiver receiver;
    receiver.setPrinting(false);
    receiver.markCommandSent(0x0A01);
    ASSERT_TRUE(
        push(receiver, replyFrame(7, 0x0A01, 0, std::string("ZR2112345678\0\0\0\0\0\0\0", 19))));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(receiver.takeReply(0x0A01, deadline(2000), reply));
    EXPECT_EQ(receiver.serialNumber(), "ZR2112345678");
    EXPECT_EQ(receiver.deviceId(), 7);
    EXPECT_EQ(reply.payload.size(), 19u);
}

TEST(ReceiverReply, HeartbeatReplyOnlyNamesTheDeviceAndIsNotDumped) {
    ZRQVDeviceReceiver receiver;
    coretest::SinkCapture sink;  // from here on: the receiver's own note is not part of it
    receiver.markCommandSent(0x0D00);
    ASSERT_TRUE(push(receiver, replyFrame(5, 0x0A04, 0, {})));
    ASSERT_TRUE(coretest::waitUntil([&] { return receiver.deviceId() == 5; }, 2000));
    ASSERT_TRUE(push(receiver, kReply));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(receiver.takeReply(0x0D00, deadline(2000), reply));  // the 0A04 was not offered
    EXPECT_EQ(receiver.deviceId(), 1);  // named by the 0A04 first, then by the 0D00
    // Without a link the reply is dumped by itself; the heartbeat reply is neither dumped nor
    // counted.
    EXPECT_EQ(sink.text(), "Command return from 5 is: " + coretest::hex(kReply) + "\n");

    // With the link on, a chunk that starts with a heartbeat reply is not dumped at all; any other
    // chunk is dumped whole.
    receiver.linkAs(1);
    sink.clear();
    receiver.markCommandSent(0x0D00);
    ASSERT_TRUE(push(receiver, replyFrame(1, 0x0A04, 0, {}) + kReply));
    ASSERT_TRUE(receiver.takeReply(0x0D00, deadline(2000), reply));
    EXPECT_EQ(sink.text(), "");
    const std::string chunk = kReply + replyFrame(1, 0x0E02, 0, measurePayload(0x0002, {{3}}));
    ASSERT_TRUE(push(receiver, chunk));
    ASSERT_TRUE(
        coretest::waitUntil([&] { return sink.text().find('\n') != std::string::npos; }, 2000));
    EXPECT_EQ(sink.text(), "Command return from 1 is: " + coretest::hex(chunk) + "\n");
}

// ---------------------------------------------------------------------------------------------
// Diagnostics of a receiver without a link

namespace {

// The frames counted in the "not asked for" lines of a text, and the lines.
struct UnaskedLines {
    std::uint64_t frames = 0;
    std::vector<std::string> lines;
};
UnaskedLines unaskedLines(const std::string& text) {
    UnaskedLines out;
    const std::string marker = " not asked for: ";
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + 1)) {
        const std::size_t begin =
            text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        out.lines.push_back(text.substr(begin, text.find('\n', at) - begin));
        out.frames += std::stoull(text.substr(at + marker.size()));
    }
    return out;
}

}  // namespace

TEST(ReceiverPrinting, WithoutALinkRepliesAreDumpedAndWhatNobodyAskedForIsCountedOnceASecond) {
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    coretest::SinkCapture sink;  // from here on: the receiver's own note is not part of it

    // A search's answer (its waiter watches the broadcast route) and an awaited reply are dumped
    // frame by frame, as they came.
    const std::string identity = replyFrame(3, 0x0A01, 0, std::string("SN3") + '\0');
    ASSERT_TRUE(push(receiver, identity));
    ASSERT_TRUE(coretest::waitUntil([&] { return receiver.serialNumber() == "SN3"; }, 2000));
    receiver.markCommandSent(0x0D00);
    const std::string answer = replyFrame(3, 0x0D00, 0, bytes({0x05}));
    ASSERT_TRUE(push(receiver, answer));
    ASSERT_TRUE(waitSettled(receiver));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(takeReplyAfter(receiver, clock, 0x0D00, 0, reply));
    EXPECT_EQ(sink.text(), "Command return from -1 is: " + coretest::hex(identity) +
                               "\nSN:SN3\nCommand return from 3 is: " + coretest::hex(answer) +
                               "\n");
    sink.clear();

    // A stream, pixel packets and a reply nobody waits for, a chunk of several frames at a time:
    // counted, never dumped, and the lines come at most once a second. They all come within
    // the first second.
    constexpr int kChunks = 3000;
    std::uint64_t sent = 0;
    std::int64_t elapsedMs = 0;
    for (int i = 0; i < kChunks; ++i) {
        std::string chunk;
        for (int f = 0; f < 4; ++f) {
            chunk += replyFrame(3, 0x0E02, 0, measurePayload(0x0002, {{i}, {i + 1}}));
        }
        // A few pixel packets only: each last packet of a spectrum holds the parser for 5 ms.
        chunk += replyFrame(3, i < 3 ? 0x0E11 : 0x0D01, 0, bytes({0, 0, 0, 0}));
        // The small ring of an address that does not stream holds a fraction of this loop: the
        // worker keeps up with a controller, not with a loop, so it gets to drain now and then.
        if (i % 500 == 0) {
            ASSERT_TRUE(coretest::waitUntil(
                [&] { return ZRQVProtocolImplTestAccess::byteRingEmpty(receiver); }, 15000));
        }
        ASSERT_TRUE(push(receiver, chunk));
        sent += 5;
    }
    ASSERT_TRUE(waitSettled(receiver));
    UnaskedLines counted;
    ASSERT_TRUE(advanceUntil(receiver, clock, ZRQVFrameParser::kReportGapMs,
                             [&] {
                                 counted = unaskedLines(sink.text());
                                 return counted.frames == sent;
                             }))
        << counted.frames << " of " << sent << " counted";
    elapsedMs += ZRQVFrameParser::kReportGapMs;
    const std::string text = sink.text();
    EXPECT_EQ(text.find(" is: "), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              static_cast<std::ptrdiff_t>(counted.lines.size()))
        << text;
    EXPECT_LE(static_cast<std::int64_t>(counted.lines.size()),
              1 + elapsedMs / ZRQVFrameParser::kReportGapMs)
        << text;
    // The first frame is reported at once, so its line names the stream alone; the next line
    // names the codes that came in its second, in the order seen.
    ASSERT_GE(counted.lines.size(), 2u) << text;
    EXPECT_EQ(counted.lines[0], "Command return from 3 not asked for: 1 frame, command 0E02");
    EXPECT_NE(counted.lines[1].find(" frames, commands 0E02 0E11 0D01"), std::string::npos) << text;

    // With the print flag off nothing is printed or counted, though a report would be due.
    sink.clear();
    receiver.setPrinting(false);
    clock.advanceMs(ZRQVFrameParser::kReportGapMs + 200);
    ASSERT_TRUE(push(receiver, replyFrame(3, 0x0E02, 0, measurePayload(0x0002, {{1}}))));
    ASSERT_TRUE(waitSettled(receiver));
    EXPECT_EQ(sink.text(), "");
}

TEST(ReceiverPrinting, SerialNumberPrintsItsControlBytesEscaped) {
    struct Case {
        const char* what;
        std::string serial;
        std::string printed;
    };
    const Case cases[] = {
        {"plain", "ZR2112345678", "ZR2112345678"},
        {"terminal control sequences",
         "ZR\x1B[2J\x1B]0;owned\x07"
         "21",
         "ZR\\x1B[2J\\x1B]0;owned\\x0721"},
        {"a backslash stays readable", "A\\x41", "A\\\\x41"},
        {"bytes above ASCII", "\xC3\xA9\x7F", "\\xC3\\xA9\\x7F"},
    };
    for (const Case& c : cases) {
        ZRQVDeviceReceiver receiver;
        coretest::SinkCapture sink;
        receiver.setPrinting(false);
        parse(receiver, replyFrame(4, 0x0A01, 0, c.serial + '\0'));
        EXPECT_EQ(sink.text(), "SN:" + c.printed + "\n") << c.what;
        EXPECT_EQ(receiver.serialNumber(), c.serial) << c.what;  // kept as it came
    }
}

// ---------------------------------------------------------------------------------------------
// Measurement frames

TEST(ReceiverDecode, MeasurementFrameWithTimestampPositionAndTemperature) {
    ZRQVDeviceReceiver receiver;
    receiver.acquiring.store(true);
    const std::string frame =
        bytes({0x3F, 0xF3, 0x00, 0x25, 0x00, 0x00, 0x00, 0x01, 0x0E, 0x02, 0x00, 0x00, 0x02, 0x20,
               0x05, 0x00, 0x00, 0x03, 0xE8, 0xFF, 0xE9, 0x1C, 0xA0, 0x00, 0x00, 0x06, 0x41, 0x00,
               0x00, 0x03, 0xF2, 0x00, 0x1E, 0x84, 0x80, 0x00, 0x00, 0x06, 0x42, 0x51, 0xAF});
    parse(receiver, frame);
    const auto samples = drain(receiver);
    ASSERT_EQ(samples.size(), 2u);
    ZRQV_DataNode nodes[3];
    ASSERT_EQ(samples[0].copyNodes(nodes, 3), 3);
    EXPECT_EQ(nodes[0].channel, 0);
    EXPECT_EQ(nodes[0].value, 1000.0);
    EXPECT_EQ(nodes[1].channel, 2);
    EXPECT_DOUBLE_EQ(nodes[1].value, -1.5);
    EXPECT_EQ(nodes[2].channel, 13);
    EXPECT_DOUBLE_EQ(nodes[2].value, 50.0);
    double values[3];
    ASSERT_EQ(samples[1].copyValues(values, 3), 3);
    EXPECT_EQ(values[0], 1010.0);
    EXPECT_DOUBLE_EQ(values[1], 2.0);
    EXPECT_DOUBLE_EQ(values[2], 50.0625);
}

TEST(ReceiverDecode, EachChannelConvertsByItsUnit) {
    struct Case {
        std::int32_t raw;
        int channel;
        double value;
    };
    const Case cases[] = {
        {static_cast<std::int32_t>(0xFFFFFFFF), 0, 4294967295.0},  // timestamp is unsigned
        {static_cast<std::int32_t>(0xC0000005), 1, 5.0},           // sample number: low 30 bits
        {-1500000, 2, -1.5},
        {2000000, 3, 2.0},
        {1, 4, 0.000001},
        {250000, 5, 0.25},
        {-1, 6, -0.000001},
        {3, 7, 3.0},
        {-7, 8, -7.0},
        {9, 9, 9.0},
        {55, 10, 5.5},
        {400, 11, 10.0},
        {12, 12, 12.0},
        {1601, 13, 50.0},
        {2147483647, 2, 2147.483647},
        {123, 15, 123.0},
    };
    std::thread([&] {  // a fresh thread: its sample-number watch starts afresh
        for (const Case& c : cases) {
            EXPECT_DOUBLE_EQ(convertChannelValue(c.raw, c.channel), c.value)
                << "channel " << c.channel;
        }
    })
        .join();
}

TEST(ReceiverDecode, FrameIsIgnoredWhileNotAcquiring) {
    ZRQVDeviceReceiver receiver;
    parse(receiver, replyFrame(1, 0x0E02, 0, measurePayload(0x0001, {{1}, {2}})));
    EXPECT_EQ(receiver.batchRing().size(), 0);
    EXPECT_FALSE(receiver.batchRing().isAllocated());
}

TEST(ReceiverDecode, ShortPayloadIsNeverReadPastItsEnd) {
    std::vector<ZRQVSampleBatch> samples(3);
    // Header shorter than 4 bytes, and values missing for the announced 2 x 3.
    for (const std::string& payload :
         {bytes({0x00, 0x02, 0x20}), measurePayload(0x2005, {{1, 2, 3}}).replace(1, 1, "\x02")}) {
        EXPECT_FALSE(ZRQVDeviceReceiver::decodeMeasureFrame(payload, samples));
        EXPECT_TRUE(samples.empty());
    }
    testing::internal::CaptureStdout();
    ZRQVDeviceReceiver receiver;
    receiver.acquiring.store(true);
    std::string payload = measurePayload(0x2005, {{1, 2, 3}, {4, 5, 6}});
    payload.resize(payload.size() - 1);
    parse(receiver, replyFrame(1, 0x0E02, 0, payload));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("data parse out of range\n"), std::string::npos);
    EXPECT_EQ(receiver.batchRing().size(), 0);
}

TEST(ReceiverDecode, SampleNumberGapsAndRepeatsArePrinted) {
    testing::internal::CaptureStdout();
    std::thread([] {
        for (const int n : {0, 1, 2, 4, 3, 3, 3}) {
            convertChannelValue(n, 1);
        }
        for (int i = 0; i < 12; ++i) {
            convertChannelValue(9, 1);
        }
    }).join();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" 2 4\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 4 3\n"), std::string::npos);  // a step of -1 is not a gap
    EXPECT_NE(out.find(" 3 3 same num\n\n"), std::string::npos);
    EXPECT_NE(out.find(" 3 9\n"), std::string::npos);
    std::size_t repeats = 0;
    for (std::size_t at = out.find("9 9 same num"); at != std::string::npos;
         at = out.find("9 9 same num", at + 1)) {
        ++repeats;
    }
    EXPECT_EQ(repeats, 10u);  // at most ten repeat lines between two gap lines
}

namespace {
// The watch's lines without the thread and the time they begin with.
std::string withoutThreadAndTime(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        const std::size_t afterThread = line.find(' ');
        const std::size_t afterTime =
            afterThread == std::string::npos ? afterThread : line.find(' ', afterThread + 1);
        out += afterTime == std::string::npos ? line : line.substr(afterTime + 1);
        at = end;
    }
    return out;
}
}  // namespace

TEST(ReceiverDecode, FramesReportTheSampleNumberStepsThatValueByValueConversionReports) {
    // Steps of one either way pass; gaps, repeats (at most ten lines of them) and the bits above
    // the number are what the one-value-at-a-time watch reports, and the watch goes on from one
    // frame to the next.
    std::vector<std::int32_t> numbers = {5, 6, 7, 9, 8};
    for (int i = 0; i < 13; ++i) {
        numbers.push_back(8);
    }
    for (const std::int32_t n : {3, 4, 100, 99, 0x40000063, 97, 0x3FFFFFFF, 0}) {
        numbers.push_back(n);
    }
    std::vector<std::vector<std::int32_t>> first;
    std::vector<std::vector<std::int32_t>> second;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        (i < 3 ? first : second).push_back({static_cast<std::int32_t>(i * 7), numbers[i]});
    }
    testing::internal::CaptureStdout();
    std::thread([&] {  // a fresh thread: its watch starts afresh
        for (const std::int32_t n : numbers) {
            convertChannelValue(n, 1);
        }
    })
        .join();
    const std::string byValue = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    std::thread([&] {
        for (const auto* frame : {&first, &second}) {
            const std::string payload = measurePayload(0x0003, *frame);
            std::uint16_t mask = 0;
            std::size_t count = 0;
            std::vector<double> values;
            EXPECT_TRUE(ZRQVDeviceReceiver::decodeMeasureValues(
                reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(), mask, count,
                values));
        }
    }).join();
    const std::string byFrame = testing::internal::GetCapturedStdout();
    EXPECT_NE(byValue.find(" 7 9\n"), std::string::npos) << byValue;
    EXPECT_EQ(byValue.find(" 9 8\n"), std::string::npos) << byValue;  // a step of -1
    EXPECT_NE(byValue.find(" 8 8 same num"), std::string::npos) << byValue;
    EXPECT_NE(byValue.find(" 99 99 same num"), std::string::npos) << byValue;
    EXPECT_EQ(withoutThreadAndTime(byFrame), withoutThreadAndTime(byValue));
}

// ---------------------------------------------------------------------------------------------
// Sample ring

namespace {
ZRQVSampleBatch sample(int number, int channels = 1) {
    ZRQVSampleBatch batch{};
    batch.setChannels(static_cast<std::uint16_t>((1u << channels) - 1));
    for (int c = 0; c < channels; ++c) {
        batch.values()[c] = number * 10 + c;
    }
    return batch;
}
}  // namespace

TEST(BatchRing, FullRingKeepsTheNewestAndCountsTheLost) {
    ZRQVBatchRing ring(10);
    std::vector<ZRQVSampleBatch> in;
    for (int i = 0; i < 12; ++i) {
        in.push_back(sample(i));
    }
    ASSERT_TRUE(ring.push(in.data(), 12));
    EXPECT_EQ(ring.size(), 9);
    EXPECT_EQ(ring.lostSamples(), 3u);
    std::vector<ZRQVSampleBatch> out;
    ASSERT_EQ(ring.takeAll(out), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i].value(0), (i + 3) * 10);
    }
    // Pushed one at a time across the wrap, the result is the same.
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(ring.push(&in[i % 12], 1));
    }
    EXPECT_EQ(ring.size(), 9);
    ZRQVSampleBatch newest{};
    ASSERT_TRUE(ring.latest(newest));
    EXPECT_EQ(newest.value(0), (24 % 12) * 10);
}

TEST(BatchRing, ReadsTakeOldestAllOrCopyNewest) {
    ZRQVBatchRing ring(100);
    std::vector<ZRQVSampleBatch> in;
    for (int i = 0; i < 10; ++i) {
        in.push_back(sample(i, 3));
    }
    ring.push(in.data(), 10);
    std::vector<ZRQVSampleBatch> out;
    EXPECT_EQ(ring.copyNewest(3, out), 3);
    EXPECT_EQ(out[0].value(0), 70);
    EXPECT_EQ(out[2].value(2), 92);
    EXPECT_EQ(ring.size(), 10);
    EXPECT_EQ(ring.takeOldest(3, out), 3);
    EXPECT_EQ(out[0].value(0), 0);
    EXPECT_EQ(ring.size(), 7);
    EXPECT_EQ(ring.takeAll(out), 7);
    EXPECT_EQ(out[0].value(0), 30);
    EXPECT_EQ(ring.size(), 0);
    ZRQVSampleBatch newest{};
    EXPECT_FALSE(ring.latest(newest));
    EXPECT_EQ(ring.takeOldest(5, out), 0);
    ring.push(in.data(), 4);
    ring.clear();
    EXPECT_EQ(ring.size(), 0);
}

TEST(BatchRing, HoldsOnlyTheChannelsASampleCarriesAndKeepsEverySampleWhenMoreCome) {
    // Room for the widest sample so far, per slot: five channels cost five values a slot.
    ZRQVBatchRing ring(10);
    std::vector<ZRQVSampleBatch> narrow;
    for (int i = 0; i < 6; ++i) {
        narrow.push_back(sample(i, 2));
    }
    ASSERT_TRUE(ring.push(narrow.data(), 6));
    EXPECT_EQ(ring.valueCapacity(), 10 * 2);
    // A wider sample re-lays the stored ones out; none is lost or changed.
    std::vector<ZRQVSampleBatch> wide;
    for (int i = 6; i < 14; ++i) {
        wide.push_back(sample(i, i % 2 == 0 ? 5 : 1));
    }
    ASSERT_TRUE(ring.push(wide.data(), 8));
    EXPECT_EQ(ring.valueCapacity(), 10 * 5);
    EXPECT_EQ(ring.size(), 9);  // N - 1: the five oldest went
    EXPECT_EQ(ring.lostSamples(), 5u);
    std::vector<ZRQVSampleBatch> out;
    ASSERT_EQ(ring.takeAll(out), 9);
    for (int i = 0; i < 9; ++i) {
        const int number = i + 5;
        const int channels = number < 6 ? 2 : number % 2 == 0 ? 5 : 1;
        SCOPED_TRACE(number);
        ASSERT_EQ(out[static_cast<std::size_t>(i)].valueCount(), channels);
        for (int c = 0; c < channels; ++c) {
            EXPECT_EQ(out[static_cast<std::size_t>(i)].value(c), number * 10 + c);
        }
    }
}

TEST(BatchRing, ReadsCopyStraightIntoTheCallersBufferAcrossTheEndOfTheStore) {
    // Three-channel samples in a ring of 10 slots: pushed round several times, the values of
    // some samples wrap at the end of the store. A read hands out nodes in arrival order, cut at
    // max, and counts what it wrote.
    ZRQVBatchRing ring(10);
    // A two-channel sample first shifts every later sample by two values in a store of 30.
    const ZRQVSampleBatch shift = sample(100, 2);
    ASSERT_TRUE(ring.push(&shift, 1));
    int next = 0;
    for (int round = 0; round < 7; ++round) {
        std::vector<ZRQVSampleBatch> in;
        for (int i = 0; i < 4; ++i) {
            in.push_back(sample(next++, 3));
        }
        ASSERT_TRUE(ring.push(in.data(), 4));
    }
    ASSERT_EQ(ring.size(), 9);
    const int oldest = next - 9;
    ZRQV_DataNode nodes[32];
    ZRQVBatchRing::ReadResult newest =
        ring.read(ZRQVBatchRing::ReadMode::Newest, 7, nullptr, nodes);
    EXPECT_EQ(newest.samples, 3);  // ceil(7 / 3)
    EXPECT_EQ(newest.written, 7);
    EXPECT_EQ(nodes[0].channel, 0);
    EXPECT_EQ(nodes[0].value, (next - 3) * 10);
    EXPECT_EQ(nodes[6].channel, 0);
    EXPECT_EQ(nodes[6].value, (next - 1) * 10);
    EXPECT_EQ(ring.size(), 9);

    double values[32];
    ZRQVBatchRing::ReadResult oldestRead =
        ring.read(ZRQVBatchRing::ReadMode::Oldest, 6, values, nullptr);
    EXPECT_EQ(oldestRead.samples, 2);
    EXPECT_EQ(oldestRead.written, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(values[i], (oldest + i / 3) * 10 + i % 3) << i;
    }
    ZRQVBatchRing::ReadResult all = ring.read(ZRQVBatchRing::ReadMode::All, 32, nullptr, nodes);
    EXPECT_EQ(all.samples, 7);
    EXPECT_EQ(all.written, 21);
    EXPECT_EQ(nodes[20].channel, 2);
    EXPECT_EQ(nodes[20].value, (next - 1) * 10 + 2);
    EXPECT_EQ(ring.size(), 0);
}

TEST(BatchRing, EmptyRingStartsAgainAtTheFrontOfItsStore) {
    // Whenever the ring is empty the next sample goes to the first slot and the front of the
    // store: what the ring ever wrote is its largest backlog, however many samples went through
    // (up to the kept front, past which a drained backlog gives its pages back).
    enum class Reader { TakeAll, ReadAllNodes, TakeOldestInPieces };
    struct Case {
        const char* name;
        Reader reader;
        int backlog;  // samples held once, before the reader keeps up
    };
    const Case cases[] = {
        {"takeAll after every push", Reader::TakeAll, 4},
        {"node read after every push", Reader::ReadAllNodes, 4},
        {"oldest three at a time until empty", Reader::TakeOldestInPieces, 4},
        {"one backlog of thirty samples", Reader::TakeAll, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZRQVBatchRing ring(100);
        int pushed = 0;
        int taken = 0;
        const auto pushSamples = [&](int count) {
            std::vector<ZRQVSampleBatch> in;
            for (int i = 0; i < count; ++i) {
                in.push_back(sample(pushed++, 5));
            }
            ASSERT_TRUE(ring.push(in.data(), count));
        };
        // Every sample comes out once, in order, whole.
        const auto drain = [&] {
            std::vector<ZRQVSampleBatch> out;
            ZRQV_DataNode nodes[500];
            while (ring.size() > 0) {
                if (c.reader == Reader::ReadAllNodes) {
                    const auto read = ring.read(ZRQVBatchRing::ReadMode::All, 500, nullptr, nodes);
                    for (int i = 0; i < read.written; ++i) {
                        ASSERT_EQ(nodes[i].value, (taken + i / 5) * 10 + i % 5);
                    }
                    taken += read.samples;
                    continue;
                }
                if (c.reader == Reader::TakeAll) {
                    ring.takeAll(out);
                } else {
                    ring.takeOldest(3, out);
                }
                for (const ZRQVSampleBatch& s : out) {
                    ASSERT_EQ(s.valueCount(), 5);
                    ASSERT_EQ(s.value(4), taken++ * 10 + 4);
                }
            }
        };
        pushSamples(c.backlog);
        drain();
        for (int round = 0; round < 1000; ++round) {  // 40 times round the ring
            pushSamples(4);
            drain();
        }
        EXPECT_EQ(taken, pushed);
        EXPECT_EQ(ring.touchedValues(), c.backlog * 5);
        EXPECT_EQ(ring.lostSamples(), 0u);
        // The newest sample is found at the front as well.
        pushSamples(1);
        ZRQVSampleBatch newest{};
        ASSERT_TRUE(ring.latest(newest));
        EXPECT_EQ(newest.value(0), (pushed - 1) * 10);
        std::vector<ZRQVSampleBatch> out;
        EXPECT_EQ(ring.copyNewest(5, out), 1);
        EXPECT_EQ(out[0].value(0), (pushed - 1) * 10);
    }
}

TEST(BatchRing, ABacklogBeyondTheKeptFrontGivesItsPagesBackOnceDrained) {
    // Five values a sample: a backlog of kept + 4 MiB of values, drained, and then a reader that
    // keeps up again. Every sample comes out whole and in order throughout.
    constexpr int kChannels = 5;
    constexpr auto kKeptValues =
        static_cast<std::int64_t>(ZRQVBatchRing::kKeptValueBytes / sizeof(double));
    const int backlog = static_cast<int>(2 * kKeptValues / kChannels);
    ZRQVBatchRing ring(2 * backlog);
    int pushed = 0;
    int taken = 0;
    const auto pushSamples = [&](int count) {
        std::vector<ZRQVSampleBatch> in;
        in.reserve(4096);
        while (count > 0) {
            const int n = std::min(count, 4096);
            in.clear();
            for (int i = 0; i < n; ++i) {
                in.push_back(sample(pushed++, kChannels));
            }
            ASSERT_TRUE(ring.push(in.data(), n));
            count -= n;
        }
    };
    const auto drain = [&] {
        std::vector<double> values(65536);
        while (ring.size() > 0) {
            const auto read = ring.read(ZRQVBatchRing::ReadMode::Oldest,
                                        static_cast<int>(values.size()), values.data(), nullptr);
            for (int i = 0; i < read.written; ++i) {
                ASSERT_EQ(values[i], (taken + i / kChannels) * 10 + i % kChannels);
            }
            taken += read.samples;
        }
    };

    for (int burst = 0; burst < 2; ++burst) {
        SCOPED_TRACE(burst);
        pushSamples(backlog);
        EXPECT_EQ(ring.touchedValues(), std::int64_t{backlog} * kChannels);
        drain();
        // The next push finds the ring empty: it starts at the front and keeps only that.
        pushSamples(1);
        EXPECT_EQ(ring.touchedValues(), kKeptValues);
        drain();
    }
    // A backlog within the kept front keeps its pages.
    for (int round = 0; round < 100; ++round) {
        pushSamples(1000);
        drain();
    }
    EXPECT_EQ(ring.touchedValues(), kKeptValues);
    EXPECT_EQ(taken, pushed);
    EXPECT_EQ(ring.lostSamples(), 0u);
}

TEST(PageBlock, DiscardGivesBackOnlyThePagesWhollyInItsRange) {
    // Three pages and a part: a range that ends inside a page keeps that page as written, one
    // that reaches the block's end takes its last page too.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = 3 * page + 100;
    ZRQVPageBlock block(size);
    ASSERT_TRUE(block);
    auto* bytes = block.as<unsigned char>();
    const auto zeroed = [&](std::size_t from, std::size_t to) {
        return std::all_of(bytes + from, bytes + to, [](unsigned char b) { return b == 0; });
    };
    const auto written = [&](std::size_t from, std::size_t to) {
        return std::all_of(bytes + from, bytes + to, [](unsigned char b) { return b == 0xAB; });
    };

    std::memset(bytes, 0xAB, size);
    block.discard(10, 2 * page + 50);
    EXPECT_TRUE(written(0, page));
    EXPECT_TRUE(zeroed(page, 2 * page));
    EXPECT_TRUE(written(2 * page, size));

    std::memset(bytes, 0xAB, size);
    block.discard(page + 1, size);
    EXPECT_TRUE(written(0, 2 * page));
    EXPECT_TRUE(zeroed(2 * page, size));
}

TEST(BatchRing, SamplesSurviveTheWrapOfTheStoreUnderAReaderThatFallsBehind) {
    // The reader stays one push behind, so the ring is never empty and the positions run round
    // the slots and the store; a two-channel sample first makes three-channel samples straddle
    // the end of the store.
    ZRQVBatchRing ring(10);
    const ZRQVSampleBatch shift = sample(-1, 2);
    ASSERT_TRUE(ring.push(&shift, 1));
    int pushed = 0;
    int taken = 0;
    const auto pushThree = [&] {
        std::vector<ZRQVSampleBatch> in;
        for (int i = 0; i < 3; ++i) {
            in.push_back(sample(pushed++, 3));
        }
        ASSERT_TRUE(ring.push(in.data(), 3));
    };
    pushThree();
    std::vector<ZRQVSampleBatch> out;
    ASSERT_EQ(ring.takeOldest(1, out), 1);  // the shifting sample
    double values[9];
    for (int round = 0; round < 50; ++round) {
        pushThree();
        const auto read = ring.read(ZRQVBatchRing::ReadMode::Oldest, 9, values, nullptr);
        ASSERT_EQ(read.samples, 3);
        for (int i = 0; i < 9; ++i) {
            ASSERT_EQ(values[i], (taken + i / 3) * 10 + i % 3) << round;
        }
        taken += 3;
        ASSERT_EQ(ring.size(), 3);
    }
    EXPECT_EQ(ring.touchedValues(), ring.valueCapacity());
    EXPECT_EQ(ring.lostSamples(), 0u);
    ASSERT_EQ(ring.takeAll(out), 3);
    EXPECT_EQ(out[2].value(2), (pushed - 1) * 10 + 2);
}

TEST(BatchRing, ReaderRacingTheWriterGetsEverySampleWholeAndInOrder) {
    // The writer starts again at the front whenever it finds the ring empty, overwrites when it
    // is full, and readers of every kind run meanwhile: each sample comes out whole, in order,
    // and every sample is either taken or counted as lost.
    ZRQVBatchRing ring(64);
    constexpr int kTotal = 200000;
    std::thread writer([&] {
        std::vector<ZRQVSampleBatch> in;
        int next = 0;
        for (int burst = 1; next < kTotal; burst = burst % 9 + 1) {
            in.clear();
            for (int i = 0; i < burst && next < kTotal; ++i) {
                in.push_back(sample(next++, 4));
            }
            ring.push(in.data(), static_cast<int>(in.size()));
        }
    });
    std::int64_t last = -1;
    std::uint64_t taken = 0;
    bool whole = true;
    const auto check = [&](double first, double fourth, bool consumed) {
        whole = whole && fourth == first + 3 && first > static_cast<double>(last) * 10;
        if (consumed) {
            last = static_cast<std::int64_t>(first) / 10;
            ++taken;
        }
    };
    std::vector<ZRQVSampleBatch> out;
    double values[13];
    ZRQVSampleBatch newest{};
    for (int round = 0; last < kTotal - 1; ++round) {
        switch (round % 4) {
            case 0:
                ring.takeAll(out);
                break;
            case 1:
                ring.takeOldest(5, out);
                break;
            case 2: {
                out.clear();
                const auto read = ring.read(ZRQVBatchRing::ReadMode::Oldest, 13, values, nullptr);
                // Four samples for 13 values: the last one is cut after its first value.
                for (int i = 0; i + 1 < read.samples; ++i) {
                    check(values[i * 4], values[i * 4 + 3], true);
                }
                if (read.samples == 4) {
                    whole = whole && values[12] > static_cast<double>(last) * 10;
                    last = static_cast<std::int64_t>(values[12]) / 10;
                    ++taken;
                } else if (read.samples > 0) {
                    check(values[(read.samples - 1) * 4], values[(read.samples - 1) * 4 + 3], true);
                }
                break;
            }
            default:
                out.clear();
                if (ring.latest(newest)) {
                    check(newest.value(0), newest.value(3), false);
                }
                break;
        }
        for (const ZRQVSampleBatch& s : out) {
            check(s.value(0), s.value(3), true);
        }
        if (out.empty()) {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(ring.size(), 0);
    EXPECT_EQ(taken + ring.lostSamples(), static_cast<std::uint64_t>(kTotal));
}

TEST(BatchRing, ResizeClampsAndDiscards) {
    ZRQVBatchRing ring(50);
    std::vector<ZRQVSampleBatch> in{sample(1), sample(2)};
    ring.push(in.data(), 2);
    ASSERT_TRUE(ring.resize(5));
    EXPECT_EQ(ring.slotCount(), ZRQVBatchRing::kMinSlots);
    EXPECT_EQ(ring.size(), 0);
    ASSERT_TRUE(ring.resize(30000000));
    EXPECT_EQ(ring.slotCount(), ZRQVBatchRing::kMaxSlots);
}

TEST(BatchRing, ResizeNeverRunsUnderAPush) {
    // A writer pushes while another thread resizes: every sample read back is whole.
    ZRQVBatchRing ring(64);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<ZRQVSampleBatch> in;
        for (int i = 0; i < 40; ++i) {
            in.push_back(sample(i, 4));
        }
        while (!stop.load()) {
            ring.push(in.data(), 40);
        }
    });
    std::vector<ZRQVSampleBatch> out;
    for (int round = 0; round < 300; ++round) {
        ring.resize(10 + round % 50);
        ring.takeAll(out);
        for (const ZRQVSampleBatch& s : out) {
            ASSERT_EQ(s.valueCount(), 4);
            ASSERT_EQ(s.value(3), s.value(0) + 3);
        }
    }
    stop.store(true);
    writer.join();
}

TEST(Receiver, RingsAreAllocatedOnlyWhenDataComes) {
    ZRQVDeviceReceiver receiver;
    receiver.setPrinting(false);
    EXPECT_FALSE(receiver.hasByteRing());
    EXPECT_FALSE(receiver.batchRing().isAllocated());
    receiver.markCommandSent(0x0D00);
    ASSERT_TRUE(push(receiver, kReply));
    zrqv::KVCtrlCmd reply;
    ASSERT_TRUE(receiver.takeReply(0x0D00, deadline(2000), reply));
    EXPECT_TRUE(receiver.hasByteRing());
    EXPECT_FALSE(receiver.batchRing().isAllocated());  // a reply needs no sample ring
    receiver.acquiring.store(true);
    ASSERT_TRUE(push(receiver, replyFrame(1, 0x0E02, 0, measurePayload(1, {{5}}))));
    ASSERT_TRUE(coretest::waitUntil([&] { return receiver.batchRing().size() == 1; }, 2000));
    EXPECT_TRUE(receiver.batchRing().isAllocated());
}

// ---------------------------------------------------------------------------------------------
// Overrun: whole datagrams only

namespace {
// The data callback runs on the worker: blocking it stalls the worker while the listener side
// keeps pushing. Afterwards it checks every sample it gets.
std::mutex gStallMutex;
std::condition_variable gStallCondition;
bool gStalled = false;
bool gReleased = false;
std::atomic<std::size_t> gChecked{0};
std::atomic<std::size_t> gCorrupt{0};
int stallingCallback(double* values, double count) {
    {
        std::unique_lock lock(gStallMutex);
        gStalled = true;
        gStallCondition.notify_all();
        gStallCondition.wait(lock, [] { return gReleased; });
    }
    // Triples: sample number, position (= number nanometres), channel 7 (= number).
    const int n = static_cast<int>(count);
    for (int i = 0; i + 2 < n; i += 3) {
        if (values[i + 1] != values[i] / 1000000.0 || values[i + 2] != values[i]) {
            ++gCorrupt;
        }
    }
    gChecked += static_cast<std::size_t>(n / 3);
    return 0;
}
}  // namespace

TEST(ReceiverOverrun, StalledWorkerNeverSplicesFramesFromSeparateDatagrams) {
    testing::internal::CaptureStdout();
    auto receiver = std::make_unique<ZRQVDeviceReceiver>();
    receiver->setPrinting(false);
    receiver->acquiring.store(true);
    receiver->installValueCallback(stallingCallback);

    const std::uint16_t mask = (1u << 1) | (1u << 2) | (1u << 7);
    int number = 1;
    // 30 frames of 4 samples: 1950 bytes, which do not divide the ring, so the datagram that
    // meets the end of the room only partly fits.
    auto datagram = [&] {
        std::string data;
        for (int frame = 0; frame < 30; ++frame) {
            std::vector<std::vector<std::int32_t>> s;
            for (int i = 0; i < 4; ++i, ++number) {
                s.push_back({number, number, number});
            }
            data += replyFrame(1, 0x0E02, 0, measurePayload(mask, s));
        }
        return data;
    };
    ASSERT_TRUE(push(*receiver, datagram()));
    {
        std::unique_lock lock(gStallMutex);
        ASSERT_TRUE(
            gStallCondition.wait_for(lock, std::chrono::seconds(5), [] { return gStalled; }));
    }
    std::size_t kept = 1;
    std::size_t dropped = 0;
    std::size_t pushedBytes = 0;
    while (pushedBytes < 34u * 1024 * 1024) {
        const std::string data = datagram();
        pushedBytes += data.size();
        (push(*receiver, data) ? kept : dropped)++;
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(receiver->droppedDatagrams(), dropped);
    {
        std::lock_guard lock(gStallMutex);
        gReleased = true;
    }
    gStallCondition.notify_all();
    // More datagrams follow the dropped ones.
    for (int i = 0; i < 50; ++i) {
        const std::string data = datagram();
        // The worker frees room as it drains the ring.
        EXPECT_TRUE(coretest::waitUntil([&] { return push(*receiver, data); }, 60000));
        ++kept;
    }
    const std::size_t expected = kept * 120;
    EXPECT_TRUE(coretest::waitUntil([&] { return gChecked.load() >= expected; }, 120000));
    receiver.reset();
    EXPECT_EQ(gChecked.load(), expected);  // no sample lost beyond the dropped datagrams
    EXPECT_EQ(gCorrupt.load(), 0u);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("overlapped\n"), std::string::npos);
    EXPECT_EQ(printed.find("data parse out of range"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Pixel packets

namespace {
std::string pixelPacket(int packet, int last, int start, int stepMinusOne, int first, int total,
                        const std::vector<int>& values) {
    std::string p =
        bytes({packet, last, start >> 8, start & 0xFF, stepMinusOne & 0xFF,
               static_cast<int>(values.size()) >> 8, static_cast<int>(values.size()) & 0xFF,
               first >> 8, first & 0xFF, total >> 8, total & 0xFF});
    for (const int v : values) {
        p.push_back(static_cast<char>(v >> 8));
        p.push_back(static_cast<char>(v & 0xFF));
    }
    return replyFrame(1, 0x0E11, 0, p);
}
}  // namespace

TEST(ReceiverPixels, PacketsFillTheTableAndTheLastCompletesTheFrame) {
    ZRQVDeviceReceiver receiver;
    parse(receiver, pixelPacket(0, 2, 0, 0, 0, 6, {100, 200}));
    EXPECT_FALSE(receiver.isFrameComplete());
    parse(receiver, pixelPacket(1, 2, 0, 0, 2, 6, {300, 400}));
    parse(receiver, pixelPacket(2, 2, 0, 0, 4, 6, {500, 600}));
    EXPECT_TRUE(receiver.isFrameComplete());
    const auto table = receiver.pixelTable();
    ASSERT_EQ(table.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(table[i].position, i);
        EXPECT_EQ(table[i].value, (i + 1) * 100);
    }
    receiver.setFrameComplete(false);
    EXPECT_TRUE(receiver.pixelTable().empty());
}

TEST(ReceiverPixels, LostPacketLeavesUnsetEntriesAndOversizeFrameIsIgnored) {
    ZRQVDeviceReceiver receiver;
    parse(receiver, pixelPacket(0, 2, 10, 1, 0, 6, {1, 2}));  // step 2 from position 10
    parse(receiver, pixelPacket(2, 2, 10, 1, 4, 6, {5, 6}));
    auto table = receiver.pixelTable();
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[1].position, 12);
    EXPECT_EQ(table[2].position, -1);
    EXPECT_EQ(table[3].value, -1);
    EXPECT_EQ(table[5].position, 20);
    receiver.setFrameComplete(false);

    parse(receiver, pixelPacket(0, 0, 0, 0, 0, 1025, {7, 8}));
    EXPECT_TRUE(receiver.pixelTable().empty());  // the table keeps its size: nothing fits
    // Indices past the table consume no pixel value; the short payload reads as 0.
    parse(receiver, pixelPacket(0, 1, 0, 0, 2, 3, {9, 10}));
    table = receiver.pixelTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[2].value, 9);
}

// ---------------------------------------------------------------------------------------------
// Callbacks

namespace {
std::vector<double> gValues;
std::vector<ZRQV_DataNode> gNodes;
std::vector<int> gCounts;
int valueCallback(double* values, double count) {
    gValues.assign(values, values + static_cast<int>(count));
    gCounts.push_back(static_cast<int>(count));
    return 0;
}
int nodeCallback(ZRQV_DataNode* nodes, double count) {
    gNodes.assign(nodes, nodes + static_cast<int>(count));
    gCounts.push_back(static_cast<int>(count));
    return 0;
}
}  // namespace

TEST(ReceiverCallbacks, ValueCallbackGetsEachFrameAndTheRingNothing) {
    gCounts.clear();
    ZRQVDeviceReceiver receiver;
    receiver.acquiring.store(true);
    ASSERT_EQ(receiver.installValueCallback(valueCallback), 0);
    parse(receiver, replyFrame(1, 0x0E02, 0, measurePayload(0x0C00, {{55, 400}, {10, 40}})));
    EXPECT_EQ(gCounts, std::vector<int>{4});
    EXPECT_EQ(gValues, (std::vector<double>{5.5, 10.0, 1.0, 1.0}));
    EXPECT_EQ(receiver.batchRing().size(), 0);

    // The node callback wins while both are installed.
    ASSERT_EQ(receiver.installNodeCallback(nodeCallback), 0);
    parse(receiver, replyFrame(1, 0x0E02, 0, measurePayload(0x0004, {{1000000}})));
    ASSERT_EQ(gNodes.size(), 1u);
    EXPECT_EQ(gNodes[0].channel, 2);
    EXPECT_EQ(gNodes[0].value, 1.0);

    receiver.removeNodeCallback();
    receiver.removeValueCallback();
    parse(receiver, replyFrame(1, 0x0E02, 0, measurePayload(0x0004, {{1}})));
    EXPECT_EQ(receiver.batchRing().size(), 1);
}

TEST(ReceiverCallbacks, ChangedCallbackKeepsWhatItsBufferCanHoldAndNeverCountsMore) {
    // Timed calls gather values in the buffer of the callback installed then. A callback
    // installed again, or taking over from a removed one, gets the gathered values as far as its
    // buffer holds them: none is lost that fits, and a call never counts more than its buffer.
    struct Case {
        const char* name;
        void (*setUp)(ZRQVDeviceReceiver&);
        void (*change)(ZRQVDeviceReceiver&);
        std::vector<int> counts;     // of every call
        std::vector<double> values;  // of the last call
    };
    const Case cases[] = {
        {"value callback installed again with a smaller buffer",
         [](ZRQVDeviceReceiver& r) { r.installValueCallback(valueCallback); },
         [](ZRQVDeviceReceiver& r) {
             r.setCallbackBufferSize(4);
             r.installValueCallback(valueCallback);
         },
         {4, 4},
         {1, 2, 3, 4}},
        {"value callback installed again with a larger buffer",
         [](ZRQVDeviceReceiver& r) { r.installValueCallback(valueCallback); },
         [](ZRQVDeviceReceiver& r) {
             r.setCallbackBufferSize(200);
             r.installValueCallback(valueCallback);
         },
         {4, 9},
         {1, 2, 3, 4, 1, 2, 3, 4, 7}},
        {"node callback removed, leaving a value callback with a smaller buffer",
         [](ZRQVDeviceReceiver& r) {
             r.setCallbackBufferSize(4);
             r.installValueCallback(valueCallback);
             r.setCallbackBufferSize(100);
             r.installNodeCallback(nodeCallback);
         },
         [](ZRQVDeviceReceiver& r) { r.removeNodeCallback(); },
         {4, 4},
         {1, 2, 3, 4}},
        {"node callback removed, leaving a value callback with room",
         [](ZRQVDeviceReceiver& r) {
             r.installValueCallback(valueCallback);
             r.installNodeCallback(nodeCallback);
         },
         [](ZRQVDeviceReceiver& r) { r.removeNodeCallback(); },
         {4, 9},
         {1, 2, 3, 4, 1, 2, 3, 4, 7}},
        {"value callback replaced by a node callback with a smaller buffer",
         [](ZRQVDeviceReceiver& r) { r.installValueCallback(valueCallback); },
         [](ZRQVDeviceReceiver& r) {
             r.removeValueCallback();
             r.setCallbackBufferSize(4);
             r.installNodeCallback(nodeCallback);
         },
         {4, 1},
         {}},
    };
    const std::string gathered = replyFrame(1, 0x0E02, 0, measurePayload(0x0003, {{1, 2}, {3, 4}}));
    const std::string single = replyFrame(1, 0x0E02, 0, measurePayload(0x0001, {{7}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCounts.clear();
        gValues.clear();
        ManualClock clock;  // stands still: the frames come within the interval
        ZRQVDeviceReceiver receiver(&clock);
        receiver.acquiring.store(true);
        ASSERT_EQ(receiver.setCallbackBufferSize(100), 0);
        c.setUp(receiver);
        ASSERT_EQ(receiver.setCallbackInterval(500000), 0);
        parse(receiver, gathered);  // the first frame is always due
        parse(receiver, gathered);  // these two are gathered: 8 values
        parse(receiver, gathered);
        ASSERT_EQ(gCounts, std::vector<int>{4});
        gValues.clear();
        c.change(receiver);
        ASSERT_EQ(receiver.setCallbackInterval(0), 0);
        parse(receiver, single);
        EXPECT_EQ(gCounts, c.counts);
        EXPECT_EQ(gValues, c.values);
    }
}

TEST(ReceiverCallbacks, BufferBoundsTheValuesAndIntervalGathersFrames) {
    gCounts.clear();
    ManualClock clock;
    ZRQVDeviceReceiver receiver(&clock);
    receiver.acquiring.store(true);
    EXPECT_EQ(receiver.setCallbackBufferSize(0), INVALID_ARG);
    EXPECT_EQ(receiver.setCallbackInterval(-1), INVALID_ARG);
    ASSERT_EQ(receiver.setCallbackBufferSize(5), 0);
    ASSERT_EQ(receiver.installValueCallback(valueCallback), 0);
    // Growing the size after install does not let a delivery past the buffer it has.
    ASSERT_EQ(receiver.setCallbackBufferSize(100), 0);
    parse(receiver, replyFrame(1, 0x0E02, 0, measurePayload(0x0003, {{1, 2}, {3, 4}, {5, 6}})));
    EXPECT_EQ(gCounts, std::vector<int>{5});

    gCounts.clear();
    ASSERT_EQ(receiver.installValueCallback(valueCallback), 0);  // buffer now 100
    ASSERT_EQ(receiver.setCallbackInterval(500000), 0);
    const std::string frame = replyFrame(1, 0x0E02, 0, measurePayload(0x0001, {{1}, {2}}));
    parse(receiver, frame);  // the last call was just now: gathered
    clock.advanceMs(200);
    parse(receiver, frame);
    clock.advanceMs(200);
    parse(receiver, frame);
    EXPECT_TRUE(gCounts.empty());
    clock.advanceMs(200);
    parse(receiver, frame);
    EXPECT_EQ(gCounts, std::vector<int>{8});  // four frames gathered into one call
}

// ---------------------------------------------------------------------------------------------
// Stream delivery

namespace {
std::atomic<int> gStreamCalls{0};
int countingNodeCallback(ZRQV_DataNode*, double) {
    gStreamCalls.fetch_add(1);
    return 0;
}
}  // namespace

TEST(ReceiverStream, WhatAStreamingDeviceSendsReachesItsReaderOnThePushAlone) {
    // While a controller streams, a worker that has handled everything sleeps until the next
    // push wakes it, and what came reaches its reader then: samples the ring or the data
    // callback, a spectrum frame its table, a reply its waiter. A wait of the worker's own
    // between looks would hold each of them for as long as it lasts, however long that is.
    struct Case {
        const char* name;
        std::function<void(ZRQVDeviceReceiver&)> prepare;
        std::string pushed;
        std::function<bool(ZRQVDeviceReceiver&)> arrived;
    };
    const std::string nextSamples = replyFrame(1, 0x0E02, 0, measurePayload(0x0003, {{2, 1}}));
    const Case cases[] = {
        {"samples into the ring", nullptr, nextSamples,
         [](ZRQVDeviceReceiver& r) { return r.batchRing().size() == 1; }},
        {"samples to the node callback",
         [](ZRQVDeviceReceiver& r) {
             gStreamCalls.store(0);
             r.installNodeCallback(countingNodeCallback);
         },
         nextSamples, [](ZRQVDeviceReceiver&) { return gStreamCalls.load() == 1; }},
        {"a spectrum frame", nullptr, pixelPacket(0, 0, 0, 0, 0, 2, {5, 6}),
         [](ZRQVDeviceReceiver& r) { return r.isFrameComplete(); }},
        // The samples in front of the reply are handled on the same wake-up.
        {"a reply behind samples", [](ZRQVDeviceReceiver& r) { r.markCommandSent(0x0D00); },
         nextSamples + kReply,
         [](ZRQVDeviceReceiver& r) {
             zrqv::KVCtrlCmd reply;
             return r.takeReply(0x0D00, deadline(15000), reply) &&
                    reply.payload == bytes({0x05, 0x00}) && r.batchRing().size() == 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZRQVDeviceReceiver receiver;
        receiver.setPrinting(false);
        receiver.acquiring.store(true);
        ASSERT_TRUE(push(receiver, replyFrame(1, 0x0E02, 0, measurePayload(0x0003, {{1, 0}}))));
        // Handled, and the worker waits for the next push.
        EXPECT_TRUE(waitSettled(receiver));
        ASSERT_EQ(drain(receiver).size(), 1u);
        if (c.prepare) {
            c.prepare(receiver);
        }
        ASSERT_TRUE(push(receiver, c.pushed));
        EXPECT_TRUE(coretest::waitUntil([&] { return c.arrived(receiver); }, 15000));
    }
}
