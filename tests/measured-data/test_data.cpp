// Measured data against simulated controllers: stream control, the polling reads of the sample
// ring, ring overwrite and resize, callbacks, the single measurement and the spectrum frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "SdkCommandTest.h"
#include "SdkTestAccess.h"

namespace {

using Access = ZRQVProtocolImplTestAccess;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kMaskTimeSampleNumberPosition = 0x0007;  // channels 0, 1, 2
constexpr int kSlowInterval = 30;                                // 1 ms per sample

// The SDK's windows end on a whole-millisecond clock, so they may close up to 1 ms early on a
// finer one.
constexpr int kClockSlackMs = 1;

// The cast drops fractions, so 599.9 ms reads as 599. The lower bounds compared with this value
// therefore subtract kClockSlackMs.
int elapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// With samplesPerFrame left at 0 the frame size is whatever the simulator makes of 0. Tests that
// count values per callback must pass their own size, as those with 4 and 10 do.
zrqvsim::ControllerConfig streamConfig(int interval, std::uint16_t mask, int samplesPerFrame = 0) {
    zrqvsim::ControllerConfig config;
    config.samplingInterval = interval;
    config.outputMask = mask;
    config.settings.samplesPerFrame = samplesPerFrame;
    return config;
}

// A sample of the channels of mask whose values are 100 x number + position in the sample.
ZRQVSampleBatch makeSample(std::uint16_t mask, int number) {
    // The channels must be set before the loop, because valueCount() bounds it. Mask 0x0007 with
    // number 3 gives 300, 301, 302; mask 0 gives a sample without values, which the channelless
    // test relies on.
    ZRQVSampleBatch sample{};
    sample.setChannels(mask);
    for (int i = 0; i < sample.valueCount(); ++i) {
        sample.values()[i] = 100.0 * number + i;
    }
    return sample;
}

// The sample-number channel (1) of each sample in a node list.
std::vector<int> sampleNumbers(const std::vector<ZRQV_DataNode>& nodes, int count) {
    // The limit is count, not nodes.size(), because takeAll returns a large vector of which only
    // the first count entries were delivered. The result stays empty when the output mask lacks
    // channel 1, so tests that use this keep bit 1 set.
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
        if (nodes[static_cast<std::size_t>(i)].channel == 1) {
            numbers.push_back(static_cast<int>(nodes[static_cast<std::size_t>(i)].value));
        }
    }
    return numbers;
}

// 4, 5, 6 passes; 4, 6 (a lost sample) and 4, 4 (a repeated one) fail. An empty or one-element
// list passes too, so a test that needs data has to check for it separately.
bool consecutive(const std::vector<int>& numbers) {
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i] != numbers[i - 1] + 1) {
            return false;
        }
    }
    return true;
}

// Fixture for reading the sample ring through the SDK calls or, with ring(), directly. It connects
// nothing itself: a test, or the SetUp of a derived fixture, first calls startConnected with the
// controller settings it needs.
class DataTest : public sdktest::SdkCommandTest {
  protected:
    // The size starts at -1 so that a call that fails without writing it is not mistaken for an
    // empty ring. EXPECT is used because gtest's ASSERT macros only work in functions returning
    // void.
    int stored() {
        int size = -1;
        EXPECT_EQ(sdk().RingBufferDataSize(id, &size), ZRQV_SUCCESS);
        return size;
    }
    // Each poll goes through stored(), so a single failing RingBufferDataSize call fails the test
    // even if the wait succeeds later.
    bool waitForStored(int samples, int timeoutMs = 3000) {
        return SdkSimulatorSession::waitUntil([&] { return stored() >= samples; }, timeoutMs);
    }
    // Everything stored, as nodes.
    std::vector<ZRQV_DataNode> takeAll(int* count) {
        // Room for 1,048,576 nodes, or 524,288 samples of two channels, far more than a few
        // seconds at 1 ms per sample. The size matters because this read empties the ring even
        // when the buffer is too small. The result code is dropped, so callers judge by count.
        std::vector<ZRQV_DataNode> nodes(1 << 20);
        *count = 0;
        sdk().TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()), count);
        return nodes;
    }
    // The receiver pointer is dereferenced without a check, so call this only once startConnected
    // has succeeded. Pushing through this reference puts known samples in the ring without any
    // controller traffic.
    ZRQVBatchRing& ring() { return Access::deviceReceiver(sdk(), id)->batchRing(); }
};

// ---------------------------------------------------------------------------------------------
// Stream control

