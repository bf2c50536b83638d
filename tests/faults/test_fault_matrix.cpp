// Every kind of fault a controller can commit, against each kind of SDK call: a read, a write, a
// call made of two commands (fault on its first or on its second command), the connection and
// the measurement stream. Each cell asserts the result code, that a failure leaves the cached
// record byte for byte as it was (and a caller's output untouched), that the call ends within
// its windows (at least the window when it timed out, at most three times all windows it may
// wait out), and that the next clean command works.
//
// Crosses left out, and why:
//   - sample-number gaps with any command: a fault of the measurement stream, which commands
//     never see;
//   - a cut payload with the two-command call, the connection and the stream: their replies
//     (zeroing, link on, data output off) carry no payload, so there is nothing to cut;
//   - silence on the second command of the two-command call: silence is the controller's state,
//     not a command's, and cannot begin between the two; a second reply that never comes is the
//     drop row.
// In the stream column the command faults hit data output off, the stream's one waited command:
// data output on is sent without waiting and the controller does not acknowledge it. Split,
// merged and garbage rows also cut, pack and soil the data frames there.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KVCtrlCmd.h"
#include "ScopedWorkingDirectory.h"
#include "SdkCommandTest.h"
#include "SdkSimulatorTest.h"
#include "zrqvsim/Faults.h"

