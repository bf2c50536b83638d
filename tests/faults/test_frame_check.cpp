// How the SDK judges whether a controller's frames carry their CRC, against simulated controllers
// on loopback. A heartbeat reply sent again alike is no evidence, however often its CRC happens
// to hold, so a controller without a CRC is never locked out by its own idle link. A checked
// controller restarted as firmware without a CRC, or switched to none under its link, is
// reported failing while the link lasts, and the next search and link read it again, the port
// left open. A link whose exchanges went partly unanswered is still judged. Three damaged
// replies in a row make the controller failing at any pace; damaged replies that a whole frame
// keeps apart, a heartbeat reply sent again alike included, never do; a stream whose data frames
// all fail stays failing however its heartbeat replies come, and three frames in a row that hold
// again (heartbeat replies on an idle link) make it checked again; a line that damages one
// heartbeat reply in two does not make it failing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "KVCtrlCmd.h"
#include "SdkSimulatorTest.h"
#include "zrqvsim/Faults.h"

// Found by argument-dependent lookup: the enumeration is a member of a class in this namespace.
void PrintTo(ZRQVProtocolImpl::FrameCheck check, std::ostream* out) {
    using Check = ZRQVProtocolImpl::FrameCheck;
    switch (check) {
        case Check::Unknown:
            *out << "Unknown";
            return;
        case Check::Checked:
            *out << "Checked";
            return;
        case Check::Unchecked:
            *out << "Unchecked";
            return;
        case Check::Failing:
            *out << "Failing";
            return;
    }
    *out << static_cast<int>(check);
}

namespace {

using Check = ZRQVProtocolImpl::FrameCheck;

constexpr std::uint16_t kCmdHeartbeat = 0x0A04;
constexpr std::uint16_t kCmdRoi = 0x0D30;
constexpr std::uint16_t kCmdSamplingInterval = 0x0D00;
constexpr int kStreamInterval = 27;            // 500 µs: a modest 2 kHz for sanitizer runs
constexpr std::uint16_t kStreamMask = 0x0003;  // timestamp and sample number
constexpr int kSampleNumberChannel = 1;
constexpr int kWaitMs = 20000;
// Frames in a row whose CRC holds that end a row of failures long enough to fail.
constexpr int kWholeFramesToCheck = 3;

// The CRC of the heartbeat reply of id with this status (no payload).
std::uint16_t heartbeatReplyCrc(int id, std::uint8_t status) {
    const auto uid = static_cast<std::uint32_t>(id);
    const std::uint8_t body[] = {static_cast<std::uint8_t>(uid >> 24),
                                 static_cast<std::uint8_t>(uid >> 16),
                                 static_cast<std::uint8_t>(uid >> 8),
                                 static_cast<std::uint8_t>(uid),
                                 kCmdHeartbeat >> 8,
                                 kCmdHeartbeat & 0xFF,
                                 status};
    return zrqv::crc16(body, sizeof body);
}

// Takes every sample the SDK holds for id; returns how many came.
std::uint64_t takeSamples(ZRQVProtocolImpl& sdk, int id) {
    std::vector<ZRQV_DataNode> nodes(65536);
    int count = 0;
    if (sdk.TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()), &count) !=
        ZRQV_SUCCESS) {
        return 0;
    }
    std::uint64_t samples = 0;
    for (int i = 0; i < count; ++i) {
        samples += nodes[static_cast<std::size_t>(i)].channel == kSampleNumberChannel ? 1 : 0;
    }
    return samples;
}

zrqvsim::ControllerConfig streamingConfig(int id, bool sendsCrc) {
    zrqvsim::ControllerConfig config;
    config.deviceId = id;
    config.samplingInterval = kStreamInterval;
    config.outputMask = kStreamMask;
    config.settings.trailerCarriesCrc = sendsCrc;
    return config;
}

class FrameCheckTest : public SdkSimulatorTest {
  protected:
    bool waitForCheck(int id, Check check) {
        return SdkSimulatorSession::waitUntil([&] { return sdk().frameCheck(id) == check; },
                                              kWaitMs);
    }
};

