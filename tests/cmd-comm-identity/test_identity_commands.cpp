// Identity and factory commands against the simulated controller: factory writes with their
// guard, the analog trimming of output 0, the unique id through the broadcast route, and what
// the SDK answers from what it already holds (serial number, firmware version, sensor model and
// range).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KVCtrlCmd.h"
#include "LoopbackAddress.h"
#include "SdkCommandTest.h"
#include "SimulatorProcess.h"
#include "zrqvsim/ReplyFrame.h"

// Compares three things: the frame that reached the simulated controller, the text of a getter's
// output and the text of the SDK's cached configuration. Readers and cache views share the
// describe overloads, so one expected text can fit both. Rows of a table work on the same
// controller and cache, so their order matters where a row leaves a value behind. Serial number,
// sensor model and range are tested apart, because they follow from the connection reply, which
// announceSerial can imitate. The last test uses its own SDK object and a simulator in a child
// process.
extern char** environ;

namespace {

using namespace sdktest;

using Read = OutcomeCall;

using Correction = ZRQVProtocolImpl::KVAnalogCorrectionSetting;
using Manual = ZRQVProtocolImpl::KVAnalogManualSetting;

// An output nobody wrote renders as 42405 42405, since each of the two values then holds the
// pattern bytes 0xA5A5.
std::string describe(const Correction& c) {
    return std::to_string(c.gain) + " " + std::to_string(c.offset);
}
// The enable value is printed as a signed number, so a byte FF shows as -1. An untouched record
// renders as -1515870811 42405.
std::string describe(const Manual& m) {
    return std::to_string(m.enable) + " " + std::to_string(m.outputCode);
}
// A serial number that uses the whole field has no terminator. strnlen therefore stops at the
// first zero byte or at the end of the field, whichever comes first.
std::string serialText(const char* serial) {
    return std::string(serial, strnlen(serial, ZRQV_SERIAL_NUMBER_LENGTH));
}
// The hardware version is one 32-bit number, so 0x01020304 prints as 16909060, while the other two
// versions print byte by byte in hex. The hex text ends with a space, which is why none is written
// before "fpga" and "sn".
std::string describe(const ZRQV_DeviceVersionInfo& v) {
    return std::to_string(v.hardwareVersion) + " sw " +
           hex(std::string(reinterpret_cast<const char*>(v.softwareVersion), 4)) + "fpga " +
           hex(std::string(reinterpret_cast<const char*>(v.fpgaVersion), 4)) + "sn " +
           serialText(v.serialNumber);
}
// The parts print in decimal here, so the 13 that reads 0D in the version record's text stays 13.
std::string describe(const ZRQV_VersionDetail& v) {
    return std::to_string(v.version[0]) + "." + std::to_string(v.version[1]) + "." +
           std::to_string(v.version[2]) + "." + std::to_string(v.version[3]);
}

ZRQV_DeviceVersionInfo versionInfo(std::int32_t hardware, std::array<std::uint8_t, 4> software,
                                   std::array<std::uint8_t, 4> fpga, const std::string& serial) {
    ZRQV_DeviceVersionInfo info{};
    info.hardwareVersion = hardware;
    std::copy(software.begin(), software.end(), info.softwareVersion);
    std::copy(fpga.begin(), fpga.end(), info.fpgaVersion);
    // string::copy writes at most the size of the field and adds no terminator. A longer serial is
    // cut, and a shorter one is followed by the zeros that the initialisation of info put there.
    serial.copy(info.serialNumber, sizeof info.serialNumber);
    return info;
}

// A serial number travels as its whole field, so the text is padded with zero bytes or cut to that
// length. The 18 characters of Z2B2401REWRITTEN19 gain one zero byte.
std::string serialBytes(const std::string& serial) {
    std::string out = serial;
    out.resize(ZRQV_SERIAL_NUMBER_LENGTH, '\0');
    return out;
}

// Software 3.1.2.13 keeps the device at a supported firmware (0.1.2.13) when it reconnects.
const ZRQV_DeviceVersionInfo kNewVersion =
    versionInfo(0x01020304, {3, 1, 2, 13}, {1, 2, 3, 4}, "Z2B2401REWRITTEN19");

// Because the record starts as the pattern, a zero in the text was written by the getter and is no
// leftover.
Read readVersion() {
    return [](ZRQVProtocolImpl& s, int id) {
        auto out = patterned<ZRQV_DeviceVersionInfo>();
        const ZRQV_ERRCODE code = s.GetDeviceVersionInfo(id, &out);
        return std::pair{code, describe(out)};
    };
}
// Output index and range are captured by value, since the reader runs after this function has
// returned.
Read readCorrection(int index, ZRQV_ANALOG_OUT_RANGE range) {
    return [index, range](ZRQVProtocolImpl& s, int id) {
        auto out = patterned<Correction>();
        const ZRQV_ERRCODE code = s.GetAnalogCorrection(id, index, range, &out);
        return std::pair{code, describe(out)};
    };
}
// The manual setting is asked for per output, with no range: the read frame carries the output
// index as its single byte.
Read readManual(int index) {
    return [index](ZRQVProtocolImpl& s, int id) {
        auto out = patterned<Manual>();
        const ZRQV_ERRCODE code = s.GetAnalogManualSetting(id, index, &out);
        return std::pair{code, describe(out)};
    };
}
// Lets a write stand in a table made for readers. Its text is always empty, so such a row rests on
// the result code and the cache view.
Read asRead(Call call) {
    return [call](ZRQVProtocolImpl& s, int id) { return std::pair{call(s, id), std::string()}; };
}

const CacheView cachedVersion = [](const ZRQV_DeviceConfig& c) { return describe(c.versionInfo); };
// The range is the index of the cache entry, which need not be the byte on the wire: 4-20 mA is
// entry 4 but travels as 10. The index is used unchecked, so pass only a range that has an entry.
CacheView cachedCorrection(int range) {
    return [range](const ZRQV_DeviceConfig& c) { return describe(c.analogCorrection[range]); };
}
// The cache holds a single manual setting, that of output 0, so this view takes no index.
const CacheView cachedManual = [](const ZRQV_DeviceConfig& c) {
    return describe(c.analogManualSetting);
};
// Joins the entries of all cached ranges into one text, so a test also notices a change to a range
// it did not ask for.
const CacheView cachedCorrections = [](const ZRQV_DeviceConfig& c) {
    std::string out;
    for (const Correction& entry : c.analogCorrection) {
        out += describe(entry) + "; ";
    }
    return out;
};

// Extends the shared fixture with a way to change the serial number the SDK holds while the
// connection stays up.
class IdentityCommands : public SdkCommandTest {
  protected:
    // Makes the controller announce a serial number as if it answered a connection request.
    void announceSerial(const std::string& serial) {
        // 0x0A01 is the code of the connection request, so the SDK takes this frame for its
        // answer. The added zero byte ends the serial text.
        const std::string frame =
            zrqvsim::ReplyFrame::build(id, 0x0A01, 0, serial + std::string(1, '\0'));
        ASSERT_TRUE(controller(0).sendRaw(frame));
        // The SDK keeps at most 19 characters, so the wait must look for the cut text; the full
        // text of a longer serial would never match.
        const std::string expected = serial.substr(0, ZRQV_SERIAL_NUMBER_LENGTH);
        // The SDK handles the frame in its own time, so the getter is polled until it hands out
        // the new text. A serial equal to the one already held would match at once and prove
        // nothing, so announce a different one on each call.
        ASSERT_TRUE(SdkSimulatorSession::waitUntil(
            [&] {
                ZRQV_SerialNumber held{};
                return sdk().GetDeviceSerialNumber(id, &held) == ZRQV_SUCCESS &&
                       serialText(held.text) == expected;
            },
            3000))
            << serial;
    }
};

// ---- Factory writes and trimming, read back through getter and cache ----

// A getter of these tables as the text its output renders to.
ReadText asText(Read read) {
    // Turns a reader's pair into a result code and a text written through the pointer, the form
    // the shared write-and-read table takes. The text is stored whatever the result is, so the
    // pointer must not be null.
    return [read](ZRQVProtocolImpl& sdk, int id, std::string* out) {
        const auto [code, text] = read(sdk, id);
        *out = text;
        return code;
    };
}

// Each row names the frame the write must send, with the guard at its end, and the frame the read
// must send, which has no guard. Corrections and manual settings start with the output index, then
// the range or enable byte, then 16-bit values with the high byte first: 1000 and 2000 travel as
// 03 E8 07 D0.
TEST_F(IdentityCommands, WriteCarriesItsPayloadAndTheGuardAndReadsBack) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The row with enable byte FF has to stay last, because the check after the loop expects the
    // controller still to hold its values.
    const std::vector<WriteReadCase> cases = {
        {"version information",
         [](ZRQVProtocolImpl& s, int id) { return s.SetDeviceVersionInfo(id, kNewVersion); },
         {0x0000, kWrite,
          guarded(bytes({1, 2, 3, 4, 3, 1, 2, 13, 1, 2, 3, 4}) +
                  serialBytes("Z2B2401REWRITTEN19"))},
         asText(readVersion()),
         "16909060 sw 03 01 02 0D fpga 01 02 03 04 sn Z2B2401REWRITTEN19",
         cachedVersion,
         {},
         Frame{0x0000, kRead, ""}},
        {"correction of the 4-20 mA range travels as range byte 10",
         [](ZRQVProtocolImpl& s, int id) {
             return s.SetAnalogCorrection(id, 0, ZRQV_ANALOG_4_20MA, Correction{1000, 2000});
         },
         {0x0B3E, kWrite, guarded(bytes({0, 10, 0x03, 0xE8, 0x07, 0xD0}))},
         asText(readCorrection(0, ZRQV_ANALOG_4_20MA)),
         "1000 2000",
         cachedCorrection(4),
         {},
         Frame{0x0B3E, kRead, bytes({0, 10})}},
        {"correction of the +/-5 V range",
         [](ZRQVProtocolImpl& s, int id) {
             // 65535 would read -1 if it were decoded as signed, and 1 would read 256 if its bytes
             // were swapped.
             return s.SetAnalogCorrection(id, 0, ZRQV_ANALOG_PM_5V, Correction{65535, 1});
         },
         {0x0B3E, kWrite, guarded(bytes({0, 2, 0xFF, 0xFF, 0x00, 0x01}))},
         asText(readCorrection(0, ZRQV_ANALOG_PM_5V)),
         "65535 1",
         cachedCorrection(2),
         {},
         Frame{0x0B3E, kRead, bytes({0, 2})}},
        {"manual output of output 0",
         [](ZRQVProtocolImpl& s, int id) {
             // 0x1234 has two different bytes, so a wrong byte order would show: 13330 in place of
             // 4660.
             return s.SetAnalogManualSetting(id, 0, Manual{ZRQV_STATE_ON, 0x1234});
         },
         {0x0B3F, kWrite, guarded(bytes({0, 1, 0x12, 0x34}))},
         asText(readManual(0)),
         "1 4660",
         cachedManual,
         {},
         Frame{0x0B3F, kRead, bytes({0})}},
        // The enable byte is signed wherever it is read, as the all-parameters block reads it:
        // the cached field does not depend on which command touched it last.
        {"manual output enable byte FF reads -1",
         [](ZRQVProtocolImpl& s, int id) {
             return s.SetAnalogManualSetting(id, 0, Manual{static_cast<ZRQV_STATE>(-1), 7});
         },
         {0x0B3F, kWrite, guarded(bytes({0, 0xFF, 0x00, 0x07}))},
         asText(readManual(0)),
         "-1 7",
         cachedManual,
         {},
         Frame{0x0B3F, kRead, bytes({0})}},
    };
    for (const WriteReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT in the runner leaves only the runner. The wrapper ends the test as well,
        // so the next row does not start from a half-finished one.
        ASSERT_NO_FATAL_FAILURE(runWriteReadCase(c));
    }
    // The block reads the same enable byte the same way.
    ASSERT_EQ(sdk().GetAllDeviceParam(id), ZRQV_SUCCESS);
    // The controller still holds enable FF and code 7 from the last row, and the block read must
    // deliver them as -1 and 7.
    EXPECT_EQ(cachedManual(sdk().GetDeviceConfig(id)), "-1 7");
}

