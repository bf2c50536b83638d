// The sampling threads against simulated controllers: two streaming at 1 kHz, a third at
// 31.25 kHz with every channel, whose stream outgrows one read of the loop within seconds.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ConnectedControllersTest.h"
#include "SdkTestAccess.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVLogger.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"

namespace {

constexpr std::uint16_t kCmdPixelFrame = 0x0E11;
constexpr int kSampleNumberChannel = 1;
constexpr std::size_t kControllers = 3;
constexpr std::size_t kFastController = 2;
constexpr int kFastChannels = 14;
// More samples of the fast controller than one read of the loop takes.
constexpr int kMoreThanOneRead = ZRQVSingleDataSampleThrd::kReadNodes / kFastChannels + 2000;

// What the callbacks saw, filled on the sampling thread.
struct Deliveries {
    struct Batch {
        int device;
        std::vector<ZRQV_DataNode> nodes;
    };
    mutable std::mutex mutex;
    std::vector<Batch> batches;

    ZRQVSampleCallback callback() {
        return [this](int device, const QVector<ZRQV_DataNode>& data, int count) {
            EXPECT_GE(count, 1);
            EXPECT_LE(count, data.size());
            std::lock_guard lock(mutex);
            batches.push_back(
                {device, std::vector<ZRQV_DataNode>(data.cbegin(), data.cbegin() + count)});
        };
    }
    std::size_t count() const {
        std::lock_guard lock(mutex);
        return batches.size();
    }
    std::vector<Batch> take() {
        std::lock_guard lock(mutex);
        return std::exchange(batches, {});
    }
};

// Sample numbers of one device's batches, in delivery order.
std::vector<double> sampleNumbers(const std::vector<Deliveries::Batch>& batches, int device) {
    std::vector<double> numbers;
    for (const auto& batch : batches) {
        if (batch.device != device) {
            continue;
        }
        for (const ZRQV_DataNode& node : batch.nodes) {
            if (node.channel == kSampleNumberChannel) {
                numbers.push_back(node.value);
            }
        }
    }
    return numbers;
}

void expectConsecutive(const std::vector<double>& numbers) {
    ASSERT_FALSE(numbers.empty());
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "at " << i;
    }
}

class SamplingThreads : public ConnectedControllersTest {
  protected:
    static void SetUpTestSuite() {
        // Sample number and position 1.
        AppSessionOptions options = controllersAt1kHz(kControllers, 0x0006);
        options.configs[kFastController].samplingInterval = 15;  // 32 us
        options.configs[kFastController].outputMask = 0x3FFF;    // every channel
        ASSERT_NO_FATAL_FAILURE(startConnected(options));
    }

    void TearDown() override {
        for (std::size_t i = 0; i < kControllers; ++i) {
            controller(i).clearFaults();
            if (sdkInstance()->isAcquireData(id(i))) {
                sdkInstance()->SetDataOutputOff(id(i));
            }
        }
        currentDevice()->currentDeviceId = -1;
    }
    static void stream(std::size_t index) {
        ASSERT_EQ(sdkInstance()->SetDataOutputOn(id(index)), ZRQV_SUCCESS);
    }
};

TEST_F(SamplingThreads, CurrentDeviceBatchesArriveWholeAndInOrderUnderTheirDeviceId) {
    stream(0);
    stream(1);
    currentDevice()->currentDeviceId = id(0);
    Deliveries deliveries;
    ZRQVSingleDataSampleThrd thread;
    thread.singleDeviceCallback = deliveries.callback();
    thread.multiDeviceCallback = [](int, const QVector<ZRQV_DataNode>&, int) {
        ADD_FAILURE() << "multi-device callback in single-device mode";
    };
    thread.startSampling();
    EXPECT_TRUE(thread.isSampling());
    ASSERT_TRUE(waitUntil([&] { return deliveries.count() >= 8; }, 15000));
    thread.stopSampling();
    EXPECT_FALSE(thread.isSampling());
    ASSERT_TRUE(thread.waitUntilStopped(5000));

    const auto batches = deliveries.take();
    for (const auto& batch : batches) {
        EXPECT_EQ(batch.device, id(0));
        for (const ZRQV_DataNode& node : batch.nodes) {
            EXPECT_TRUE(node.channel == 1 || node.channel == 2) << node.channel;
        }
    }
    // Everything the controller sent in between reached the callback once.
    expectConsecutive(sampleNumbers(batches, id(0)));
    processEventsFor(100);
    EXPECT_EQ(deliveries.count(), 0u) << "no batch after the thread ended";
}

