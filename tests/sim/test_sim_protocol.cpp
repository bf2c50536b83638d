// The simulated controllers answer the command set as the SDK expects of a controller: frames,
// addressing, the all-parameters block, every parameter's read and write echo, factory writes,
// tables and firmware.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "DistinctiveRecord.h"
#include "KVCtrlCmd.h"
#include "SimFixture.h"
#include "ZRQVFactoryWriteGuard.h"
#include "zrqvsim/ParameterBlock.h"

using simtest::hex;
using simtest::ReplyFrame;
using simtest::SimTestClient;
using simtest::unhex;
using namespace std::chrono_literals;

namespace {

// The flag is part of what a request means: one code serves a read and a write, and 0x0010 answers
// with the parameter block under R but stores to flash under W. A few commands are read with W,
// which the parameter table marks row by row.
constexpr std::uint8_t R = zrqv::kFlagRead;
constexpr std::uint8_t W = zrqv::kFlagWrite;

// GoogleTest builds a new fixture object for each test, so each starts with its own simulator and
// client: a parameter written in one test is not seen in another, while within one test the writes
// add up.
class SimProtocol : public ::testing::Test {
  protected:
    void SetUp() override {
        // Three controllers: indexes 0 to 2 answer to device ids 1 to 3, so a test that writes an
        // id by hand has to add one to the index.
        sim = simtest::startSimulator(3);
        ASSERT_NE(sim, nullptr);
        client = std::make_unique<SimTestClient>(sim->localAddress());
    }

    std::string address(std::size_t i) const { return sim->controllerAddress(i); }

    // Sends one addressed request and waits for its reply, taking the device id from the
    // controller itself. Tests that expect silence, or that send another id or a broadcast, go to
    // the client directly, because here a missing reply counts as a failure.
    ReplyFrame exchange(std::size_t controller, std::uint16_t code, std::uint8_t flag,
                        const std::string& payload = {}) {
        const int id = sim->controller(controller).deviceId();
        auto reply = client->exchange(address(controller), id, code, flag, payload);
        EXPECT_TRUE(reply.has_value()) << "no reply to " << std::hex << code;
        // A missing reply has already been recorded above; an empty frame lets the test run on, so
        // checks failing right after a "no reply" message are usually its consequence.
        return reply.value_or(ReplyFrame{});
    }

    // Members are destroyed in reverse order, so the client goes first and the simulator it talks
    // to outlives it.
    std::unique_ptr<zrqvsim::Simulator> sim;
    std::unique_ptr<SimTestClient> client;
};

TEST_F(SimProtocol, ConnectionRequestIsAnsweredFromTheControllersOwnAddressWithItsSerialNumber) {
    const auto reply = client->exchange(address(1), 2, 0x0A01, R);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->source, address(1));
    EXPECT_EQ(reply->deviceId, 2);
    EXPECT_EQ(reply->status, 0);
    // The serial number travels with its closing zero byte: 17 characters and the zero make 18
    // payload bytes, and the length field below is then 27.
    EXPECT_EQ(reply->payload, std::string("Z2124010000000002") + '\0');
    EXPECT_EQ(reply->lengthField, static_cast<int>(reply->payload.size()) + 9);
    // The trailing bytes carry the CRC computed as for a request.
    std::string body = unhex("00000002 0A01 00") + reply->payload;
    // The CRC runs over the device id, the code, the status byte and the payload, which are the
    // seven bytes written out in body plus the payload; the length field is not part of it.
    EXPECT_EQ(reply->trailer, zrqv::crc16(body.data(), body.size()));
}

TEST_F(SimProtocol, AControllerRestartedAsFirmwareOfTheOtherKindSendsOrLeavesItsCrc) {
    // Firmware that never computes the trailing bytes leaves them 00 00; a test restarts a
    // controller as either kind while its host keeps talking to it.
    const std::string body = unhex("00000001 0A01 00") + std::string("Z2124010000000001") + '\0';
    // Id, code, status and payload are the same in each round, so one CRC serves them all;
    // substr(7) below cuts off the seven bytes ahead of the payload.
    const std::uint16_t crc = zrqv::crc16(body.data(), body.size());
    // Off, on and off again covers the change in both directions. The kind is set before the
    // restart, and the same client goes on talking to the controller throughout.
    for (const bool sends : {false, true, false}) {
        sim->controller(0).setSendsCrc(sends);
        sim->controller(0).restart();
        const ReplyFrame reply = exchange(0, 0x0A01, R);
        EXPECT_EQ(reply.payload, body.substr(7)) << "sends " << sends;
        EXPECT_EQ(reply.trailer, sends ? crc : 0) << "sends " << sends;
    }
}