TEST_F(IdentityCommands, UniqueIdWriteCarriesTheGuardAndCachesNothing) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Taken before the write, as the value that the cache must still hold at the end.
    const std::int32_t cached = sdk().GetDeviceConfig(id).uniqueId;
    clearFrames();
    ASSERT_EQ(sdk().SetDeviceUniqueID(id, 258), ZRQV_SUCCESS);
    const Frame sent = onlyFrame();
    EXPECT_EQ(sent.code, 0x0002);
    EXPECT_EQ(sent.flag, zrqv::kFlagWrite);
    // 258 is 0x0102, so the id travels as the four bytes 00 00 01 02, followed by the guard.
    EXPECT_EQ(hex(sent.payload), hex(guarded(bytes({0, 0, 1, 2}))));
    // The controller did take the new id, so the unchanged cache in the next check is not simply
    // the result of a refused write.
    EXPECT_EQ(controller(0).record().uniqueId, 258);
    EXPECT_EQ(sdk().GetDeviceConfig(id).uniqueId, cached);
}

// The echoed serial number is the cached record's at once; the serial number the SDK hands out
// stays the one the device gave when it last answered a connection request.
TEST_F(IdentityCommands, NewSerialNumberReachesTheSerialNumberGetterOnlyAfterReconnecting) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ZRQV_SerialNumber before{};
    ASSERT_EQ(sdk().GetDeviceSerialNumber(id, &before), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetDeviceVersionInfo(id, kNewVersion), ZRQV_SUCCESS);
    EXPECT_EQ(serialText(sdk().GetDeviceConfig(id).versionInfo.serialNumber), "Z2B2401REWRITTEN19");
    ZRQV_SerialNumber held{};
    ASSERT_EQ(sdk().GetDeviceSerialNumber(id, &held), ZRQV_SUCCESS);
    EXPECT_EQ(serialText(held.text), serialText(before.text));
    // The sensor model is derived from the serial number of the last connection, not from the
    // cached record, so it keeps its old value too: 33 is 0x21, the digits after the Z.
    ZRQV_SENSOR_MODEL model = 0;
    EXPECT_EQ(sdk().GetDeviceSensorModel(id, &model), ZRQV_SUCCESS);
    EXPECT_EQ(model, 33);  // still from "Z21..."

    // A new connection makes the controller state its serial number again, and this time it is the
    // written one.
    ASSERT_EQ(session.connect(0), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().GetDeviceSerialNumber(id, &held), ZRQV_SUCCESS);
    EXPECT_EQ(serialText(held.text), "Z2B2401REWRITTEN19");
    EXPECT_EQ(sdk().GetDeviceSensorModel(id, &model), ZRQV_SUCCESS);
    // 43 is 0x2B, the second and third characters of the new serial read as hex digits.
    EXPECT_EQ(model, 43);
}

