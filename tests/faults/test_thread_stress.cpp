// Many threads on one SDK object at once, for a few seconds: two command threads per device on
// four streaming controllers, pollers of the sample rings, callback and ring management, a
// searcher, a thread that closes and reopens the port (and connects everything again), and a
// second SDK object that comes and goes. Nothing may crash or hang, every result must be one the
// call can give in such company, and afterwards a clean connection, read and stream work as if
// nothing had happened. The thread sanitizer build runs the same program for data races.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScopedWorkingDirectory.h"
#include "SdkCommandTest.h"
#include "SdkSimulatorTest.h"

namespace {

using namespace sdktest;

constexpr int kDevices = 4;
constexpr auto kChaosTime = std::chrono::seconds(3);
constexpr int kStreamInterval = 24;  // 250 µs
constexpr std::uint16_t kStreamMask = 0x0007;
constexpr int kSampleNumberChannel = 1;

std::atomic<std::uint64_t> gCallbackNodes{0};

int countNodes(ZRQV_DataNode*, double count) {
    gCallbackNodes.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
    return 0;
}

// Results per call name that were not among those the call may give; reported at the end.
class ResultBook {
  public:
    void check(const char* call, ZRQV_ERRCODE result, std::initializer_list<int> allowed) {
        ++m_calls;
        for (const int code : allowed) {
            if (result == code) {
                return;
            }
        }
        std::lock_guard lock(m_mutex);
        ++m_unexpected[std::string(call) + " -> " + std::to_string(result)];
    }
    std::string unexpected() const {
        std::lock_guard lock(m_mutex);
        std::ostringstream text;
        for (const auto& [what, count] : m_unexpected) {
            text << what << " (" << count << "x)\n";
        }
        return text.str();
    }
    std::uint64_t calls() const { return m_calls.load(); }

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_unexpected;
    std::atomic<std::uint64_t> m_calls{0};
};

class ThreadStress : public SdkSimulatorTest {
  protected:
    void SetUp() override {
        directory = std::make_unique<ScopedWorkingDirectory>();
        ASSERT_TRUE(directory->isValid());
        SdkSessionOptions options;
        for (int i = 0; i < kDevices; ++i) {
            zrqvsim::ControllerConfig config;
            config.samplingInterval = kStreamInterval;
            config.outputMask = kStreamMask;
            options.configs.push_back(config);
        }
        ASSERT_NO_FATAL_FAILURE(startSession(kDevices, options));
        for (int i = 0; i < kDevices; ++i) {
            ASSERT_NO_FATAL_FAILURE(connectDevice(static_cast<std::size_t>(i)));
            ids.push_back(deviceId(static_cast<std::size_t>(i)));
            ASSERT_EQ(sdk().SetDataOutputOn(ids.back()), ZRQV_SUCCESS);
        }
    }
    void TearDown() override {
        SdkSimulatorTest::TearDown();
        directory.reset();
    }

    // Runs body over and over on its own thread until the chaos ends; counts the rounds.
    void spawn(std::function<void(std::mt19937&)> body) {
        const auto seed = static_cast<std::uint32_t>(threads.size() * 7919 + 17);
        threads.emplace_back([this, seed, body = std::move(body)] {
            std::mt19937 random(seed);
            std::uint64_t rounds = 0;
            while (!stop.load()) {
                body(random);
                ++rounds;
            }
            std::lock_guard lock(roundsMutex);
            threadRounds.push_back(rounds);
        });
    }