TEST_F(SimProtocol, AControllerAnswersItsOwnIdAndMinusOneOnly) {
    // Id -1 addresses whichever controller receives the request, so controller 0 answers it
    // although its own id is 1.
    EXPECT_TRUE(client->exchange(address(0), -1, 0x0A01, R));
    client->send(address(0), 7, 0x0A01, R);
    EXPECT_FALSE(client->receive(200ms));
    const auto log = sim->controller(0).frameLog();
    ASSERT_FALSE(log.empty());
    // A request for a foreign id gets no reply but is still logged, with addressed false; a test
    // can therefore tell a request that was ignored from one that never arrived.
    EXPECT_EQ(log.back().request.deviceId, 7);
    EXPECT_FALSE(log.back().addressed);
}

TEST_F(SimProtocol, BroadcastReachesEveryControllerAndEachRepliesFromItsOwnAddress) {
    client->send(sim->broadcastAddress(), -1, 0x0A01, R);
    // Pairs of source address and id in a set make the comparison independent of the order in
    // which the controllers answer.
    std::set<std::pair<std::string, int>> seen;
    for (const auto& datagram : client->receiveFor(300ms)) {
        for (const auto& frame : SimTestClient::parse(datagram)) {
            EXPECT_EQ(frame.code, 0x0A01);
            seen.emplace(frame.source, frame.deviceId);
        }
    }
    const std::set<std::pair<std::string, int>> expected{
        {address(0), 1}, {address(1), 2}, {address(2), 3}};
    EXPECT_EQ(seen, expected);

    // A broadcast naming one id is answered by that controller only.
    client->send(sim->broadcastAddress(), 3, 0x0A01, R);
    // Listening goes on for the whole 300 ms instead of ending with the first reply, so an answer
    // from a second controller would be counted too. Id 3 belongs to index 2.
    const auto replies = client->receiveFor(300ms);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].source, address(2));
}

TEST_F(SimProtocol, AllParametersBlockOfAKnownRecordByteForByte) {
    // With an address of its own: the SDK tests keep the one their simulator network gave.
    zrqvsim::ControllerRecord record = sdktest::distinctiveRecord();
    // These addresses appear in the expected block as 0A010203, FFFF0000 and 0A010001, one byte
    // for each part of the dotted address.
    record.ipAddress = {10, 1, 2, 3};
    record.subnetMask = {255, 255, 0, 0};
    record.gateway = {10, 1, 0, 1};
    sim->controller(0).setRecord(record);
    // Numbers are sent high byte first and lists start with their count, so the block's length
    // depends on the record. The ROI line, for example, reads 02 for two entries of five bytes
    // each, the second starting at 0x0064 = 100 with length 0x0320 = 800. The spaces are only for
    // reading.
    const std::string expected = unhex(
        "0000"                                               // not interpreted
        "01020304 09 01 02 0D 02 03 04 05"                   // hardware, software, FPGA
        "5A3242323430314142434445464748494A4B4C"             // serial number, 19 characters
        "12345678 01"                                        // unique id, install mode
        "0A010203 FFFF0000 0A010001 03 2005"                 // address, mask, gateway, baud, mask
        "01 01 0A 02 D941C980 075BCD15 01 01 05"             // one analog group, five pairs
        "7530 EA60 7531 EA61 7532 EA62 7533 EA63 7534 EA64"  // offset first
        "0007 02 01 02 0003 04 00 05 02 03"                  // time domain, SYNC
        "02 000A 0014 00"                                    // hold times, reserved byte
        "00180000 002625A0 FFF80000 FFF0BDC0"                // maps of sources 0 and 2
        "FFFFFFFD 01020304 02 012C"                          // temperature, filter, invalid hold
        "02 010201 020100"                                   // statistics
        "02 03 0016E360 000186A0 FFE91CA0 00030D40 03 01"    // comparator 0
        "04 002625A0 000493E0 FFD9DA60 00061A80 01 00"       // comparator 1
        "01 01F4 0258 0007 03"                               // peak mode, detection, expected
        "03 010203 02 001401F4 01FE03E8"                     // indexes, windows
        "11 01 028A 01 4E20 0460 0384 03B6 000F"             // interval, light, exposure
        "02 0000040000 0064032001"                           // ROI entries
        "02 0D05 07 02 01 01 0009 03 01 01 00"               // pixel type .. NPN outputs
        "02 01 01 01 01 00");                                // SYNC source .. MATH
    // Checks the literal itself before the controller is asked: a byte lost while editing the
    // table stops the test here rather than showing up as a wrong reply.
    ASSERT_EQ(expected.size(), 245u);
    const ReplyFrame reply = exchange(0, 0x0010, R);
    EXPECT_EQ(reply.status, 0);
    // Both sides are compared as hex text, so a failure prints readable bytes.
    EXPECT_EQ(hex(reply.payload), hex(expected));
}