namespace {

using namespace sdktest;
using zrqvsim::CommandFault;
using zrqvsim::StreamFault;

constexpr std::uint16_t kCmdExposure = 0x0D23;
constexpr std::uint16_t kCmdZeroing = 0x0C01;
constexpr std::uint16_t kCmdLinkOn = 0x0A02;
constexpr std::uint16_t kCmdDataOutputOff = 0x0E03;
constexpr std::uint16_t kUnrelatedCode = 0x0D00;  // a reply nobody in these cells waits for

constexpr int kWindowMs = ZRQVProtocolImpl::kResponseTimeoutMs;
constexpr int kDataOffWindowMs = ZRQVProtocolImpl::kDataOutputOffWindowMs;
constexpr int kZeroingPauseMs = 50;
constexpr int kSilenceLimitMs = 2400;  // three receive periods of 800 ms

constexpr int kStreamInterval = 27;            // 500 µs: a modest 2 kHz for sanitizer runs
constexpr std::uint16_t kStreamMask = 0x0003;  // timestamp and sample number
constexpr int kSampleNumberChannel = 1;
constexpr std::uint32_t kGapEvery = 100;
constexpr int kGapSkip = 4;

enum class Call { Read, Write, ZeroingFirstFails, ZeroingSecondFails, Connection, Stream };

// Where a call's fault goes and how long the call may wait.
struct CallSpec {
    const char* name = "";
    std::uint16_t code = 0;
    std::uint8_t flag = 0;
    int times = -1;                 // requests of the code that fail (-1: all)
    int skip = 0;                   // requests that pass before
    int windowMs = kWindowMs;       // window of the exchange that fails
    int floorMs = kWindowMs;        // least a call that timed out takes
    int silentFloorMs = kWindowMs;  // the same when the whole controller is silent
    int budgetMs = kWindowMs;       // every window the call may wait out, and its pauses
};

CallSpec specOf(Call call) {
    const int zeroingBudget = 2 * kWindowMs + kZeroingPauseMs;
    switch (call) {
        case Call::Read:
            return {.name = "Read", .code = kCmdExposure, .flag = zrqv::kFlagRead};
        case Call::Write:
            return {.name = "Write", .code = kCmdExposure, .flag = zrqv::kFlagWrite};
        case Call::ZeroingFirstFails:
            return {.name = "ResetZeroFirstCommand",
                    .code = kCmdZeroing,
                    .flag = zrqv::kFlagWrite,
                    .times = 1,
                    .budgetMs = zeroingBudget};
        case Call::ZeroingSecondFails:
            return {.name = "ResetZeroSecondCommand",
                    .code = kCmdZeroing,
                    .flag = zrqv::kFlagWrite,
                    .times = 1,
                    .skip = 1,
                    .floorMs = kWindowMs + kZeroingPauseMs,
                    .silentFloorMs = kWindowMs + kZeroingPauseMs,
                    .budgetMs = zeroingBudget};
        case Call::Connection:
            // The connection request is not looked at; a silent controller lets it time out too.
            return {.name = "Connection",
                    .code = kCmdLinkOn,
                    .flag = zrqv::kFlagWrite,
                    .silentFloorMs = 2 * kWindowMs,
                    .budgetMs = 2 * kWindowMs};
        case Call::Stream:
            return {.name = "Stream",
                    .code = kCmdDataOutputOff,
                    .flag = zrqv::kFlagRead,
                    .windowMs = kDataOffWindowMs,
                    .floorMs = kDataOffWindowMs,
                    .silentFloorMs = kDataOffWindowMs,
                    .budgetMs = kDataOffWindowMs};
    }
    return {};
}

struct FaultRow {
    const char* name = "";
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    CommandFault fault;
    std::optional<StreamFault> stream;  // applied in the stream column
    bool silent = false;
    bool streamOnly = false;
    bool cutsPayload = false;
    int delayPastWindowMs = 0;     // > 0: the reply arrives this long after the window closed
    int lateCopyPastWindowMs = 0;  // > 0: a second copy arrives this long after the window
};

FaultRow makeRow(const char* name, ZRQV_ERRCODE result) {
    FaultRow row;
    row.name = name;
    row.result = result;
    return row;
}

FaultRow statusRow(const char* name, ZRQV_ERRCODE result, std::uint8_t status) {
    FaultRow row = makeRow(name, result);
    row.fault.status = status;
    return row;
}

std::vector<FaultRow> faultRows() {
    std::vector<FaultRow> rows;
    rows.push_back(statusRow("Status1", FPGA_COMM_ERR, 1));
    rows.push_back(statusRow("Status2", PARAM_UNACCEPTED, 2));
    rows.push_back(statusRow("Status3", NO_ACCESS, 3));
    rows.push_back(statusRow("Status4", DEVICE_IS_BUSY, 4));
    rows.push_back(statusRow("StatusUnknown", UNKNOWN_ERROR, 7));
    // Only the low nibble of the status byte carries the code.
    rows.push_back(statusRow("StatusHighNibble", PARAM_UNACCEPTED, 0x12));

    FaultRow delayed = makeRow("DelayPastWindow", TIMEOUT);
    delayed.delayPastWindowMs = 150;
    rows.push_back(delayed);

    FaultRow dropped = makeRow("Drop", TIMEOUT);
    dropped.fault.drop = true;
    rows.push_back(dropped);

    // Mode byte and manual exposure time only: the fields after them read as 0.
    FaultRow cut = makeRow("TruncatedPayload", ZRQV_SUCCESS);
    cut.fault.truncateTo = 3;
    cut.cutsPayload = true;
    rows.push_back(cut);

    FaultRow wrongCode = makeRow("WrongCommandCode", TIMEOUT);
    wrongCode.fault.replyCode = kUnrelatedCode;
    rows.push_back(wrongCode);

    FaultRow duplicate = makeRow("Duplicate", ZRQV_SUCCESS);
    duplicate.fault.duplicates = 2;
    rows.push_back(duplicate);

    FaultRow late = makeRow("LateCopy", ZRQV_SUCCESS);
    late.lateCopyPastWindowMs = 100;
    rows.push_back(late);

    FaultRow silence = makeRow("Silence", TIMEOUT);
    silence.silent = true;
    rows.push_back(silence);

    // A lone head byte followed by anything but the second head byte is dropped, and so is
    // every stray byte: the reply behind them is parsed.
    FaultRow garbage = makeRow("Garbage", ZRQV_SUCCESS);
    garbage.fault.garbage = std::string("\x00\x41\xF3\x3F\x10\x99", 6);
    StreamFault streamGarbage;
    streamGarbage.garbageEvery = 3;
    streamGarbage.garbage = "\x41\x42\x43";
    garbage.stream = streamGarbage;
    rows.push_back(garbage);

    // Stray bytes that end like the start of a frame, right before a frame: a lone first head
    // byte, or a whole head that makes the frame's own head look like its length field. Only
    // the stray bytes are dropped: the reply and every data frame behind them are parsed.
    FaultRow headByte = makeRow("GarbageEndingInHeadByte", ZRQV_SUCCESS);
    headByte.fault.garbage = "\x55\x3F";
    StreamFault streamHeadByte;
    streamHeadByte.garbageEvery = 2;
    streamHeadByte.garbage = "\x55\x3F";
    headByte.stream = streamHeadByte;
    rows.push_back(headByte);

    FaultRow head = makeRow("GarbageEndingInFrameHead", ZRQV_SUCCESS);
    head.fault.garbage = std::string("\x00\x3F\xF3", 3);
    StreamFault streamHead;
    streamHead.garbageEvery = 2;
    streamHead.garbage = "\x3F\xF3\xAA";
    head.stream = streamHead;
    rows.push_back(head);

    FaultRow split = makeRow("Split", ZRQV_SUCCESS);
    split.fault.splitAt = 5;  // inside the device id
    StreamFault streamSplit;
    streamSplit.splitAt = 7;
    split.stream = streamSplit;
    rows.push_back(split);

    FaultRow merged = makeRow("Merged", ZRQV_SUCCESS);
    merged.fault.merge = true;
    merged.fault.duplicates = 1;
    StreamFault streamMerged;
    streamMerged.framesPerDatagram = 3;
    merged.stream = streamMerged;
    rows.push_back(merged);

    FaultRow gaps = makeRow("SampleNumberGaps", ZRQV_SUCCESS);
    StreamFault streamGaps;
    streamGaps.gapEvery = kGapEvery;
    streamGaps.gapSkip = kGapSkip;
    gaps.stream = streamGaps;
    gaps.streamOnly = true;
    rows.push_back(gaps);
    return rows;
}

struct Cell {
    FaultRow row;
    Call call;
};

bool meaningful(const FaultRow& row, Call call) {
    if (row.streamOnly) {
        return call == Call::Stream;
    }
    if (row.cutsPayload) {
        return call == Call::Read || call == Call::Write;
    }
    if (row.silent) {
        return call != Call::ZeroingSecondFails;
    }
    return true;
}

std::vector<Cell> cells() {
    std::vector<Cell> all;
    for (const FaultRow& row : faultRows()) {
        for (const Call call : {Call::Read, Call::Write, Call::ZeroingFirstFails,
                                Call::ZeroingSecondFails, Call::Connection, Call::Stream}) {
            if (meaningful(row, call)) {
                all.push_back({row, call});
            }
        }
    }
    return all;
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    return std::string(info.param.row.name) + "_" + specOf(info.param.call).name;
}

void changeExposure(zrqvsim::SimController& controller, int variant) {
    controller.updateRecord([variant](zrqvsim::ControllerRecord& record) {
        record.exposureMode = static_cast<std::uint8_t>(variant % 2);
        record.manualExposure = static_cast<std::uint16_t>(4000 * variant);
        record.autoExposureUpper = static_cast<std::uint16_t>(1000 + 1000 * variant);
        record.manualLaserPower = static_cast<std::uint16_t>(111 * variant);
        record.laserPowerUpper = static_cast<std::uint16_t>(1000 - 100 * variant);
        record.laserPowerLower = static_cast<std::uint16_t>(50 * variant);
    });
}

// What the polls of one stream delivered.
struct StreamTally {
    std::vector<std::int64_t> numbers;

