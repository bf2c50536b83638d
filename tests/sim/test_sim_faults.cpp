// Every kind of injected fault does what a test of the SDK relies on, and no more.

#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "KVCtrlCmd.h"
#include "SimFixture.h"
#include "zrqvsim/CommandLine.h"
#include "zrqvsim/Reply.h"
#include "zrqvsim/ReplyFrame.h"

using simtest::hex;
using simtest::ReplyFrame;
using simtest::SimTestClient;
using simtest::unhex;
using zrqvsim::CommandFault;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t R = zrqv::kFlagRead;
constexpr std::uint8_t W = zrqv::kFlagWrite;
using Clock = std::chrono::steady_clock;

// GoogleTest builds a fresh fixture for each test, so every test has its own simulator with two
// controllers. Faults and settings stay on a controller until they are used up or replaced; the
// new simulator is what keeps them from reaching the next test.
class SimFaults : public ::testing::Test {
  protected:
    // The simulator must start first, because the client binds to the local address it reports. A
    // failed ASSERT here leaves SetUp and makes GoogleTest skip the test body, so tests may use
    // both pointers without checking them.
    void SetUp() override {
        sim = simtest::startSimulator(2);
        ASSERT_NE(sim, nullptr);
        client = std::make_unique<SimTestClient>(sim->localAddress());
    }

    zrqvsim::SimController& controller() { return sim->controller(0); }
    std::string address() const { return sim->controllerAddress(0); }

    // Collects for the entire window instead of stopping at the first reply, so a count of the
    // result also shows that nothing extra came. The datagram boundaries are lost; tests that
    // depend on them call receiveFor directly.
    std::vector<ReplyFrame> framesFor(std::chrono::milliseconds window) {
        std::vector<ReplyFrame> frames;
        for (const auto& datagram : client->receiveFor(window)) {
            for (auto& frame : SimTestClient::parse(datagram)) {
                frames.push_back(std::move(frame));
            }
        }
        return frames;
    }

    // Members are destroyed in reverse order, so the client goes while the simulator still exists.
    std::unique_ptr<zrqvsim::Simulator> sim;
    std::unique_ptr<SimTestClient> client;
};