TEST_F(SimProtocol, TheBlockFollowsEveryWrite) {
    const std::string before = exchange(0, 0x0010, R).payload;
    EXPECT_EQ(exchange(0, 0x0D20, W, unhex("00")).status, 0);
    // The first byte is the count, followed by that many indexes. The list held two before, so
    // three make the block one byte longer, while the light source only changes a byte in place.
    EXPECT_EQ(exchange(0, 0x0C63, W, unhex("03 01 02 03")).status, 0);
    const std::string after = exchange(0, 0x0010, R).payload;
    // Light source sits after the interval code; the index list grew by one byte.
    EXPECT_EQ(after.size(), before.size() + 1);
    const auto record = sim->controller(0).record();
    EXPECT_EQ(record.lightSource, 0);
    // Compares the reply with a block built from the controller's current record, so this shows
    // that the reply follows the record; the byte layout itself is pinned by the test with the
    // known record.
    EXPECT_EQ(after, zrqvsim::ParameterBlock::build(record));
}

// One row of the write, echo and read-back check. readBack is kept apart from writePayload because
// some commands drop the leading selector in their answer: the encoder counter is written as 00 01
// and reads back as 01. An empty echo means the write is answered without a payload, which differs
// from "same".
struct ParameterCase {
    const char* name;
    std::uint16_t code;
    std::string readPayload;    // what a read sends
    std::string writePayload;   // what a write sends (the guard is added for factory writes)
    std::string readBack;       // the read reply after the write
    std::string echo = "same";  // the write reply; "same" = readBack
    bool guarded = false;
    std::uint8_t readFlag = R;
};