TEST_F(DataTest, SecondDataOutputOnIsRefusedAndSendsNothing) {
    // A fatal failure inside a helper only returns from that helper. The macro turns it into a
    // return from the test as well, so the test does not go on without a connection.
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    EXPECT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    EXPECT_TRUE(sdk().isAcquireData(id));
    EXPECT_EQ(sdk().SetDataOutputOn(id), DATA_COLLECTING);
    // Waiting until the controller streams makes sure the first command has been handled before
    // frames are counted. The count of 1 then shows that the refused second call sent no command
    // of its own.
    EXPECT_TRUE(SdkSimulatorSession::waitUntil([&] { return controller(0).streaming(); }, 2000));
    EXPECT_EQ(controller(0).countFrames(0x0E02), 1u);
}

TEST_F(DataTest, DataOutputOnDiscardsTheSamplesOfTheEarlierRun) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(waitForStored(20));
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    // Turning output off keeps what was stored.
    EXPECT_GE(stored(), 20);
    // With mask 0x0003 one sample is two nodes, channel 0 and then channel 1, so newest[1] holds
    // the sample number.
    ZRQV_DataNode newest[2];
    int count = 0;
    ASSERT_EQ(sdk().GetLatestDataNode(id, newest, 2, &count), ZRQV_SUCCESS);
    ASSERT_EQ(count, 2);
    const int lastOfFirstRun = static_cast<int>(newest[1].value);

    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(waitForStored(5));
    const std::vector<ZRQV_DataNode> nodes = takeAll(&count);
    const std::vector<int> numbers = sampleNumbers(nodes, count);
    ASSERT_FALSE(numbers.empty());
    // This needs the controller's numbering to carry on across the stop: if the first run ended at
    // 25, the second has to begin at 26 or later. A smaller number means that a sample of the
    // first run was still in the ring.
    EXPECT_GT(numbers.front(), lastOfFirstRun) << "a sample of the first run was read again";
    EXPECT_TRUE(consecutive(numbers));
}

TEST_F(DataTest, DataOutputOffIsConfirmedWithinItsWindowAndStopsTheStream) {
    // 100 µs per sample, five channels: a stream the reply has to get through.
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(20, 0x001F)));
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    // 500 samples are about 50 ms of stream at this rate, so data is flowing steadily when the off
    // command goes out.
    ASSERT_TRUE(waitForStored(500));
    const auto start = Clock::now();
    EXPECT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    EXPECT_LT(elapsedMs(start), 1800);
    EXPECT_FALSE(sdk().isAcquireData(id));
    EXPECT_FALSE(controller(0).streaming());
    const int after = stored();
    // 50 ms would bring about 500 more samples at 100 µs each, so a stream that was still being
    // stored would show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stored(), after) << "samples stored after data output off";
}

TEST_F(DataTest, DataOutputOffClearsAcquiringEvenWithoutAReply) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(waitForStored(5));
    controller(0).setFault(0x0E03, sdktest::silence());  // it keeps streaming
    const auto start = Clock::now();
    EXPECT_EQ(sdk().SetDataOutputOff(id), TIMEOUT);
    const int took = elapsedMs(start);
    // Without a reply the call has to wait out its window before it gives up. An earlier TIMEOUT,
    // beyond the clock slack, would mean that a slow reply is not given its full time.
    EXPECT_GE(took, 600 - kClockSlackMs);
    EXPECT_LT(took, 1800);
    EXPECT_FALSE(sdk().isAcquireData(id));
    // The frames that keep coming are dropped.
    const int after = stored();
    // The controller is still sending one sample per millisecond here, so around 50 samples arrive
    // during the sleep and none of them may reach the ring.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stored(), after);
}

// ---------------------------------------------------------------------------------------------
// Polling reads on a ring of known samples

class PollingReadTest : public DataTest {
  protected:
    void SetUp() override {
        // Data output stays off in these tests, so the ring holds just what they push and exact
        // counts can be expected. A fatal failure here makes gtest skip the test body.
        ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    }
    // Ten samples of three channels, numbered 0 to 9.
    void fillTen() {
        // Clearing first gives each call the same starting state, whatever the previous read left
        // behind. The ten samples then hold 30 values, and sample 3 reads 300, 301, 302.
        sdk().ClearRingBuffer(id);
        std::vector<ZRQVSampleBatch> samples;
        for (int n = 0; n < 10; ++n) {
            samples.push_back(makeSample(kMaskTimeSampleNumberPosition, n));
        }
        ring().push(samples.data(), static_cast<int>(samples.size()));
    }
};

// The Transfer pair removes the samples it reaches, the TransferAll pair empties the ring whatever
// max is, and the Latest pair removes nothing. The Node variants deliver channel and value instead
// of the value alone.
enum class Read { Transfer, TransferNode, TransferAll, TransferAllNode, Latest, LatestNode };