    // Drains the ring; false when it held nothing.
    bool poll(ZRQVProtocolImpl& sdk, int id) {
        std::vector<ZRQV_DataNode> nodes(65536);
        int count = 0;
        if (sdk.TransferAllDataNode(id, nodes.data(), static_cast<int>(nodes.size()), &count) !=
            ZRQV_SUCCESS) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (nodes[static_cast<std::size_t>(i)].channel == kSampleNumberChannel) {
                numbers.push_back(
                    static_cast<std::int64_t>(nodes[static_cast<std::size_t>(i)].value));
            }
        }
        return true;
    }
};

class FaultMatrix : public SdkSimulatorTest, public ::testing::WithParamInterface<Cell> {
  protected:
    void SetUp() override {
        zrqvsim::ControllerConfig config;
        config.samplingInterval = kStreamInterval;
        config.outputMask = kStreamMask;
        SdkSessionOptions options;
        options.configs = {config};
        ASSERT_NO_FATAL_FAILURE(startSession(1, options));
        ASSERT_NO_FATAL_FAILURE(connectDevice(0));
        id = deviceId(0);
    }

    zrqvsim::SimController& device() { return controller(0); }

    CommandFault faultFor(const FaultRow& row, const CallSpec& spec) const {
        CommandFault fault = row.fault;
        fault.times = spec.times;
        fault.skip = spec.skip;
        if (row.delayPastWindowMs > 0) {
            fault.delayMs = spec.windowMs + row.delayPastWindowMs;
        }
        if (row.lateCopyPastWindowMs > 0) {
            fault.duplicates = 1;
            fault.duplicateGapMs = spec.windowMs + row.lateCopyPastWindowMs;
        }
        return fault;
    }

