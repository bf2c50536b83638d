// Communication settings commands against the simulated controller: what goes on the wire, what
// comes back through the getter and the cached configuration, the fallbacks of short replies,
// refusals that must leave the cache alone, and the checks that keep a frame from being sent.

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KVCtrlCmd.h"
#include "SdkCommandTest.h"

namespace {

using namespace sdktest;

// A getter call: its result and its output rendered as text.
using Read = OutcomeCall;

// Drives the settings through small callables kept in tables. A reader calls a getter and returns
// its result code with the output as text; a cache view renders the same setting from the SDK's
// cached configuration. Both render alike, so one expected text can serve for the getter and the
// cache. Loops and shared case runners play the rows of a table against one simulated controller,
// so a row starts from what earlier rows left in the controller and the cache. Where frames are
// counted, the frame log is cleared first, so that setup and earlier calls stay out of the count.
std::string macText(const ZRQV_MACAddress& mac) {
    return hex(std::string(reinterpret_cast<const char*>(mac.bytes), sizeof mac.bytes));
}

Read readEthernet() {
    return [](ZRQVProtocolImpl& sdk, int id) {
        auto out = patterned<ZRQV_EthernetParam>();
        const ZRQV_ERRCODE code = sdk.GetEthernetParam(id, &out);
        return std::pair{code, describe(out)};
    };
}
// The enum is rendered as its number. Left untouched, its four pattern bytes read 0xA5A5A5A5,
// which as a signed value is -1515870811, the text the refusal table expects.
Read readBaudRate() {
    return [](ZRQVProtocolImpl& sdk, int id) {
        auto out = patterned<ZRQV_BAUD_RATE>();
        const ZRQV_ERRCODE code = sdk.GetSerialBaudRate(id, &out);
        return std::pair{code, std::to_string(out)};
    };
}
// std::to_string promotes the byte to int, so an untouched 0xA5 comes out as the digits 165 and
// not as a character.
Read readModbus() {
    return [](ZRQVProtocolImpl& sdk, int id) {
        auto out = patterned<std::uint8_t>();
        const ZRQV_ERRCODE code = sdk.GetModbusSlaveAddr(id, &out);
        return std::pair{code, std::to_string(out)};
    };
}
// Rendering the state as a number keeps values other than on and off visible: an empty reply gives
// -1, an untouched output -1515870811.
Read readRS485() {
    return [](ZRQVProtocolImpl& sdk, int id) {
        auto out = patterned<ZRQV_STATE>();
        const ZRQV_ERRCODE code = sdk.GetRS485ResistanceEnable(id, &out);
        return std::pair{code, std::to_string(out)};
    };
}
// A reply of 5 bytes leaves this output as it was, so the expected text of that row is the fill
// pattern, where the other readers show a fallback value.
Read readMac() {
    return [](ZRQVProtocolImpl& sdk, int id) {
        auto out = patterned<ZRQV_MACAddress>();
        const ZRQV_ERRCODE code = sdk.GetMacAddress(id, &out);
        return std::pair{code, macText(out)};
    };
}
// An empty reply gives -1 and an untouched output -1515870811, so the text tells a fallback from a
// getter that wrote nothing.
Read readMacSource() {
    return [](ZRQVProtocolImpl& sdk, int id) {
        auto out = patterned<ZRQV_MAC_ADDR_SOURCE>();
        const ZRQV_ERRCODE code = sdk.GetMacAddressSource(id, &out);
        return std::pair{code, std::to_string(out)};
    };
}
// The fallback of this unsigned byte is 255, which stays distinct from the untouched pattern, 165.
Read readBranch() {
    return [](ZRQVProtocolImpl& sdk, int id) {
        auto out = patterned<std::uint8_t>();
        const ZRQV_ERRCODE code = sdk.GetBranchVersionInfo(id, &out);
        return std::pair{code, std::to_string(out)};
    };
}

// Uses the same describe as readEthernet, so a row can state one text for the getter and for the
// cache.
const CacheView cachedEthernet = [](const ZRQV_DeviceConfig& c) {
    return describe(c.ethernetParam);
};
// Prints the field at its full width, so sign extension shows: a received byte 0x80 must appear
// here as -128, as it does in the getter.
const CacheView cachedBaudRate = [](const ZRQV_DeviceConfig& c) {
    return std::to_string(c.baudRate);
};
// Unlike the baud rate, this value is unsigned in the cache too: byte 0x80 must read 128.
const CacheView cachedModbus = [](const ZRQV_DeviceConfig& c) {
    return std::to_string(c.modbusSlaveAddr);
};
// An empty reply has to leave -1 here, so the cache shows neither on nor off after it.
const CacheView cachedRS485 = [](const ZRQV_DeviceConfig& c) {
    return std::to_string(c.rs485ResistanceEnable);
};

// The initialiser runs address, gateway, mask, while the payload carries address, mask, gateway.
// The three values differ, so two fields swapped on either path would show.
const ZRQV_EthernetParam kNewNetwork{ip(10, 0, 0, 5), ip(10, 0, 0, 1), ip(255, 0, 0, 0)};
const ZRQV_MACAddress kNewMac{{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}};

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class CommCommands : public SdkCommandTest {};

// ---- A write, read back through its getter and through the cached configuration ----

struct WriteReadCase {
    // Goes into SCOPED_TRACE, so a failed check names the row it belongs to.
    const char* name;
    // Expected in the write frame and in the read frame alike; the flag is what tells the two
    // apart.
    std::uint16_t code;
    Call write;  // null: the parameter is read only
    // Raw bytes; both sides are turned into hex text for the comparison, so a mismatch prints
    // readably.
    std::string writePayload;
    Read read;
    // Compared with the getter's text and, where there is a cache view, with the cache after the
    // write and again after the read. The view and the reader must therefore render a value alike.
    std::string expected;
    CacheView cached;  // null: the parameter is not cached
    // Runs before the calls of the row. The read-only parameter needs it, because no write can put
    // a known value into the controller.
    RecordChange prepare = nullptr;
};

// Each row writes, checks the frame and the cache, then reads and checks the frame, the output and
// the cache again. The rows follow each other on one controller and leave their values behind:
// Modbus address 1 is stored first, then 247 replaces it.
TEST_F(CommCommands, WriteGoesOutAsItsPayloadAndReadsBackThroughGetterAndCache) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The Modbus rows write both limits of the accepted range, 1 and 247; the values just outside
    // it have a test of their own further down.
    const std::vector<WriteReadCase> cases = {
        {"Ethernet parameters travel as address, mask, gateway", 0x0A10,
         [](ZRQVProtocolImpl& s, int id) { return s.SetEthernetParam(id, kNewNetwork); },
         bytes({0x0A, 0, 0, 5, 0xFF, 0, 0, 0, 0x0A, 0, 0, 1}), readEthernet(),
         "10.0.0.5 gw 10.0.0.1 mask 255.0.0.0", cachedEthernet},
        {"baud rate code", 0x0A18,
         [](ZRQVProtocolImpl& s, int id) { return s.SetSerialBaudRate(id, ZRQV_BAUD_38400); },
         bytes({2}), readBaudRate(), "2", cachedBaudRate},
        {"baud rate code outside the named ones is sent unchecked", 0x0A18,
         [](ZRQVProtocolImpl& s, int id) {
             return s.SetSerialBaudRate(id, static_cast<ZRQV_BAUD_RATE>(7));
         },
         bytes({7}), readBaudRate(), "7", cachedBaudRate},
        {"lowest Modbus address", 0x0A19,
         [](ZRQVProtocolImpl& s, int id) { return s.SetModbusSlaveAddr(id, 1); }, bytes({1}),
         readModbus(), "1", cachedModbus},
        {"highest Modbus address", 0x0A19,
         [](ZRQVProtocolImpl& s, int id) { return s.SetModbusSlaveAddr(id, 247); }, bytes({0xF7}),
         readModbus(), "247", cachedModbus},
        {"RS-485 termination on", 0x0A1A,
         [](ZRQVProtocolImpl& s, int id) { return s.SetRS485ResistanceEnable(id, ZRQV_STATE_ON); },
         bytes({1}), readRS485(), "1", cachedRS485},
        {"MAC address in record order", 0x0A1B,
         [](ZRQVProtocolImpl& s, int id) { return s.SetMacAddress(id, kNewMac); },
         bytes({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}), readMac(), "02 11 22 33 44 55 ", nullptr},
        {"MAC address source", 0x0A1C,
         [](ZRQVProtocolImpl& s, int id) {
             return s.SetMacAddressSource(id, ZRQV_MAC_FROM_SETTING);
         },
         bytes({2}), readMacSource(), "2", nullptr},
        {"branch version",
         0x0A1D,
         nullptr,
         {},
         readBranch(),
         "7",
         nullptr,
         [](zrqvsim::ControllerRecord& r) { r.branchVersion = 7; }},
    };
    for (const WriteReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes the controller directly and not through the SDK, so the read that follows has to
        // fetch the value.
        if (c.prepare) {
            controller(0).updateRecord(c.prepare);
        }
        if (c.write) {
            // Drops the frames of the connection setup and of the previous row, since onlyFrame
            // expects exactly one.
            clearFrames();
            // An ASSERT, because after a failed write the remaining comparisons of the row would
            // say nothing.
            ASSERT_EQ(c.write(sdk(), id), ZRQV_SUCCESS);
            const Frame sent = onlyFrame();
            EXPECT_EQ(sent.code, c.code);
            EXPECT_EQ(sent.flag, zrqv::kFlagWrite);
            EXPECT_EQ(hex(sent.payload), hex(c.writePayload));
            if (c.cached) {
                // Checked before the getter is called, so the value must have been cached by the
                // write itself.
                EXPECT_EQ(c.cached(sdk().GetDeviceConfig(id)), c.expected) << "after the write";
            }
        }
        // Cleared once more, or the frame of the write would be counted along with that of the
        // read.
        clearFrames();
        const auto [code, output] = c.read(sdk(), id);
        EXPECT_EQ(code, ZRQV_SUCCESS);
        EXPECT_EQ(output, c.expected);
        const Frame sent = onlyFrame();
        EXPECT_EQ(sent.code, c.code);
        EXPECT_EQ(sent.flag, zrqv::kFlagRead);
        // These parameters are asked for by code alone; the read frame carries no argument.
        EXPECT_EQ(sent.payload, "");
        if (c.cached) {
            EXPECT_EQ(c.cached(sdk().GetDeviceConfig(id)), c.expected) << "after the read";
        }
    }
}