// Lets one table drive all six reads. Both vectors are passed in and the mode decides which is
// used. max goes to the SDK unchecked against the vector sizes: a max of 100 with 64 entries works
// only because ten samples deliver no more than 30 values.
ZRQV_ERRCODE read(ZRQVProtocolImpl& sdk, Read mode, int id, bool nullBuffer, int max,
                  std::vector<double>& values, std::vector<ZRQV_DataNode>& nodes, int* count) {
    double* v = nullBuffer ? nullptr : values.data();
    ZRQV_DataNode* n = nullBuffer ? nullptr : nodes.data();
    switch (mode) {
        case Read::Transfer:
            return sdk.TransferData(id, v, max, count);
        case Read::TransferNode:
            return sdk.TransferDataNode(id, n, max, count);
        case Read::TransferAll:
            return sdk.TransferAllData(id, v, max, count);
        case Read::TransferAllNode:
            return sdk.TransferAllDataNode(id, n, max, count);
        case Read::Latest:
            return sdk.GetLatestData(id, v, max, count);
        case Read::LatestNode:
            return sdk.GetLatestDataNode(id, n, max, count);
    }
    // Reached only for a value outside the enum. Leaving out a default case lets compilers warn
    // when a new enumerator is not handled.
    return UNKNOWN_ERROR;
}

// A new node mode must be added here too, or the checks would look for its results in the values
// vector.
bool isNodeRead(Read mode) {
    return mode == Read::TransferNode || mode == Read::TransferAllNode || mode == Read::LatestNode;
}