    // Streams until a few hundred samples came, with the row's stream fault in force.
    void startStream(const FaultRow& row) {
        if (row.stream) {
            device().setStreamFault(*row.stream);
        }
        ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
        ASSERT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                tally.poll(sdk(), id);
                return tally.numbers.size() >= 300;
            },
            5000));
        if (row.silent) {
            device().setSilent(true);
            // What the controller sent before it fell silent may still be on its way.
            ASSERT_TRUE(SdkSimulatorSession::waitUntil(
                [&] {
                    tally.poll(sdk(), id);
                    return tally.numbers.size() >= device().streamStats().samples;
                },
                5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(tally.poll(sdk(), id)) << "samples from a silent controller";
        }
    }

    // Every sample the controller sent was delivered once, in order, and the sample numbers
    // step by one except where the controller itself skipped.
    void expectWholeStream(const FaultRow& row) {
        tally.poll(sdk(), id);
        EXPECT_EQ(tally.numbers.size(), device().streamStats().samples);
        int injectedGaps = 0;
        for (std::size_t i = 1; i < tally.numbers.size(); ++i) {
            const std::int64_t step = tally.numbers[i] - tally.numbers[i - 1];
            if (row.streamOnly && step == kGapSkip + 1) {
                ++injectedGaps;
                continue;
            }
            ASSERT_EQ(step, 1) << "after sample number " << tally.numbers[i - 1];
        }
        if (row.streamOnly) {
            EXPECT_GE(injectedGaps, 1);
        }
    }

    // After the fault is gone, the SDK still reads, connects and streams.
    void expectCleanCommandsWork(const Cell& cell, Clock::time_point callStart,
                                 const CommandFault& fault) {
        // Replies still on their way are let in first, so the clean commands below also prove
        // that a stale reply was withdrawn rather than taken for theirs.
        // A delayed reply leaves the simulator's queue late on a busy machine: it gets more room,
        // or it arrives during the clean read below and is taken for that read's reply.
        const int margin = fault.delayMs > 0 ? 250 : 30;
        const int lastReplyMs =
            fault.delayMs + std::max(0, fault.duplicates) * fault.duplicateGapMs + margin;
        std::this_thread::sleep_until(callStart + std::chrono::milliseconds(lastReplyMs));
        device().clearFaults();
        changeExposure(device(), 3);
        if (!sdk().isConnected(id)) {
            ASSERT_EQ(sdk().SetConnectionOn(id), ZRQV_SUCCESS);
        }
        ZRQV_ExposureSetting read{};
        ASSERT_EQ(sdk().GetExposureSetting(id, &read), ZRQV_SUCCESS);
        EXPECT_TRUE(sameExposure(read, exposureOf(device().record())));
        if (cell.call == Call::Stream) {
            StreamTally after;
            ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
            EXPECT_TRUE(SdkSimulatorSession::waitUntil(
                [&] {
                    after.poll(sdk(), id);
                    return after.numbers.size() >= 50;
                },
                5000));
            EXPECT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
        }
    }

    int id = -1;
    StreamTally tally;
};

