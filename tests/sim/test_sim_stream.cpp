// The measurement stream, single measurements and pixel frames as the SDK's receiver sees them.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <optional>
#include <set>

#include "KVCtrlCmd.h"
#include "SimFixture.h"
#include "zrqvsim/CommandLine.h"

using simtest::ReplyFrame;
using simtest::SimTestClient;
using simtest::unhex;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t R = zrqv::kFlagRead;
constexpr std::uint8_t W = zrqv::kFlagWrite;

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

std::uint16_t bigEndian16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}

struct Sample {
    std::uint16_t mask = 0;
    std::vector<std::uint32_t> raw;  // by ascending channel
};

// Decodes the data frames of a datagram list into samples; counts malformed frames.
struct StreamCapture {
    std::vector<Sample> samples;
    std::vector<std::size_t> datagramSizes;
    std::size_t frames = 0;
    std::size_t malformed = 0;
    std::set<std::int32_t> ids;
    std::vector<ReplyFrame> others;

    void add(const simtest::Datagram& datagram) {
        datagramSizes.push_back(datagram.bytes.size());
        for (const ReplyFrame& frame : SimTestClient::parse(datagram)) {
            if (frame.code != 0x0E02) {
                others.push_back(frame);
                continue;
            }
            ++frames;
            ids.insert(frame.deviceId);
            const std::string& p = frame.payload;
            if (p.size() < 4) {
                ++malformed;
                continue;
            }
            const std::uint16_t count = bigEndian16(p, 0);
            const std::uint16_t mask = bigEndian16(p, 2);
            const auto channels = static_cast<std::size_t>(std::popcount(mask));
            if (p.size() != 4 + 4 * count * channels) {
                ++malformed;
                continue;
            }
            for (std::size_t s = 0; s < count; ++s) {
                Sample sample{mask, {}};
                for (std::size_t c = 0; c < channels; ++c) {
                    sample.raw.push_back(bigEndian32(p, 4 + 4 * (s * channels + c)));
                }
                samples.push_back(std::move(sample));
            }
        }
    }
};

class SimStream : public ::testing::Test {
  protected:
    void SetUp() override {
        zrqvsim::SimulatorOptions options;
        options.controllers = 2;
        options.configs.resize(2);
        for (auto& config : options.configs) {
            config.samplingInterval = 22;  // 160 us: 6250 samples/s, a modest rate for CI
            config.outputMask = 0x0007;
        }
        sim = simtest::startSimulator(options);
        ASSERT_NE(sim, nullptr);
        client = std::make_unique<SimTestClient>(sim->localAddress());
    }

    // What arrives until at least samples samples came, or 15 s passed.
    StreamCapture capture(std::size_t samples) {
        StreamCapture result;
        captureUntil(result,
                     [samples](const StreamCapture& c) { return c.samples.size() >= samples; });
        return result;
    }
    // Adds what arrives to stream until done holds, or 15 s passed.
    void captureUntil(StreamCapture& stream,
                      const std::function<bool(const StreamCapture&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!done(stream)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            if (auto datagram = client->receive(left)) {
                stream.add(*datagram);
            }
        }
    }

    std::unique_ptr<zrqvsim::Simulator> sim;
    std::unique_ptr<SimTestClient> client;
};

TEST_F(SimStream, SampleNumbersCountByOneAndTimestampsStepByThePeriod) {
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    const StreamCapture stream = capture(3000);
    EXPECT_EQ(stream.malformed, 0u);
    EXPECT_TRUE(stream.others.empty()) << "data output on is not acknowledged";
    EXPECT_EQ(stream.ids, std::set<std::int32_t>{1});
    // Half a second of the stream, however long a loaded machine takes to deliver it.
    EXPECT_GE(stream.samples.size(), 3000u);
    for (std::size_t i = 1; i < stream.samples.size(); ++i) {
        const Sample& previous = stream.samples[i - 1];
        const Sample& sample = stream.samples[i];
        ASSERT_EQ(sample.mask, 0x0007);
        ASSERT_EQ(sample.raw[1], previous.raw[1] + 1) << "at sample " << i;
        ASSERT_EQ(sample.raw[0] - previous.raw[0], 160u) << "at sample " << i;
    }
    for (std::size_t size : stream.datagramSizes) {
        EXPECT_LE(size, 2048u);
    }
    EXPECT_GT(stream.samples.size(), 4 * stream.frames) << "several samples per frame";
    // Positions are smooth and plausible: millimetres, not noise.
    for (const Sample& sample : stream.samples) {
        const auto position = static_cast<std::int32_t>(sample.raw[2]);
        EXPECT_GT(position, 400000);
        EXPECT_LT(position, 1600000);
    }
}