TEST_F(PollingReadTest, WhatEachReadDeliversAndConsumes) {
    // count is both the number of entries compared and the index of the first entry that must be
    // untouched, so it has to stay below the 64 entries of the buffers.
    struct Case {
        const char* name;
        Read mode;
        int max;
        bool nullBuffer;
        ZRQV_ERRCODE result;
        int count;
        int firstSample;  // sample number of the first value delivered
        int left;         // samples stored afterwards
    };
    // A null buffer still consumes: max 6 removes 6 / 3 = 2 samples, which leaves 8, and reports 0
    // delivered. Max 0 differs between the reads: the oldest read reports NO_DATA_IN_BUFFER and
    // keeps all ten, while the read of everything succeeds and empties the ring.
    const Case cases[] = {
        // ceil(7 / 3) = 3 samples leave the ring; the third is cut after its first value.
        {"oldest, max 7", Read::Transfer, 7, false, ZRQV_SUCCESS, 7, 0, 7},
        {"oldest nodes, max 7", Read::TransferNode, 7, false, ZRQV_SUCCESS, 7, 0, 7},
        {"oldest, room for more than stored", Read::Transfer, 100, false, ZRQV_SUCCESS, 30, 0, 0},
        {"oldest, max 0 takes nothing", Read::Transfer, 0, false, NO_DATA_IN_BUFFER, 0, 0, 10},
        {"oldest nodes into no buffer consume", Read::TransferNode, 6, true, ZRQV_SUCCESS, 0, 0, 8},
        // Everything leaves, whatever max is.
        {"all, max 7", Read::TransferAll, 7, false, ZRQV_SUCCESS, 7, 0, 0},
        {"all nodes, max 7", Read::TransferAllNode, 7, false, ZRQV_SUCCESS, 7, 0, 0},
        {"all, max 0", Read::TransferAll, 0, false, ZRQV_SUCCESS, 0, 0, 0},
        // The newest ceil(7 / 3) samples, oldest of them first, and the ring keeps them.
        {"latest, max 7", Read::Latest, 7, false, ZRQV_SUCCESS, 7, 7, 10},
        {"latest nodes, max 7", Read::LatestNode, 7, false, ZRQV_SUCCESS, 7, 7, 10},
        {"latest, room for all", Read::Latest, 30, false, ZRQV_SUCCESS, 30, 0, 10},
        {"negative max", Read::Transfer, -1, false, INVALID_ARG, 0, 0, 10},
        {"negative max, all", Read::TransferAllNode, -1, false, INVALID_ARG, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillTen();
        // The pushed samples have no negative value or channel, so an entry still at -1 was not
        // written. In the same way -5 is no possible count, which shows that the call sets count
        // even when it refuses its arguments.
        std::vector<double> values(64, -1.0);
        std::vector<ZRQV_DataNode> nodes(64, ZRQV_DataNode{-1, -1.0});
        int count = -5;
        EXPECT_EQ(read(sdk(), c.mode, id, c.nullBuffer, c.max, values, nodes, &count), c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(stored(), c.left);
        for (int i = 0; i < c.count; ++i) {
            // For the latest read with max 7, the last value has i = 6: sample 7 + 6 / 3 = 9 at
            // position 0, so 900 is expected.
            const int sample = c.firstSample + i / 3;
            const double expected = 100.0 * sample + i % 3;
            if (isNodeRead(c.mode)) {
                EXPECT_EQ(nodes[static_cast<std::size_t>(i)].channel, i % 3) << "node " << i;
                EXPECT_EQ(nodes[static_cast<std::size_t>(i)].value, expected) << "node " << i;
            } else {
                EXPECT_EQ(values[static_cast<std::size_t>(i)], expected) << "value " << i;
            }
        }
        // Nothing is written past what was delivered.
        if (isNodeRead(c.mode)) {
            EXPECT_EQ(nodes[static_cast<std::size_t>(c.count)].channel, -1);
        } else {
            EXPECT_EQ(values[static_cast<std::size_t>(c.count)], -1.0);
        }
    }
}

TEST_F(PollingReadTest, SuccessiveOldestReadsContinueWhereTheLastStopped) {
    fillTen();
    double values[9];
    int count = 0;
    // Nine values are exactly samples 0 to 2, so the next read starts at sample 3 with 300. A max
    // that is not a multiple of three would lose the rest of the cut sample, since that sample
    // leaves the ring as a whole.
    ASSERT_EQ(sdk().TransferData(id, values, 9, &count), ZRQV_SUCCESS);
    ASSERT_EQ(count, 9);
    ASSERT_EQ(sdk().TransferData(id, values, 3, &count), ZRQV_SUCCESS);
    EXPECT_EQ(values[0], 300.0);
}

TEST_F(PollingReadTest, EmptyRingAndChannellessNewestSampleDeliverNothing) {
    std::vector<double> values(64);
    std::vector<ZRQV_DataNode> nodes(64);
    const Read modes[] = {Read::Transfer,        Read::TransferNode, Read::TransferAll,
                          Read::TransferAllNode, Read::Latest,       Read::LatestNode};
    sdk().ClearRingBuffer(id);
    for (const Read mode : modes) {
        int count = -5;
        EXPECT_EQ(read(sdk(), mode, id, false, 64, values, nodes, &count), NO_DATA_IN_BUFFER);
        EXPECT_EQ(count, 0);
    }
    // A newest sample without channels (an output-data mask of 0) stops every read, and
    // nothing is consumed.
    std::vector<ZRQVSampleBatch> samples = {makeSample(kMaskTimeSampleNumberPosition, 0),
                                            makeSample(kMaskTimeSampleNumberPosition, 1),
                                            makeSample(0, 2)};
    ring().push(samples.data(), 3);
    for (const Read mode : modes) {
        int count = -5;
        EXPECT_EQ(read(sdk(), mode, id, false, 64, values, nodes, &count), NO_DATA_IN_BUFFER);
        EXPECT_EQ(count, 0);
    }
    // The sample without channels takes a slot like the others. Even the reads that normally empty
    // the ring leave all three samples in place.
    EXPECT_EQ(stored(), 3);
}

TEST_F(PollingReadTest, FewerChannelsThanTheLastReadAreDeliveredWhole) {
    fillTen();
    std::vector<double> values(64);
    int count = 0;
    ASSERT_EQ(sdk().TransferAllData(id, values.data(), 64, &count), ZRQV_SUCCESS);
    ASSERT_EQ(count, 30);
    // Two samples of two channels give 700, 701, 800, 801. The buffer still holds the first read's
    // values, with 100 at index 3, so finding 801 there shows that it was written anew and without
    // a gap for the third channel.
    std::vector<ZRQVSampleBatch> samples = {makeSample(0x0003, 7), makeSample(0x0003, 8)};
    ring().push(samples.data(), 2);
    ASSERT_EQ(sdk().TransferAllData(id, values.data(), 64, &count), ZRQV_SUCCESS);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(values[0], 700.0);
    EXPECT_EQ(values[3], 801.0);
}

TEST_F(PollingReadTest, ReadsCheckTheDeviceFirst) {
    std::vector<double> values(8);
    std::vector<ZRQV_DataNode> nodes(8);
    int count = -5;
    // No device has the id 77. These reads set count to 0 even when they fail on the device check,
    // unlike the single measurement, which leaves it alone when the exchange times out.
    EXPECT_EQ(read(sdk(), Read::Transfer, 77, false, 8, values, nodes, &count), DEVICE_NOT_EXIST);
    EXPECT_EQ(count, 0);
    // Switching the connection off keeps the device known to the SDK, so the result changes to
    // DEVICE_NOT_CONNECTED rather than DEVICE_NOT_EXIST.
    ASSERT_EQ(sdk().SetConnectionOff(id), ZRQV_SUCCESS);
    count = -5;
    EXPECT_EQ(read(sdk(), Read::LatestNode, id, false, 8, values, nodes, &count),
              DEVICE_NOT_CONNECTED);
    EXPECT_EQ(count, 0);
    int size = -5;
    EXPECT_EQ(sdk().RingBufferDataSize(id, &size), DEVICE_NOT_CONNECTED);
    EXPECT_EQ(sdk().ClearRingBuffer(77), DEVICE_NOT_EXIST);
}

// ---------------------------------------------------------------------------------------------
// Ring size

TEST_F(DataTest, FullRingKeepsTheNewestSamples) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    // The resize has to come before data output is turned on, because it is refused while
    // acquiring.
    ASSERT_EQ(sdk().ResizeRingBuffer(id, 10), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    // Twenty lost samples mean that the small ring has been overwritten more than twice over, so
    // none of the first samples can be left.
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([&] { return ring().lostSamples() >= 20; }, 3000));
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    // A ring of 10 slots holds at most 9 samples, as one slot stays free. With two channels each
    // that makes the 18 nodes expected below.
    EXPECT_EQ(stored(), 9);
    int count = 0;
    const std::vector<ZRQV_DataNode> nodes = takeAll(&count);
    ASSERT_EQ(count, 18);
    const std::vector<int> numbers = sampleNumbers(nodes, count);
    EXPECT_TRUE(consecutive(numbers));
    // The newest of them is the last sample the controller sent.
    ASSERT_FALSE(numbers.empty());
    // Numbering starts at 0, so the last number plus one equals the samples sent: 57 sent means
    // that the newest is 56. Output must be off by now, or the controller's total would run ahead
    // of the ring.
    EXPECT_EQ(static_cast<std::uint64_t>(numbers.back()) + 1, controller(0).streamStats().samples);
}

TEST_F(DataTest, ResizeClampsItsSlotCountAndIsRefusedWhileAcquiring) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    struct Case {
        int asked;
        int slots;
    };
    // Requests below 10, negative ones included, are raised to 10 slots. The last case leaves the
    // ring at 10, which the check after the refused resize depends on.
    for (const Case c : {Case{5, 10}, Case{10, 10}, Case{4096, 4096}, Case{-3, 10}}) {
        EXPECT_EQ(sdk().ResizeRingBuffer(id, c.asked), ZRQV_SUCCESS);
        EXPECT_EQ(ring().slotCount(), c.slots) << "asked " << c.asked;
        EXPECT_EQ(stored(), 0);
    }
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().ResizeRingBuffer(id, 100), DATA_COLLECTING);
    EXPECT_EQ(ring().slotCount(), 10);
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().ResizeRingBuffer(id, 100), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().ResizeRingBuffer(77, 100), DEVICE_NOT_EXIST);
}