TEST_P(FaultMatrix, ResultCacheTimeAndRecovery) {
    const Cell& cell = GetParam();
    const FaultRow& row = cell.row;
    const CallSpec spec = specOf(cell.call);
    const bool succeeds = row.result == ZRQV_SUCCESS;

    // Each call's preparation makes its success visible in the cache.
    const ZRQV_ExposureSetting untouched{77, 1.0, 2.0, 3.0, 4.0, 5.0};
    ZRQV_ExposureSetting output = untouched;
    const ZRQV_ExposureSetting written{0, 250.0, 1000.0, 42.5, 100.0, 0.5};
    switch (cell.call) {
        case Call::Read:
            changeExposure(device(), 1);
            break;
        case Call::Connection:
            ASSERT_EQ(sdk().SetConnectionOff(id), ZRQV_SUCCESS);
            changeExposure(device(), 2);
            break;
        case Call::Stream:
            ASSERT_NO_FATAL_FAILURE(startStream(row));
            break;
        default:
            break;
    }
    device().clearFrameLog();
    const CommandFault fault = faultFor(row, spec);
    if (row.silent) {
        device().setSilent(true);
    } else if (!row.streamOnly) {
        device().setFault(spec.code, fault, spec.flag);
    }
    const ZRQV_DeviceConfig before = sdk().GetDeviceConfig(id);

    const auto start = Clock::now();
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    switch (cell.call) {
        case Call::Read:
            result = sdk().GetExposureSetting(id, &output);
            break;
        case Call::Write:
            result = sdk().SetExposureSetting(id, written);
            break;
        case Call::ZeroingFirstFails:
        case Call::ZeroingSecondFails:
            result = sdk().ResetZero(id, ZRQV_MAP_DISTANCE_2);
            break;
        case Call::Connection:
            result = sdk().SetConnectionOn(id);
            break;
        case Call::Stream:
            result = sdk().SetDataOutputOff(id);
            break;
    }
    const int elapsed = elapsedMs(start);

    EXPECT_EQ(result, row.result);
    EXPECT_LE(elapsed, 3 * spec.budgetMs);
    if (row.result == TIMEOUT) {
        EXPECT_GE(elapsed, (row.silent ? spec.silentFloorMs : spec.floorMs) - kClockSlackMs);
    }
    const ZRQV_DeviceConfig after = sdk().GetDeviceConfig(id);
    switch (cell.call) {
        case Call::Read: {
            ZRQV_ExposureSetting expected = exposureOf(device().record());
            if (row.cutsPayload) {
                expected = {expected.mode, expected.manualExposureTime, 0.0, 0.0, 0.0, 0.0};
            }
            if (succeeds) {
                EXPECT_TRUE(sameExposure(output, expected));
                EXPECT_TRUE(sameExposure(after.exposureSetting, expected));
            } else {
                EXPECT_TRUE(sameExposure(output, untouched)) << "output written on a failure";
                EXPECT_TRUE(sameRecord(after, before)) << "cache changed by a failure";
            }
            break;
        }
        case Call::Write: {
            ZRQV_ExposureSetting expected = written;
            if (row.cutsPayload) {
                expected = {written.mode, written.manualExposureTime, 0.0, 0.0, 0.0, 0.0};
            }
            if (succeeds) {
                EXPECT_TRUE(sameExposure(after.exposureSetting, expected));
            } else {
                EXPECT_TRUE(sameRecord(after, before)) << "cache changed by a failure";
            }
            break;
        }
        case Call::ZeroingFirstFails:
        case Call::ZeroingSecondFails: {
            EXPECT_TRUE(sameRecord(after, before)) << "zeroing caches nothing";
            // A failed first command ends the call: the second is never sent.
            const bool bothSent = succeeds || cell.call == Call::ZeroingSecondFails;
            const auto frames = device().frameLog();
            const auto zeroing = std::count_if(frames.begin(), frames.end(), [](const auto& f) {
                return f.request.code == kCmdZeroing;
            });
            EXPECT_EQ(zeroing, bothSent ? 2 : 1);
            break;
        }
        case Call::Connection:
            EXPECT_EQ(sdk().isConnected(id), succeeds);
            if (succeeds) {
                EXPECT_TRUE(sameExposure(after.exposureSetting, exposureOf(device().record())));
            } else {
                EXPECT_TRUE(sameRecord(after, before)) << "cache changed by a failure";
            }
            break;
        case Call::Stream:
            // Data output is off for the SDK whether or not the controller confirmed it.
            EXPECT_FALSE(sdk().isAcquireData(id));
            EXPECT_TRUE(sameRecord(after, before));
            expectWholeStream(row);
            break;
    }
    expectCleanCommandsWork(cell, start, fault);
}

INSTANTIATE_TEST_SUITE_P(AllFaults, FaultMatrix, ::testing::ValuesIn(cells()), cellName);

// Silence beyond the silence limit while streaming: the heartbeat declares the device lost, its
// commands are refused without a send, and once it speaks again a new connection and data
// output on resume the stream, the samples it took while silent missing from it.
class LongSilence : public SdkSimulatorTest {};

