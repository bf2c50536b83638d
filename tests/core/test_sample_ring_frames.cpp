// The receiver's whole-frame road: a measurement frame decoded into one array and pushed into
// the sample ring in runs must leave the ring, the lost count and every read exactly as the
// sample-by-sample road does, whatever the ring's size, the frames' channels and the reads
// between them.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ZRQVBatchRing.h"
#include "ZRQVDeviceReceiver.h"

namespace {

// Writes the low width bytes of value, highest first, so width 2 turns 0x1234 into 0x12, 0x34 and
// drops anything above 16 bits. Width must stay at 4 or less, because a wider one would start with
// a shift past the 32 bits of value.
void appendBigEndian(std::string& out, std::uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(value >> shift));
    }
}

// Lays out a frame as the decoders read it: two bytes of count, two of mask, then four bytes for
// each raw value. The count is written as given and never checked against raw, which lets a test
// announce more samples than it supplies.
std::string payloadOf(std::uint16_t mask, const std::vector<std::uint32_t>& raw, int count) {
    std::string payload;
    appendBigEndian(payload, static_cast<std::uint32_t>(count), 2);
    appendBigEndian(payload, mask, 2);
    for (const std::uint32_t value : raw) {
        appendBigEndian(payload, value, 4);
    }
    return payload;
}

// Frames of one mask each, with values that tell every sample and channel apart.
struct Frame {
    std::uint16_t mask = 0;
    std::vector<ZRQVSampleBatch> samples;
    std::vector<double> values;
};

// Fills both layouts of one frame with the same numbers. With mask 0x0003, count 2 and next at 1,
// the samples hold {1, 2} and {3, 4} while values holds 1, 2, 3, 4. Because next is a reference,
// numbering runs on into later frames, so a stale sample cannot pass for a new one. Mask 0 still
// yields count samples but adds no values.
Frame makeFrame(std::uint16_t mask, int count, double& next) {
    Frame frame;
    frame.mask = mask;
    const int width = channelCount(mask);
    frame.samples.resize(static_cast<std::size_t>(count));
    for (ZRQVSampleBatch& sample : frame.samples) {
        sample.setChannels(mask);
        for (int c = 0; c < width; ++c) {
            sample.values()[c] = next;
            frame.values.push_back(next);
            next += 1.0;
        }
    }
    return frame;
}

struct ReadOut {
    ZRQVBatchRing::ReadResult result;
    std::vector<ZRQV_DataNode> nodes;
};

ReadOut readNodes(ZRQVBatchRing& ring, ZRQVBatchRing::ReadMode mode, int max) {
    ReadOut out;
    // The filler of channel -1 and value -1.0 matches nothing makeFrame produces, so a node
    // counted as written but never filled stands out if only one ring leaves it.
    out.nodes.assign(static_cast<std::size_t>(max), ZRQV_DataNode{-1, -1.0});
    out.result = ring.read(mode, max, nullptr, out.nodes.data());
    out.nodes.resize(static_cast<std::size_t>(out.result.written));
    return out;
}

void expectSameRead(const ReadOut& a, const ReadOut& b, const std::string& where) {
    EXPECT_EQ(a.result.stored, b.result.stored) << where;
    EXPECT_EQ(a.result.samples, b.result.samples) << where;
    EXPECT_EQ(a.result.written, b.result.written) << where;
    // The sizes must match before the loop indexes both vectors by a's length. A failing ASSERT
    // here leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.nodes.size(), b.nodes.size()) << where;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        ASSERT_EQ(a.nodes[i].channel, b.nodes[i].channel) << where << " node " << i;
        ASSERT_EQ(a.nodes[i].value, b.nodes[i].value) << where << " node " << i;
    }
}

}  // namespace