// The rows run in this order on one controller and nothing is reset in between, so each written
// value must be acceptable together with those left by earlier rows. The output mask 2005, for
// instance, is written while interval code 0D is in force. Keep this in mind when adding or moving
// a row.
std::vector<ParameterCase> parameterCases() {
    const auto h = unhex;
    return {
        {"sampling interval", 0x0D00, "", h("0D"), h("0D")},
        {"trigger method", 0x0D10, "", h("02"), h("02")},
        {"light source", 0x0D20, "", h("00"), h("00")},
        {"auto-exposure target", 0x0D22, "", h("022B"), h("022B")},
        {"exposure", 0x0D23, "", h("00 01EC 9C40 03E8 03E8 0005"),
         h("00 01EC 9C40 03E8 03E8 0005")},
        {"laser decay", 0x0D24, "", h("01"), h("01")},
        {"saturation", 0x0D3F, "", h("0BB8"), h("0BB8"), "same", true},
        {"time domain", 0x0C70, "", h("000A 02"), h("000A 02")},
        {"peak mode", 0x0C60, "", h("03"), h("03")},
        {"peak detection", 0x0C61, "", h("0BB8 1388 01F4"), h("0BB8 1388 01F4")},
        {"expected peaks", 0x0C62, "", h("04"), h("04")},
        {"peak indexes", 0x0C63, "", h("02 01 02"), h("02 01 02")},
        {"peak windows", 0x0C64, "", h("01 0014 03FF"), h("01 0014 03FF")},
        {"ROI", 0x0D30, "", h("0064 01F8"), h("0064 01F8")},
        {"binning", 0x0D31, "", h("01 02"), h("01 02")},
        {"sub-sampling", 0x0D32, "", h("01"), h("01")},
        {"pixel type", 0x0E10, "", h("01"), h("01")},
        {"map", 0x0C00, h("02"), h("02 00100000 FFE91CA0"), h("02 00100000 FFE91CA0")},
        {"temperature compensation", 0x0C02, "", h("FFFFFFFE"), h("FFFFFFFE")},
        {"install mode", 0x0C14, "", h("01"), h("01")},
        {"filter", 0x0C20, h("00"), h("00 01 02 03 04"), h("00 01 02 03 04")},
        {"invalid hold", 0x0C30, "", h("02 0064"), h("02 0064")},
        {"statistic", 0x0C40, h("01"), h("01 02 01"), h("01 02 01")},
        {"statistic enable", 0x0C41, h("01"), h("01 01 00"), h("01 01 00")},
        {"MATH signs", 0x0C80, "", h("01 00"), h("01 00")},
        {"MATH channel", 0x0C80, h("01"), h("01 01 02 03 04 05 06"), h("01 02 03 04 05 06"), ""},
        {"output data", 0x0E00, "", h("2005"), h("2005")},
        {"sample number mode", 0x0D41, "", h("01"), h("01")},
        {"analog output", 0x0B30, h("00"), h("00 01 0A 02 FFE91CA0 00BC614E 01"),
         h("00 01 0A 02 FFE91CA0 00BC614E 01")},
        {"I/O LED (read with the write flag)", 0x0B3D, "", h("01 02 03"), h("01 02 03"), "same",
         false, W},
        {"hold time", 0x0B41, h("01"), h("01 01F4"), h("01 01F4")},
        {"hold time, third channel", 0x0B41, h("02"), h("02 0007"), h("02 0007")},
        {"key function", 0x0B50, "", h("00 05 06"), h("05 06")},
        {"NPN input", 0x0B61, "", h("02"), h("02")},
        {"NPN trigger", 0x0B62, "", h("01 00 012C 03"), h("01 00 012C 03")},
        {"NPN event count", 0x0B63, "", h("01"), h("01")},
        {"NPN output", 0x0B64, h("01"), h("01 01"), h("01 01")},
        {"comparator", 0x0C50, h("01"), h("01 03 004C4B40 000186A0 FFB3B4C0 00030D40"),
         h("01 03 004C4B40 000186A0 FFB3B4C0 00030D40")},
        {"comparator enable", 0x0C51, h("00"), h("00 03 01"), h("00 03 01")},
        {"encoder filter", 0x0B20, h("01"), h("01 05"), h("05")},
        {"encoder setting", 0x0B21, "", h("01 02 03"), h("01 02 03")},
        {"encoder counter", 0x0B22, h("00"), h("00 01"), h("01")},
        {"encoder position", 0x0B23, h("00"), h("00 FFFFFFFE"), h("FFFFFFFE")},
        {"trigger setting", 0x0B24, h("02"), h("02 01 02 03 012C"), h("01 02 03 012C")},
        {"Z phase", 0x0B25, h("01"), h("01 00000010"), h("00000010")},
        {"SYNC termination", 0x0B10, "", h("01"), h("01")},
        {"SYNC mode", 0x0B11, "", h("03"), h("03")},
        {"SYNC trigger source", 0x0B12, "", h("02"), h("02")},
        {"SYNC trigger count", 0x0B13, "", h("03E8 03 01"), h("03E8 03 01")},
        {"SYNC host mask", 0x0B14, "", h("03"), h("03")},
        {"SYNC host tick (read with the write flag)", 0x0B15, "", h("02"), h("02"), "same", false,
         W},
        {"SYNC local tick", 0x0B16, "", h("03"), h("03")},
        {"SYNC slave choice", 0x0C81, "", h("01"), h("01")},
        {"SYNC host measure type", 0x0C82, "", h("02"), h("02")},
        {"Ethernet", 0x0A10, "", h("0A000005 FF000000 0A000001"), h("0A000005 FF000000 0A000001")},
        {"baud rate", 0x0A18, "", h("07"), h("07")},
        {"Modbus address", 0x0A19, "", h("20"), h("20")},
        {"RS-485 termination", 0x0A1A, "", h("01"), h("01")},
        {"MAC", 0x0A1B, "", h("0A0D11130001"), h("0A0D11130001")},
        {"MAC source", 0x0A1C, "", h("02"), h("02")},
        {"unique id", 0x0002, "", h("00000102"), h("00000102"), "same", true},
        {"analog correction", 0x0B3E, h("00 0A"), h("00 0A 1234 5678"), h("00 0A 1234 5678"),
         "same", true},
        {"analog manual", 0x0B3F, h("00"), h("00 01 0800"), h("00 01 0800"), "same", true},
        {"firmware upgrade mode", 0x0901, "", h("03"), h("03")},
    };
}

TEST_F(SimProtocol, EveryParameterEchoesItsWriteAndReadsItBack) {
    for (const ParameterCase& c : parameterCases()) {
        SCOPED_TRACE(c.name);
        // The guard goes after all fields and is not stored, so neither the echo nor the read
        // reply contains it.
        const std::string payload =
            c.guarded ? c.writePayload + factoryWriteGuard() : c.writePayload;
        const ReplyFrame echo = exchange(0, c.code, W, payload);
        EXPECT_EQ(echo.status, 0);
        EXPECT_EQ(hex(echo.payload), hex(std::string(c.echo) == "same" ? c.readBack : c.echo));
        const ReplyFrame read = exchange(0, c.code, c.readFlag, c.readPayload);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(hex(read.payload), hex(c.readBack));
    }
    // Nothing above was refused or went to an unknown row.
    for (const auto& frame : sim->controller(0).frameLog()) {
        EXPECT_TRUE(frame.known) << std::hex << frame.request.code;
    }
}