    void commandRound(int id, std::mt19937& random) {
        ZRQV_ExposureSetting exposure{};
        switch (random() % 8) {
            case 0:
                book.check("GetExposureSetting", sdk().GetExposureSetting(id, &exposure),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, TIMEOUT});
                break;
            case 1:
                exposure = {1, 10.0, 20.0 + random() % 50, 50.0, 90.0, 5.0};
                book.check("SetExposureSetting", sdk().SetExposureSetting(id, exposure),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, TIMEOUT});
                break;
            case 2: {
                ZRQV_SAMPLING_INTERVAL interval{};
                book.check("GetSamplingInterval", sdk().GetSamplingInterval(id, &interval),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, TIMEOUT});
                break;
            }
            case 3:
                book.check("ResetZero", sdk().ResetZero(id, ZRQV_MAP_DISTANCE_1),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, TIMEOUT});
                break;
            case 4: {
                const ZRQV_DeviceConfig copy = sdk().GetDeviceConfig(id);
                (void)copy;
                sdk().isConnected(id);
                sdk().isAcquireData(id);
                break;
            }
            case 5: {
                ZRQV_DataNode nodes[16];
                int count = 0;
                book.check("GetSingleMeasureDataNode",
                           sdk().GetSingleMeasureDataNode(id, nodes, 16, &count),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, TIMEOUT, NO_DATA_IN_BUFFER});
                break;
            }
            case 6:
                // Off and on again; another thread may have switched it either way meanwhile.
                book.check("SetDataOutputOff", sdk().SetDataOutputOff(id),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, TIMEOUT});
                book.check("SetDataOutputOn", sdk().SetDataOutputOn(id),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, DATA_COLLECTING});
                break;
            default: {
                int size = 0;
                book.check("RingBufferDataSize", sdk().RingBufferDataSize(id, &size),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED});
                break;
            }
        }
    }

    void pollRound(std::vector<ZRQV_DataNode>& nodes, std::mt19937& random) {
        for (const int id : ids) {
            int count = 0;
            const int room = static_cast<int>(nodes.size());
            const ZRQV_ERRCODE result =
                random() % 4 == 0 ? sdk().GetLatestDataNode(id, nodes.data(), 64, &count)
                                  : sdk().TransferAllDataNode(id, nodes.data(), room, &count);
            book.check("polling read", result,
                       {ZRQV_SUCCESS, NO_DATA_IN_BUFFER, DEVICE_NOT_CONNECTED});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void ringRound(std::mt19937& random) {
        const int id = ids[random() % ids.size()];
        switch (random() % 5) {
            case 0:
                book.check("InstallDataNodeCallback", sdk().InstallDataNodeCallback(id, countNodes),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED});
                break;
            case 1:
                book.check("RemoveDataNodeCallback", sdk().RemoveDataNodeCallback(id),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED});
                break;
            case 2:
                book.check("ClearRingBuffer", sdk().ClearRingBuffer(id),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED});
                break;
            case 3:
                book.check("ResizeRingBuffer",
                           sdk().ResizeRingBuffer(id, 1000 + static_cast<int>(random() % 5000)),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, DATA_COLLECTING});
                break;
            default:
                book.check("SetCallBackInterval", sdk().SetCallBackInterval(id, 1000),
                           {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED});
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void searchRound() {
        std::vector<int> found(kDevices + 4, -1);
        int count = 0;
        book.check("SearchForDevice",
                   sdk().SearchForDevice(found.data(), static_cast<int>(found.size()), &count),
                   {ZRQV_SUCCESS});
        const ZRQV_IPAddr address = session.controllerAddress(0);
        int id = -1;
        book.check("QueryIDFromDevice", sdk().QueryIDFromDevice(&address, 1, &id), {ZRQV_SUCCESS});
    }

    // Close, reopen, and bring every device back with its stream.
    void portRound() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        book.check("CloseConnectionPort", sdk().CloseConnectionPort(), {ZRQV_SUCCESS});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        book.check("OpenConnectionEthernet", sdk().OpenConnectionEthernet(session.localPort()),
                   {ZRQV_SUCCESS});
        for (const int id : ids) {
            // A close or a search in between can leave the link down again: the firmware test
            // then cannot read the version.
            book.check("SetConnectionOn", sdk().SetConnectionOn(id),
                       {ZRQV_SUCCESS, TIMEOUT, FIRMWARE_NOT_SUPPORTED, DEVICE_NOT_CONNECTED});
            book.check("SetDataOutputOn", sdk().SetDataOutputOn(id),
                       {ZRQV_SUCCESS, DEVICE_NOT_CONNECTED, DATA_COLLECTING});
        }
    }

    // A second SDK object on its own port: process-wide state (text sinks, the sample-number
    // watch) is shared with the first.
    void secondObjectRound() {
        auto other = std::make_unique<ZRQVProtocolImpl>();
        other->printCommands = false;
        other->BindLocalAddress(SdkSimulatorSession::parseAddress(simulator().localAddress()));
        if (other->OpenConnectionEthernet(otherPort) != ZRQV_SUCCESS) {
            book.check("second object open", CMD_FAILED, {ZRQV_SUCCESS});
            return;
        }
        const ZRQV_IPAddr address = session.controllerAddress(kDevices - 1);
        int id = -1;
        other->QueryIDFromDevice(&address, 1, &id);
        if (id != -1) {
            other->printData(id) = false;
            ZRQV_SAMPLING_INTERVAL interval{};
            book.check("second object read", other->GetSamplingInterval(id, &interval),
                       {DEVICE_NOT_CONNECTED});
        }
        book.check("second object close", other->CloseConnectionPort(), {ZRQV_SUCCESS});
    }

    std::unique_ptr<ScopedWorkingDirectory> directory;
    std::vector<int> ids;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    std::mutex roundsMutex;
    std::vector<std::uint64_t> threadRounds;
    ResultBook book;
    int otherPort = 0;
};