TEST_F(DataTest, LargestRingIsClampedAndStaysUncommittedUntilWritten) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    EXPECT_EQ(sdk().ResizeRingBuffer(id, 30000000), ZRQV_SUCCESS);
    // The request of 30,000,000 is cut to the upper limit of 20 x 1024 x 1024 slots, and the call
    // still reports success.
    EXPECT_EQ(ring().slotCount(), 20971520);
    std::vector<ZRQVSampleBatch> samples = {makeSample(0x0003, 1)};
    ring().push(samples.data(), 1);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(sdk().ResizeRingBuffer(id, 1000), ZRQV_SUCCESS);
}

// The worker is the ring's only writer, but a frame it decoded just before acquiring was
// cleared may still be on its way into the ring when a resize comes: the two must not overlap.
TEST_F(DataTest, ResizeNeverReplacesTheSlotsUnderAWriter) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    std::atomic<bool> stop{false};
    // Data output stays off, so this thread is the only one pushing. It uses the fixture and stop
    // by reference and must be joined before the test returns.
    std::thread writer([&] {
        std::vector<ZRQVSampleBatch> samples;
        for (int n = 0; n < 64; ++n) {
            samples.push_back(makeSample(kMaskTimeSampleNumberPosition, n));
        }
        while (!stop.load()) {
            ring().push(samples.data(), static_cast<int>(samples.size()));
        }
    });
    for (int round = 0; round < 200; ++round) {
        // The sizes cycle through 10, 60, 110 and so on to 310, both below and above the 64
        // samples of one push. EXPECT rather than ASSERT matters: returning early would destroy a
        // thread that is still joinable, which ends the program.
        EXPECT_EQ(sdk().ResizeRingBuffer(id, 10 + (round % 7) * 50), ZRQV_SUCCESS);
    }
    stop.store(true);
    writer.join();
    // Only an upper bound can be given, since it is open how many pushes follow the last resize.
    // Round 199 asks for 10 + 3 x 50 = 160 slots, so at most 159 samples are stored.
    EXPECT_LE(stored(), ring().slotCount() - 1);
}

// ---------------------------------------------------------------------------------------------
// Callbacks