TEST_F(SimStream, PositionFollowsTheConfiguredSineOfItsTimestamp) {
    zrqvsim::ControllerSettings settings = sim->controller(0).settings();
    settings.positionWaveHz = 50.0;
    settings.positionWaveMm = 0.2;
    sim->controller(0).setSettings(settings);
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    const StreamCapture stream = capture(20);
    // A busy machine may deliver few samples; each of them must lie on the configured wave,
    // which the default wave (0.5 Hz, 0.5 mm) misses by far at nearly every sample.
    ASSERT_GE(stream.samples.size(), 20u);
    for (const Sample& sample : stream.samples) {
        const double seconds = sample.raw[0] * 1e-6;
        const double expected = 1e6 + 0.2e6 * std::sin(2.0 * std::numbers::pi * 50.0 * seconds);
        const auto position = static_cast<std::int32_t>(sample.raw[2]);
        // The wave comes from a table of 4096 steps per period: at most 2 pi / 4096 of the
        // amplitude off.
        ASSERT_NEAR(position, expected, 320.0) << "at " << seconds << " s";
    }
}

TEST_F(SimStream, HeldPositionReplacesTheWaveInStreamAndSingleMeasurement) {
    zrqvsim::ControllerSettings settings = sim->controller(0).settings();
    settings.heldPositionMm = 2.5;
    sim->controller(0).setSettings(settings);
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    const StreamCapture stream = capture(10);
    client->send(sim->controllerAddress(0), 1, 0x0E03, R);
    ASSERT_GE(stream.samples.size(), 10u);
    for (const Sample& sample : stream.samples) {
        ASSERT_EQ(static_cast<std::int32_t>(sample.raw[2]), 2500000);
    }

    // The invalid reading travels exactly, so a client can recognise it.
    zrqvsim::ControllerSettings invalid = sim->controller(1).settings();
    invalid.heldPositionMm = -2147.483647;
    sim->controller(1).setSettings(invalid);
    const auto reply = client->exchange(sim->controllerAddress(1), 2, 0x0E01, R);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->payload.size(), 4u + 3 * 4);
    EXPECT_EQ(static_cast<std::int32_t>(bigEndian32(reply->payload, 12)), -2147483647);
}

TEST_F(SimStream, DataOutputOffIsAnsweredAfterTheLastDataFrame) {
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    ASSERT_FALSE(capture(1).samples.empty()) << "the stream never came";
    client->send(sim->controllerAddress(0), 1, 0x0E03, R);
    bool replied = false;
    std::size_t framesAfterReply = 0;
    for (const auto& datagram : client->receiveFor(400ms)) {
        for (const ReplyFrame& frame : SimTestClient::parse(datagram)) {
            if (frame.code == 0x0E03) {
                EXPECT_EQ(frame.status, 0);
                replied = true;
            } else if (replied) {
                ++framesAfterReply;
            }
        }
    }
    EXPECT_TRUE(replied);
    EXPECT_EQ(framesAfterReply, 0u);
    EXPECT_FALSE(sim->controller(0).streaming());
}