TEST_F(SimProtocol, ReadOnlyIdentityAnswers) {
    auto version = exchange(0, 0x0000, R);
    // The two literals join into 24 hex digits, the 12 bytes ahead of the serial number. With its
    // 19 characters the payload comes to 31 bytes.
    EXPECT_EQ(hex(version.payload.substr(0, 12)),
              "00010002010102"
              "0D01000001");
    EXPECT_EQ(version.payload.size(), 31u);
    EXPECT_EQ(exchange(0, 0x0003, R).payload, unhex("00"));
    EXPECT_EQ(exchange(0, 0x0B3C, R).payload, unhex("01"));
    EXPECT_EQ(exchange(0, 0x0A1D, R).payload, unhex("01"));
    EXPECT_EQ(exchange(0, 0x0E20, R).payload, unhex("00000000"));
    EXPECT_EQ(exchange(0, 0x0C65, R).payload.size(), 1u);
}

// Each write is tried with a wrong guard, with none and with one byte too many after the right
// one; the guard has to be exactly the end of the payload. Status 3 marks this refusal, while a
// bad value or an unknown command gets status 2.
TEST_F(SimProtocol, FactoryWritesWithoutTheGuardAreRefusedWithStatus3AndChangeNothing) {
    const std::string wrong = "NOTGUARD";
    // If the two were equal, the first write of each case would be accepted and the test would
    // prove nothing.
    ASSERT_NE(wrong, factoryWriteGuard());
    struct Case {
        std::uint16_t code;
        std::string fields;
    };
    // The fields are well formed, so that only the guard can be the reason for a refusal. In the
    // table rows, 0040 announces 64 values of four bytes and 0080 announces 128 values of two,
    // which is 256 data bytes either way.
    const std::vector<Case> cases{
        {0x0000, unhex("00000009 01010203 02020202") + std::string(19, 'X')},
        {0x0002, unhex("00000102")},
        {0x0B3E, unhex("00 01 1234 5678")},
        {0x0B3F, unhex("00 01 0800")},
        {0x0D3F, unhex("0BB8")},
        {0x0C11, unhex("01 01 08 0040 0000") + std::string(256, '\1')},
        {0x0C1D, unhex("00 01 08 0080 0000") + std::string(256, '\1')},
        {0x0C1F, unhex("01 08 0040 0000") + std::string(256, '\1')},
    };
    const std::string blockBefore = exchange(0, 0x0010, R).payload;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code));
        EXPECT_EQ(exchange(0, c.code, W, c.fields + wrong).status, 3);
        EXPECT_EQ(exchange(0, c.code, W, c.fields).status, 3);  // guard missing
        EXPECT_EQ(exchange(0, c.code, W, c.fields + factoryWriteGuard() + "x").status, 3);
    }
    EXPECT_EQ(exchange(0, 0x0010, R).payload, blockBefore);
    // The counterpart to the refusals: the same fields that were turned down three times are taken
    // once the right guard follows them.
    EXPECT_EQ(exchange(0, 0x0000, W, cases[0].fields + factoryWriteGuard()).status, 0);
    EXPECT_EQ(sim->controller(0).record().serialText(), std::string(19, 'X'));
}

// One code carries two parameters. Two bytes written set the signs, seven write a channel number
// and its six values; a read without payload returns the signs, a read with one byte returns that
// channel's values.
TEST_F(SimProtocol, MathCommandIsToldApartByFlagAndLength) {
    EXPECT_EQ(exchange(0, 0x0C80, W, unhex("01 01")).status, 0);
    EXPECT_EQ(exchange(0, 0x0C80, W, unhex("00 0A 0B 0C 0D 0E 0F")).status, 0);
    EXPECT_EQ(exchange(0, 0x0C80, R).payload, unhex("01 01"));
    EXPECT_EQ(exchange(0, 0x0C80, R, unhex("00")).payload, unhex("0A 0B 0C 0D 0E 0F"));
    // Only channel 0 was written, so channel 1 must still hold zeros; a write landing in both
    // channels would show here.
    EXPECT_EQ(exchange(0, 0x0C80, R, unhex("01")).payload, unhex("00 00 00 00 00 00"));
    // Any other length is no MATH command at all.
    EXPECT_EQ(exchange(0, 0x0C80, W, unhex("01 02 03")).status, 2);
}