TEST_F(ThreadStress, ManyThreadsOnSeveralDevicesLeaveTheSdkWorking) {
    otherPort = session.localPort() + 1 <= 65535 ? session.localPort() + 1 : 1024;
    for (const int id : ids) {
        for (int copy = 0; copy < 2; ++copy) {
            spawn([this, id](std::mt19937& random) { commandRound(id, random); });
        }
    }
    for (int poller = 0; poller < 2; ++poller) {
        spawn([this, nodes = std::vector<ZRQV_DataNode>(1 << 16)](std::mt19937& random) mutable {
            pollRound(nodes, random);
        });
    }
    spawn([this](std::mt19937& random) { ringRound(random); });
    spawn([this](std::mt19937&) { searchRound(); });
    spawn([this](std::mt19937&) { portRound(); });
    spawn([this](std::mt19937&) { secondObjectRound(); });

    std::this_thread::sleep_for(kChaosTime);
    stop.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(book.unexpected(), "");
    ASSERT_EQ(threadRounds.size(), threads.size());
    for (const std::uint64_t rounds : threadRounds) {
        EXPECT_GT(rounds, 0u);
    }

    // Calm again: every device connects, reads what its controller holds and streams whole.
    if (!sdk().isPortOpen()) {
        ASSERT_EQ(sdk().OpenConnectionEthernet(session.localPort()), ZRQV_SUCCESS);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kDevices); ++i) {
        const int id = ids[i];
        sdk().RemoveDataNodeCallback(id);
        ASSERT_EQ(sdk().SetConnectionOn(id), ZRQV_SUCCESS) << "device " << id;
        // A link that was down when the chaos ended could not stop the controller's stream:
        // stop it now. The controller answers after its last data frame, so nothing of the old
        // stream is on its way afterwards.
        ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS) << "device " << id;
        ZRQV_ExposureSetting read{};
        ASSERT_EQ(sdk().GetExposureSetting(id, &read), ZRQV_SUCCESS);
        EXPECT_TRUE(sameExposure(read, exposureOf(controller(i).record())));
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(kDevices); ++i) {
        const int id = ids[i];
        // Taken before data output goes on: every sample delivered afterwards is sent later.
        const std::uint64_t sentBefore = controller(i).streamStats().samples;
        ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
        std::vector<ZRQV_DataNode> nodes(1 << 16);
        std::vector<std::int64_t> numbers;
        EXPECT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                int count = 0;
                if (sdk().TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()),
                                              &count) == ZRQV_SUCCESS) {
                    for (int n = 0; n < count; ++n) {
                        if (nodes[static_cast<std::size_t>(n)].channel == kSampleNumberChannel) {
                            numbers.push_back(static_cast<std::int64_t>(
                                nodes[static_cast<std::size_t>(n)].value));
                        }
                    }
                }
                return numbers.size() >= 200;
            },
            5000));
        ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
        int count = 0;
        if (sdk().TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()), &count) ==
            ZRQV_SUCCESS) {
            for (int n = 0; n < count; ++n) {
                if (nodes[static_cast<std::size_t>(n)].channel == kSampleNumberChannel) {
                    numbers.push_back(
                        static_cast<std::int64_t>(nodes[static_cast<std::size_t>(n)].value));
                }
            }
        }
        // Nothing from before data output went on, and what arrived came whole and in order.
        EXPECT_LE(numbers.size(), controller(i).streamStats().samples - sentBefore);
        for (std::size_t n = 1; n < numbers.size(); ++n) {
            ASSERT_EQ(numbers[n], numbers[n - 1] + 1) << "device " << id;
        }
    }
    EXPECT_GT(book.calls(), 0u);
}

}  // namespace