// ---- Short replies ----

TEST_F(IdentityCommands, ShortRepliesYieldEachFieldsFallback) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Both settings get non-zero values, so a 0 in an expected text of the read rows is the
    // fallback and not data.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.analogCorrections[1] = {0x1111, 0x2222};
        r.analogManual = {1, 0x3333};
    });
    // Read before the table runs. The row with the whole echo puts the new serial number into the
    // cache, so the three rows that compare with the old one must stand before it.
    const std::string connectedSerial =
        serialText(sdk().GetDeviceConfig(id).versionInfo.serialNumber);
    const Read writeVersion =
        asRead([](ZRQVProtocolImpl& s, int id) { return s.SetDeviceVersionInfo(id, kNewVersion); });
    // Writes the 0-5 V range, cache entry 0, so this row does not touch entry 1, which the read
    // rows use.
    const Read writeCorrection = asRead([](ZRQVProtocolImpl& s, int id) {
        return s.SetAnalogCorrection(id, 0, ZRQV_ANALOG_0_5V, Correction{500, 600});
    });
    const Read writeManual = asRead([](ZRQVProtocolImpl& s, int id) {
        return s.SetAnalogManualSetting(id, 0, Manual{ZRQV_STATE_ON, 700});
    });
    // In a correction reply, bytes 2 and 3 are the gain and bytes 4 and 5 the offset. With 3 bytes
    // neither is whole, giving 0 0; with 5 the gain 0x1111, or 4369, arrives and the offset falls
    // back to 0. A manual reply has the enable byte at 1 and the code at 2 and 3, so 3 bytes give
    // 1 0.
    const std::vector<ShortReplyCase> cases = {
        {"version echo without the serial number keeps the cached one", 0x0000, zrqv::kFlagWrite,
         12, writeVersion, "", cachedVersion,
         "16909060 sw 03 01 02 0D fpga 01 02 03 04 sn " + connectedSerial},
        {"version echo cut inside the serial number keeps the cached one", 0x0000, zrqv::kFlagWrite,
         30, writeVersion, "", cachedVersion,
         "16909060 sw 03 01 02 0D fpga 01 02 03 04 sn " + connectedSerial},
        {"version echo of 5 bytes", 0x0000, zrqv::kFlagWrite, 5, writeVersion, "", cachedVersion,
         "16909060 sw 03 00 00 00 fpga 00 00 00 00 sn " + connectedSerial},
        {"whole version echo replaces the serial number", 0x0000, zrqv::kFlagWrite, 31,
         writeVersion, "", cachedVersion,
         "16909060 sw 03 01 02 0D fpga 01 02 03 04 sn Z2B2401REWRITTEN19"},
        {"correction reply of 3 bytes", 0x0B3E, zrqv::kFlagRead, 3,
         readCorrection(0, ZRQV_ANALOG_0_10V), "0 0", cachedCorrection(1), "0 0"},
        {"correction reply of 5 bytes", 0x0B3E, zrqv::kFlagRead, 5,
         readCorrection(0, ZRQV_ANALOG_0_10V), "4369 0", cachedCorrection(1), "4369 0"},
        {"whole correction reply", 0x0B3E, zrqv::kFlagRead, 6, readCorrection(0, ZRQV_ANALOG_0_10V),
         "4369 8738", cachedCorrection(1), "4369 8738"},
        {"correction echo of 4 bytes", 0x0B3E, zrqv::kFlagWrite, 4, writeCorrection, "",
         cachedCorrection(0), "500 0"},
        {"manual reply of 1 byte", 0x0B3F, zrqv::kFlagRead, 1, readManual(0), "0 0", cachedManual,
         "0 0"},
        {"manual reply of 3 bytes", 0x0B3F, zrqv::kFlagRead, 3, readManual(0), "1 0", cachedManual,
         "1 0"},
        {"manual echo of 2 bytes", 0x0B3F, zrqv::kFlagWrite, 2, writeManual, "", cachedManual,
         "1 0"},
    };
    for (const ShortReplyCase& c : cases) {
        runShortReplyCase(c);
    }
}