TEST_F(SimFaults, ReplyStatusIsReplacedAndTheWriteStillTakesEffect) {
    CommandFault fault;
    fault.status = 0x12;
    controller().setFault(0x0D20, fault, W);
    // exchange matches replies by command code alone, so a reply with an altered status is still
    // returned and not skipped.
    const auto reply = client->exchange(address(), 1, 0x0D20, W, unhex("00"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0x12);
    // A read of the same code is not affected: the fault was set for writes.
    EXPECT_EQ(client->exchange(address(), 1, 0x0D20, R)->status, 0);
}

TEST_F(SimFaults, DelayedReplyArrivesNoEarlierThanTheDelay) {
    CommandFault fault;
    fault.delayMs = 400;  // beyond the SDK's 300 ms window: a late reply
    controller().setFault(0x0D00, fault);
    // Taken before the request leaves, so the measured time can only be longer than the
    // controller's own delay. A slow machine therefore cannot make the lower bound fail.
    const auto start = Clock::now();
    client->send(address(), 1, 0x0D00, R);
    EXPECT_FALSE(client->receive(300ms));
    // Together the two waits last up to 1500 ms, which leaves 1100 ms beyond the 400 ms delay for
    // a busy machine.
    const auto reply = client->receive(1200ms);
    ASSERT_TRUE(reply);
    EXPECT_GE(Clock::now() - start, 400ms);
    EXPECT_EQ(SimTestClient::parse(*reply).at(0).code, 0x0D00);
}

TEST_F(SimFaults, DroppedReplyStillChangesTheControllerWhileIgnoredRequestDoesNot) {
    CommandFault drop;
    drop.drop = true;
    drop.times = 1;
    controller().setFault(0x0D20, drop);
    client->send(address(), 1, 0x0D20, W, unhex("00"));
    EXPECT_FALSE(client->receive(200ms));
    // No reply confirms that the write was handled; the 200 ms wait just before this line is what
    // gives the controller time to do it.
    EXPECT_EQ(controller().record().lightSource, 0);

    CommandFault ignore;
    ignore.ignore = true;
    ignore.times = 1;
    controller().setFault(0x0D20, ignore);
    // Writes 1 while the record holds 0, so a request that was wrongly carried out would show in
    // the record.
    client->send(address(), 1, 0x0D20, W, unhex("01"));
    EXPECT_FALSE(client->receive(200ms));
    EXPECT_EQ(controller().record().lightSource, 0);

    // Both faults were for one request only.
    EXPECT_EQ(client->exchange(address(), 1, 0x0D20, W, unhex("01"))->status, 0);
    EXPECT_EQ(controller().record().lightSource, 1);
}

TEST_F(SimFaults, RefusedWriteIsAnsweredWithARefusalAndLeavesTheRecordUnchanged) {
    CommandFault refuse;
    refuse.refuse = true;
    refuse.times = 1;
    controller().setFault(0x0D20, refuse, W);
    const auto before = controller().record().lightSource;
    // Picks a value that differs from the current one, whatever the controller starts with: 0
    // gives 01, anything else gives 00. Writing the value already held would prove nothing.
    const std::string other = before == 0 ? unhex("01") : unhex("00");
    auto reply = client->exchange(address(), 1, 0x0D20, W, other);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, zrqvsim::kStatusRefused);
    EXPECT_TRUE(reply->payload.empty());
    EXPECT_EQ(controller().record().lightSource, before);

    // A status of the test's choosing, still without effect.
    refuse.status = 0x04;
    // The first exchange used up the single refusal, so the fault has to be set again. The struct
    // still carries refuse and times = 1; only the status is new.
    controller().setFault(0x0D20, refuse, W);
    reply = client->exchange(address(), 1, 0x0D20, W, other);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0x04);
    EXPECT_EQ(controller().record().lightSource, before);

    // Used up: the next write takes effect.
    EXPECT_EQ(client->exchange(address(), 1, 0x0D20, W, other)->status, 0);
    EXPECT_NE(controller().record().lightSource, before);

    // The same fault written as a command-line option: device, code with /w for writes, then
    // settings parted by commas. A bare word such as refuse switches a setting on.
    zrqvsim::CommandLine commandLine;
    const char* argv[] = {"zrqv-sim", "--fault", "1:0x0D20/w:refuse,times=1"};
    // parse takes char** as main receives it, but these strings are literals, so the cast holds
    // only as long as parse does not write to them.
    ASSERT_TRUE(commandLine.parse(3, const_cast<char**>(argv))) << commandLine.error();
    ASSERT_EQ(commandLine.faults().size(), 1u);
    EXPECT_TRUE(commandLine.faults()[0].fault.refuse);
}

TEST_F(SimFaults, TruncatedPayloadKeepsTheFrameConsistent) {
    CommandFault fault;
    fault.truncateTo = 10;
    controller().setFault(0x0010, fault);
    const auto reply = client->exchange(address(), 1, 0x0010, R);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload.size(), 10u);
    // The length field counts nine bytes besides the payload, so a payload cut to 10 gives 10 + 9
    // = 19. The length of the uncut reply here would mean that the cut was made after the frame
    // was built.
    EXPECT_EQ(reply->lengthField, 19);
}

TEST_F(SimFaults, WrongCommandCodeAndWrongDeviceId) {
    CommandFault code;
    code.replyCode = 0x0D01;
    controller().setFault(0x0D00, code);
    // Sent without exchange, which would skip the reply because its code differs from the
    // request's and then time out.
    client->send(address(), 1, 0x0D00, R);
    auto frames = framesFor(200ms);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 0x0D01);

    CommandFault id;
    id.replyId = 77;
    // Set on another command because the fault on 0x0D00 has no limit and is still in force.
    controller().setFault(0x0D20, id);
    frames.clear();
    client->send(address(), 1, 0x0D20, R);
    frames = framesFor(200ms);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].deviceId, 77);
}

TEST_F(SimFaults, ADamagedReplyDiffersFromTheWholeOneInItsCrcAlone) {
    // The reference reply is read before the fault is set; the comparisons below need the
    // controller to give the same answer to the same read.
    const auto whole = client->exchange(address(), 1, 0x0D00, R);
    ASSERT_TRUE(whole);
    CommandFault fault;
    fault.damage = true;
    fault.times = 1;
    controller().setFault(0x0D00, fault);
    const auto damaged = client->exchange(address(), 1, 0x0D00, R);
    const auto again = client->exchange(address(), 1, 0x0D00, R);
    ASSERT_TRUE(damaged);
    ASSERT_TRUE(again);
    // Only the lowest bit of the trailer is flipped, so 0x1234 would arrive as 0x1235. The frame
    // can still be split off and parsed, and a CRC check is the one thing that can reject it.
    EXPECT_EQ(damaged->trailer, whole->trailer ^ 0x0001);
    EXPECT_EQ(damaged->payload, whole->payload);
    EXPECT_EQ(damaged->lengthField, whole->lengthField);
    EXPECT_EQ(again->trailer, whole->trailer);
}