TEST_F(FrameCheckTest, IdleHeartbeatRepliesWhoseCrcHoldsNeverLockOutAControllerWithoutCrc) {
    // Firmware without a CRC leaves the trailing bytes 00 00. For these ids the heartbeat reply
    // (the same bytes every 800 ms) has the CRC 0000 and so holds every time; 1567, whose reply
    // fails, is the measure. Three such replies in a row once made the controller checked for
    // good, and every later frame of it was refused.
    struct Row {
        int id;
        std::uint8_t heartbeatStatus;  // only its low four bits are a result
    };
    const Row rows[] = {{1567, 0x00},   {1568, 0x00}, {71169, 0x00},
                        {140898, 0x00}, {7925, 0x10}, {69332, 0x10}};
    constexpr std::size_t kMeasure = 0;
    // Enough heartbeats that three replies in a row came with time to spare.
    constexpr std::size_t kIdleHeartbeats = 5;
    constexpr std::uint64_t kStreamedSamples = 4000;

    SdkSessionOptions options;
    for (const Row& row : rows) {
        options.configs.push_back(streamingConfig(row.id, false));
    }
    const std::size_t n = options.configs.size();
    ASSERT_NO_FATAL_FAILURE(startSession(static_cast<int>(n), options));
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(heartbeatReplyCrc(rows[i].id, rows[i].heartbeatStatus) == 0, i != kMeasure)
            << "id " << rows[i].id;
        if (rows[i].heartbeatStatus != 0) {
            zrqvsim::CommandFault status;
            status.status = rows[i].heartbeatStatus;
            controller(i).setFault(kCmdHeartbeat, status);
        }
        ASSERT_NO_FATAL_FAILURE(connectDevice(i));
        controller(i).clearFrameLog();
    }
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            for (std::size_t i = 0; i < n; ++i) {
                if (controller(i).countFrames(kCmdHeartbeat) < kIdleHeartbeats) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));

    for (std::size_t i = 0; i < n; ++i) {
        const int id = deviceId(i);
        SCOPED_TRACE("id " + std::to_string(id));
        EXPECT_EQ(sdk().frameCheck(id), Check::Unchecked);
        ZRQV_SAMPLING_INTERVAL interval{};
        EXPECT_EQ(sdk().GetSamplingInterval(id, &interval), ZRQV_SUCCESS);
        ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    }
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            for (std::size_t i = 0; i < n; ++i) {
                if (controller(i).streamStats().samples < kStreamedSamples) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    std::vector<std::uint64_t> sent(n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(sdk().SetDataOutputOff(deviceId(i)), ZRQV_SUCCESS);
        sent[i] = controller(i).streamStats().samples;
    }
    std::vector<std::uint64_t> delivered(n);
    SdkSimulatorSession::waitUntil(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < n; ++i) {
                delivered[i] += takeSamples(sdk(), deviceId(i));
                all = all && delivered[i] >= sent[i];
            }
            return all;
        },
        kWaitMs);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE("id " + std::to_string(rows[i].id));
        EXPECT_EQ(delivered[i], sent[i]);
        EXPECT_GE(delivered[i] * 10, delivered[kMeasure] * 9)
            << delivered[i] << " samples, " << delivered[kMeasure] << " of id "
            << rows[kMeasure].id;
        EXPECT_EQ(sdk().frameCheck(deviceId(i)), Check::Unchecked);
    }
}