TEST_F(SimStream, ControllersStreamAtOnceEachWithItsOwnIdAndNumbers) {
    client->send(sim->broadcastAddress(), -1, 0x0E02, R);
    std::map<std::int32_t, StreamCapture> byDevice;
    const auto enough = [&] {
        return byDevice.size() >= 2 && std::all_of(byDevice.begin(), byDevice.end(), [](auto& d) {
                   return d.second.samples.size() >= 1000;
               });
    };
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!enough() && std::chrono::steady_clock::now() < deadline) {
        const auto datagram = client->receive(std::chrono::milliseconds(100));
        if (!datagram) {
            continue;
        }
        for (const ReplyFrame& frame : SimTestClient::parse(*datagram)) {
            byDevice[frame.deviceId].add(*datagram);
            break;
        }
    }
    ASSERT_EQ(byDevice.size(), 2u);
    for (auto& [id, stream] : byDevice) {
        SCOPED_TRACE(id);
        EXPECT_EQ(stream.ids, std::set<std::int32_t>{id});
        EXPECT_GE(stream.samples.size(), 1000u);
        for (std::size_t i = 1; i < stream.samples.size(); ++i) {
            ASSERT_EQ(stream.samples[i].raw[1], stream.samples[i - 1].raw[1] + 1);
        }
    }
    client->send(sim->broadcastAddress(), -1, 0x0E03, R);
}

TEST_F(SimStream, AChangedMaskOrIntervalAppliesToLaterFramesOnly) {
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    ASSERT_FALSE(capture(1).samples.empty()) << "the stream never came";
    ASSERT_TRUE(client->exchange(sim->controllerAddress(0), 1, 0x0E00, W, unhex("2003"), 15s));
    ASSERT_TRUE(
        client->exchange(sim->controllerAddress(0), 1, 0x0D00, W, unhex("14"), 15s));  // 100 us
    // Samples taken before the change may still be on their way; from the first step of 100 us
    // on, every sample has the new mask and interval.
    const StreamCapture stream = capture(300);
    EXPECT_EQ(stream.malformed, 0u);
    std::size_t first = 1;
    while (first < stream.samples.size() &&
           !(stream.samples[first].mask == 0x2003 && stream.samples[first - 1].mask == 0x2003 &&
             stream.samples[first].raw[0] - stream.samples[first - 1].raw[0] == 100u)) {
        ++first;
    }
    ASSERT_GT(stream.samples.size(), first + 100) << "the change never came";
    for (std::size_t i = first; i < stream.samples.size(); ++i) {
        ASSERT_EQ(stream.samples[i].mask, 0x2003);
        ASSERT_EQ(stream.samples[i].raw[0] - stream.samples[i - 1].raw[0], 100u);
        // Temperature: raw x 0.0625 - 50.0625 is a plausible controller temperature.
        const double celsius =
            static_cast<std::int32_t>(stream.samples[i].raw[2]) * 0.0625 - 50.0625;
        ASSERT_GT(celsius, 30.0);
        ASSERT_LT(celsius, 45.0);
    }
}