// ---- Refused replies leave output and cache untouched ----

TEST_F(IdentityCommands, RefusedStatusLeavesOutputAndCacheUntouched) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Set after connecting and directly in the controller, so a reply decoded in spite of its
    // status would show, for instance as 17476 for 0x4444.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.analogCorrections[4] = {0x4444, 0x5555};
        r.analogManual = {1, 0x6666};
    });
    // The correction rows compare the cached entries of all ranges, not just the one for 4-20 mA.
    // For the reads, 42405 and -1515870811 are the fill pattern and mean that the output was not
    // written.
    const std::vector<RefusalCase> cases = {
        {"version write", 0x0000, zrqv::kFlagWrite, 3, NO_ACCESS,
         asRead(
             [](ZRQVProtocolImpl& s, int id) { return s.SetDeviceVersionInfo(id, kNewVersion); }),
         "", cachedVersion},
        {"correction write", 0x0B3E, zrqv::kFlagWrite, 2, PARAM_UNACCEPTED,
         asRead([](ZRQVProtocolImpl& s, int id) {
             return s.SetAnalogCorrection(id, 0, ZRQV_ANALOG_4_20MA, Correction{1, 2});
         }),
         "", cachedCorrections},
        {"correction read", 0x0B3E, zrqv::kFlagRead, 0x12, PARAM_UNACCEPTED,
         readCorrection(0, ZRQV_ANALOG_4_20MA), "42405 42405", cachedCorrections},
        {"manual write", 0x0B3F, zrqv::kFlagWrite, 2, PARAM_UNACCEPTED,
         asRead([](ZRQVProtocolImpl& s, int id) {
             return s.SetAnalogManualSetting(id, 0, Manual{ZRQV_STATE_OFF, 9});
         }),
         "", cachedManual},
        {"manual read", 0x0B3F, zrqv::kFlagRead, 4, DEVICE_IS_BUSY, readManual(0),
         "-1515870811 42405", cachedManual},
        // Last: the simulated controller takes the new id before the fault changes the reply's
        // status, so it answers under 99 afterwards while the SDK, told of a failure, keeps 1.
        {"unique id write", 0x0002, zrqv::kFlagWrite, 3, NO_ACCESS,
         asRead([](ZRQVProtocolImpl& s, int id) { return s.SetDeviceUniqueID(id, 99); }), "",
         [](const ZRQV_DeviceConfig& c) { return std::to_string(c.uniqueId); }},
    };
    for (const RefusalCase& c : cases) {
        runRefusalCase(c);
    }
}