TEST_F(SimFaults, DuplicateRepliesFollowAtTheirGap) {
    CommandFault fault;
    // Counts the extra copies, not the total: 2 gives three datagrams, due at about 0, 100 and 200
    // ms.
    fault.duplicates = 2;
    fault.duplicateGapMs = 100;
    controller().setFault(0x0D00, fault);
    const auto start = Clock::now();
    client->send(address(), 1, 0x0D00, R);
    std::vector<Clock::duration> arrivals;
    for (int i = 0; i < 3; ++i) {
        const auto datagram = client->receive(1000ms);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(SimTestClient::parse(*datagram).at(0).code, 0x0D00);
        arrivals.push_back(Clock::now() - start);
    }
    EXPECT_GE(arrivals[1], 100ms);
    EXPECT_GE(arrivals[2], 200ms);
    // A fourth datagram would mean one copy too many.
    EXPECT_FALSE(client->receive(200ms));
}

TEST_F(SimFaults, MergedFramesShareOneDatagramAndSplitFramesSpanTwo) {
    CommandFault merge;
    merge.duplicates = 1;
    merge.merge = true;
    controller().setFault(0x0D00, merge);
    client->send(address(), 1, 0x0D00, R);
    auto datagrams = client->receiveFor(200ms);
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(SimTestClient::parse(datagrams[0]).size(), 2u);

    CommandFault split;
    split.splitAt = 5;
    // Replaces the merge fault on this code. The new struct has no duplicates, so the two
    // datagrams expected below are the halves of one reply.
    controller().setFault(0x0D00, split);
    client->send(address(), 1, 0x0D00, R);
    datagrams = client->receiveFor(200ms);
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0].bytes.size(), 5u);
    // Neither piece holds a complete frame, so they are joined in order of arrival before parsing.
    const simtest::Datagram joined{datagrams[0].source, datagrams[0].bytes + datagrams[1].bytes};
    EXPECT_EQ(SimTestClient::parse(joined).at(0).payload, unhex("0F"));
}

TEST_F(SimFaults, GarbageBytesPrecedeTheReply) {
    CommandFault fault;
    fault.garbage = unhex("41 3F 3F");
    controller().setFault(0x0D00, fault);
    client->send(address(), 1, 0x0D00, R);
    const auto datagram = client->receive(500ms);
    ASSERT_TRUE(datagram);
    // Three garbage bytes, then the frame head 3F F3. The garbage ends in the head's first byte,
    // so a parser must not settle on the first 3F it meets: in 3F 3F 3F F3 the head starts at the
    // third byte.
    EXPECT_EQ(hex(datagram->bytes.substr(0, 5)), "413F3F3FF3");
    EXPECT_EQ(SimTestClient::parse(*datagram).at(0).code, 0x0D00);
}

TEST_F(SimFaults, SilentControllerAnswersNothingNotEvenHeartbeatsButStillLogs) {
    controller().setSilent(true);
    client->send(address(), 1, 0x0A04, W);
    client->send(address(), 1, 0x0E02, R);
    EXPECT_FALSE(client->receive(300ms));
    // Received requests are counted even when no answer goes out, so a test can tell a silent
    // controller from a request that never arrived.
    EXPECT_EQ(controller().countFrames(0x0A04), 1u);
    controller().setSilent(false);
    EXPECT_TRUE(client->exchange(address(), 1, 0x0A04, W));

    // A heartbeat left unanswered while everything else works.
    CommandFault drop;
    drop.drop = true;
    // Without a times limit the fault stays, and it touches this code alone, which is why the read
    // below is still answered.
    controller().setFault(0x0A04, drop);
    client->send(address(), 1, 0x0A04, W);
    EXPECT_FALSE(client->receive(200ms));
    EXPECT_TRUE(client->exchange(address(), 1, 0x0D00, R));
}

