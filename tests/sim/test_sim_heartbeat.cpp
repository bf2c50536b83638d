// A controller's side of the heartbeat: a link switched on with the heartbeat switch set ends,
// with its data output, once the host has been silent for three heartbeat periods, counted from
// the host's last frame or the end of the controller's own last reply; a link without the switch,
// a controller told to keep its links, and a host that keeps talking stream on.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "KVCtrlCmd.h"
#include "SimFixture.h"

using simtest::SimTestClient;
using simtest::unhex;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t R = zrqv::kFlagRead;
constexpr std::uint8_t W = zrqv::kFlagWrite;
constexpr std::uint16_t kLinkOn = 0x0A02;
constexpr std::uint16_t kHeartbeat = 0x0A04;
constexpr std::uint16_t kDataOutputOn = 0x0E02;
constexpr auto kSilenceLimit = zrqvsim::SimController::kHostSilenceLimit;
// The controller looks at its host every few tens of milliseconds; a busy machine may make it
// much later, so the bound is three times the limit.
constexpr auto kAtTheLatest = 3 * kSilenceLimit;
// How long past the limit a link that must last is watched.
constexpr auto kBeyondTheLimit = kSilenceLimit + 1000ms;

std::int64_t msSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
}

std::unique_ptr<zrqvsim::Simulator> startStreaming(int controllers) {
    zrqvsim::SimulatorOptions options;
    options.controllers = controllers;
    options.configs.resize(static_cast<std::size_t>(controllers));
    for (auto& config : options.configs) {
        config.samplingInterval = 30;  // 1 ms: a modest rate for a busy machine
        config.outputMask = 0x0006;
    }
    return simtest::startSimulator(options);
}

TEST(SimHeartbeat, OnlyALinkWithTheHeartbeatSwitchEndsWhenItsHostFallsSilent) {
    const struct Case {
        const char* name;
        std::uint8_t heartbeatSwitch;
        bool endLinkOnHostSilence;
        bool hostTalks;  // a heartbeat every 200 ms
        bool ends;
    } cases[] = {
        {"heartbeat switch set, host silent", 1, true, false, true},
        {"heartbeat switch clear", 0, true, false, false},
        {"controller keeps its links", 1, false, false, false},
        {"host sends heartbeats", 1, true, true, false},
    };
    const int count = static_cast<int>(std::size(cases));
    auto sim = startStreaming(count);
    ASSERT_NE(sim, nullptr);
    SimTestClient client(sim->localAddress());

    // Every controller runs its case at the same time: linked, streaming, then left alone.
    std::vector<Clock::time_point> lastSent(std::size(cases));
    for (int i = 0; i < count; ++i) {
        zrqvsim::SimController& controller = sim->controller(static_cast<std::size_t>(i));
        zrqvsim::ControllerSettings settings = controller.settings();
        settings.endLinkOnHostSilence = cases[i].endLinkOnHostSilence;
        controller.setSettings(settings);
        const std::string address = sim->controllerAddress(static_cast<std::size_t>(i));
        auto linked = client.exchange(address, controller.deviceId(), kLinkOn, W,
                                      std::string(1, static_cast<char>(cases[i].heartbeatSwitch)));
        ASSERT_TRUE(linked) << cases[i].name;
        client.send(address, controller.deviceId(), kDataOutputOn, R);
        lastSent[static_cast<std::size_t>(i)] = Clock::now();
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(sim->controller(static_cast<std::size_t>(i)).linkOn()) << cases[i].name;
    }

    // Watched past the limit, and until every link that must end has ended (at the latest).
    std::map<int, Clock::time_point> endedAt;
    const auto watchStart = Clock::now();
    const auto mustEnd = static_cast<std::size_t>(
        std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.ends; }));
    auto nextHeartbeat = Clock::now() + 200ms;
    while (Clock::now() < watchStart + kAtTheLatest &&
           (Clock::now() < watchStart + kBeyondTheLimit || endedAt.size() < mustEnd)) {
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::size_t>(i);
            if (endedAt.count(i) == 0 && !sim->controller(index).linkOn()) {
                endedAt[i] = Clock::now();
            }
        }
        if (Clock::now() >= nextHeartbeat) {
            for (int i = 0; i < count; ++i) {
                if (cases[i].hostTalks) {
                    const auto index = static_cast<std::size_t>(i);
                    client.send(sim->controllerAddress(index), sim->controller(index).deviceId(),
                                kHeartbeat, W);
                }
            }
            nextHeartbeat = Clock::now() + 200ms;
        }
        // A bounded share of the streams per turn: on a busy machine they may come faster than
        // this thread reads them, and an unbounded drain would keep the heartbeats from going.
        for (int n = 0; n < 64 && client.receive(0ms); ++n) {
        }
        std::this_thread::sleep_for(5ms);
    }

    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto index = static_cast<std::size_t>(i);
        zrqvsim::SimController& controller = sim->controller(index);
        if (!cases[i].ends) {
            EXPECT_EQ(endedAt.count(i), 0u);
            EXPECT_TRUE(controller.linkOn());
            EXPECT_TRUE(controller.streaming());
            continue;
        }
        ASSERT_EQ(endedAt.count(i), 1u);
        EXPECT_FALSE(controller.streaming()) << "the data output ends with the link";
        EXPECT_GE(msSince(lastSent[index], endedAt[i]), kSilenceLimit.count());
        EXPECT_LE(msSince(lastSent[index], endedAt[i]), kAtTheLatest.count());
        EXPECT_EQ(controller.heartbeatSwitch(), 1) << "the switch stays as the host set it";
    }
}