// A correction range without a cache entry is asked for as it is; an accepted reply is neither
// kept nor copied out.
TEST_F(IdentityCommands, CorrectionOfAnUnknownRangeIsSentButNotKept) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Covers all cached ranges, so an entry changed by mistake shows, whichever range it belongs
    // to.
    const std::string before = cachedCorrections(sdk().GetDeviceConfig(id));
    // The cast makes a range that has no cache entry. Unlike the output index, the range is not
    // checked before the frame goes out.
    const Read read = readCorrection(0, static_cast<ZRQV_ANALOG_OUT_RANGE>(7));

    clearFrames();
    const auto [refused, untouched] = read(sdk(), id);
    EXPECT_EQ(refused, PARAM_UNACCEPTED);  // the controller knows no range 7
    EXPECT_EQ(untouched, "42405 42405");
    EXPECT_EQ(hex(onlyFrame().payload), "00 07 ");

    // Accepted after all: result 0, and still nothing kept.
    controller(0).setFault(0x0B3E, once(replyStatus(0)), zrqv::kFlagRead);
    // The same reader starts from a fresh pattern, and the fault turns the status of this one
    // reply into 0.
    const auto [accepted, output] = read(sdk(), id);
    EXPECT_EQ(accepted, ZRQV_SUCCESS);
    // For such a range a result of 0 does not mean that the output was filled: it still holds the
    // pattern.
    EXPECT_EQ(output, "42405 42405");
    EXPECT_EQ(cachedCorrections(sdk().GetDeviceConfig(id)), before);
}

// A write for output 1 goes out and is accepted, but the one cached manual setting belongs to
// output 0 and must not be replaced by it.
TEST_F(IdentityCommands, ManualSettingOfAnotherOutputIsSentButNotCached) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const std::string cached = describe(sdk().GetDeviceConfig(id).analogManualSetting);
    clearFrames();
    EXPECT_EQ(sdk().SetAnalogManualSetting(id, 1, Manual{ZRQV_STATE_ON, 0x0102}), ZRQV_SUCCESS);
    // Output 1, enable 1, then 0x0102 as the bytes 01 02, with the guard behind them.
    EXPECT_EQ(hex(onlyFrame().payload), hex(guarded(bytes({1, 1, 1, 2}))));
    EXPECT_EQ(describe(sdk().GetDeviceConfig(id).analogManualSetting), cached);
}

// ---- Checks made without the controller ----

struct RefusedCallCase {
    const char* name;
    Call call;
    // ZRQV_SUCCESS is a marker here and not an expected result: the loop then does not call the
    // connected device.
    ZRQV_ERRCODE connected;  // for the connected device
    ZRQV_ERRCODE unknown;    // for an id the SDK never saw
};