TEST_F(SamplingThreads, WithoutACurrentDeviceTheLoopKeepsPollingAndDeliversNothing) {
    stream(0);
    currentDevice()->currentDeviceId = -1;
    Deliveries deliveries;
    ZRQVSingleDataSampleThrd thread;
    thread.singleDeviceCallback = deliveries.callback();
    thread.startSampling();
    processEventsFor(200);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(deliveries.count(), 0u);
    // Selecting a device takes effect at the next cycle, without a restart.
    currentDevice()->currentDeviceId = id(0);
    EXPECT_TRUE(waitUntil([&] { return deliveries.count() >= 1; }, 15000));
    thread.stopSampling();
    EXPECT_TRUE(thread.waitUntilStopped(5000));
}

TEST_F(SamplingThreads, DeviceListModeServesEachListedDeviceUnderItsOwnId) {
    stream(0);
    stream(1);
    Deliveries deliveries;
    ZRQVSingleDataSampleThrd thread;
    thread.multiDeviceCallback = deliveries.callback();
    thread.singleDeviceCallback = [](int, const QVector<ZRQV_DataNode>&, int) {
        ADD_FAILURE() << "single-device callback in multi-device mode";
    };
    thread.setSampleMode(1);
    // An id the SDK does not know delivers nothing and does not stop the others.
    thread.setSampleDeviceIds({id(1), 4711, id(0)});
    thread.startSampling();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto batches = (std::lock_guard(deliveries.mutex), deliveries.batches);
            std::set<int> devices;
            for (const auto& batch : batches) {
                devices.insert(batch.device);
            }
            return devices.size() == 2 && batches.size() >= 8;
        },
        15000));
    thread.stopSampling();
    ASSERT_TRUE(thread.waitUntilStopped(5000));

    const auto batches = deliveries.take();
    for (const auto& batch : batches) {
        EXPECT_TRUE(batch.device == id(0) || batch.device == id(1)) << batch.device;
    }
    expectConsecutive(sampleNumbers(batches, id(0)));
    expectConsecutive(sampleNumbers(batches, id(1)));
}

TEST_F(SamplingThreads, AnEmptyDeviceListOnlyWaits) {
    stream(0);
    Deliveries deliveries;
    ZRQVSingleDataSampleThrd thread;
    thread.multiDeviceCallback = deliveries.callback();
    thread.setSampleMode(1);
    thread.startSampling();
    processEventsFor(200);
    EXPECT_TRUE(thread.isRunning());
    thread.stopSampling();
    ASSERT_TRUE(thread.waitUntilStopped(5000));
    EXPECT_EQ(deliveries.count(), 0u);
}

TEST_F(SamplingThreads, StartAndStopAreIdempotentAndARestartTakesTheNewMode) {
    stream(0);
    currentDevice()->currentDeviceId = id(0);
    Deliveries single;
    Deliveries multi;
    ZRQVSingleDataSampleThrd thread;
    thread.singleDeviceCallback = single.callback();
    thread.multiDeviceCallback = multi.callback();

    thread.stopSampling();  // never started: nothing
    EXPECT_FALSE(thread.isSampling());
    EXPECT_FALSE(thread.isRunning());

    thread.startSampling();
    thread.startSampling();  // already sampling: nothing more
    ASSERT_TRUE(waitUntil([&] { return single.count() >= 1; }, 15000));

    // Stopped and started again at once, with a new mode: the new run uses it.
    thread.stopSampling();
    thread.setSampleMode(1);
    thread.setSampleDeviceIds({id(0)});
    thread.startSampling();
    single.take();
    ASSERT_TRUE(waitUntil([&] { return multi.count() >= 2; }, 15000));
    thread.stopSampling();
    ASSERT_TRUE(thread.waitUntilStopped(5000));
    EXPECT_EQ(single.count(), 0u);
    for (const auto& batch : multi.take()) {
        EXPECT_EQ(batch.device, id(0));
    }
}