TEST(SampleRingFrames, WholeFramesLeaveTheRingAsSampleBySamplePushesDo) {
    // Frames as large as the ring and larger, wider ones after narrower ones (the store is laid
    // out anew), frames without channels, a ring read now and then, sometimes to empty.
    const std::uint16_t masks[] = {0x001F, 0x0003, 0x3FFF, 0x0000, 0x2001, 0x001F, 0xFFFF};
    for (const int slots : {10, 37, 64, 1000}) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            // Each pair of size and seed gets its own sequence, and mt19937 repeats it on every
            // run, so the step named in a failure can be reached again.
            std::mt19937 random(seed * 7919u + static_cast<unsigned>(slots));
            ZRQVBatchRing bySample(slots);
            ZRQVBatchRing byFrame(slots);
            double next = 1.0;
            for (int step = 0; step < 400; ++step) {
                const std::string where = "slots " + std::to_string(slots) + " seed " +
                                          std::to_string(seed) + " step " + std::to_string(step);
                const std::uint16_t mask = masks[random() % std::size(masks)];
                // Counts run from 0 to one and a half rings plus one: for 10 slots, 0 to 16. Empty
                // frames must be accepted by both roads too.
                const int count = static_cast<int>(random() % (slots + slots / 2 + 2));
                const Frame frame = makeFrame(mask, count, next);
                ASSERT_TRUE(bySample.push(frame.samples.data(), count)) << where;
                ASSERT_TRUE(byFrame.push(frame.mask, frame.values.data(), count)) << where;
                ASSERT_EQ(bySample.size(), byFrame.size()) << where;
                ASSERT_EQ(bySample.lostSamples(), byFrame.lostSamples()) << where;
                ZRQVSampleBatch newestA{};
                ZRQVSampleBatch newestB{};
                ASSERT_EQ(bySample.latest(newestA), byFrame.latest(newestB)) << where;
                ASSERT_EQ(newestA.channelMask(), newestB.channelMask()) << where;
                for (int c = 0; c < newestA.valueCount(); ++c) {
                    ASSERT_EQ(newestA.value(c), newestB.value(c)) << where;
                }
                // Half the draws read nothing, which lets frames pile up and samples be lost
                // between reads. Both rings must get the same read in the same step, or their
                // contents would part for good.
                switch (random() % 4) {
                    case 0: {
                        // The limit counts nodes, not samples, and may be 0 or fall inside a
                        // sample: 20 nodes hold one sample of mask 0xFFFF and a quarter of the
                        // next. Both rings must treat such a limit alike.
                        const int max = static_cast<int>(random() % (4 * slots + 1));
                        expectSameRead(readNodes(bySample, ZRQVBatchRing::ReadMode::Oldest, max),
                                       readNodes(byFrame, ZRQVBatchRing::ReadMode::Oldest, max),
                                       where + " oldest");
                        break;
                    }
                    case 1:
                        // A mask has 16 bits, so 16 nodes for each slot leave room for a full ring
                        // of the widest samples.
                        expectSameRead(
                            readNodes(bySample, ZRQVBatchRing::ReadMode::All, 16 * slots),
                            readNodes(byFrame, ZRQVBatchRing::ReadMode::All, 16 * slots),
                            where + " all");
                        break;
                    default:
                        break;
                }
            }
            expectSameRead(readNodes(bySample, ZRQVBatchRing::ReadMode::All, 16 * slots),
                           readNodes(byFrame, ZRQVBatchRing::ReadMode::All, 16 * slots),
                           "slots " + std::to_string(slots) + " at the end");
        }
    }
}

TEST(SampleRingFrames, DecodedArrayHoldsEachChannelConvertedByItsUnit) {
    // Every channel a mask can name, in every combination below, against the conversion of one
    // value at a time; negative raw values where a unit allows them.
    const std::uint16_t masks[] = {0x001F, 0x3FFF, 0xFFFF, 0x0001, 0x2C02, 0x8000};
    std::mt19937 random(11);
    for (const std::uint16_t mask : masks) {
        const int width = channelCount(mask);
        for (const int count : {0, 1, 7, 101}) {
            std::vector<std::uint32_t> raw;
            for (int i = 0; i < count * width; ++i) {
                // Every third value is a small negative once read as signed: i = 3 gives
                // 0xFFFFFFF3, which is -13. Adding at most 15 never wraps past 0xFFFFFFFF.
                raw.push_back(i % 3 == 0 ? 0xFFFFFFF0u + static_cast<std::uint32_t>(i % 16)
                                         : static_cast<std::uint32_t>(random()));
            }
            const std::string payload = payloadOf(mask, raw, count);
            std::uint16_t decodedMask = 0;
            std::size_t decodedCount = 0;
            std::vector<double> values;
            ASSERT_TRUE(ZRQVDeviceReceiver::decodeMeasureValues(
                reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(), decodedMask,
                decodedCount, values));
            EXPECT_EQ(decodedMask, mask);
            ASSERT_EQ(decodedCount, static_cast<std::size_t>(count));
            ASSERT_EQ(values.size(), raw.size());
            std::vector<ZRQVSampleBatch> samples;
            ASSERT_TRUE(ZRQVDeviceReceiver::decodeMeasureFrame(payload, samples));
            ASSERT_EQ(samples.size(), static_cast<std::size_t>(count));
            for (int j = 0; j < count; ++j) {
                unsigned bits = mask;
                // Clearing the lowest set bit after each value walks the channels in ascending
                // order, the order in which the values lie within a sample.
                for (int c = 0; c < width; ++c, bits &= bits - 1) {
                    const int channel = __builtin_ctz(bits);
                    // Samples lie one after another in the flat array: with width 4, sample 2 at
                    // position 1 is element 9.
                    const std::size_t at = static_cast<std::size_t>(j * width + c);
                    // The cast to a signed type comes before the conversion; without it the
                    // negative raw values would turn into large positive ones.
                    const double expected =
                        convertChannelValue(static_cast<std::int32_t>(raw[at]), channel);
                    ASSERT_EQ(values[at], expected) << "mask " << mask << " channel " << channel;
                    ASSERT_EQ(samples[static_cast<std::size_t>(j)].value(c), expected);
                }
            }
        }
        // A payload shorter than its header announces decodes nothing.
        const std::string cut = payloadOf(mask, std::vector<std::uint32_t>(3, 1u), 3);
        std::uint16_t decodedMask = 0;
        std::size_t decodedCount = 0;
        std::vector<double> values;
        EXPECT_FALSE(ZRQVDeviceReceiver::decodeMeasureValues(
            reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size() - 1, decodedMask,
            decodedCount, values));
    }
}