// Time-domain sub-sampling: one sample sent per count taken, numbered on by one (no gap for a
// receiver to see) and stamped with the time of the last one taken. Written while the controller
// streams, it paces the stream from the next sample on; mode 0 brings the full rate back.
TEST_F(SimStream, SubSamplingPacesTheStreamFromTheNextSampleWithNumbersCountingOnByOne) {
    constexpr std::uint32_t kFullStepUs = 160;
    constexpr std::uint32_t kSlowStepUs = 1250 * kFullStepUs;  // 200 ms: five samples a second
    const std::string address = sim->controllerAddress(0);
    client->send(address, 1, 0x0E02, R);
    StreamCapture stream = capture(100);
    ASSERT_GE(stream.samples.size(), 100u) << "the stream never came";
    const auto step = [&stream](std::size_t i) {
        return stream.samples[i].raw[0] - stream.samples[i - 1].raw[0];
    };
    // Samples at the end of the capture that came stepUs after the one before.
    const auto lastSteps = [](const StreamCapture& c, std::uint32_t stepUs) {
        std::size_t steps = 0;
        for (std::size_t i = c.samples.size(); i > 1; --i) {
            if (c.samples[i - 1].raw[0] - c.samples[i - 2].raw[0] != stepUs) {
                break;
            }
            ++steps;
        }
        return steps;
    };

    const auto written = std::chrono::steady_clock::now();
    client->send(address, 1, 0x0C70, W, unhex("04E2 01"));  // count 1250, nearest point
    captureUntil(stream, [&](const StreamCapture& c) { return lastSteps(c, kSlowStepUs) >= 4; });
    const auto waited = std::chrono::steady_clock::now() - written;
    const std::size_t slow = lastSteps(stream, kSlowStepUs);
    ASSERT_GE(slow, 4u) << "the slow pace never came";
    EXPECT_EQ(stream.malformed, 0u);
    // Before the slow samples only the full rate's, those taken before the write.
    const std::size_t firstSlow = stream.samples.size() - slow;
    for (std::size_t i = 1; i < firstSlow; ++i) {
        ASSERT_EQ(step(i), kFullStepUs) << "at sample " << i;
    }
    // The controller cannot send faster than its pace, however late a busy machine reads.
    EXPECT_LE(slow, static_cast<std::size_t>(waited / 200ms) + 1);
    EXPECT_TRUE(std::any_of(stream.others.begin(), stream.others.end(),
                            [](const ReplyFrame& f) { return f.code == 0x0C70 && f.status == 0; }));

    const std::size_t slowEnd = stream.samples.size();
    client->send(address, 1, 0x0C70, W, unhex("04E2 00"));  // mode 0: every sample again
    captureUntil(stream, [&](const StreamCapture& c) { return lastSteps(c, kFullStepUs) >= 300; });
    const std::size_t full = lastSteps(stream, kFullStepUs);
    ASSERT_GE(full, 300u) << "the full rate never came back";
    for (std::size_t i = slowEnd; i < stream.samples.size() - full; ++i) {
        ASSERT_EQ(step(i), kSlowStepUs) << "at sample " << i;
    }
    for (std::size_t i = 1; i < stream.samples.size(); ++i) {
        ASSERT_EQ(stream.samples[i].raw[1], stream.samples[i - 1].raw[1] + 1) << "at sample " << i;
    }
    client->send(address, 1, 0x0E03, R);
}

// A frame that waits to be filled would hold a slow controller's samples back for seconds: each
// leaves when it is due.
TEST_F(SimStream, ASlowPaceSendsEachSampleWithoutWaitingToFillAFrame) {
    zrqvsim::SimController& controller = sim->controller(0);
    zrqvsim::ControllerSettings settings = controller.settings();
    settings.maxLatencyMs = 5000;  // a frame not full would wait five seconds: 25 samples
    controller.setSettings(settings);
    controller.updateRecord([](zrqvsim::ControllerRecord& r) {
        r.timeDomainMode = 1;
        r.timeDomainCount = 1250;  // 200 ms
    });
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    const StreamCapture stream = capture(3);
    ASSERT_GE(stream.samples.size(), 3u);
    // One a frame; two only where the machine held the simulator up for a whole period.
    EXPECT_LE(stream.samples.size(), 2 * stream.frames);
    client->send(sim->controllerAddress(0), 1, 0x0E03, R);
}