struct CallbackLog {
    // Guards the three vectors, which the callbacks fill while the test thread may be reading
    // them. valueCalls is atomic so that waits can poll it without taking the lock.
    std::mutex mutex;
    std::vector<std::vector<double>> values;  // per call (value callback: values only)
    std::vector<std::vector<ZRQV_DataNode>> nodes;
    // Both callbacks append here, so an index matches a call in nodes or values only while a
    // single kind of callback is in use.
    std::vector<Clock::time_point> times;
    std::atomic<int> valueCalls{0};

    void clear() {
        std::lock_guard lock(mutex);
        values.clear();
        nodes.clear();
        times.clear();
        valueCalls = 0;
    }
};
// Global because the callback signatures carry only data and a count, with no argument through
// which a test could pass its own log.
CallbackLog gCallbacks;

// The count arrives as a double and is cast to form the end pointer. The values are copied into
// the log, so later checks do not depend on the SDK's buffer.
int onValues(double* values, double count) {
    std::lock_guard lock(gCallbacks.mutex);
    gCallbacks.values.emplace_back(values, values + static_cast<int>(count));
    gCallbacks.times.push_back(Clock::now());
    ++gCallbacks.valueCalls;
    return 0;
}

int onNodes(ZRQV_DataNode* nodes, double count) {
    std::lock_guard lock(gCallbacks.mutex);
    gCallbacks.nodes.emplace_back(nodes, nodes + static_cast<int>(count));
    gCallbacks.times.push_back(Clock::now());
    return 0;
}

// Takes the lock because a callback may be growing the vector at this moment. Do not call it while
// holding the mutex, which is not recursive.
std::size_t nodeCalls() {
    std::lock_guard lock(gCallbacks.mutex);
    return gCallbacks.nodes.size();
}

class CallbackTest : public DataTest {
  protected:
    void SetUp() override { gCallbacks.clear(); }
    void TearDown() override {
        session.stop();  // no callback may run after the log is gone
        gCallbacks.clear();
    }
};

TEST_F(CallbackTest, IntervalZeroCallsAfterEveryFrameWithThatFramesValues) {
    // Four samples of three channels per frame: twelve values per call.
    ASSERT_NO_FATAL_FAILURE(
        startConnected(streamConfig(kSlowInterval, kMaskTimeSampleNumberPosition, 4)));
    // Installed before output is turned on. A frame that arrived without a callback would go into
    // the ring and break the check at the end that nothing is stored.
    ASSERT_EQ(sdk().InstallDataCallback(id, onValues), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([] { return gCallbacks.valueCalls >= 20; }, 3000));
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);

    std::lock_guard lock(gCallbacks.mutex);
    std::vector<int> numbers;
    for (const std::vector<double>& call : gCallbacks.values) {
        ASSERT_EQ(call.size(), 12u);
        // Values come without channel numbers, so the position has to serve: entries 1, 4, 7 and
        // 10 of the twelve are the sample numbers of the frame's four samples.
        for (std::size_t i = 1; i < call.size(); i += 3) {
            numbers.push_back(static_cast<int>(call[i]));
        }
    }
    EXPECT_TRUE(consecutive(numbers)) << "a sample was lost between calls";
    EXPECT_EQ(stored(), 0) << "frames went into the ring while a callback was installed";
}

TEST_F(CallbackTest, PositiveIntervalGathersFramesBetweenCalls) {
    // A frame of ten samples every 10 ms, a call at most every 100 ms.
    ASSERT_NO_FATAL_FAILURE(
        startConnected(streamConfig(kSlowInterval, kMaskTimeSampleNumberPosition, 10)));
    ASSERT_EQ(sdk().SetCallBackInterval(id, 100000), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().InstallDataNodeCallback(id, onNodes), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([] { return nodeCalls() >= 5; }, 5000));
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);

    std::lock_guard lock(gCallbacks.mutex);
    std::vector<int> numbers;
    for (std::size_t call = 0; call < gCallbacks.nodes.size(); ++call) {
        const std::vector<ZRQV_DataNode>& nodes = gCallbacks.nodes[call];
        // One frame is ten samples of three channels, 30 nodes, so a call may hold 30, 60 or 300
        // nodes but never part of a frame.
        EXPECT_EQ(nodes.size() % 30, 0u) << "call " << call << " holds a partial frame";
        for (const ZRQV_DataNode& node : nodes) {
            if (node.channel == 1) {
                numbers.push_back(static_cast<int>(node.value));
            }
        }
        if (call >= 2) {  // the first call comes with the first frame
            // About ten frames, or 300 nodes, arrive in 100 ms. Asking for just two leaves room
            // for a busy machine, and the limit of 99,000 µs below allows the interval to close 1
            // ms early.
            EXPECT_GE(nodes.size(), 2 * 30u) << "call " << call << " did not gather frames";
            const auto gap = gCallbacks.times[call] - gCallbacks.times[call - 1];
            EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(gap).count(), 99000);
        }
    }
    EXPECT_TRUE(consecutive(numbers));
}

