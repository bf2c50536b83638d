// Command exchange against a scripted controller on loopback: matching, time-outs, late
// replies, the status table, the no-wait modes and their dumps, and the command pattern.

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>

#include "ScriptedPeer.h"

using namespace coretest;
using Access = ZRQVProtocolImplTestAccess;

namespace {

// The id the fixture's peer is connected under. Cases use 12 for a second device, and 99 or 12345
// for ids that are not connected.
constexpr int kDevice = 11;

// Answers every request with its own code, status 0 and payload 2A, except the heartbeat.
std::vector<ScriptedPeer::Answer> echo(const Request& request) {
    if (request.cmd == 0x0A04) {
        return {{replyFrame(request.id, 0x0A04, 0, {})}};
    }
    return {{replyFrame(request.id, request.cmd, 0, bytes({0x2A}))}};
}

// Fixture with a real ZRQVProtocolImpl connected over loopback to one ScriptedPeer. A case may
// replace the peer's handler to script its replies, sends commands through Access, and then checks
// the result code, the reply string and the requests the peer recorded.
class Exchange : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer.bound());
        sdk.SetHeartCheckSwitch(false);  // no heartbeat traffic in the way
        Access::bindLocal(sdk, coretest::hostIp(1));
        ASSERT_EQ(sdk.OpenConnectionEthernet(coretest::sdkPort()), ZRQV_SUCCESS);
        ASSERT_TRUE(coretest::connect(sdk, peer, kDevice));
        Access::receiver(sdk, peer.key())->setPrinting(false);
    }
    // GoogleTest calls this even when SetUp failed part of the way, so the port may not have been
    // opened.
    void TearDown() override {
        sdk.SetHeartCheckSwitch(true);  // closing then sends nothing to the devices
        sdk.CloseConnectionPort();
    }

    // Declared before sdk and so destroyed after it: the peer still exists while the SDK is torn
    // down.
    ScriptedPeer peer{2, echo};
    ZRQVProtocolImpl sdk;
};

}  // namespace

TEST_F(Exchange, MatchingReplyIsTakenWithItsPayload) {
    std::string reply;
    ASSERT_EQ(Access::cmdData(sdk, kDevice, 0x0D00, 0x00, {}, reply), ZRQV_SUCCESS);
    EXPECT_EQ(reply, bytes({0x2A}));
    const auto sent = peer.requestsOf(0x0D00);
    // Exactly one request: a command that is answered is not sent again.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].crcValid);
    EXPECT_EQ(sent[0].id, kDevice);
    EXPECT_EQ(sent[0].flag, 0x00);
}

TEST_F(Exchange, ReplyWithAnotherCodeTimesOutAfterTheFullWindow) {
    peer.setHandler([](const Request& request) -> std::vector<ScriptedPeer::Answer> {
        // Id and status are those of a good reply; only the code is wrong, so the code alone must
        // keep it from being taken.
        return {{replyFrame(request.id, 0x0D01, 0, bytes({0x01}))}};
    });
    // A marker value, to show that a command that times out leaves the caller's string as it was.
    std::string reply = "untouched";
    const std::int64_t start = steadyMilliseconds();
    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0D00, 0x00, {}, reply), TIMEOUT);
    const std::int64_t elapsed = steadyMilliseconds() - start;
    // The wrong reply comes almost at once, so an exchange that gave up on it would end well
    // before 300 ms. The upper limit leaves room for a slow machine.
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 900);
    EXPECT_EQ(reply, "untouched");
}

TEST_F(Exchange, LateReplyIsNotTakenByTheNextCommand) {
    peer.setHandler([](const Request& request) -> std::vector<ScriptedPeer::Answer> {
        if (request.cmd == 0x0D00) {
            // Held back 400 ms, longer than the default window, so the first command has already
            // given up when this reply arrives.
            return {{replyFrame(request.id, 0x0D00, 0, bytes({0x01})), 400}};
        }
        return {{replyFrame(request.id, request.cmd, 0, bytes({0x02}))}};
    });
    const auto receiver = Access::receiver(sdk, peer.key());
    const std::int64_t asked = steadyMilliseconds();
    std::string reply;
    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0D00, 0x00, {}, reply), TIMEOUT);
    // The late reply arrives and is parsed: the only answer since the request, with the
    // heartbeat off.
    ASSERT_TRUE(coretest::waitUntil([&] { return receiver->answeredMs() >= asked; }, 5000));
    // A different code with a different payload: getting 02 and not 01 shows that the late reply
    // was not kept for this command.
    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0D02, 0x00, {}, reply), ZRQV_SUCCESS);
    EXPECT_EQ(reply, bytes({0x02}));
}