TEST_F(SimProtocol, RefusedValuesAndUnknownCommandsGetStatus2) {
    struct Case {
        std::uint16_t code;
        std::uint8_t flag;
        std::string payload;
    };
    // Most rows name a real command and break one rule each. The two ROI rows miss by one: 1024 +
    // 1 and 1 + 1024 both give 1025, past a line of 1024. Analog range 4 is refused because it is
    // sent as 0A, the value the parameter table writes successfully.
    const std::vector<Case> cases{
        {0x7777, R, ""},                                         // no such command
        {0x0D00, W, unhex("07")},                                // interval code out of range
        {0x0D00, W, unhex("08 00")},                             // wrong length
        {0x0D30, W, unhex("0400 0001")},                         // ROI starting beyond the line
        {0x0D30, W, unhex("0001 0400")},                         // ROI running off the line
        {0x0A19, W, unhex("F8")},                                // Modbus address 248
        {0x0B16, W, unhex("04")},                                // tick 5
        {0x0C62, W, unhex("0A")},                                // ten expected peaks
        {0x0C63, W, unhex("02 01")},                             // count and list disagree
        {0x0C20, R, unhex("01")},                                // filter 1 does not exist
        {0x0B30, W, unhex("00 01 04 02 00000000 00100000 00")},  // range 4 travels as 10
        {0x0B3E, R, unhex("00 07")},                             // no range 7
        {0x0C00, R, unhex("03")},                                // no map source 3
    };
    for (const Case& c : cases) {
        // std::to_string prints the code in decimal, so a failure trace shows 0x0D00 as 3328.
        SCOPED_TRACE(std::to_string(c.code) + " " + hex(c.payload));
        EXPECT_EQ(exchange(0, c.code, c.flag, c.payload).status, 2);
    }
}

// The limit is checked from both sides. 003F selects six data types, so changing to interval code
// 8 is refused; 001F selects five, so code 8 is taken, and then going back to six is refused.
TEST_F(SimProtocol, TooManyDataTypesForTheIntervalAreRefused) {
    // Code 8 allows five data types: with six selected neither order of writes gets there.
    EXPECT_EQ(exchange(0, 0x0E00, W, unhex("003F")).status, 0);
    EXPECT_EQ(exchange(0, 0x0D00, W, unhex("08")).status, 2);
    EXPECT_EQ(exchange(0, 0x0E00, W, unhex("001F")).status, 0);
    EXPECT_EQ(exchange(0, 0x0D00, W, unhex("08")).status, 0);
    EXPECT_EQ(exchange(0, 0x0E00, W, unhex("003F")).status, 2);
    // A refused write must leave the old mask in place, not just report an error.
    EXPECT_EQ(sim->controller(0).record().outputMask, 0x001F);
}

TEST_F(SimProtocol, FlashStoreKeepsACopyAndAnswersAfterItsDelay) {
    auto settings = sim->controller(0).settings();
    settings.flashStoreDelayMs = 200;
    sim->controller(0).setSettings(settings);
    EXPECT_EQ(exchange(0, 0x0D20, W, unhex("00")).status, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(0, 0x0010, W).status, 0);
    // Only a lower bound is checked, because a busy machine may deliver the reply much later than
    // the delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(sim->controller(0).flashStoreCount(), 1);
    // The light source starts as 1 in a new controller, so a 0 in the flash copy shows that the
    // store took the value written just before.
    EXPECT_EQ(sim->controller(0).flashRecord().lightSource, 0);
}

// Builds the fields that open a table packet: the packet number counted from 1, the packet total
// of 8, the values per packet and the index of the first value, the last two as 16 bits high byte
// first. Packet 5 with 128 values gives 05 08 0080 0200, since 4 x 128 = 512. The index counts
// values, not bytes, so it does not depend on their width.
std::string packetRequest(const std::string& header, int packet, int perPacket) {
    std::string p = header;
    p.push_back(static_cast<char>(packet));
    p.push_back(8);
    p.push_back(static_cast<char>(perPacket >> 8));
    p.push_back(static_cast<char>(perPacket & 0xFF));
    const int first = (packet - 1) * perPacket;
    p.push_back(static_cast<char>(first >> 8));
    p.push_back(static_cast<char>(first & 0xFF));
    return p;
}