TEST_F(CallbackTest, InstalledCallbackTakesTheFramesAndTheNodeCallbackWins) {
    ASSERT_NO_FATAL_FAILURE(
        startConnected(streamConfig(kSlowInterval, kMaskTimeSampleNumberPosition, 4)));
    ASSERT_EQ(sdk().InstallDataCallback(id, onValues), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().InstallDataNodeCallback(id, onNodes), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([] { return nodeCalls() >= 5; }, 3000));
    // Both callbacks are installed, yet the value callback has not run once. The empty ring
    // checked next shows that the node callback took the frames from the ring as well.
    EXPECT_EQ(gCallbacks.valueCalls.load(), 0);
    std::vector<ZRQV_DataNode> nodes(64);
    int count = -5;
    EXPECT_EQ(sdk().TransferAllDataNode(id, nodes.data(), 64, &count), NO_DATA_IN_BUFFER);

    // Removed: the frames go into the ring again (through the value callback first, while it
    // is still installed).
    ASSERT_EQ(sdk().RemoveDataNodeCallback(id), ZRQV_SUCCESS);
    // Output stays on throughout, so each removal takes effect on a running stream: first the
    // value callback gets the frames, and once that is gone too they are stored again.
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([] { return gCallbacks.valueCalls >= 3; }, 3000));
    ASSERT_EQ(sdk().RemoveDataCallback(id), ZRQV_SUCCESS);
    ASSERT_TRUE(waitForStored(8));
    EXPECT_EQ(sdk().TransferAllDataNode(id, nodes.data(), 64, &count), ZRQV_SUCCESS);
    EXPECT_GT(count, 0);
}

TEST_F(CallbackTest, BufferSizeBoundsWhatOneCallGets) {
    ASSERT_NO_FATAL_FAILURE(
        startConnected(streamConfig(kSlowInterval, kMaskTimeSampleNumberPosition, 4)));
    // The limit counts values, not samples. A frame has 4 x 3 = 12 values, and each call gets
    // exactly 5; the rest is not handed over in further calls, or a call with the remaining 2
    // would appear.
    ASSERT_EQ(sdk().SetCallBackBuffSize(id, 5), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().InstallDataCallback(id, onValues), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([] { return gCallbacks.valueCalls >= 3; }, 3000));
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    std::lock_guard lock(gCallbacks.mutex);
    for (const std::vector<double>& call : gCallbacks.values) {
        EXPECT_EQ(call.size(), 5u);
    }
}

TEST_F(CallbackTest, SettingsOutOfRangeAreRefused) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    EXPECT_EQ(sdk().SetCallBackBuffSize(id, 0), INVALID_ARG);
    EXPECT_EQ(sdk().SetCallBackBuffSize(id, -1), INVALID_ARG);
    EXPECT_EQ(sdk().SetCallBackInterval(id, -1), INVALID_ARG);
    // An interval of 0 is valid and means a call after every frame, whereas a buffer size of 0 is
    // refused.
    EXPECT_EQ(sdk().SetCallBackInterval(id, 0), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().SetCallBackBuffSize(77, 10), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().InstallDataCallback(77, onValues), DEVICE_NOT_EXIST);
    EXPECT_EQ(sdk().RemoveDataNodeCallback(77), DEVICE_NOT_EXIST);
}

// ---------------------------------------------------------------------------------------------
// On-demand reads

TEST_F(DataTest, SingleMeasurementDeliversTheFirstSampleOfTheReply) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x001F)));
    struct Case {
        int max;
        int count;
    };
    // Room for 2 cuts the five-channel sample short, and room for 14 still yields just 5. Room for
    // 0 is a success with nothing delivered, unlike TransferData, which reports NO_DATA_IN_BUFFER
    // for it.
    for (const Case c : {Case{2, 2}, Case{14, 5}, Case{0, 0}}) {
        SCOPED_TRACE(c.max);
        std::vector<ZRQV_DataNode> nodes(16, ZRQV_DataNode{-1, -1.0});
        int count = -5;
        EXPECT_EQ(sdk().GetSingleMeasureDataNode(id, nodes.data(), c.max, &count), ZRQV_SUCCESS);
        EXPECT_EQ(count, c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(nodes[static_cast<std::size_t>(i)].channel, i);
        }
        EXPECT_EQ(nodes[static_cast<std::size_t>(c.count)].channel, -1);
    }
    // Also while data output is on, and as plain values.
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    double values[14];
    int count = -5;
    EXPECT_EQ(sdk().GetSingleMeasureData(id, values, 14, &count), ZRQV_SUCCESS);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(sdk().GetSingleMeasureData(id, values, -1, &count), INVALID_ARG);
    EXPECT_EQ(count, 0);
}