TEST_F(CommCommands, NewEthernetParametersLeaveTheDeviceRouteAlone) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    ASSERT_EQ(sdk().SetEthernetParam(id, kNewNetwork), ZRQV_SUCCESS);
    // Still answered at the old address: the route of the id did not move to 10.0.0.5.
    ZRQV_EthernetParam read{};
    EXPECT_EQ(sdk().GetEthernetParam(id, &read), ZRQV_SUCCESS);
    // The new values must have been stored all the same: the record started zeroed, so equality
    // means that the reply delivered them.
    EXPECT_EQ(describe(read), describe(kNewNetwork));
}

// A null output does not turn a getter into a no-op: it still has to do the exchange and keep the
// reply.
TEST_F(CommCommands, NullOutputStillSendsAndRefreshesTheCache) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // Set in the controller behind the SDK's back, so the cache can show these values only if the
    // calls below decode their replies.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.baudRate = 1;
        r.modbusAddress = 42;
        r.rs485Termination = 1;
        r.ipAddress = {192, 168, 7, 9};
    });
    clearFrames();
    EXPECT_EQ(sdk().GetSerialBaudRate(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetModbusSlaveAddr(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetRS485ResistanceEnable(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetEthernetParam(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetMacAddress(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetMacAddressSource(id, nullptr), ZRQV_SUCCESS);
    EXPECT_EQ(sdk().GetBranchVersionInfo(id, nullptr), ZRQV_SUCCESS);
    // Seven getters, one frame each. For the MAC address, its source and the branch version, this
    // count and the result codes are the whole check.
    EXPECT_EQ(frames().size(), 7u);
    const ZRQV_DeviceConfig config = sdk().GetDeviceConfig(id);
    EXPECT_EQ(config.baudRate, 1);
    EXPECT_EQ(config.modbusSlaveAddr, 42);
    EXPECT_EQ(config.rs485ResistanceEnable, 1);
    EXPECT_EQ(describe(config.ethernetParam.address), "192.168.7.9");
}

// ---- Short replies: each field that did not arrive takes its fallback ----

TEST_F(CommCommands, ShortRepliesYieldEachFieldsFallback) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const RecordChange network = [](zrqvsim::ControllerRecord& r) {
        r.ipAddress = {192, 168, 1, 100};
        r.subnetMask = {255, 255, 255, 0};
        r.gateway = {192, 168, 1, 1};
    };
    // 0x80 has its top bit set and so tells signed from unsigned decoding: the baud rate must read
    // -128, the Modbus address 128.
    const RecordChange signBit = [](zrqvsim::ControllerRecord& r) {
        r.baudRate = 0x80;
        r.modbusAddress = 0x80;
    };
    // A write has no output, so its text stays empty and the row rests on what the cache holds
    // afterwards.
    const Read writeNetwork = [](ZRQVProtocolImpl& s, int id) {
        return std::pair{s.SetEthernetParam(id, kNewNetwork), std::string()};
    };
    // The argument is 99 but the cut echo carries no byte, so a cached 0 proves that the SDK keeps
    // what the device echoed and not what it was asked to write.
    const Read writeModbus = [](ZRQVProtocolImpl& s, int id) {
        return std::pair{s.SetModbusSlaveAddr(id, 99), std::string()};
    };
    const std::vector<ShortReplyCase> cases = {
        {"whole Ethernet reply", 0x0A10, zrqv::kFlagRead, 12, network, readEthernet(),
         "192.168.1.100 gw 192.168.1.1 mask 255.255.255.0", cachedEthernet,
         "192.168.1.100 gw 192.168.1.1 mask 255.255.255.0"},
        {"Ethernet reply without the gateway's last byte", 0x0A10, zrqv::kFlagRead, 11, network,
         readEthernet(), "192.168.1.100 gw 0.0.0.0 mask 255.255.255.0", cachedEthernet,
         "192.168.1.100 gw 0.0.0.0 mask 255.255.255.0"},
        {"Ethernet reply of 6 bytes", 0x0A10, zrqv::kFlagRead, 6, network, readEthernet(),
         "192.168.1.100 gw 0.0.0.0 mask 0.0.0.0", cachedEthernet,
         "192.168.1.100 gw 0.0.0.0 mask 0.0.0.0"},
        {"empty Ethernet reply", 0x0A10, zrqv::kFlagRead, 0, network, readEthernet(),
         "0.0.0.0 gw 0.0.0.0 mask 0.0.0.0", cachedEthernet, "0.0.0.0 gw 0.0.0.0 mask 0.0.0.0"},
        {"Ethernet echo of 4 bytes", 0x0A10, zrqv::kFlagWrite, 4, nullptr, writeNetwork, "",
         cachedEthernet, "10.0.0.5 gw 0.0.0.0 mask 0.0.0.0"},
        {"empty baud rate reply", 0x0A18, zrqv::kFlagRead, 0, nullptr, readBaudRate(), "-1",
         cachedBaudRate, "-1"},
        {"baud rate byte 0x80 is sign-extended", 0x0A18, zrqv::kFlagRead, 1, signBit,
         readBaudRate(), "-128", cachedBaudRate, "-128"},
        {"empty Modbus reply", 0x0A19, zrqv::kFlagRead, 0, nullptr, readModbus(), "0", cachedModbus,
         "0"},
        {"Modbus byte 0x80 is unsigned", 0x0A19, zrqv::kFlagRead, 1, signBit, readModbus(), "128",
         cachedModbus, "128"},
        {"empty Modbus echo caches 0, not the argument", 0x0A19, zrqv::kFlagWrite, 0, nullptr,
         writeModbus, "", cachedModbus, "0"},
        {"empty RS-485 reply", 0x0A1A, zrqv::kFlagRead, 0, nullptr, readRS485(), "-1", cachedRS485,
         "-1"},
        {"MAC reply of 5 bytes leaves the output as it was", 0x0A1B, zrqv::kFlagRead, 5, nullptr,
         readMac(), "A5 A5 A5 A5 A5 A5 ", nullptr, ""},
        {"empty MAC source reply", 0x0A1C, zrqv::kFlagRead, 0, nullptr, readMacSource(), "-1",
         nullptr, ""},
        {"empty branch version reply", 0x0A1D, zrqv::kFlagRead, 0, nullptr, readBranch(), "255",
         nullptr, ""},
    };
    for (const ShortReplyCase& c : cases) {
        runShortReplyCase(c);
    }
}

// ---- Refused replies: the code of the status, the output and the cache untouched ----

TEST_F(CommCommands, RefusedStatusLeavesOutputAndCacheUntouched) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The controller holds other values than the cache, so any decode would show.
    controller(0).updateRecord([](zrqvsim::ControllerRecord& r) {
        r.ipAddress = {192, 168, 3, 3};
        r.baudRate = 0;
        r.modbusAddress = 200;
        r.rs485Termination = 1;
        r.macSource = 1;
        r.branchVersion = 9;
    });
    // Gives a write the shape of a reader, so both fit one table. The call is captured by value
    // because the returned lambda outlives this one.
    const auto write = [](Call call) {
        return [call](ZRQVProtocolImpl& s, int id) {
            return std::pair{call(s, id), std::string()};
        };
    };
    // The expected outputs of the reads are the fill pattern in each type's rendering: 165 for a
    // byte, -1515870811 for an enum, A5 in hex. Rows without a cache view pass nullptr in the last
    // column.
    const std::vector<RefusalCase> cases = {
        {"Ethernet read", 0x0A10, zrqv::kFlagRead, 2, PARAM_UNACCEPTED, readEthernet(),
         "165.165.165.165 gw 165.165.165.165 mask 165.165.165.165", cachedEthernet},
        {"Ethernet write", 0x0A10, zrqv::kFlagWrite, 0x12, PARAM_UNACCEPTED,
         write([](ZRQVProtocolImpl& s, int id) { return s.SetEthernetParam(id, kNewNetwork); }), "",
         cachedEthernet},
        {"baud rate read", 0x0A18, zrqv::kFlagRead, 1, FPGA_COMM_ERR, readBaudRate(), "-1515870811",
         cachedBaudRate},
        {"baud rate write", 0x0A18, zrqv::kFlagWrite, 2, PARAM_UNACCEPTED,
         write([](ZRQVProtocolImpl& s, int id) { return s.SetSerialBaudRate(id, ZRQV_BAUD_9600); }),
         "", cachedBaudRate},
        {"Modbus read", 0x0A19, zrqv::kFlagRead, 4, DEVICE_IS_BUSY, readModbus(), "165",
         cachedModbus},
        {"Modbus write", 0x0A19, zrqv::kFlagWrite, 2, PARAM_UNACCEPTED,
         write([](ZRQVProtocolImpl& s, int id) { return s.SetModbusSlaveAddr(id, 200); }), "",
         cachedModbus},
        {"RS-485 read", 0x0A1A, zrqv::kFlagRead, 5, UNKNOWN_ERROR, readRS485(), "-1515870811",
         cachedRS485},
        {"RS-485 write", 0x0A1A, zrqv::kFlagWrite, 2, PARAM_UNACCEPTED,
         write([](ZRQVProtocolImpl& s, int id) {
             return s.SetRS485ResistanceEnable(id, ZRQV_STATE_ON);
         }),
         "", cachedRS485},
        {"MAC read", 0x0A1B, zrqv::kFlagRead, 2, PARAM_UNACCEPTED, readMac(), "A5 A5 A5 A5 A5 A5 ",
         nullptr},
        {"MAC write", 0x0A1B, zrqv::kFlagWrite, 3, NO_ACCESS,
         write([](ZRQVProtocolImpl& s, int id) { return s.SetMacAddress(id, kNewMac); }), "",
         nullptr},
        {"MAC source read", 0x0A1C, zrqv::kFlagRead, 2, PARAM_UNACCEPTED, readMacSource(),
         "-1515870811", nullptr},
        {"MAC source write", 0x0A1C, zrqv::kFlagWrite, 2, PARAM_UNACCEPTED,
         write([](ZRQVProtocolImpl& s, int id) {
             return s.SetMacAddressSource(id, ZRQV_MAC_FROM_SERIAL_NUMBER);
         }),
         "", nullptr},
        {"branch version read", 0x0A1D, zrqv::kFlagRead, 2, PARAM_UNACCEPTED, readBranch(), "165",
         nullptr},
    };
    for (const RefusalCase& c : cases) {
        runRefusalCase(c);
    }
}

// ---- Checks made without the controller ----

TEST_F(CommCommands, ModbusAddressOutsideItsRangeIsRefusedBeforeTheIdCheck) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const std::uint8_t cached = sdk().GetDeviceConfig(id).modbusSlaveAddr;
    // 0 and 248 lie just outside the limits, and 255 is the largest value the byte parameter can
    // carry.
    for (const int address : {0, 248, 255}) {
        for (const int target : {id, kUnknownId}) {
            SCOPED_TRACE("address " + std::to_string(address) + " id " + std::to_string(target));
            clearFrames();
            EXPECT_EQ(sdk().SetModbusSlaveAddr(target, static_cast<std::uint8_t>(address)),
                      OUT_OF_VALID_RANGE);
            EXPECT_TRUE(frames().empty());
        }
    }
    // None of the six refused calls may have left its argument in the cache.
    EXPECT_EQ(sdk().GetDeviceConfig(id).modbusSlaveAddr, cached);
}

// The same thirteen calls are made twice, first with an id the SDK does not know and then with a
// known device whose link is off. The two states must give different codes.
TEST_F(CommCommands, UnknownOrDisconnectedDeviceGetsNothingSent) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // The write arguments are acceptable ones, such as Modbus address 5, so no argument check can
    // answer before the device check does.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"GetEthernetParam",
         [](ZRQVProtocolImpl& s, int id) { return s.GetEthernetParam(id, nullptr); }},
        {"SetEthernetParam",
         [](ZRQVProtocolImpl& s, int id) { return s.SetEthernetParam(id, kNewNetwork); }},
        {"GetSerialBaudRate",
         [](ZRQVProtocolImpl& s, int id) { return s.GetSerialBaudRate(id, nullptr); }},
        {"SetSerialBaudRate",
         [](ZRQVProtocolImpl& s, int id) { return s.SetSerialBaudRate(id, ZRQV_BAUD_9600); }},
        {"GetModbusSlaveAddr",
         [](ZRQVProtocolImpl& s, int id) { return s.GetModbusSlaveAddr(id, nullptr); }},
        {"SetModbusSlaveAddr",
         [](ZRQVProtocolImpl& s, int id) { return s.SetModbusSlaveAddr(id, 5); }},
        {"GetRS485ResistanceEnable",
         [](ZRQVProtocolImpl& s, int id) { return s.GetRS485ResistanceEnable(id, nullptr); }},
        {"SetRS485ResistanceEnable",
         [](ZRQVProtocolImpl& s, int id) { return s.SetRS485ResistanceEnable(id, ZRQV_STATE_ON); }},
        {"GetMacAddress", [](ZRQVProtocolImpl& s, int id) { return s.GetMacAddress(id, nullptr); }},
        {"SetMacAddress", [](ZRQVProtocolImpl& s, int id) { return s.SetMacAddress(id, kNewMac); }},
        {"GetMacAddressSource",
         [](ZRQVProtocolImpl& s, int id) { return s.GetMacAddressSource(id, nullptr); }},
        {"SetMacAddressSource",
         [](ZRQVProtocolImpl& s, int id) {
             return s.SetMacAddressSource(id, ZRQV_MAC_FROM_DEVICE_ID);
         }},
        {"GetBranchVersionInfo",
         [](ZRQVProtocolImpl& s, int id) { return s.GetBranchVersionInfo(id, nullptr); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        clearFrames();
        EXPECT_EQ(call(sdk(), kUnknownId), DEVICE_NOT_EXIST);
        EXPECT_TRUE(frames().empty());
    }
    // A known device whose link is off: -9, before the firmware test of the RS-485 write.
    const int known = id;
    // The link must really be down before the second pass, or the writes in the table would reach
    // the controller and change it.
    ASSERT_EQ(sdk().SetConnectionOff(known), ZRQV_SUCCESS);
    // Cleared after the disconnect, so the log scanned at the end begins with the calls of the
    // second pass.
    clearFrames();
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(sdk(), known), DEVICE_NOT_CONNECTED);
    }
    // Connecting again starts with a connection request; anything the calls above had sent
    // would have arrived before it.
    ASSERT_EQ(session.connect(0), ZRQV_SUCCESS);
    // Walks the log up to the first connection request, code 0x0A01. Heartbeats are tolerated
    // before it; another code there would be a command that went out although its caller was told
    // the device is not connected.
    for (const zrqvsim::LoggedFrame& frame : controller(0).frameLog()) {
        if (frame.request.code == 0x0A01) {
            break;
        }
        EXPECT_EQ(frame.request.code, kHeartbeatCode);
    }
}