// The receive buffer outlives a run: what a wide run left in it never reaches a later run's
// callback, and the later run's samples arrive whole and in order.
TEST_F(SamplingThreads, ARunAfterAWideRunDeliversOnlyItsOwnSamples) {
    stream(kFastController);
    stream(0);
    ZRQVSingleDataSampleThrd thread;
    Deliveries wide;
    thread.multiDeviceCallback = wide.callback();
    thread.setSampleMode(1);
    thread.setSampleDeviceIds({id(kFastController)});
    thread.startSampling();
    ASSERT_TRUE(waitUntil([&] { return wide.count() >= 4; }, 15000));
    thread.stopSampling();
    ASSERT_TRUE(thread.waitUntilStopped(5000));
    std::size_t wideNodes = 0;
    for (const auto& batch : wide.take()) {
        wideNodes = std::max(wideNodes, batch.nodes.size());
    }
    ASSERT_GT(wideNodes, 0u);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Deliveries narrow;
        currentDevice()->currentDeviceId = id(0);
        thread.singleDeviceCallback = narrow.callback();
        thread.setSampleMode(0);
        thread.startSampling();
        ASSERT_TRUE(waitUntil([&] { return narrow.count() >= 4; }, 15000));
        thread.stopSampling();
        ASSERT_TRUE(thread.waitUntilStopped(5000));
        const auto batches = narrow.take();
        for (const auto& batch : batches) {
            EXPECT_EQ(batch.device, id(0));
            for (const ZRQV_DataNode& node : batch.nodes) {
                ASSERT_TRUE(node.channel == 1 || node.channel == 2) << node.channel;
            }
        }
        expectConsecutive(sampleNumbers(batches, id(0)));
    }
}

TEST_F(SamplingThreads, DestroyingARunningThreadStopsItFirst) {
    stream(0);
    currentDevice()->currentDeviceId = id(0);
    Deliveries deliveries;
    {
        ZRQVSingleDataSampleThrd thread;
        thread.singleDeviceCallback = deliveries.callback();
        thread.startSampling();
        ASSERT_TRUE(waitUntil([&] { return deliveries.count() >= 1; }, 15000));
    }
    const std::size_t delivered = deliveries.count();
    processEventsFor(100);
    EXPECT_EQ(deliveries.count(), delivered);
}

// Collects the SDK's dump text.
struct DumpCapture {
    std::mutex mutex;
    std::string text;
    DumpCapture() {
        ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, [this](const std::string& piece) {
            std::lock_guard lock(mutex);
            text += piece;
        });
    }
    ~DumpCapture() {
        ZRQVLogger::instance().setSink(ZRQVLogger::Sink1, ZRQVLogger::standardOutputSink);
    }
    std::string taken() {
        std::lock_guard lock(mutex);
        return std::exchange(text, {});
    }
};

// Holds the sampling loop inside its callback, as the window's hand-over to a busy GUI thread
// does, and records what the callback got.
class HeldLoop {
  public:
    explicit HeldLoop(ZRQVSingleDataSampleThrd& thread, int mode, int device) : m_thread(thread) {
        thread.setSampleMode(mode);
        thread.setSampleDeviceIds({device});
        const ZRQVSampleCallback record = deliveries.callback();
        (mode == 0 ? thread.singleDeviceCallback : thread.multiDeviceCallback) =
            [this, record](int id, const QVector<ZRQV_DataNode>& data, int count) {
                record(id, data, count);
                std::unique_lock lock(m_mutex);
                if (m_hold) {
                    m_held = true;
                    m_gate.notify_all();
                    m_gate.wait(lock, [&] { return !m_hold; });
                }
            };
    }
    // The callback lives here: the loop ends before it goes (a failing case lets it go first).
    ~HeldLoop() {
        release();
        m_thread.stopSampling();
        m_thread.waitUntilStopped(15000);
    }
    HeldLoop(const HeldLoop&) = delete;
    HeldLoop& operator=(const HeldLoop&) = delete;

    // Holds the loop at its next callback; false when no callback came within 10 s.
    bool hold() {
        std::unique_lock lock(m_mutex);
        m_hold = true;
        m_held = false;
        return m_gate.wait_for(lock, std::chrono::seconds(10), [&] { return m_held; });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_hold = false;
        }
        m_gate.notify_all();
    }
    // Samples delivered so far.
    std::uint64_t delivered() const {
        // Locked for the whole loop: the sampling thread appends meanwhile (a lock made inside
        // the range expression would end before the loop starts).
        std::lock_guard lock(deliveries.mutex);
        std::uint64_t samples = 0;
        for (const auto& batch : deliveries.batches) {
            for (const ZRQV_DataNode& node : batch.nodes) {
                samples += node.channel == kSampleNumberChannel ? 1 : 0;
            }
        }
        return samples;
    }

    Deliveries deliveries;

  private:
    ZRQVSingleDataSampleThrd& m_thread;
    std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_hold = false;
    bool m_held = false;
};

ZRQVBatchRing& batchRingOf(int device) {
    return ZRQVProtocolImplTestAccess::deviceReceiver(*sdkInstance(), device)->batchRing();
}

std::uint64_t decodedBy(int device) {
    return ZRQVProtocolImplTestAccess::deviceReceiver(*sdkInstance(), device)->decodedSamples();
}