// Rows with the same code in both columns show that the argument is checked before the id: output
// 1 of an unknown device gives OUT_OF_VALID_RANGE, not DEVICE_NOT_EXIST.
TEST_F(IdentityCommands, RefusedArgumentsAndUnknownIdsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The manual write of output 1 carries no check of the output index, unlike the manual read:
    // for an unknown id it gets as far as DEVICE_NOT_EXIST.
    const std::vector<RefusedCallCase> cases = {
        {"unique id -1", [](ZRQVProtocolImpl& s, int id) { return s.SetDeviceUniqueID(id, -1); },
         INVALID_ARG, INVALID_ARG},
        {"correction read of output 1",
         [](ZRQVProtocolImpl& s, int id) {
             return s.GetAnalogCorrection(id, 1, ZRQV_ANALOG_0_5V, nullptr);
         },
         OUT_OF_VALID_RANGE, OUT_OF_VALID_RANGE},
        {"correction read of output -1",
         [](ZRQVProtocolImpl& s, int id) {
             return s.GetAnalogCorrection(id, -1, ZRQV_ANALOG_0_5V, nullptr);
         },
         OUT_OF_VALID_RANGE, OUT_OF_VALID_RANGE},
        {"correction write of output 1",
         [](ZRQVProtocolImpl& s, int id) {
             return s.SetAnalogCorrection(id, 1, ZRQV_ANALOG_0_5V, Correction{1, 1});
         },
         OUT_OF_VALID_RANGE, OUT_OF_VALID_RANGE},
        {"manual read of output 1",
         [](ZRQVProtocolImpl& s, int id) { return s.GetAnalogManualSetting(id, 1, nullptr); },
         OUT_OF_VALID_RANGE, OUT_OF_VALID_RANGE},
        {"version write to an unknown id",
         [](ZRQVProtocolImpl& s, int id) { return s.SetDeviceVersionInfo(id, kNewVersion); },
         ZRQV_SUCCESS, DEVICE_NOT_EXIST},
        {"unique id write to an unknown id",
         [](ZRQVProtocolImpl& s, int id) { return s.SetDeviceUniqueID(id, 5); }, ZRQV_SUCCESS,
         DEVICE_NOT_EXIST},
        {"correction read from an unknown id",
         [](ZRQVProtocolImpl& s, int id) {
             return s.GetAnalogCorrection(id, 0, ZRQV_ANALOG_0_5V, nullptr);
         },
         ZRQV_SUCCESS, DEVICE_NOT_EXIST},
        {"manual write of output 1 to an unknown id",
         [](ZRQVProtocolImpl& s, int id) {
             return s.SetAnalogManualSetting(id, 1, Manual{ZRQV_STATE_OFF, 0});
         },
         ZRQV_SUCCESS, DEVICE_NOT_EXIST},
    };
    for (const RefusedCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearFrames();
        EXPECT_EQ(c.call(sdk(), kUnknownId), c.unknown);
        EXPECT_TRUE(frames().empty());
        // Calls with acceptable arguments must be kept from the connected device, because they
        // would send a frame; the unique id write would even give it the id 5.
        if (c.connected != ZRQV_SUCCESS) {
            EXPECT_EQ(c.call(sdk(), id), c.connected);
            EXPECT_TRUE(frames().empty());
        }
    }
}

// ---- The unique id is asked through the broadcast route ----

TEST_F(IdentityCommands, UniqueIdReadGoesThroughTheBroadcastRoute) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The broadcast route's receiver is never connected by discovery, so the read is refused
    // by the id check as it stands.
    std::int32_t uniqueId = 12345;
    clearFrames();
    EXPECT_EQ(sdk().GetDeviceUniqueID(&uniqueId), DEVICE_NOT_CONNECTED);
    EXPECT_TRUE(frames().empty());
    // A refused read must leave the caller's variable alone, so the value set above is still
    // there.
    EXPECT_EQ(uniqueId, 12345);

    // Routed straight at the controller, the read reaches it under id -1.
    ASSERT_TRUE(sdk().addDeviceManually(-1, session.addressKey(0), true));
    // The read answers the caller only; the cached unique id of the connected device must be the
    // same afterwards.
    const std::int32_t cached = sdk().GetDeviceConfig(id).uniqueId;
    clearFrames();
    EXPECT_EQ(sdk().GetDeviceUniqueID(&uniqueId), ZRQV_SUCCESS);
    EXPECT_EQ(uniqueId, controller(0).record().uniqueId);
    const Frame sent = onlyFrame();
    // The frame carries the id of the route it was sent through, which is -1, and the controller
    // answers it all the same.
    EXPECT_EQ(sent.deviceId, -1);
    EXPECT_EQ(sent.code, 0x0002);
    EXPECT_EQ(sent.flag, zrqv::kFlagRead);
    EXPECT_EQ(sent.payload, "");
    EXPECT_EQ(sdk().GetDeviceConfig(id).uniqueId, cached);

    controller(0).setFault(0x0002, once(truncatedReply(3)), zrqv::kFlagRead);
    // Three of the four bytes arrive, so the value falls back to 0 while the result is still
    // success. A caller cannot tell this 0 from a real one by the code.
    EXPECT_EQ(sdk().GetDeviceUniqueID(&uniqueId), ZRQV_SUCCESS);
    EXPECT_EQ(uniqueId, 0);
    // A null output is accepted here too, and the fault set above was meant for the previous read
    // only.
    EXPECT_EQ(sdk().GetDeviceUniqueID(nullptr), ZRQV_SUCCESS);
}

// ---- What the SDK answers without a command ----