TEST_F(FrameCheckTest, ACheckedControllerRestartedWithoutCrcIsFoundAndReadAgainWithThePortOpen) {
    enum class Find { Search, Query, None };
    const struct {
        const char* what;
        Find find;
    } rows[] = {
        {"found by a search", Find::Search},
        {"found by a query of its address", Find::Query},
        {"linked again without a search", Find::None},
    };
    constexpr std::uint64_t kSamples = 1000;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SdkSessionOptions options;
        options.configs = {streamingConfig(0, true)};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        const int id = deviceId(0);
        ASSERT_EQ(sdk().frameCheck(id), Check::Checked)
            << ::testing::PrintToString(sdk().frameCheck(id));

        controller(0).setSendsCrc(false);
        controller(0).restart();
        // Its heartbeat replies fail their check now, yet they arrive: the link lasts.
        EXPECT_TRUE(waitForCheck(id, Check::Failing))
            << ::testing::PrintToString(sdk().frameCheck(id));
        EXPECT_TRUE(sdk().isConnected(id));

        if (row.find != Find::None) {
            if (row.find == Find::Search) {
                EXPECT_EQ(session.search(), std::vector<int>{id});
            } else {
                EXPECT_EQ(session.query(0), id);
            }
            // Judged afresh: what it sends now is taken, and it has not sent a CRC.
            const Check afterFinding = sdk().frameCheck(id);
            EXPECT_TRUE(afterFinding == Check::Unknown || afterFinding == Check::Unchecked)
                << ::testing::PrintToString(afterFinding);
        }

        ASSERT_EQ(sdk().SetConnectionOn(id), ZRQV_SUCCESS);
        EXPECT_TRUE(controller(0).linkOn());
        ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
        std::uint64_t samples = 0;
        EXPECT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                samples += takeSamples(sdk(), id);
                return samples >= kSamples;
            },
            kWaitMs))
            << samples << " samples";
        EXPECT_EQ(sdk().frameCheck(id), Check::Unchecked);
        EXPECT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
        session.stop();
    }
}

