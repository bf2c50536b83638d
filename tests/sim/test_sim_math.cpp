// Two controllers wired by their SYNC port: the protocol host sends its measured value, the
// protocol slave taking the host's data outputs it as its distance 2 and fills its thickness
// channel with its MATH combination, thickness map(s1 x distance 1 + s2 x distance 2), for every
// sample it sends. A controller that is no slave keeps its own distance 2 and thickness.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "KVCtrlCmd.h"
#include "SimFixture.h"

using simtest::ReplyFrame;
using simtest::SimTestClient;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t R = zrqv::kFlagRead;
constexpr std::uint16_t kSingleMeasurement = 0x0E01;
constexpr std::uint16_t kDataOutputOn = 0x0E02;
constexpr std::uint16_t kDataOutputOff = 0x0E03;
constexpr std::uint16_t kDistancesAndThickness = 0x001C;  // channels 2, 3, 4
constexpr std::int32_t kSlopeOne = 0x00100000;

std::int32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return static_cast<std::int32_t>(value);
}

struct Distances {
    std::int32_t d1 = 0;
    std::int32_t d2 = 0;
    std::int32_t thickness = 0;
};

// The samples of a measurement payload with channels 2, 3 and 4.
std::vector<Distances> samplesOf(const std::string& payload) {
    std::vector<Distances> samples;
    if (payload.size() < 4) {
        return samples;
    }
    const auto count = static_cast<std::size_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                                static_cast<std::uint8_t>(payload[1]));
    for (std::size_t s = 0; s < count && 4 + 12 * (s + 1) <= payload.size(); ++s) {
        const std::size_t at = 4 + 12 * s;
        samples.push_back(
            {bigEndian32(payload, at), bigEndian32(payload, at + 4), bigEndian32(payload, at + 8)});
    }
    return samples;
}

class SimMath : public ::testing::Test {
  protected:
    void SetUp() override {
        zrqvsim::SimulatorOptions options;
        options.controllers = 2;
        options.configs.resize(2);
        for (auto& config : options.configs) {
            config.samplingInterval = 30;
            config.outputMask = kDistancesAndThickness;
        }
        sim = simtest::startSimulator(options);
        ASSERT_NE(sim, nullptr);
        client = std::make_unique<SimTestClient>(sim->localAddress());
    }

    // Controller 0 the slave taking the host's data, controller 1 the host sending position 1.
    void pair() {
        slave().updateRecord([](zrqvsim::ControllerRecord& r) {
            r.syncPortMode = 2;
            r.syncSlaveChoice = 1;
        });
        host().updateRecord([](zrqvsim::ControllerRecord& r) {
            r.syncPortMode = 3;
            r.syncHostMeasureType = 0;
        });
    }

    zrqvsim::SimController& slave() { return sim->controller(0); }
    zrqvsim::SimController& host() { return sim->controller(1); }

    Distances single(std::size_t controller) {
        const auto reply =
            client->exchange(sim->controllerAddress(controller),
                             sim->controller(controller).deviceId(), kSingleMeasurement, R);
        EXPECT_TRUE(reply);
        const auto samples = samplesOf(reply ? reply->payload : std::string());
        EXPECT_EQ(samples.size(), 1u);
        return samples.empty() ? Distances{} : samples.front();
    }

    std::unique_ptr<zrqvsim::Simulator> sim;
    std::unique_ptr<SimTestClient> client;
};

TEST_F(SimMath, ASlaveCombinesItsDistanceAndTheHostsWithItsSignsAndThicknessMap) {
    pair();
    zrqvsim::ControllerSettings settings = host().settings();
    settings.heldPositionMm = 0.8;
    host().setSettings(settings);
    // The slave hears the host from the simulator's next tick on.
    const auto wired = std::chrono::steady_clock::now() + 5s;
    while (single(0).d2 != 800000 && std::chrono::steady_clock::now() < wired) {
    }
    const struct Case {
        std::uint8_t sign1;
        std::uint8_t sign2;
        std::int32_t slope;
        std::int32_t offset;  // x 1e6
    } cases[] = {{0, 0, kSlopeOne, 250000},  {0, 1, kSlopeOne, 250000},   {1, 0, kSlopeOne, 250000},
                 {1, 1, kSlopeOne, 250000},  {1, 1, kSlopeOne, -3000000}, {0, 1, kSlopeOne * 2, 0},
                 {1, 0, kSlopeOne / 2, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "signs " << int(c.sign1) << int(c.sign2) << " slope "
                                        << c.slope << " offset " << c.offset);
        slave().updateRecord([&](zrqvsim::ControllerRecord& r) {
            r.mathSign1 = c.sign1;
            r.mathSign2 = c.sign2;
            r.maps[2] = {c.slope, c.offset};
        });
        // The single measurement and every streamed sample.
        std::vector<Distances> samples{single(0)};
        client->send(sim->controllerAddress(0), slave().deviceId(), kDataOutputOn, R);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (samples.size() < 200 && std::chrono::steady_clock::now() < deadline) {
            if (const auto datagram = client->receive(500ms)) {
                for (const ReplyFrame& frame : SimTestClient::parse(*datagram)) {
                    if (frame.code == kDataOutputOn) {
                        const auto more = samplesOf(frame.payload);
                        samples.insert(samples.end(), more.begin(), more.end());
                    }
                }
            }
        }
        client->exchange(sim->controllerAddress(0), slave().deviceId(), kDataOutputOff, R);
        client->drain();
        ASSERT_GE(samples.size(), 200u);
        for (const Distances& d : samples) {
            EXPECT_EQ(d.d2, 800000) << "distance 2 is the host's position 1";
            const double s1 = c.sign1 == 1 ? -1 : 1;
            const double s2 = c.sign2 == 1 ? -1 : 1;
            const double expected = c.slope / 1048576.0 * (s1 * d.d1 + s2 * d.d2) + c.offset;
            ASSERT_EQ(d.thickness, std::llround(expected)) << d.d1 << " " << d.d2;
        }
    }
}

TEST_F(SimMath, WithoutAHostOrAsNoSlaveTheThicknessIsTheControllersOwn) {
    slave().updateRecord([](zrqvsim::ControllerRecord& r) {
        r.mathSign1 = 1;
        r.mathSign2 = 1;
        r.maps[2] = {kSlopeOne, 5000000};
    });
    const auto ownThickness = [](const Distances& d) {
        // Distance 2 is the far surface of the controller's own object, the thickness about
        // 0.8 mm; a combination with these signs and this offset would read about 2 mm.
        return std::abs(d.thickness - (d.d2 - d.d1)) <= 1 && d.thickness > 700000 &&
               d.thickness < 900000;
    };
    // A slave without a host on the SYNC cable, then a host whose partner is no slave.
    slave().updateRecord([](zrqvsim::ControllerRecord& r) {
        r.syncPortMode = 2;
        r.syncSlaveChoice = 1;
    });
    const Distances alone = single(0);
    EXPECT_TRUE(ownThickness(alone)) << alone.d1 << " " << alone.d2 << " " << alone.thickness;
    pair();
    slave().updateRecord([](zrqvsim::ControllerRecord& r) { r.syncSlaveChoice = 0; });
    const Distances own = single(0);
    EXPECT_TRUE(ownThickness(own)) << own.d1 << " " << own.d2 << " " << own.thickness;
    const Distances ofHost = single(1);
    EXPECT_TRUE(ownThickness(ofHost)) << "the host itself combines nothing";
}

}  // namespace