TEST_F(IdentityCommands, SerialNumberAndFirmwareVersionComeFromTheLastConnection) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    clearFrames();
    // Starting from the pattern makes the comparison below cover the zeros behind the text as
    // well: the getter has to write the whole field.
    ZRQV_SerialNumber serial = patterned<ZRQV_SerialNumber>();
    ASSERT_EQ(sdk().GetDeviceSerialNumber(id, &serial), ZRQV_SUCCESS);
    const std::string expected = controller(0).record().serialText();
    EXPECT_EQ(hex(std::string(serial.text, sizeof serial.text)), hex(serialBytes(expected)));
    EXPECT_EQ(describe(sdk().GetFirmwareVersion(id)), "0.1.2.13");
    EXPECT_EQ(sdk().GetDeviceSerialNumber(id, nullptr), ZRQV_SUCCESS);
    // GetDeviceInfo reports success but neither fills the list nor sends a frame, so the two
    // values put in must come back unchanged.
    std::vector<std::int32_t> list{4, 5};
    EXPECT_EQ(sdk().GetDeviceInfo(list, 2), ZRQV_SUCCESS);
    EXPECT_EQ(list, (std::vector<std::int32_t>{4, 5}));
    // Covers each call since clearFrames: serial number, firmware version and device list were
    // answered without asking the controller.
    EXPECT_TRUE(frames().empty());

    // Unknown: -6 and 0.0.0.0, the output left alone.
    ZRQV_SerialNumber untouched = patterned<ZRQV_SerialNumber>();
    EXPECT_EQ(sdk().GetDeviceSerialNumber(kUnknownId, &untouched), DEVICE_NOT_EXIST);
    // Where char is signed, the pattern byte would be a negative number; the cast makes it
    // comparable as a byte.
    EXPECT_EQ(static_cast<std::uint8_t>(untouched.text[0]), kPattern);
    EXPECT_EQ(describe(sdk().GetFirmwareVersion(kUnknownId)), "0.0.0.0");

    // Known but disconnected: what the last connection recorded.
    ASSERT_EQ(sdk().SetConnectionOff(id), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().GetDeviceSerialNumber(id, &serial), ZRQV_SUCCESS);
    EXPECT_EQ(serialText(serial.text), expected);
    EXPECT_EQ(describe(sdk().GetFirmwareVersion(id)), "0.1.2.13");
    ZRQV_MeasureRange range{};
    EXPECT_EQ(sdk().GetDeviceSensorRange(id, &range), ZRQV_SUCCESS);
    // 5 is the upper limit for serial numbers that begin with Z21, which the default simulated
    // controller has.
    EXPECT_EQ(range.maximum, 5);
}

TEST_F(IdentityCommands, SerialNumberTextIsCutTo19Characters) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // This serial has 25 characters, six more than the field holds.
    ASSERT_NO_FATAL_FAILURE(announceSerial("Z2B4567890123456789ABCDEF"));
    ZRQV_SerialNumber serial{};
    ASSERT_EQ(sdk().GetDeviceSerialNumber(id, &serial), ZRQV_SUCCESS);
    // Built from the size of the field, because 19 characters fill it and leave no terminator to
    // stop at.
    EXPECT_EQ(std::string(serial.text, sizeof serial.text), "Z2B4567890123456789");
}

struct SensorCase {
    std::string serial;
    ZRQV_ERRCODE result;
    ZRQV_SENSOR_MODEL model;  // the pattern when the output stays untouched
    // The expected maximum, with the minimum its negative. It is 0 for a model without a listed
    // range and for a serial that yields no model.
    double halfRange;
};

// The model is the second and third characters read as hex digits: 2B gives 43, 1A gives 26, ff
// gives 255. Lower case counts, and the first character need not be Z. G is no hex digit and "Z2"
// is too short, so those give CMD_FAILED.
TEST_F(IdentityCommands, SensorModelAndRangeFollowSerialNumberDigits) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const ZRQV_SENSOR_MODEL untouched = patterned<ZRQV_SENSOR_MODEL>();
    // The rows Z1A and Xff show that a model can be valid and still have no range: the result is
    // success and both limits are 0.
    const std::vector<SensorCase> cases = {
        {"Z2B2401", ZRQV_SUCCESS, 43, 0.8},    {"Z212401", ZRQV_SUCCESS, 33, 5},
        {"Z222401", ZRQV_SUCCESS, 34, 15},     {"Z232401", ZRQV_SUCCESS, 35, 40},
        {"Z242401", ZRQV_SUCCESS, 36, 100},    {"Z252401", ZRQV_SUCCESS, 37, 250},
        {"Z262401", ZRQV_SUCCESS, 38, 650},    {"Z272401", ZRQV_SUCCESS, 39, 50},
        {"Z282401", ZRQV_SUCCESS, 40, 500},    {"Z292401", ZRQV_SUCCESS, 41, 1000},
        {"Z2A2401", ZRQV_SUCCESS, 42, 1},      {"Z2b2401", ZRQV_SUCCESS, 43, 0.8},
        {"Z1A2401", ZRQV_SUCCESS, 26, 0},      {"Xff", ZRQV_SUCCESS, 255, 0},
        {"ZG12401", CMD_FAILED, untouched, 0}, {"Z2G2401", CMD_FAILED, untouched, 0},
        {"Z2", CMD_FAILED, untouched, 0},      {"", CMD_FAILED, untouched, 0},
    };
    for (const SensorCase& c : cases) {
        SCOPED_TRACE("serial \"" + c.serial + "\"");
        ASSERT_NO_FATAL_FAILURE(announceSerial(c.serial));
        ZRQV_SENSOR_MODEL model = untouched;
        EXPECT_EQ(sdk().GetDeviceSensorModel(id, &model), c.result);
        EXPECT_EQ(model, c.model);
        // No row expects a limit of 7, so both limits must have been written even when the call
        // fails. On failure the model output stays as it was, while the range is set to 0.
        ZRQV_MeasureRange range{7, 7};
        EXPECT_EQ(sdk().GetDeviceSensorRange(id, &range), c.result);
        // For a half range of 0 this compares with -0.0, which equals 0.
        EXPECT_EQ(range.minimum, -c.halfRange);
        EXPECT_EQ(range.maximum, c.halfRange);
        // The range output may be null; the result code still tells whether the serial number
        // could be read.
        EXPECT_EQ(sdk().GetDeviceSensorRange(id, nullptr), c.result);
    }
    ZRQV_MeasureRange range{7, 7};
    EXPECT_EQ(sdk().GetDeviceSensorRange(kUnknownId, &range), DEVICE_NOT_EXIST);
    // An unknown id clears the range as well, whereas the serial number getter leaves its output
    // alone in that case.
    EXPECT_EQ(range.minimum, 0);
    EXPECT_EQ(range.maximum, 0);
}