TEST_F(SimFaults, APixelPacketLeftOutAndAnOversizedTotal) {
    CommandFault fault;
    fault.dropFrameIndex = 1;
    fault.times = 1;
    controller().setFault(0x0E11, fault);
    client->send(address(), 1, 0x0E11, R);
    auto packets = framesFor(300ms);
    // One read is answered with four packets, each with its index in the first payload byte.
    // Leaving out index 1 gives 0, 2, 3.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].payload[0], 0);
    EXPECT_EQ(packets[1].payload[0], 2);

    // The settings are read, changed and written back as a whole, so the others keep their values.
    auto settings = controller().settings();
    settings.spectrumTotalOverride = 1025;
    controller().setSettings(settings);
    client->send(address(), 1, 0x0E11, R);
    packets = framesFor(300ms);
    // The fault was used up by the first read, so all four packets are back. The total sits at
    // payload offset 9, high byte first: 1025 is 0x0401.
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(hex(packets[0].payload.substr(9, 2)), "0401");
}

TEST_F(SimFaults, RawDatagramsReachTheLastRequesterWhole) {
    EXPECT_FALSE(controller().sendRaw("x")) << "nobody has asked yet";
    // This exchange makes the client the last requester and so gives sendRaw a destination.
    ASSERT_TRUE(client->exchange(address(), 1, 0x0A01, R));
    const std::string big(3000, '\x5A');
    ASSERT_TRUE(controller().sendRaw(big));
    const auto datagram = client->receive(500ms);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, big);
}

// Reads channel 1 of every sample in the 0x0E02 frames, in order of arrival, and ignores other
// frames. The payload holds a two-byte sample count, a two-byte channel mask, then four bytes per
// channel for each sample, high byte first. The mask must have at least two channels set, or the
// offsets point at the wrong values.
std::vector<std::uint32_t> sampleNumbers(const std::vector<ReplyFrame>& frames) {
    std::vector<std::uint32_t> numbers;
    for (const ReplyFrame& frame : frames) {
        if (frame.code != 0x0E02) {
            continue;
        }
        const std::string& p = frame.payload;
        const std::size_t count =
            (static_cast<std::uint8_t>(p[0]) << 8) | static_cast<std::uint8_t>(p[1]);
        const auto mask = static_cast<unsigned>((static_cast<std::uint8_t>(p[2]) << 8) |
                                                static_cast<std::uint8_t>(p[3]));
        // Each set mask bit adds one value to a sample: 0x0003 gives two channels, or eight bytes
        // per sample.
        const auto channels = static_cast<std::size_t>(std::popcount(mask));
        // With two channels, sample 3 has its second value at 4 + 4 * (3 * 2 + 1) = 32. The bytes
        // go through uint8_t because a signed char of 0x80 or more would fill the upper bits with
        // ones.
        for (std::size_t s = 0; s < count; ++s) {
            // Channel 1 is the second value of a sample of mask 0x0003.
            const std::size_t at = 4 + 4 * (s * channels + 1);
            numbers.push_back(
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[at])) << 24) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[at + 1])) << 16) |
                (static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[at + 2])) << 8) |
                static_cast<std::uint8_t>(p[at + 3]));
        }
    }
    return numbers;
}

class SimStreamFaults : public SimFaults {
  protected:
    // The base SetUp has to come first, since controller() reaches into the simulator it creates.
    void SetUp() override {
        SimFaults::SetUp();
        controller().updateRecord([](zrqvsim::ControllerRecord& r) {
            r.samplingInterval = 26;  // 400 us
            r.outputMask = 0x0003;
        });
    }
    // Sets the fault before the stream starts, so it applies from the first sample, and gathers
    // 300 ms of datagrams, about 750 samples at 400 us. The stop request is not waited for: its
    // reply and late stream data stay queued, so a caller that streams again must read them off
    // first.
    std::vector<simtest::Datagram> stream(const zrqvsim::StreamFault& fault) {
        controller().setStreamFault(fault);
        client->send(address(), 1, 0x0E02, R);
        auto datagrams = client->receiveFor(300ms);
        client->send(address(), 1, 0x0E03, R);
        return datagrams;
    }
};