TEST_F(LongSilence, LostDeviceRefusesCommandsAndResumesAfterReconnecting) {
    ScopedWorkingDirectory directory;
    ASSERT_TRUE(directory.isValid());
    zrqvsim::ControllerConfig config;
    config.samplingInterval = kStreamInterval;
    config.outputMask = kStreamMask;
    SdkSessionOptions options;
    options.configs = {config};
    ASSERT_NO_FATAL_FAILURE(startSession(1, options));
    ASSERT_NO_FATAL_FAILURE(connectDevice(0));
    const int id = deviceId(0);

    StreamTally tally;
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            tally.poll(sdk(), id);
            return tally.numbers.size() >= 100;
        },
        5000));

    controller(0).setSilent(true);
    // The silence counts from the last datagram the controller sent, which on a busy machine
    // may have left well before it was told to go silent.
    const auto silentSince = controller(0).lastSentAt();
    ASSERT_TRUE(SdkSimulatorSession::waitUntil([&] { return !sdk().isConnected(id); },
                                               3 * kSilenceLimitMs));
    EXPECT_GE(elapsedMs(silentSince), kSilenceLimitMs - kClockSlackMs);
    EXPECT_FALSE(sdk().isAcquireData(id));
    // The note is written right after the flags are cleared. The file exists from its opening
    // on, before its line is in it: the wait is for the whole line.
    std::string line;
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            std::ifstream note("rtolog.txt");
            return std::getline(note, line) && !note.eof();
        },
        1000))
        << line;
    EXPECT_EQ(line.rfind("device " + std::to_string(id) + " receive time out: ", 0), 0u) << line;

    controller(0).clearFrameLog();
    ZRQV_ExposureSetting setting{};
    EXPECT_EQ(sdk().GetExposureSetting(id, &setting), DEVICE_NOT_CONNECTED);
    EXPECT_EQ(controller(0).countFrames(kCmdExposure), 0u);
    tally.poll(sdk(), id);
    const std::size_t beforeSilence = tally.numbers.size();

    controller(0).setSilent(false);
    ASSERT_EQ(sdk().SetConnectionOn(id), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            tally.poll(sdk(), id);
            return tally.numbers.size() >= beforeSilence + 100;
        },
        5000));
    EXPECT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    tally.poll(sdk(), id);
    // One jump over the silent time; every other step is one.
    int jumps = 0;
    for (std::size_t i = 1; i < tally.numbers.size(); ++i) {
        const std::int64_t step = tally.numbers[i] - tally.numbers[i - 1];
        if (step != 1) {
            ++jumps;
            EXPECT_EQ(i, beforeSilence) << "step " << step;
            EXPECT_GT(step, 1);
        }
    }
    EXPECT_EQ(jumps, 1);
}

// Stray bytes that make a frame head in front of the stream's datagrams: a head whose frame
// would end inside the datagram but not before another head (3F F3 00 before a frame reads as
// the head of a 63-byte frame), one naming the controller's own id (00 00 00 01), or a length
// no frame has. With full frames the stray bytes also make the datagram longer than 2,048
// bytes. Every sample the controller sent arrives, in order, with small and full frames, two
// output masks, and each datagram whole or cut in two; and over the serial link, where the
// bytes come as one stream with no datagram ends, so only the length field, the linked
// controller's id and the frames' CRC can tell a stray head from a frame. Over the network the
// same holds for firmware whose frames carry no CRC, read by the datagram ends alone.
struct StrayCase {
    const char* name;
    std::string stray;
    std::uint32_t every;
    int samplesPerFrame;  // 0: as many as fill a 2,048-byte frame
    std::uint16_t mask;
    std::size_t splitAt;
    bool serial = false;
    bool noCrc = false;  // the controller's trailing bytes are 00 00, not its CRC
};

// Small frames at 1 kHz: with three channels about the 11.5 kB/s a 115,200-baud line carries.
constexpr int kSerialStreamInterval = 30;
// Environment variables of this process only: no other test program sees them.
constexpr int kSerialComNumber = 211;