// ---- The RS-485 termination switch needs firmware 0.1.1.5 ----

TEST_F(CommCommands, RS485TerminationWriteNeedsFirmware0115) {
    zrqvsim::ControllerConfig older;
    older.softwareVersion = {3, 1, 1, 4};  // recorded as 0.1.1.4
    zrqvsim::ControllerConfig newer;
    newer.softwareVersion = {3, 1, 1, 5};  // recorded as 0.1.1.5
    // The order of this list fixes the indices used below: 0 is the older controller, 1 the newer.
    ASSERT_NO_FATAL_FAILURE(startConnected({older, newer}));

    const int oldId = deviceId(0);
    const ZRQV_VersionDetail recorded = sdk().GetFirmwareVersion(oldId);
    ASSERT_EQ(hex(std::string(reinterpret_cast<const char*>(recorded.version), 4)), "00 01 01 04 ");
    const ZRQV_STATE cached = sdk().GetDeviceConfig(oldId).rs485ResistanceEnable;
    clearFrames(0);
    EXPECT_EQ(sdk().SetRS485ResistanceEnable(oldId, ZRQV_STATE_ON), FIRMWARE_NOT_SUPPORTED);
    EXPECT_TRUE(frames(0).empty());
    EXPECT_EQ(sdk().GetDeviceConfig(oldId).rs485ResistanceEnable, cached);
    // Reading carries no version test.
    ZRQV_STATE state = ZRQV_STATE_ON;
    EXPECT_EQ(sdk().GetRS485ResistanceEnable(oldId, &state), ZRQV_SUCCESS);
    // The variable started as ZRQV_STATE_ON, so OFF must have come from the reply.
    EXPECT_EQ(state, ZRQV_STATE_OFF);

    clearFrames(1);
    EXPECT_EQ(sdk().SetRS485ResistanceEnable(deviceId(1), ZRQV_STATE_ON), ZRQV_SUCCESS);
    const Frame sent = onlyFrame(1);
    EXPECT_EQ(sent.code, 0x0A1A);
    EXPECT_EQ(hex(sent.payload), "01 ");
    EXPECT_EQ(sdk().GetDeviceConfig(deviceId(1)).rs485ResistanceEnable, ZRQV_STATE_ON);
    EXPECT_EQ(controller(1).record().rs485Termination, 1);
}

// Writing the address first and then the source is the caller's order; the controller ends up
// with both.
TEST_F(CommCommands, MacAddressThenSourceReachTheController) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    clearFrames();
    ASSERT_EQ(sdk().SetMacAddress(id, kNewMac), ZRQV_SUCCESS);
    ASSERT_EQ(sdk().SetMacAddressSource(id, ZRQV_MAC_FROM_SETTING), ZRQV_SUCCESS);
    // Both frames are fetched in one list, so that their order can be checked as well as their
    // number.
    const std::vector<Frame> sent = frames();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 0x0A1B);
    EXPECT_EQ(sent[1].code, 0x0A1C);
    const zrqvsim::ControllerRecord record = controller(0).record();
    // 2 is the number ZRQV_MAC_FROM_SETTING travels as, the same byte the write table expects.
    EXPECT_EQ(record.macSource, 2);
    EXPECT_EQ(hex(std::string(record.macAddress.begin(), record.macAddress.end())),
              "02 11 22 33 44 55 ");
}

}  // namespace