// The decoder, and with it the cache, may be touched only when the status means success. Each
// status is sent back with the request's own payload, so a refused command also carries a value
// that could be stored by mistake.
TEST_F(Exchange, StatusTableDecidesTheResultAndTheCache) {
    struct Case {
        int status;
        ZRQV_ERRCODE result;
    };
    const Case cases[] = {{0x00, ZRQV_SUCCESS},     {0x10, ZRQV_SUCCESS}, {0x01, FPGA_COMM_ERR},
                          {0x12, PARAM_UNACCEPTED}, {0x03, NO_ACCESS},    {0x04, DEVICE_IS_BUSY},
                          {0x05, UNKNOWN_ERROR},    {0x1F, UNKNOWN_ERROR}};
    for (const Case& c : cases) {
        peer.setHandler([&c](const Request& request) -> std::vector<ScriptedPeer::Answer> {
            return {{replyFrame(request.id, request.cmd, static_cast<std::uint8_t>(c.status),
                                request.payload)}};
        });
        // Set back to 30 in each round, or the 13 stored by an earlier success would hide a
        // missing or unwanted update.
        Access::config(sdk, kDevice).samplingInterval = ZRQV_SAMPLING_INTERVAL(30);
        int decoded = 0;
        const ZRQV_ERRCODE result =
            Access::runCommand(sdk, kDevice, 0x0D00, zrqv::kFlagWrite, bytes({0x0D}),
                               [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                                   // Counts the calls, so a decoder run on a refused reply, or run
                                   // twice, is noticed. The echoed byte 0x0D decodes to 13, which
                                   // is the value expected in the cache on success.
                                   ++decoded;
                                   config.samplingInterval = ZRQV_SAMPLING_INTERVAL(reply.at(0));
                               });
        EXPECT_EQ(result, c.result) << "status " << c.status;
        EXPECT_EQ(decoded, c.result == ZRQV_SUCCESS ? 1 : 0);
        EXPECT_EQ(Access::config(sdk, kDevice).samplingInterval,
                  c.result == ZRQV_SUCCESS ? 13 : 30);
    }
    EXPECT_EQ(peer.requestsOf(0x0D00).back().flag, 0x10);
}

TEST_F(Exchange, NoWaitModesReturnAtOnceAndDumpAsTheirModeSays) {
    coretest::SinkCapture sink;
    // With an empty handler the peer answers nothing, so the calls below that do wait must end in
    // TIMEOUT.
    peer.setHandler({});
    // The expected dump is built with the SDK's own frame encoder, so this case checks when and
    // how a frame is printed, not how it is encoded.
    const std::string frame = coretest::hex(zrqv::ctrlCmd2Str({0, kDevice, 0x0E02, 0, {}, 0}));
    const std::string prefix = "Command Sent to " + peer.ip() + " is: ";
    std::string reply;

    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0E02, 0x00, {}, reply, ZRQVProtocolImpl::NO_WAIT),
              SHOULD_NOT_RESP);
    EXPECT_EQ(sink.text(), prefix + frame + "\n");

    sink.clear();
    EXPECT_EQ(
        Access::cmdData(sdk, kDevice, 0x0E02, 0x00, {}, reply, ZRQVProtocolImpl::NO_WAIT_SILENT),
        SHOULD_NOT_RESP);
    EXPECT_EQ(sink.text(), "");

    // Any other mode waits like 1 and dumps like 0; the dump switch silences it.
    sink.clear();
    // The last argument shortens the window to 50 ms, which keeps the two waiting calls brief.
    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0E02, 0x00, {}, reply, 7, 50), TIMEOUT);
    EXPECT_EQ(sink.text(), prefix + frame + "\n");
    sink.clear();
    sdk.printCommands = false;
    EXPECT_EQ(Access::cmdData(sdk, kDevice, 0x0E02, 0x00, {}, reply, 1, 50), TIMEOUT);
    EXPECT_EQ(sink.text(), "");
    EXPECT_TRUE(peer.waitFor(0x0E02, 1000));
    // All four commands reached the peer, the two without a dump included: silencing affects the
    // printing, not the sending.
    EXPECT_TRUE(coretest::waitUntil([&] { return peer.requestsOf(0x0E02).size() == 4; }, 2000));
    // Neither the no-wait calls nor the ones that timed out may leave the receiver waiting for a
    // reply.
    EXPECT_FALSE(Access::receiver(sdk, peer.key())->isReplyAwaited());
}

TEST_F(Exchange, IdCheckComesBeforeAnythingIsSent) {
    std::string reply;
    EXPECT_EQ(Access::runCommand(sdk, 99, 0x0D00, 0, {}, {}), DEVICE_NOT_EXIST);
    EXPECT_EQ(Access::cmdData(sdk, 99, 0x0D00, 0, {}, reply), DEVICE_NOT_EXIST);
    // Turns off only the SDK's connected flag; the peer goes on answering, which lets the known-id
    // call below succeed.
    Access::receiver(sdk, peer.key())->connected.store(false);
    EXPECT_EQ(Access::runCommand(sdk, kDevice, 0x0D00, 0, {}, {}), DEVICE_NOT_CONNECTED);
    // The known-id form still goes out to a device whose link is off.
    Access::Options known;
    known.idCheck = Access::IdCheck::Known;
    EXPECT_EQ(Access::runCommand(sdk, kDevice, 0x0D00, 0, {}, {}, known), ZRQV_SUCCESS);
    // The one request is that of the known-id call, so the call refused with DEVICE_NOT_CONNECTED
    // sent nothing.
    EXPECT_EQ(peer.requestsOf(0x0D00).size(), 1u);
    // The id -1 is accepted although no device was connected under it, unlike any other unknown id
    // such as 99.
    EXPECT_TRUE(sdk.containsDevice(-1));
    EXPECT_FALSE(sdk.containsDevice(99));
}