// A request that keeps the host waiting longer than the silence limit (the controller answers
// late) is not silence: the limit counts from the end of the reply.
TEST(SimHeartbeat, ALongRequestDoesNotEndTheLinkAndTheSilenceCountsFromItsReply) {
    const struct Case {
        const char* name;
        std::uint16_t code;
    } cases[] = {
        {"flash store", 0x0010},
        {"dark calibration", 0x0C03},
    };
    constexpr int kDelayMs = 3000;
    const int count = static_cast<int>(std::size(cases));
    auto sim = startStreaming(count);
    ASSERT_NE(sim, nullptr);
    SimTestClient client(sim->localAddress());

    std::map<std::int32_t, int> caseOfId;
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        zrqvsim::SimController& controller = sim->controller(index);
        zrqvsim::ControllerSettings settings = controller.settings();
        settings.flashStoreDelayMs = kDelayMs;
        settings.darkCalibrationDelayMs = kDelayMs;
        controller.setSettings(settings);
        caseOfId[controller.deviceId()] = i;
        ASSERT_TRUE(client.exchange(sim->controllerAddress(index), controller.deviceId(), kLinkOn,
                                    W, unhex("01")));
    }
    const auto requested = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        client.send(sim->controllerAddress(index), sim->controller(index).deviceId(), cases[i].code,
                    W);
    }

    // The host waits for the replies and sends nothing meanwhile.
    std::map<int, Clock::time_point> answeredAt;
    std::map<int, bool> linkedWhenAnswered;
    const auto replyDeadline = requested + std::chrono::milliseconds(kDelayMs) + 5s;
    while (static_cast<int>(answeredAt.size()) < count && Clock::now() < replyDeadline) {
        const auto datagram = client.receive(100ms);
        if (!datagram) {
            continue;
        }
        for (const auto& frame : SimTestClient::parse(*datagram)) {
            const auto it = caseOfId.find(frame.deviceId);
            if (it == caseOfId.end() || frame.code != cases[it->second].code) {
                continue;
            }
            answeredAt[it->second] = Clock::now();
            linkedWhenAnswered[it->second] =
                sim->controller(static_cast<std::size_t>(it->second)).linkOn();
        }
    }

    std::map<int, Clock::time_point> endedAt;
    const auto watchUntil = Clock::now() + kAtTheLatest;
    while (Clock::now() < watchUntil && static_cast<int>(endedAt.size()) < count) {
        for (int i = 0; i < count; ++i) {
            if (endedAt.count(i) == 0 && !sim->controller(static_cast<std::size_t>(i)).linkOn()) {
                endedAt[i] = Clock::now();
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(answeredAt.count(i), 1u);
        EXPECT_GE(msSince(requested, answeredAt[i]), kDelayMs);
        EXPECT_TRUE(linkedWhenAnswered[i]) << "the link ended while the host waited";
        ASSERT_EQ(endedAt.count(i), 1u) << "silence after the reply still ends the link";
        // The reply left before it arrived here, so the limit may count from a little earlier.
        EXPECT_GE(msSince(answeredAt[i], endedAt[i]), kSilenceLimit.count() - 100);
    }
}

}  // namespace