TEST_F(FrameCheckTest, AStreamWhoseFramesAllFailIsFailingForAsLongAsItLasts) {
    // Every data frame of a streaming link fails its check. When the heartbeat replies fail too
    // (firmware without a CRC, id 1), nothing holds in between. When they hold (1568's reply,
    // trailer 00 00, has the CRC 0000; or a line that damages the long data frames only), each
    // one once ended the row of failures: the controller went from failing to checked and back
    // with every heartbeat, while every sample was refused. Once the stream is whole again, the
    // controller is checked again.
    enum class Cause { FirmwareWithoutCrc, LineDamagingDataFrames };
    const struct {
        const char* what;
        int id;
        Cause cause;
    } rows[] = {
        {"firmware without a CRC, heartbeat replies fail", 1, Cause::FirmwareWithoutCrc},
        {"firmware without a CRC, heartbeat replies hold", 1568, Cause::FirmwareWithoutCrc},
        {"a line damaging data frames, heartbeat replies hold", 1, Cause::LineDamagingDataFrames},
    };
    constexpr int kFailingWithinMs = 6000;  // three failed frames are the rule; the rest is a busy
                                            // machine
    // Heartbeat replies that came while failing, each of which could have ended it.
    constexpr std::size_t kHeartbeatsWhileFailing = 5;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(heartbeatReplyCrc(row.id, 0) == 0, row.id == 1568);
        SdkSessionOptions options;
        options.configs = {streamingConfig(row.id, true)};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        const int id = row.id;
        ASSERT_EQ(sdk().frameCheck(id), Check::Checked)
            << ::testing::PrintToString(sdk().frameCheck(id));
        ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
        std::uint64_t samples = 0;
        ASSERT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                samples += takeSamples(sdk(), id);
                return samples > 0;
            },
            kWaitMs));

        zrqvsim::StreamFault damage;
        damage.damage = true;
        if (row.cause == Cause::FirmwareWithoutCrc) {
            controller(0).setSendsCrc(false);
        } else {
            controller(0).setStreamFault(damage);
        }
        EXPECT_TRUE(SdkSimulatorSession::waitUntil(
            [&] { return sdk().frameCheck(id) == Check::Failing; }, kFailingWithinMs))
            << ::testing::PrintToString(sdk().frameCheck(id));

        // What came whole before the damage; nothing comes after it.
        takeSamples(sdk(), id);

        // Every judgement while the heartbeat replies come, however briefly it lasts.
        controller(0).clearFrameLog();
        std::atomic<int> judgedOtherwise{0};
        std::atomic<bool> watching{true};
        std::thread watcher([&] {
            while (watching.load()) {
                judgedOtherwise += sdk().frameCheck(id) != Check::Failing ? 1 : 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_TRUE(SdkSimulatorSession::waitUntil(
            [&] { return controller(0).countFrames(kCmdHeartbeat) >= kHeartbeatsWhileFailing; },
            kWaitMs));
        watching.store(false);
        watcher.join();
        EXPECT_EQ(judgedOtherwise.load(), 0);
        EXPECT_EQ(takeSamples(sdk(), id), 0u);
        EXPECT_TRUE(sdk().isConnected(id));

        if (row.cause == Cause::LineDamagingDataFrames) {
            controller(0).setStreamFault(zrqvsim::StreamFault{});
            EXPECT_TRUE(waitForCheck(id, Check::Checked))
                << ::testing::PrintToString(sdk().frameCheck(id));
            samples = 0;
            EXPECT_TRUE(SdkSimulatorSession::waitUntil(
                [&] {
                    samples += takeSamples(sdk(), id);
                    return samples > 0;
                },
                kWaitMs));
        }
        // Its replies may fail their check too, so no data-off is answered: closing the port
        // switches the output off.
        session.stop();
    }
}

TEST_F(FrameCheckTest, ALinkWithoutCrcWhoseConnectTimeReadWentUnansweredIsJudgedUnchecked) {
    // The connection's reads stop at the first one unanswered; the frames that came and the
    // heartbeat replies after them judge the link all the same, whether the heartbeat replies
    // fail (id 1) or hold (id 1568).
    for (const int id : {1, 1568}) {
        SCOPED_TRACE("id " + std::to_string(id));
        SdkSessionOptions options;
        options.configs = {streamingConfig(id, false)};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        zrqvsim::CommandFault drop;
        drop.drop = true;
        controller(0).setFault(kCmdRoi, drop, zrqv::kFlagRead);
        session.connect(0);
        ASSERT_TRUE(sdk().isConnected(id));
        EXPECT_TRUE(waitForCheck(id, Check::Unchecked))
            << ::testing::PrintToString(sdk().frameCheck(id));
        session.stop();
    }
}

TEST_F(FrameCheckTest, FailingIsThreeDamagedRepliesInARowAtAnyPaceNeverDamageThatWholeFramesSplit) {
    // The heartbeat replies of these ids have the CRC 0000 and are sent again alike: whole, they
    // still show the line sound between two damaged replies. A damaged read reply once stayed
    // open for as long as no read reply held, so on an idle link two damaged heartbeat replies
    // however much later made the controller failing; reads 3 s apart whose replies were all
    // damaged did, with whole heartbeat replies between them.
    struct Row {
        const char* what;
        bool heartbeat;
        int damagedReads;       // read replies damaged, one read after the other
        int readPaceMs;         // from one read's start to the next
        int damagedHeartbeats;  // then heartbeat replies damaged in a row, after whole ones
        bool failing;
    };
    const Row rows[] = {
        {"a damaged read reply, then two damaged heartbeat replies in a row much later", true, 1, 0,
         2, false},
        {"three damaged read replies in a row 0.3 s apart", true, 3, 300, 0, true},
        {"three damaged read replies in a row 3 s apart, heartbeat off", false, 3, 3000, 0, true},
        {"three damaged read replies 3 s apart, whole heartbeat replies between them", true, 3,
         3000, 0, false},
        {"three damaged heartbeat replies in a row", true, 0, 0, 3, true},
    };
    constexpr std::size_t kWholeHeartbeats = 3;  // "much later": this many held in between
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SdkSessionOptions options;
        options.heartbeat = row.heartbeat;
        options.configs = {streamingConfig(1568, true), streamingConfig(71169, true)};
        ASSERT_NO_FATAL_FAILURE(startSession(2, options));
        for (std::size_t i = 0; i < 2; ++i) {
            ASSERT_EQ(heartbeatReplyCrc(deviceId(i), 0), 0);
            ASSERT_NO_FATAL_FAILURE(connectDevice(i));
            ASSERT_TRUE(waitForCheck(deviceId(i), Check::Checked))
                << ::testing::PrintToString(sdk().frameCheck(deviceId(i)));
        }
        // Every judgement along the way, however briefly it lasts.
        std::atomic<bool> watching{true};
        std::atomic<bool> everFailing[2] = {false, false};
        std::thread watcher([&] {
            while (watching.load()) {
                for (std::size_t i = 0; i < 2; ++i) {
                    if (sdk().frameCheck(deviceId(i)) == Check::Failing) {
                        everFailing[i].store(true);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const auto failing = [&](std::size_t i) {
            return sdk().frameCheck(deviceId(i)) == Check::Failing;
        };

        zrqvsim::CommandFault damagedRead;
        damagedRead.damage = true;
        damagedRead.times = row.damagedReads;
        for (std::size_t i = 0; i < 2 && row.damagedReads > 0; ++i) {
            controller(i).setFault(kCmdSamplingInterval, damagedRead, zrqv::kFlagRead);
        }
        // Each controller read by a client of its own, at the row's pace.
        const auto readDamaged = [&](std::size_t i) {
            const auto start = std::chrono::steady_clock::now();
            for (int read = 1; read <= row.damagedReads; ++read) {
                std::this_thread::sleep_until(
                    start + (read - 1) * std::chrono::milliseconds(row.readPaceMs));
                ZRQV_SAMPLING_INTERVAL interval{};
                EXPECT_EQ(sdk().GetSamplingInterval(deviceId(i), &interval), TIMEOUT)
                    << "id " << deviceId(i) << ", read " << read;
                // Its damaged reply came before the read gave up.
                EXPECT_EQ(failing(i), row.failing && read >= 3)
                    << "id " << deviceId(i) << ", read " << read;
            }
        };
        std::thread secondClient(readDamaged, 1);
        readDamaged(0);
        secondClient.join();

        if (row.damagedHeartbeats > 0) {
            for (std::size_t i = 0; i < 2; ++i) {
                controller(i).clearFrameLog();
            }
            ASSERT_TRUE(SdkSimulatorSession::waitUntil(
                [&] {
                    return controller(0).countFrames(kCmdHeartbeat) >= kWholeHeartbeats &&
                           controller(1).countFrames(kCmdHeartbeat) >= kWholeHeartbeats;
                },
                kWaitMs));
            zrqvsim::CommandFault damagedHeartbeat;
            damagedHeartbeat.damage = true;
            damagedHeartbeat.times = row.damagedHeartbeats;
            for (std::size_t i = 0; i < 2; ++i) {
                controller(i).setFault(kCmdHeartbeat, damagedHeartbeat);
                controller(i).clearFrameLog();
            }
            if (row.failing) {
                for (std::size_t i = 0; i < 2; ++i) {
                    EXPECT_TRUE(SdkSimulatorSession::waitUntil(
                        [&] { return everFailing[i].load(); }, kWaitMs))
                        << "id " << deviceId(i);
                }
            }
            // The damaged replies and whole ones after them came.
            EXPECT_TRUE(SdkSimulatorSession::waitUntil(
                [&] {
                    const auto enough = static_cast<std::size_t>(row.damagedHeartbeats) + 2;
                    return controller(0).countFrames(kCmdHeartbeat) >= enough &&
                           controller(1).countFrames(kCmdHeartbeat) >= enough;
                },
                kWaitMs));
        } else if (!row.failing) {
            // Whole heartbeat replies after the last read: any failing would have shown.
            for (std::size_t i = 0; i < 2; ++i) {
                controller(i).clearFrameLog();
            }
            EXPECT_TRUE(SdkSimulatorSession::waitUntil(
                [&] {
                    return controller(0).countFrames(kCmdHeartbeat) >= 2 &&
                           controller(1).countFrames(kCmdHeartbeat) >= 2;
                },
                kWaitMs));
        }

        // Three frames in a row that hold again make a failing controller checked again: read
        // replies here, since the heartbeat may be off.
        for (std::size_t i = 0; i < 2; ++i) {
            for (int read = 0; read < kWholeFramesToCheck; ++read) {
                ZRQV_SAMPLING_INTERVAL interval{};
                EXPECT_EQ(sdk().GetSamplingInterval(deviceId(i), &interval), ZRQV_SUCCESS);
            }
            EXPECT_TRUE(waitForCheck(deviceId(i), Check::Checked))
                << "id " << deviceId(i) << ": "
                << ::testing::PrintToString(sdk().frameCheck(deviceId(i)));
        }
        watching.store(false);
        watcher.join();
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(everFailing[i].load(), row.failing) << "id " << deviceId(i);
            EXPECT_TRUE(sdk().isConnected(deviceId(i))) << "id " << deviceId(i);
        }
        session.stop();
    }
}

TEST_F(FrameCheckTest, AnIdleLinkIsCheckedAgainAfterAFewHeartbeatRepliesThatHold) {
    // The controller's CRC goes off and comes back on an idle link: its heartbeat replies, the
    // same bytes as before it failed, show it. They once showed nothing, and the controller
    // stayed failing for good.
    SdkSessionOptions options;
    options.configs = {streamingConfig(1, true)};
    ASSERT_NO_FATAL_FAILURE(startSession(1, options));
    ASSERT_NO_FATAL_FAILURE(connectDevice(0));
    const int id = deviceId(0);
    ASSERT_NE(heartbeatReplyCrc(id, 0), 0);
    ASSERT_TRUE(waitForCheck(id, Check::Checked)) << ::testing::PrintToString(sdk().frameCheck(id));
    // Its heartbeat reply held before, as on any idle link.
    controller(0).clearFrameLog();
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] { return controller(0).countFrames(kCmdHeartbeat) >= 2; }, kWaitMs));
    controller(0).setSendsCrc(false);
    ASSERT_TRUE(waitForCheck(id, Check::Failing)) << ::testing::PrintToString(sdk().frameCheck(id));
    controller(0).setSendsCrc(true);
    EXPECT_TRUE(waitForCheck(id, Check::Checked)) << ::testing::PrintToString(sdk().frameCheck(id));
    EXPECT_TRUE(sdk().isConnected(id));
}

TEST_F(FrameCheckTest, OneHeartbeatReplyInTwoDamagedOnAnIdleLinkIsNotFailing) {
    // Half the replies hold, the same bytes every time: for id 1 by a CRC that is not 0000, for
    // 1568 by its CRC 0000. Each ends the failure of the damaged copy before it.
    constexpr std::size_t kHeartbeats = 8;  // four damaged, more than a row of failures needs
    SdkSessionOptions options;
    options.configs = {streamingConfig(1, true), streamingConfig(1568, true)};
    ASSERT_NO_FATAL_FAILURE(startSession(2, options));
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(connectDevice(i));
        ASSERT_TRUE(waitForCheck(deviceId(i), Check::Checked))
            << ::testing::PrintToString(sdk().frameCheck(deviceId(i)));
        controller(i).clearFrameLog();
        controller(i).setLineDamage(2);
    }
    bool failing[2] = {};
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < 2; ++i) {
                failing[i] = failing[i] || sdk().frameCheck(deviceId(i)) == Check::Failing;
                all = all && controller(i).countFrames(kCmdHeartbeat) > kHeartbeats;
            }
            return all;
        },
        kWaitMs));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(failing[i]) << "id " << deviceId(i);
        EXPECT_EQ(sdk().frameCheck(deviceId(i)), Check::Checked) << "id " << deviceId(i);
    }
}

}  // namespace