TEST_F(SimStreamFaults, SampleNumberGapsAndRepeats) {
    zrqvsim::StreamFault fault;
    fault.gapEvery = 50;
    fault.gapSkip = 5;
    std::vector<ReplyFrame> frames;
    for (const auto& d : stream(fault)) {
        for (auto& f : SimTestClient::parse(d)) {
            frames.push_back(f);
        }
    }
    const auto numbers = sampleNumbers(frames);
    ASSERT_GT(numbers.size(), 200u);
    std::size_t gaps = 0;
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        // A normal step is 1 and a gap adds gapSkip, giving 6. The subtraction is unsigned, so a
        // number that went backwards becomes a huge step and fails the check below.
        const std::uint32_t step = numbers[i] - numbers[i - 1];
        ASSERT_TRUE(step == 1 || step == 6) << step;
        if (step == 6) {
            ++gaps;
            EXPECT_EQ(i % 50, 0u);
        }
    }
    // Gaps fall at indexes 50, 100 and so on, and index 0 has no predecessor. With 700 numbers,
    // 699 / 50 = 13 gaps, the last at 650. A lost datagram would upset this count.
    EXPECT_EQ(gaps, (numbers.size() - 1) / 50);
}

TEST_F(SimStreamFaults, SplitMergedAndGarbledDatagrams) {
    zrqvsim::StreamFault merged;
    merged.framesPerDatagram = 3;
    std::size_t fullDatagrams = 0;
    for (const auto& d : stream(merged)) {
        const auto frames = SimTestClient::parse(d);
        EXPECT_LE(frames.size(), 3u);
        EXPECT_LE(d.bytes.size(), 2048u);
        fullDatagrams += frames.size() == 3 ? 1 : 0;
    }
    // A datagram may carry fewer than three frames, for instance when the stream stops, so one
    // full datagram is enough here.
    EXPECT_GT(fullDatagrams, 0u);
    // Reads off what the last stream left behind; otherwise the next loop would count merged
    // frames as split pieces.
    client->receiveFor(100ms);

    zrqvsim::StreamFault split;
    split.splitAt = 7;
    std::string joined;
    std::size_t pieces = 0;
    for (const auto& d : stream(split)) {
        // A whole reply to the stop request is no part of the split stream, and counting it would
        // swap the odd and even pieces.
        if (SimTestClient::parse(d).size() == 1 && SimTestClient::parse(d)[0].code == 0x0E03) {
            continue;
        }
        ++pieces;
        // Pieces come in pairs: the odd ones are the first 7 bytes of a datagram, the even ones
        // the rest.
        if (pieces % 2 == 1) {
            EXPECT_EQ(d.bytes.size(), 7u);
        }
        joined += d.bytes;
    }
    EXPECT_GT(pieces, 2u);
    // The joined bytes are parsed as one datagram; the source is left empty because sampleNumbers
    // does not use it. A frame cut off at the end of the window is skipped by parse.
    EXPECT_GT(sampleNumbers(SimTestClient::parse({"", joined})).size(), 100u);
    client->receiveFor(100ms);

    zrqvsim::StreamFault garbage;
    garbage.garbageEvery = 2;
    garbage.garbage = unhex("41");
    std::size_t garbled = 0;
    std::size_t clean = 0;
    // Frames start with 3F, so a first byte of 41 marks a datagram with garbage in front. Both
    // kinds must occur, as garbage is asked for on every second one only.
    for (const auto& d : stream(garbage)) {
        (d.bytes[0] == '\x41' ? garbled : clean) += 1;
    }
    EXPECT_GT(garbled, 0u);
    EXPECT_GT(clean, 0u);
}