std::vector<StrayCase> strayCases() {
    struct Pattern {
        const char* name;
        std::string stray;
        std::uint32_t every;
    };
    const Pattern patterns[] = {
        {"Head00Each", std::string("\x3F\xF3\x00", 3), 1},
        {"OwnIdEach", std::string("\x3F\xF3\x00\x0B\x00\x00\x00\x01", 8), 1},
        {"Head0040EverySecond", std::string("\x3F\xF3\x00\x40", 4), 2},
        {"Head0000Each", std::string("\x3F\xF3\x00\x00", 4), 1},
        {"HeadFFFFEach", std::string("\x3F\xF3\xFF\xFF", 4), 1},
        {"Head0800EveryThird", std::string("\x3F\xF3\x08\x00", 4), 3},
    };
    const std::uint16_t masks[] = {0x0006, 0x0007};
    std::vector<StrayCase> cases;
    for (const Pattern& p : patterns) {
        for (const int perFrame : {50, 0}) {
            for (const std::uint16_t mask : masks) {
                for (const std::size_t split : {std::size_t{0}, std::size_t{200}}) {
                    cases.push_back({p.name, p.stray, p.every, perFrame, mask, split});
                }
            }
        }
        // Firmware without a CRC, read by the datagram ends alone.
        for (const std::size_t split : {std::size_t{0}, std::size_t{200}}) {
            cases.push_back({p.name, p.stray, p.every, 50, 0x0007, split, false, true});
        }
        // A line has no datagrams to cut, and small frames keep the stream at a line's rate.
        for (const std::uint16_t mask : masks) {
            cases.push_back({p.name, p.stray, p.every, 50, mask, 0, true});
        }
    }
    return cases;
}

std::string strayCaseName(const ::testing::TestParamInfo<StrayCase>& info) {
    const StrayCase& c = info.param;
    const std::string link = c.serial ? "_Serial" : (c.splitAt == 0 ? "_Whole" : "_Split");
    return std::string(c.name) + (c.samplesPerFrame == 0 ? "_FullFrames" : "_SmallFrames") +
           "_Mask" + std::to_string(c.mask) + link + (c.noCrc ? "_NoCrc" : "");
}

class StrayHeads : public SdkSimulatorTest, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayHeads, EverySampleArrives) {
    const StrayCase& c = GetParam();
    zrqvsim::ControllerConfig config;
    config.samplingInterval = c.serial ? kSerialStreamInterval : kStreamInterval;
    config.outputMask = c.mask;
    config.settings.samplesPerFrame = c.samplesPerFrame;
    config.settings.trailerCarriesCrc = !c.noCrc;
    config.settings.maxLatencyMs = 1000;  // frames leave full
    SdkSessionOptions options;
    options.configs = {config};
    options.firstComNumber = c.serial ? kSerialComNumber : 0;
    ASSERT_NO_FATAL_FAILURE(startSession(1, options));
    ASSERT_NO_FATAL_FAILURE(connectDevice(0));
    const int id = deviceId(0);
    StreamFault fault;
    fault.garbageEvery = c.every;
    fault.garbage = c.stray;
    fault.splitAt = c.splitAt;
    controller(0).setStreamFault(fault);

    StreamTally tally;
    ASSERT_EQ(sdk().SetDataOutputOn(id), ZRQV_SUCCESS);
    ASSERT_TRUE(SdkSimulatorSession::waitUntil(
        [&] { return controller(0).streamStats().samples >= 2000; }, 20000));
    ASSERT_EQ(sdk().SetDataOutputOff(id), ZRQV_SUCCESS);
    const std::uint64_t sent = controller(0).streamStats().samples;
    // Bytes the line or the socket would not take are lost before any parser sees them: such a
    // loss is told apart from the parser's here.
    EXPECT_EQ(controller(0).sendErrors(), 0u);
    EXPECT_TRUE(SdkSimulatorSession::waitUntil(
        [&] {
            tally.poll(sdk(), id);
            return tally.numbers.size() >= sent;
        },
        10000));
    EXPECT_EQ(tally.numbers.size(), sent);
    ASSERT_FALSE(tally.numbers.empty());
    for (std::size_t i = 1; i < tally.numbers.size(); ++i) {
        ASSERT_EQ(tally.numbers[i] - tally.numbers[i - 1], 1)
            << "after sample number " << tally.numbers[i - 1];
    }
    EXPECT_EQ(sdk().frameCheck(id), c.noCrc ? ZRQVProtocolImpl::FrameCheck::Unchecked
                                            : ZRQVProtocolImpl::FrameCheck::Checked);
}

INSTANTIATE_TEST_SUITE_P(Patterns, StrayHeads, ::testing::ValuesIn(strayCases()), strayCaseName);

}  // namespace