// Nearest point sends the sample taken at the time stamp, averaging the mean of the samples taken
// since the one sent before: over a whole cycle of position 1's wave, its middle.
TEST_F(SimStream, SubSamplingSendsTheLastSampleTakenOrTheMeanOfThem) {
    constexpr double kWaveHz = 50.0;  // one cycle in the 20 samples of 1 ms sent as one
    constexpr double kWaveMm = 0.2;
    // Controller 1's wave: 1 mm plus 0.25 mm, a tenth of a cycle ahead, where it stands 0.12 mm
    // above its middle at every multiple of 20 ms.
    constexpr double kMiddleMm = 1.25;
    constexpr double kPhase = 0.1;
    zrqvsim::SimController& controller = sim->controller(1);
    zrqvsim::ControllerSettings settings = controller.settings();
    settings.positionWaveHz = kWaveHz;
    settings.positionWaveMm = kWaveMm;
    controller.setSettings(settings);
    const std::string address = sim->controllerAddress(1);
    const struct {
        const char* what;
        std::uint8_t mode;
    } cases[] = {{"nearest point", 1}, {"averaging", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller.updateRecord([&c](zrqvsim::ControllerRecord& r) {
            r.samplingInterval = 30;
            r.timeDomainMode = c.mode;
            r.timeDomainCount = 20;
        });
        client->send(address, 2, 0x0E02, R);
        const StreamCapture stream = capture(10);
        // Output off is answered after the last data frame: nothing of this case follows.
        ASSERT_TRUE(client->exchange(address, 2, 0x0E03, R, {}, 15s));
        ASSERT_GE(stream.samples.size(), 10u);
        for (std::size_t i = 0; i < stream.samples.size(); ++i) {
            const Sample& sample = stream.samples[i];
            if (i > 0) {
                ASSERT_EQ(sample.raw[0] - stream.samples[i - 1].raw[0], 20000u) << i;
            }
            const double seconds = sample.raw[0] * 1e-6;
            const double onTheWave =
                1e6 * (kMiddleMm +
                       kWaveMm * std::sin(2.0 * std::numbers::pi * (kWaveHz * seconds + kPhase)));
            const auto position = static_cast<std::int32_t>(sample.raw[2]);
            // Off by at most 2 pi / 4096 of the amplitude, the sine table's step.
            ASSERT_NEAR(position, c.mode == 2 ? 1e6 * kMiddleMm : onTheWave, 320.0)
                << "at " << seconds;
        }
    }
}

TEST_F(SimStream, ResettingTheSampleNumberRestartsItAtZero) {
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    // Numbers past 2000 first, so the numbers after the reset show whether it restarted them.
    ASSERT_GE(capture(2000).samples.size(), 2000u);
    ASSERT_TRUE(client->exchange(sim->controllerAddress(0), 1, 0x0D42, W, {}, 15s));
    const StreamCapture stream = capture(100);
    ASSERT_FALSE(stream.samples.empty());
    std::size_t restarts = 0;
    for (std::size_t i = 1; i < stream.samples.size(); ++i) {
        if (stream.samples[i].raw[1] == 0) {
            ++restarts;
        }
    }
    EXPECT_LE(restarts, 1u);
    EXPECT_LT(stream.samples.back().raw[1], 2000u);
}

// The first sample number stands in for a controller that has counted far: tests reach the top
// of the 30-bit counter, or half its range, without streaming for hours.
TEST_F(SimStream, AControllerStartsAtTheSampleNumberItIsGivenAndARestartCountsFromZero) {
    constexpr std::uint32_t kNearTop = (1u << 30) - 20;
    const std::string first = std::to_string(kNearTop);
    const char* argv[] = {
        "zrqv-sim", "--interval", "22", "--mask", "0x0003", "--first-sample-number", first.c_str()};
    zrqvsim::CommandLine commandLine;
    ASSERT_TRUE(commandLine.parse(static_cast<int>(std::size(argv)), const_cast<char**>(argv)))
        << commandLine.error();
    EXPECT_NE(zrqvsim::CommandLine::usage().find("--first-sample-number"), std::string::npos);
    for (const char* bad : {"1073741824", "-1", "x"}) {
        const char* wrong[] = {"zrqv-sim", "--first-sample-number", bad};
        zrqvsim::CommandLine failing;
        EXPECT_FALSE(failing.parse(3, const_cast<char**>(wrong))) << bad;
    }
    client.reset();
    sim = simtest::startSimulator(commandLine.options());
    ASSERT_NE(sim, nullptr);
    client = std::make_unique<SimTestClient>(sim->localAddress());
    const std::string address = sim->controllerAddress(0);
    const auto numbers = [](const StreamCapture& stream) {
        std::vector<std::uint32_t> result;
        for (const Sample& sample : stream.samples) {
            result.push_back(sample.raw[1]);
        }
        return result;
    };

    // From the number given, by one, over the top to 0.
    client->send(address, 1, 0x0E02, R);
    const std::vector<std::uint32_t> started = numbers(capture(100));
    ASSERT_GE(started.size(), 100u);
    EXPECT_EQ(started[0], kNearTop);
    for (std::size_t i = 1; i < started.size(); ++i) {
        ASSERT_EQ(started[i], (started[i - 1] + 1) & 0x3FFFFFFF) << i;
    }
    EXPECT_LT(started.back(), kNearTop);

    // A restart counts from 0, or from the number a test gives after it; each run goes on from
    // there.
    const struct {
        const char* what;
        std::optional<std::uint32_t> given;
        std::uint32_t expected;
    } restarts[] = {{"as it is", std::nullopt, 0}, {"with a number given", 600000000, 600000000}};
    for (const auto& r : restarts) {
        SCOPED_TRACE(r.what);
        // Output off is answered after the last data frame: nothing older follows.
        ASSERT_TRUE(client->exchange(address, 1, 0x0E03, R, {}, 15s));
        sim->controller(0).restart();
        if (r.given) {
            sim->controller(0).setNextSampleNumber(*r.given);
        }
        client->send(address, 1, 0x0E02, R);
        const std::vector<std::uint32_t> after = numbers(capture(50));
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after[0], r.expected);
        EXPECT_EQ(after.back(), r.expected + after.size() - 1);
    }
}