TEST_F(SimProtocol, UploadedTablesReadBackPacketByPacket) {
    struct Table {
        std::uint16_t code;
        std::string header;
        int perPacket;
        int width;
    };
    // The header selects one table where a command has several; 0x0C1F has none. Values per packet
    // times width is 256 bytes in each row.
    const std::vector<Table> tables{
        {0x0C11, unhex("01"), 64, 4}, {0x0C1D, unhex("03"), 128, 2}, {0x0C1F, "", 64, 4}};
    for (const Table& t : tables) {
        SCOPED_TRACE(std::to_string(t.code));
        std::vector<std::string> values;
        // All eight packets are written before the first is read, so a packet overwriting another
        // one is noticed. The pattern starts at 31 for packet 1 and at 62 for packet 2, which
        // keeps their contents apart.
        for (int packet = 1; packet <= 8; ++packet) {
            std::string data;
            for (int i = 0; i < t.perPacket * t.width; ++i) {
                data.push_back(static_cast<char>((packet * 31 + i * 7) & 0xFF));
            }
            values.push_back(data);
            const std::string request = packetRequest(t.header, packet, t.perPacket);
            EXPECT_EQ(exchange(0, t.code, W, request + data + factoryWriteGuard()).status, 0);
        }
        for (int packet = 1; packet <= 8; ++packet) {
            const std::string request = packetRequest(t.header, packet, t.perPacket);
            const ReplyFrame reply = exchange(0, t.code, R, request);
            EXPECT_EQ(reply.status, 0);
            // A read reply repeats the request's fields ahead of the data, so the expected bytes
            // are the request followed by what was written.
            EXPECT_EQ(hex(reply.payload),
                      hex(request + values[static_cast<std::size_t>(packet - 1)]));
        }
    }
    // The dark table is read only; a packet that does not fit the layout is refused.
    const ReplyFrame dark = exchange(0, 0x0C1C, R, packetRequest(unhex("01 02"), 5, 128));
    EXPECT_EQ(dark.status, 0);
    // The two selector bytes and the six bytes from packetRequest make up the 8 ahead of the 256
    // data bytes.
    EXPECT_EQ(dark.payload.size(), 8u + 256u);
    EXPECT_EQ(exchange(0, 0x0C1C, W, packetRequest(unhex("01 02"), 5, 128)).status, 2);
    EXPECT_EQ(exchange(0, 0x0C11, R, packetRequest(unhex("01"), 9, 64)).status, 2);
    // The layout is fixed for each table: a ninth packet and 63 values instead of 64 are both
    // refused, even for a read.
    EXPECT_EQ(exchange(0, 0x0C11, R, packetRequest(unhex("01"), 2, 63)).status, 2);
}

TEST_F(SimProtocol, RefractiveAndPasEntriesReadBack) {
    // The name is written as a fixed field of 32 bytes filled up with zeros, but it reads back
    // without the filling.
    std::string name(32, '\0');
    std::copy_n("water", 5, name.begin());
    EXPECT_EQ(exchange(0, 0x0C13, W, unhex("05 000F4240 FFF0BDC0 0007A120") + name).status, 0);
    // The order differs between the directions: the index leads in the write and follows the three
    // values in the reply. The 0x0C1E entries below have no name, and their reply leaves the index
    // out.
    EXPECT_EQ(hex(exchange(0, 0x0C13, R, unhex("05")).payload),
              hex(unhex("000F4240 FFF0BDC0 0007A120 05") + "water"));
    EXPECT_EQ(exchange(0, 0x0C1E, W, unhex("02 000F4240 FFF0BDC0 0007A120")).status, 0);
    EXPECT_EQ(exchange(0, 0x0C1E, R, unhex("02")).payload, unhex("000F4240 FFF0BDC0 0007A120"));
    EXPECT_EQ(exchange(0, 0x0C1E, R, unhex("10")).status, 2);
}