// ---- A controller that expects another guard refuses every factory write ----

#ifdef ZRQV_SIM_PROGRAM
TEST(FactoryWriteGuard, ControllerWithAnotherGuardRefusesEveryFactoryWrite) {
    std::string otherGuard = factoryWriteGuard();
    // Picks a letter that is sure to differ from the last one. The length stays the same, so the
    // two guards differ in content alone.
    otherGuard.back() = otherGuard.back() == 'A' ? 'B' : 'A';
    // The simulator program in a child process with its own guard setting: the in-process
    // simulator shares this process's guard, so only a separate process can disagree with the
    // SDK.
    SimulatorProcess simulator;
    std::string output;
    // The child gets its guard through its environment, which leaves the guard of this process as
    // it is. The collected output is printed only if the start fails.
    ASSERT_TRUE(simulator.start(ZRQV_SIM_PROGRAM, {"--devices", "1"}, 1, 10000, &output,
                                {"ZRQV_FACTORY_WRITE_GUARD=" + otherGuard}))
        << output;
    // The simulator says which 127.0.x network it uses. The SDK takes host 1 there and looks for
    // the controller at host 2.
    const std::string net = "127.0." + std::to_string(simulator.network()) + ".";

    ZRQVProtocolImpl sdk;
    sdk.printCommands = false;
    sdk.BindLocalAddress(loopback::parseAddress(net + "1"));
    const int localPort = loopback::freeUdpPort(net + "1");
    ASSERT_GT(localPort, 0);
    ASSERT_EQ(sdk.OpenConnectionEthernet(localPort), ZRQV_SUCCESS);
    const ZRQV_IPAddr address = loopback::parseAddress(net + "2");
    // -1 stands for not found, so the query must have replaced it before the id is used.
    int id = -1;
    sdk.QueryIDFromDevice(&address, 1, &id);
    ASSERT_NE(id, -1);
    ASSERT_EQ(sdk.SetConnectionOn(id), ZRQV_SUCCESS);

    // Taken after connecting, so the comparison at the end sees only the effect of the four
    // refused writes.
    const ZRQV_DeviceConfig before = sdk.GetDeviceConfig(id);
    EXPECT_EQ(sdk.SetDeviceVersionInfo(id, kNewVersion), NO_ACCESS);
    // Had the controller accepted this, it would answer under 258 and the calls after it would go
    // to an id it no longer has.
    EXPECT_EQ(sdk.SetDeviceUniqueID(id, 258), NO_ACCESS);
    EXPECT_EQ(sdk.SetAnalogCorrection(id, 0, ZRQV_ANALOG_0_5V, Correction{1, 2}), NO_ACCESS);
    EXPECT_EQ(sdk.SetAnalogManualSetting(id, 0, Manual{ZRQV_STATE_ON, 3}), NO_ACCESS);
    const ZRQV_DeviceConfig after = sdk.GetDeviceConfig(id);
    EXPECT_EQ(describe(after.versionInfo), describe(before.versionInfo));
    EXPECT_EQ(cachedCorrections(after), cachedCorrections(before));
    EXPECT_EQ(describe(after.analogManualSetting), describe(before.analogManualSetting));
    // Writes without the guard still go through.
    EXPECT_EQ(sdk.SetModbusSlaveAddr(id, 9), ZRQV_SUCCESS);
    // Closed by hand, because no fixture looks after this SDK object.
    sdk.CloseConnectionPort();
}
#endif

}  // namespace
