// The sampling threads against simulated controllers streaming at 1 kHz.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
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

class SamplingThreads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AppSessionOptions options;
        options.controllers = 2;
        options.configs.resize(2);
        for (zrqvsim::ControllerConfig& config : options.configs) {
            config.samplingInterval = 30;  // 1 kHz
        }
        std::string error;
        ASSERT_TRUE(session().start(options, &error)) << error;
        for (std::size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(session().connect(i), ZRQV_SUCCESS);
        }
    }
    static void TearDownTestSuite() { session().stop(); }
    static AppSimulatorSession& session() {
        static AppSimulatorSession instance;
        return instance;
    }
    static int id(std::size_t index) { return session().deviceId(index); }

    void TearDown() override {
        for (std::size_t i = 0; i < 2; ++i) {
            session().controller(i).clearFaults();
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

TEST_F(SamplingThreads, CurrentDeviceBatchesArriveWholeAndInOrderWithDeviceIdZero) {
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
        EXPECT_EQ(batch.device, 0);
        for (const ZRQV_DataNode& node : batch.nodes) {
            EXPECT_TRUE(node.channel == 1 || node.channel == 2) << node.channel;
        }
    }
    // Everything the controller sent in between reached the callback once.
    expectConsecutive(sampleNumbers(batches, 0));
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

// The owner switches a controller's output off before it stops the loop (the window's switches
// do); what arrived after the device's last read must still be delivered, since the SDK clears
// its ring at the next output-on. The callback is held, as the window's hand-over holds the loop
// while the GUI thread is busy, until the output is off and the whole stream sits in the SDK.
TEST_F(SamplingThreads, AStopDeliversWhatArrivedAfterTheLastRead) {
    struct Mode {
        const char* what;
        int mode;
    };
    for (const Mode& mode : {Mode{"current device", 0}, Mode{"device list", 1}}) {
        SCOPED_TRACE(mode.what);
        const std::uint64_t sentBefore = session().controller(0).streamStats().samples;
        stream(0);
        currentDevice()->currentDeviceId = id(0);

        std::mutex gateMutex;
        std::condition_variable gate;
        bool hold = false;
        bool held = false;
        Deliveries deliveries;
        const ZRQVSampleCallback record = deliveries.callback();
        const ZRQVSampleCallback holding = [&](int device, const QVector<ZRQV_DataNode>& data,
                                               int count) {
            record(device, data, count);
            std::unique_lock lock(gateMutex);
            if (hold) {
                held = true;
                gate.notify_all();
                gate.wait(lock, [&] { return !hold; });
            }
        };
        const auto release = [&] {
            {
                std::lock_guard lock(gateMutex);
                hold = false;
            }
            gate.notify_all();
        };
        // Destroyed before the thread: a failing case lets the loop go before it is joined.
        struct ReleaseOnExit {
            std::function<void()> release;
            ~ReleaseOnExit() { release(); }
        };
        ZRQVSingleDataSampleThrd thread;
        const ReleaseOnExit releaseOnExit{release};
        thread.setSampleMode(mode.mode);
        thread.setSampleDeviceIds({id(0)});
        (mode.mode == 0 ? thread.singleDeviceCallback : thread.multiDeviceCallback) = holding;
        thread.startSampling();
        ASSERT_TRUE(waitUntil([&] { return deliveries.count() >= 2; }, 15000));
        {
            std::unique_lock lock(gateMutex);
            hold = true;
            ASSERT_TRUE(gate.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
        }
        // The controller streams on while the loop is held: the tail.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        ASSERT_EQ(sdkInstance()->SetDataOutputOff(id(0)), ZRQV_SUCCESS);
        ASSERT_TRUE(waitUntil([] { return !session().controller(0).streaming(); }, 15000));
        const auto batchRing = [] {
            return &ZRQVProtocolImplTestAccess::deviceReceiver(*sdkInstance(), id(0))->batchRing();
        };
        const auto delivered = [&] {
            std::uint64_t samples = 0;
            for (const auto& batch : (std::lock_guard(deliveries.mutex), deliveries.batches)) {
                for (const ZRQV_DataNode& node : batch.nodes) {
                    samples += node.channel == kSampleNumberChannel ? 1 : 0;
                }
            }
            return samples;
        };
        const std::uint64_t sent = session().controller(0).streamStats().samples - sentBefore;
        // Everything sent is either delivered or waiting in the SDK (the loop is held).
        ASSERT_TRUE(waitUntil(
            [&] { return delivered() + static_cast<std::uint64_t>(batchRing()->size()) == sent; },
            15000));
        ASSERT_GT(batchRing()->size(), 0) << "no tail to deliver";

        thread.stopSampling();
        release();
        ASSERT_TRUE(thread.waitUntilStopped(5000));

        EXPECT_EQ(delivered(), sent);
        EXPECT_EQ(batchRing()->size(), 0);
        const auto batches = deliveries.take();
        expectConsecutive(sampleNumbers(batches, mode.mode == 0 ? 0 : id(0)));
    }
}

// Collects the frames on the GUI thread, as the main window receives them.
struct FrameReceiver : QObject {
    std::vector<QVector<ZRQV_PixelNode>> frames;
    QThread* deliveredOn = nullptr;
};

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

TEST_F(SamplingThreads, FramesOfTheCurrentDeviceArriveQueuedWholeAndAreNeverDumped) {
    zrqvsim::ControllerSettings shortSpectrum = session().controller(1).settings();
    shortSpectrum.spectrumPixels = 600;
    session().controller(1).setSettings(shortSpectrum);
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
    session().controller(0).clearFrameLog();
    session().controller(0).setFault(kCmdPixelFrame, late);
    currentDevice()->currentDeviceId = id(0);

    DumpCapture dumps;
    ZRQVFrameSampleThrd thread;
    thread.startFrameSampling();
    ASSERT_TRUE(session().controller(0).waitForFrame(kCmdPixelFrame, std::chrono::seconds(10)));
    currentDevice()->currentDeviceId = id(1);
    processEventsFor(400);
    thread.stopFrameSampling();
    ASSERT_TRUE(thread.waitUntilStopped(5000));

    EXPECT_TRUE(sdk->printData(id(0)).load());
    EXPECT_FALSE(sdk->printData(id(1)).load());
    sdk->printData(id(0)) = false;
}

}  // namespace