TEST_F(DataTest, SingleMeasurementFailures) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x001F)));
    ZRQV_DataNode nodes[14];
    int count = -5;
    controller(0).setFault(0x0E01, sdktest::silence(), 0x00);
    EXPECT_EQ(sdk().GetSingleMeasureDataNode(id, nodes, 14, &count), TIMEOUT);
    EXPECT_EQ(count, -5) << "the count is left alone when the exchange fails";

    controller(0).clearFaults();
    // Here a reply does come but is cut short, so the result is NO_DATA_IN_BUFFER instead of
    // TIMEOUT and the count is set to 0. The earlier fault is cleared first so that it cannot
    // silence this exchange.
    controller(0).setFault(0x0E01, sdktest::truncatedReply(0));
    EXPECT_EQ(sdk().GetSingleMeasureDataNode(id, nodes, 14, &count), NO_DATA_IN_BUFFER);
    EXPECT_EQ(count, 0);

    EXPECT_EQ(sdk().GetSingleMeasureDataNode(id, nodes, -1, &count), INVALID_ARG);
    EXPECT_EQ(sdk().GetSingleMeasureDataNode(77, nodes, 14, &count), DEVICE_NOT_EXIST);
}

TEST_F(DataTest, SpectrumFrameArrivesComplete) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    // The buffer has 76 entries more than the 1024 pixels of a frame. The first of them must keep
    // its -7, which shows that the copy stops at the end of the frame.
    std::vector<ZRQV_PixelNode> pixels(1100, ZRQV_PixelNode{-7, -7});
    int count = -5;
    ASSERT_EQ(sdk().GetSingleFrameData(id, pixels.data(), 1100, &count), ZRQV_SUCCESS);
    ASSERT_EQ(count, 1024);
    for (int i = 0; i < 1024; ++i) {
        EXPECT_EQ(pixels[static_cast<std::size_t>(i)].position, i);
        EXPECT_GE(pixels[static_cast<std::size_t>(i)].value, 0);
    }
    EXPECT_EQ(pixels[1024].position, -7);
    // Room for fewer pixels than the frame has.
    ASSERT_EQ(sdk().GetSingleFrameData(id, pixels.data(), 100, &count), ZRQV_SUCCESS);
    EXPECT_EQ(count, 100);
}

TEST_F(DataTest, SpectrumFrameWithALostPacketCopiesNothing) {
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    // The packets after the gap still arrive, so the read ends with ORIGINAL_IAMGE_INCOMPLETE.
    // When the last packet is the one lost, the read times out instead, as the next test shows.
    controller(0).setFault(0x0E11, sdktest::lostFrame(1));  // the second of four packets
    std::vector<ZRQV_PixelNode> pixels(1024, ZRQV_PixelNode{-7, -7});
    int count = -5;
    EXPECT_EQ(sdk().GetSingleFrameData(id, pixels.data(), 1024, &count), ORIGINAL_IAMGE_INCOMPLETE);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                            [](const ZRQV_PixelNode& p) { return p.position == -7; }));
    // The next frame is read afresh.
    controller(0).clearFaults();
    EXPECT_EQ(sdk().GetSingleFrameData(id, pixels.data(), 1024, &count), ZRQV_SUCCESS);
    EXPECT_EQ(count, 1024);
}

TEST_F(DataTest, SpectrumFrameThatNeverCompletesTimesOut) {
    struct Case {
        const char* name;
        zrqvsim::CommandFault fault;
    };
    const Case cases[] = {{"no packets", sdktest::silence()},
                          {"last packet lost", sdktest::lostFrame(3)}};
    ASSERT_NO_FATAL_FAILURE(startConnected(streamConfig(kSlowInterval, 0x0003)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The faults of the previous case are removed first, so that each case runs with its own
        // fault alone.
        controller(0).clearFaults();
        controller(0).setFault(0x0E11, c.fault);
        std::vector<ZRQV_PixelNode> pixels(1024);
        int count = -5;
        const auto start = Clock::now();
        EXPECT_EQ(sdk().GetSingleFrameData(id, pixels.data(), 1024, &count), TIMEOUT);
        const int took = elapsedMs(start);
        EXPECT_EQ(count, 0);
        // The read must wait about 300 ms before giving up, also when three of the four packets
        // have arrived. The upper limit of 900 ms leaves room for a slow machine.
        EXPECT_GE(took, 299 - kClockSlackMs);
        EXPECT_LT(took, 900);
    }
}

}  // namespace