TEST_F(SimStreamFaults, DamagedStreamFramesFailTheirCrcWhileRepliesStayWhole) {
    // A line that damages long frames only: a read and a heartbeat made during the stream are
    // answered whole.
    zrqvsim::StreamFault fault;
    fault.damage = true;
    controller().setStreamFault(fault);
    client->send(address(), 1, 0x0E02, R);
    // Lets the stream get under way, so that the two replies are sent in the midst of damaged
    // frames.
    std::this_thread::sleep_for(50ms);
    client->send(address(), 1, 0x0D00, R);
    client->send(address(), 1, 0x0A04, W);
    const auto datagrams = client->receiveFor(300ms);
    client->send(address(), 1, 0x0E03, R);
    std::size_t damaged = 0;
    std::size_t whole = 0;
    for (const auto& d : datagrams) {
        for (const ReplyFrame& f : SimTestClient::parse(d)) {
            // Builds the frame anew from the parsed fields to get the right CRC, which is its last
            // two bytes, high byte first. The received trailer is then compared with it.
            const std::string built =
                zrqvsim::ReplyFrame::build(f.deviceId, f.code, f.status, f.payload);
            const auto crc = static_cast<std::uint16_t>(
                (static_cast<std::uint8_t>(built[built.size() - 2]) << 8) |
                static_cast<std::uint8_t>(built.back()));
            if (f.code == 0x0E02) {
                EXPECT_EQ(f.trailer, crc ^ 0x0001);
                ++damaged;
            } else {
                EXPECT_EQ(f.trailer, crc) << "code " << f.code;
                ++whole;
            }
        }
    }
    EXPECT_GT(damaged, 10u);
    // The replies to the read and the heartbeat. The stop request goes out after the window has
    // closed, so its reply is not among these datagrams.
    EXPECT_EQ(whole, 2u);
}

// Only parses arguments and starts no simulator, so it needs no fixture.
TEST(SimCommandLine, FlagsBecomeOptionsAndFaults) {
    const char* argv[] = {"zrqv-sim",
                          "--devices",
                          "3",
                          "--network",
                          "auto",
                          "--cmos",
                          "0,2",
                          "--firmware",
                          "1.1.2.19",
                          "--serial",
                          "5",
                          "--fault",
                          "2:0x0D00/w:status=0x12,delay=50,times=2",
                          "--silent",
                          "3",
                          "--keep-link",
                          "all",
                          "--sample-gap",
                          "all:100:-1"};
    zrqvsim::CommandLine commandLine;
    ASSERT_TRUE(commandLine.parse(static_cast<int>(std::size(argv)), const_cast<char**>(argv)))
        << commandLine.error();
    const auto& options = commandLine.options();
    EXPECT_EQ(options.network, zrqvsim::Simulator::kAutoNetwork);
    ASSERT_EQ(options.configs.size(), 3u);
    EXPECT_EQ(options.configs[0].cmosModel, 0);
    EXPECT_EQ(options.configs[2].cmosModel, 2);  // the last value repeats
    EXPECT_EQ(options.configs[1].deviceId, 2);
    ASSERT_EQ(options.serial.size(), 1u);
    EXPECT_EQ(options.serial[0].comNumber, 5);
    // Ids run on from the network controllers: three of them take 1 to 3, and the first serial one
    // gets 4.
    EXPECT_EQ(options.serial[0].config.deviceId, 4);
    ASSERT_EQ(commandLine.faults().size(), 1u);
    const auto& fault = commandLine.faults()[0];
    EXPECT_EQ(fault.deviceId, 2);
    EXPECT_EQ(fault.code, 0x0D00);
    // The /w suffix became the write flag.
    EXPECT_EQ(fault.flag, 0x10);
    EXPECT_EQ(fault.fault.status, 0x12);
    EXPECT_EQ(fault.fault.delayMs, 50);
    EXPECT_EQ(fault.fault.times, 2);
    EXPECT_EQ(commandLine.silentDevices(), std::vector<int>{3});
    // The word all is stored as device id 0, which no controller here has, since ids start at 1.
    EXPECT_EQ(commandLine.keepLinkDevices(), std::vector<int>{0});
    ASSERT_EQ(commandLine.streamFaults().size(), 1u);
    EXPECT_EQ(commandLine.streamFaults()[0].fault.gapSkip, -1);

    // Each of these must be rejected: a value attached with an equals sign, and a value that is
    // not a number for two options that need one.
    for (const char* bad : {"--fault=1", "--interval", "--cmos"}) {
        const char* wrong[] = {"zrqv-sim", bad, "x"};
        zrqvsim::CommandLine failing;
        EXPECT_FALSE(failing.parse(3, const_cast<char**>(wrong))) << bad;
    }
    // This list is kept by hand; a new option is checked against the usage text only once it is
    // added here.
    for (const char* flag : {"--network", "--devices", "--serial", "--cmos", "--firmware",
                             "--interval", "--fault", "--silent", "--keep-link", "--sample-gap",
                             "--stream-split", "--stream-merge", "--stream-garbage"}) {
        EXPECT_NE(zrqvsim::CommandLine::usage().find(flag), std::string::npos) << flag;
    }
}

}  // namespace