TEST_F(SimStream, EveryChannelFitsOneDatagram) {
    sim->controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.samplingInterval = 28;
        r.outputMask = 0x3FFF;
    });
    client->send(sim->controllerAddress(0), 1, 0x0E02, R);
    const StreamCapture stream = capture(100);
    EXPECT_EQ(stream.malformed, 0u);
    EXPECT_GE(stream.samples.size(), 100u);
    for (std::size_t size : stream.datagramSizes) {
        EXPECT_LE(size, 2048u);
    }
    for (const Sample& sample : stream.samples) {
        ASSERT_EQ(sample.raw.size(), 14u);
    }
}

TEST_F(SimStream, SingleMeasurementCarriesOneSampleOfTheSelectedChannels) {
    const auto reply = client->exchange(sim->controllerAddress(1), 2, 0x0E01, R);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0);
    ASSERT_EQ(reply->payload.size(), 4u + 3 * 4);
    EXPECT_EQ(bigEndian16(reply->payload, 0), 1);
    EXPECT_EQ(bigEndian16(reply->payload, 2), 0x0007);
}

TEST_F(SimStream, PixelFrameComesAsNumberedPacketsCoveringEveryPixel) {
    client->send(sim->controllerAddress(0), 1, 0x0E11, R);
    std::vector<std::string> packets;
    for (const auto& datagram : client->receiveFor(300ms)) {
        EXPECT_LE(datagram.bytes.size(), 2048u);
        for (const ReplyFrame& frame : SimTestClient::parse(datagram)) {
            ASSERT_EQ(frame.code, 0x0E11);
            packets.push_back(frame.payload);
        }
    }
    ASSERT_GE(packets.size(), 2u);
    std::vector<bool> covered(1024, false);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const std::string& p = packets[i];
        ASSERT_GE(p.size(), 11u);
        EXPECT_EQ(static_cast<std::uint8_t>(p[0]), i) << "packets in order";
        EXPECT_EQ(static_cast<std::uint8_t>(p[1]), packets.size() - 1) << "last packet number";
        EXPECT_EQ(bigEndian16(p, 2), 0) << "start position";
        EXPECT_EQ(static_cast<std::uint8_t>(p[4]), 0) << "step 1";
        const std::uint16_t count = bigEndian16(p, 5);
        const std::uint16_t first = bigEndian16(p, 7);
        EXPECT_EQ(bigEndian16(p, 9), 1024);
        ASSERT_EQ(p.size(), 11u + 2u * count);
        for (std::uint16_t k = 0; k < count; ++k) {
            ASSERT_LT(first + k, 1024);
            EXPECT_FALSE(covered[first + k]);
            covered[first + k] = true;
        }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), true), 1024);
}

}  // namespace