TEST_F(SimProtocol, FirmwareChunksAreKeptInArrivalOrderAndReadBack) {
    std::string image;
    // 2500 bytes do not divide evenly by 1024, so the last chunk is a short one: 1024 + 1024 +
    // 452.
    for (int i = 0; i < 2500; ++i) {
        image.push_back(static_cast<char>(i * 13));
    }
    EXPECT_EQ(exchange(0, 0x0902, W).status, 0);
    for (std::size_t sent = 0; sent < image.size(); sent += 1024) {
        const std::size_t length = std::min<std::size_t>(1024, image.size() - sent);
        // Each chunk starts with its own length in two bytes, high byte first; the last one
        // carries 01C4 = 452. No position is sent, so the chunks have to go out in order.
        std::string payload{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
        EXPECT_EQ(exchange(0, 0x0903, W, payload + image.substr(sent, length)).status, 0);
    }
    // The closing request names the total size, 09C4 = 2500, and gets it back.
    EXPECT_EQ(exchange(0, 0x0904, W, unhex("000009C4")).payload, unhex("000009C4"));
    std::string readBack;
    // Chunks are read by a number counted from 0, unlike the table packets, which count from 1,
    // together with the length wanted.
    for (const std::string& request :
         {unhex("0000 0400"), unhex("0001 0400"), unhex("0002 01C4")}) {
        const ReplyFrame reply = exchange(0, 0x0905, R, request);
        // The casts matter because char may be signed: without them the low byte C4 would turn
        // negative and spoil the length. Chunk number and length take four bytes, which is why the
        // data starts at offset 4.
        const std::size_t length = (static_cast<std::uint8_t>(reply.payload[2]) << 8) |
                                   static_cast<std::uint8_t>(reply.payload[3]);
        EXPECT_EQ(reply.payload.size(), 4 + length);
        readBack += reply.payload.substr(4);
    }
    EXPECT_EQ(readBack, image);
    EXPECT_EQ(sim->controller(0).firmware().image, image);

    // Executing restarts the controller: no reply.
    client->send(address(0), 1, 0x0906, W);
    EXPECT_FALSE(client->receive(200ms));
    EXPECT_EQ(sim->controller(0).firmware().executions, 1);
}

// The payload byte of the link request is the heartbeat switch. A heartbeat is answered with
// status 0 and no payload, and link-off clears the link again.
TEST_F(SimProtocol, LinkOnOffAndHeartbeat) {
    EXPECT_EQ(exchange(0, 0x0A02, W, unhex("01")).status, 0);
    EXPECT_TRUE(sim->controller(0).linkOn());
    EXPECT_EQ(sim->controller(0).heartbeatSwitch(), 1);
    const ReplyFrame heartbeat = exchange(0, 0x0A04, W);
    EXPECT_EQ(heartbeat.status, 0);
    EXPECT_TRUE(heartbeat.payload.empty());
    EXPECT_EQ(exchange(0, 0x0A03, W).status, 0);
    EXPECT_FALSE(sim->controller(0).linkOn());
}

TEST_F(SimProtocol, RequestsWithABadCrcAreLoggedButNotServed) {
    std::string frame = SimTestClient::request(1, 0x0D20, W, unhex("00"));
    // An exclusive or with a nonzero constant changes the byte whatever its value was, so the
    // check is sure to fail.
    frame.back() = static_cast<char>(frame.back() ^ 0x55);
    client->sendRaw(address(0), frame);
    EXPECT_FALSE(client->receive(200ms));
    const auto log = sim->controller(0).frameLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_FALSE(log[0].request.crcOk);
    // The request would have set the light source to 0; the starting value 1 shows that it was not
    // carried out.
    EXPECT_EQ(sim->controller(0).record().lightSource, 1);
}

TEST_F(SimProtocol, SeveralRequestsInOneDatagramAreAllServed) {
    // The receiver has to search for the head of a frame instead of assuming one at the first
    // byte.
    std::string datagram = unhex("41");  // a stray byte before the first head
    datagram += SimTestClient::request(1, 0x0D00, R);
    datagram += SimTestClient::request(1, 0x0D20, R);
    client->sendRaw(address(0), datagram);
    std::vector<std::uint16_t> codes;
    // Replies are gathered over all datagrams that arrive, so it does not matter whether the two
    // answers travel together; their order does, as the vector comparison below requires.
    for (const auto& datagram : client->receiveFor(200ms)) {
        for (const auto& frame : SimTestClient::parse(datagram)) {
            codes.push_back(frame.code);
        }
    }
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x0D00, 0x0D20}));
}

}  // namespace

namespace {

TEST_F(SimProtocol, WaitingForAFrameSeesFramesAlreadyLoggedAndFramesStillToCome) {
    // Nothing has been sent yet, so this wait must run out and return empty.
    EXPECT_FALSE(sim->controller(0).waitForFrame(0x0D00, 50ms));
    client->send(address(0), 1, 0x0D20, R);
    // The second request leaves 100 ms later, so the wait for 0x0D00 has to catch a frame that
    // arrives while it is waiting, whereas 0x0D20 may already be in the log. The main thread
    // leaves the client alone until the join.
    std::thread later([this] {
        std::this_thread::sleep_for(100ms);
        client->send(address(0), 1, 0x0D00, R, unhex(""));
    });
    const auto first = sim->controller(0).waitForFrame(0x0D20, 1000ms);
    const auto second = sim->controller(0).waitForFrame(
        0x0D00, 1000ms, [](const zrqvsim::LoggedFrame& f) { return f.request.flag == R; });
    // Join before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // std::thread that is still joinable ends the whole program.
    later.join();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->addressed);
    EXPECT_TRUE(second->known);
    EXPECT_EQ(second->arrival, zrqvsim::Arrival::Unicast);
    EXPECT_EQ(second->sourceAddress, sim->localAddress() + ":" + std::to_string(client->port()));
    EXPECT_EQ(sim->controller(0).countFrames(0x0D00), 1u);
}

}  // namespace

namespace {

// Binds the network claim port on address: true when nobody holds it.
bool claimPortFree(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(zrqvsim::Simulator::kNetworkClaimPort);
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    // Binding fails while another socket holds the same address and port. The probe is closed at
    // once, so a successful try does not keep the port from anyone else.
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return free;
}

}  // namespace

// Test programs that play controllers themselves hold their network by a port on 127.0.K.1;
// a simulator choosing its network holds it the same way, so the two never share a network.
TEST(SimNetwork, AnAutomaticallyChosenNetworkIsHeldForTheSimulatorsLife) {
    auto sim = simtest::startSimulator(1);
    ASSERT_NE(sim, nullptr);
    const std::string local = sim->localAddress();
    EXPECT_FALSE(claimPortFree(local));
    // The first simulator is still alive here and holds its network, so the second has to settle
    // on another one.
    auto second = simtest::startSimulator(1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->localAddress(), local);
}