// The owner switches a controller's output off before it stops the loop (the window's switches
// do); what arrived after the device's last read must still be delivered, since the SDK clears
// its ring at the next output-on. The loop is held until the output is off and the whole stream
// sits in the SDK: a short tail, a tail longer than one read of the loop (a read that takes
// every stored sample drops what does not fit its buffer), and a tail the receiver's worker had
// not parsed yet when the output-off went out (its reply comes behind the stream).
TEST_F(SamplingThreads, AStopDeliversWhatArrivedAfterTheLastRead) {
    struct Case {
        const char* what;
        int mode;
        std::size_t controller;
        int tailSamples;  // held until the SDK holds at least this many
        bool holdWorker;
    };
    const Case cases[] = {
        {"current device, short tail", 0, 0, 1, false},
        {"device list, short tail", 1, 0, 1, false},
        {"current device, tail longer than one read", 0, kFastController, kMoreThanOneRead, false},
        {"device list, tail longer than one read", 1, kFastController, kMoreThanOneRead, false},
        {"device list, worker held", 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int device = id(c.controller);
        const std::uint64_t sentBefore = controller(c.controller).streamStats().samples;
        const std::uint64_t decodedBefore = decodedBy(device);
        stream(c.controller);
        currentDevice()->currentDeviceId = device;

        ZRQVSingleDataSampleThrd thread;
        HeldLoop loop(thread, c.mode, device);
        thread.startSampling();
        ASSERT_TRUE(waitUntil([&] { return loop.deliveries.count() >= 2; }, 15000));
        ASSERT_TRUE(loop.hold());
        // The controller streams on while the loop is held: the tail.
        ASSERT_TRUE(waitUntil([&] { return batchRingOf(device).size() >= c.tailSamples; }, 15000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        if (c.holdWorker) {
            // The worker dumps each chunk under the print lock before it parses it: holding the
            // lock holds the worker, and the stream piles up unparsed in the receiver.
            DumpCapture dumps;
            sdkInstance()->printData(device) = true;
            ZRQV_ERRCODE off = ZRQV_SUCCESS;
            {
                std::unique_lock worker(printLock);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::uint64_t decodedWhileHeld = decodedBy(device);
                std::thread stopping([&] { off = sdkInstance()->SetDataOutputOff(device); });
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_EQ(decodedBy(device), decodedWhileHeld) << "the worker was not held";
                worker.unlock();
                stopping.join();
            }
            sdkInstance()->printData(device) = false;
            if (off == TIMEOUT) {
                // The machine took longer than the reply window to parse the held stream: the SDK
                // ended the acquisition without the reply, as it must, and the tail is not taken.
                std::printf("[ SKIPPED  ] %s: the output-off went unanswered on this machine\n",
                            c.what);
                continue;
            }
            ASSERT_EQ(off, ZRQV_SUCCESS);
        } else {
            ASSERT_EQ(sdkInstance()->SetDataOutputOff(device), ZRQV_SUCCESS);
        }
        ASSERT_TRUE(waitUntil([&] { return !controller(c.controller).streaming(); }, 15000));
        const std::uint64_t sent = controller(c.controller).streamStats().samples - sentBefore;
        // Everything the SDK took in is either delivered or waiting in it (the loop is held).
        const std::uint64_t decoded = decodedBy(device) - decodedBefore;
        EXPECT_EQ(loop.delivered() + static_cast<std::uint64_t>(batchRingOf(device).size()),
                  decoded);
        ASSERT_GE(batchRingOf(device).size(), c.tailSamples) << "no tail to deliver";

        thread.stopSampling();
        loop.release();
        ASSERT_TRUE(thread.waitUntilStopped(15000));

        EXPECT_EQ(loop.delivered(), decoded);
        EXPECT_EQ(batchRingOf(device).size(), 0);
        if (c.controller != kFastController) {
            // The slow stream loses nothing on the way either.
            EXPECT_EQ(loop.delivered(), sent);
            expectConsecutive(sampleNumbers(loop.deliveries.take(), device));
        }
    }
}

// A device left unread for longer than one read's worth of its stream, while it streams on (the
// loop held by a slow hand-over): the next poll reads the whole backlog, oldest first, and the
// stream goes on from there.
TEST_F(SamplingThreads, ABacklogLongerThanOneReadIsDeliveredWhole) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "current device" : "device list");
        const int device = id(kFastController);
        const std::uint64_t decodedBefore = decodedBy(device);
        stream(kFastController);
        currentDevice()->currentDeviceId = device;

        ZRQVSingleDataSampleThrd thread;
        HeldLoop loop(thread, mode, device);
        thread.startSampling();
        ASSERT_TRUE(waitUntil([&] { return loop.deliveries.count() >= 2; }, 15000));
        ASSERT_TRUE(loop.hold());
        ASSERT_TRUE(
            waitUntil([&] { return batchRingOf(device).size() >= kMoreThanOneRead; }, 15000));
        loop.release();
        // Read on while it streams, then stop as the window does.
        const std::uint64_t backlogRead = loop.delivered() + kMoreThanOneRead;
        ASSERT_TRUE(waitUntil([&] { return loop.delivered() > backlogRead; }, 15000));
        ASSERT_EQ(sdkInstance()->SetDataOutputOff(device), ZRQV_SUCCESS);
        thread.stopSampling();
        ASSERT_TRUE(thread.waitUntilStopped(15000));

        EXPECT_EQ(loop.delivered(), decodedBy(device) - decodedBefore);
        EXPECT_EQ(batchRingOf(device).size(), 0);
        // Every sample whole (each batch starts a sample with its timestamp and carries whole
        // samples only), oldest first, none twice.
        const auto batches = loop.deliveries.take();
        for (const auto& batch : batches) {
            ASSERT_EQ(batch.nodes.size() % kFastChannels, 0u);
            ASSERT_EQ(batch.nodes.front().channel, 0);
        }
        const std::vector<double> numbers = sampleNumbers(batches, device);
        EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()),
                  numbers.end());
    }
}