TEST_F(Exchange, PrintDataIsTheReceiversSwitchAndUnknownIdsGetTheirOwn) {
    std::atomic<bool>& flag = sdk.printData(kDevice);
    // Compares addresses, not values: the caller gets the receiver's own switch, so a write
    // through it takes effect there directly.
    EXPECT_EQ(&flag, &Access::receiver(sdk, peer.key())->printFlag());
    flag = true;
    EXPECT_TRUE(Access::receiver(sdk, peer.key())->isPrinting());
    // An unknown id still yields a flag that can be written, but asking for it must not register a
    // device.
    std::atomic<bool>& unknown = sdk.printData(12345);
    unknown = true;
    EXPECT_FALSE(sdk.containsDevice(12345));
}

// A second device on another address.
TEST_F(Exchange, EachExchangeKeepsItsOwnWindow) {
    ScriptedPeer other(3, echo);
    ASSERT_TRUE(coretest::connect(sdk, other, 12));
    Access::receiver(sdk, other.key())->setPrinting(false);
    // The answer takes 1000 ms, which fits the 1500 ms window asked for below but not the default
    // one. If the windows were shared, a short exchange with the other device could cut this wait
    // off.
    peer.setHandler([](const Request& request) -> std::vector<ScriptedPeer::Answer> {
        return {{replyFrame(request.id, request.cmd, 0, bytes({0x01})), 1000}};
    });
    std::atomic<bool> done{false};
    std::thread shortCommands([&] {
        // Exchanges with other windows, such as data output off, run meanwhile.
        while (!done.load()) {
            std::string r;
            Access::cmdData(sdk, 12, 0x0E03, 0, {}, r, 1, ZRQVProtocolImpl::kDataOutputOffWindowMs);
        }
    });
    std::string reply;
    const ZRQV_ERRCODE result =
        Access::cmdData(sdk, kDevice, 0x0010, zrqv::kFlagWrite, {}, reply, 1, 1500);
    done.store(true);
    shortCommands.join();
    EXPECT_EQ(result, ZRQV_SUCCESS);
    // Confirms that several short exchanges really ran; without them the long one would have had
    // nothing to disturb it.
    EXPECT_GT(other.requestsOf(0x0E03).size(), 2u);
}

TEST_F(Exchange, ACommandWaitingForABusyDeviceSleepsUntilTheLockIsFree) {
    // The device is inside another exchange (its command lock held) for half a second. The
    // waiting caller must sleep meanwhile: a spinning or yielding waiter would keep a core busy,
    // and on two cores starve the listener and the worker the exchange in progress needs.
    std::mutex& busy = Access::receiver(sdk, peer.key())->commandMutex();
    std::unique_lock holder(busy);
    std::atomic<bool> done{false};
    // The caller thread's CPU-time clock. It is stored before started is set, so once started
    // reads true the id is valid.
    std::atomic<clockid_t> clock{0};
    std::atomic<bool> started{false};
    ZRQV_ERRCODE result = UNKNOWN_ERROR;
    std::thread caller([&] {
        clockid_t own{};
        pthread_getcpuclockid(pthread_self(), &own);
        clock.store(own);
        started.store(true);
        std::string reply;
        result = Access::cmdData(sdk, kDevice, 0x0D00, 0x00, {}, reply);
        done.store(true);
    });
    ASSERT_TRUE(coretest::waitUntil([&] { return started.load(); }, 5000));
    // CPU time used by the caller thread, in milliseconds: 0 s and 12,500,000 ns give 12.5. It may
    // be called only while that thread is alive, so both readings are taken before the lock is
    // released.
    const auto cpuNow = [&] {
        timespec used{};
        clock_gettime(clock.load(), &used);
        return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
    };
    const double before = cpuNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double waited = cpuNow() - before;
    EXPECT_FALSE(done.load()) << "the command went ahead of the exchange in progress";
    // Must come before the join: the caller cannot finish while the lock is held, and joining
    // first would wait forever. The join also makes it safe to read result, which is not atomic.
    holder.unlock();
    caller.join();
    EXPECT_EQ(result, ZRQV_SUCCESS);
    // Sleeping costs next to nothing; spinning would cost about the whole half second.
    EXPECT_LT(waited, 50.0) << "CPU milliseconds used while waiting";
}