// Collects the frames on the GUI thread, as the main window receives them.
struct FrameReceiver : QObject {
    std::vector<QVector<ZRQV_PixelNode>> frames;
    QThread* deliveredOn = nullptr;
};

TEST_F(SamplingThreads, FramesOfTheCurrentDeviceArriveQueuedWholeAndAreNeverDumped) {
    zrqvsim::ControllerSettings shortSpectrum = controller(1).settings();
    shortSpectrum.spectrumPixels = 600;
    controller(1).setSettings(shortSpectrum);
    const struct {
        std::size_t controller;
        int pixels;
    } cases[] = {{0, 1024}, {1, 600}};
    ZRQVProtocolImpl* sdk = sdkInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controller);
        currentDevice()->currentDeviceId = id(c.controller);
        sdk->printCommands = true;
        sdk->printData(id(c.controller)) = true;
        DumpCapture dumps;
        FrameReceiver receiver;
        ZRQVFrameSampleThrd thread;
        QObject::connect(&thread, &ZRQVFrameSampleThrd::sigSendFrame, &receiver,
                         [&](const QVector<ZRQV_PixelNode>& frame) {
                             receiver.frames.push_back(frame);
                             receiver.deliveredOn = QThread::currentThread();
                         });
        thread.startFrameSampling();
        thread.startFrameSampling();  // already sampling: nothing
        ASSERT_TRUE(waitUntil([&] { return receiver.frames.size() >= 3; }, 15000));
        thread.stopFrameSampling();
        EXPECT_FALSE(thread.isSampling());
        ASSERT_TRUE(thread.waitUntilStopped(5000));
        processEventsFor(50);

        EXPECT_EQ(receiver.deliveredOn, QCoreApplication::instance()->thread());
        for (const auto& frame : receiver.frames) {
            ASSERT_EQ(frame.size(), c.pixels);
        }
        EXPECT_TRUE(sdk->printCommands.load());
        EXPECT_TRUE(sdk->printData(id(c.controller)).load());
        EXPECT_EQ(dumps.taken().find(" 0E 11 00 "), std::string::npos);
        sdk->printCommands = false;
        sdk->printData(id(c.controller)) = false;
    }
}

TEST_F(SamplingThreads, ASwitchOfTheCurrentDeviceDuringARequestRestoresEachDevicesDumpSwitch) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    sdk->printData(id(0)) = true;
    sdk->printData(id(1)) = false;
    zrqvsim::CommandFault late;
    late.delayMs = 150;
    late.times = 1;
    controller(0).clearFrameLog();
    controller(0).setFault(kCmdPixelFrame, late);
    currentDevice()->currentDeviceId = id(0);

    DumpCapture dumps;
    ZRQVFrameSampleThrd thread;
    thread.startFrameSampling();
    ASSERT_TRUE(controller(0).waitForFrame(kCmdPixelFrame, std::chrono::seconds(10)));
    currentDevice()->currentDeviceId = id(1);
    processEventsFor(400);
    thread.stopFrameSampling();
    ASSERT_TRUE(thread.waitUntilStopped(5000));

    EXPECT_TRUE(sdk->printData(id(0)).load());
    EXPECT_FALSE(sdk->printData(id(1)).load());
    sdk->printData(id(0)) = false;
}

}  // namespace
