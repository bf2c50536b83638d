// Communication settings: Ethernet parameters, RS-485, Modbus, MAC address, branch version.

#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"

namespace zrqvsim {
namespace {

// Answers the commands that read and change the controller's network and serial settings. One
// registration call fills the command table with handlers that work on the shared controller
// record: a read packs fields into bytes, a write unpacks a payload of fixed length into them and
// replies at once. The Ethernet read and write build their replies with the same helper, so both
// keep one byte layout: address, mask, gateway.
std::string ethernetPayload(const ControllerRecord& rec) {
    return ByteWriter().octets(rec.ipAddress).octets(rec.subnetMask).octets(rec.gateway).take();
}

}  // namespace

void addCommunicationCommands(CommandTable& table) {
    table.add({0x0A10, FlagMatch::Read, 0, "Ethernet parameters",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ethernetPayload(s.record));
               }});
    // New addresses take effect at the next power-on: the controller keeps answering where it is.
    table.add({0x0A10, FlagMatch::Write, 12, "Ethernet parameters",
               [](ControllerState& s, const Request& r) {
                   // One pass fills the three fields from consecutive groups of four bytes: i = 1
                   // takes bytes 1, 5 and 9. The highest index used is 8 + 3 = 11, which is why
                   // the command is registered with 12 bytes.
                   for (std::size_t i = 0; i < 4; ++i) {
                       s.record.ipAddress[i] = byteAt(r.payload, i);
                       s.record.subnetMask[i] = byteAt(r.payload, 4 + i);
                       s.record.gateway[i] = byteAt(r.payload, 8 + i);
                   }
                   return Reply::of(r.code, ethernetPayload(s.record));
               }});
    addByteParameter(table, 0x0A18, "serial baud rate", &ControllerRecord::baudRate);
    // Modbus gives single slaves the addresses 1 to 247 and keeps 0 for broadcast.
    addByteParameter(table, 0x0A19, "Modbus slave address", &ControllerRecord::modbusAddress, 1,
                     247);
    addByteParameter(table, 0x0A1A, "RS-485 termination", &ControllerRecord::rs485Termination);
    table.add({0x0A1B, FlagMatch::Read, 0, "MAC address", [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().octets(s.record.macAddress).take());
               }});
    table.add(
        {0x0A1B, FlagMatch::Write, 6, "MAC address", [](ControllerState& s, const Request& r) {
             for (std::size_t i = 0; i < 6; ++i) {
                 s.record.macAddress[i] = byteAt(r.payload, i);
             }
             // The six bytes were stored unchanged, so the echoed payload equals what a read
             // returns.
             return Reply::of(r.code, r.payload);
         }});
    addByteParameter(table, 0x0A1C, "MAC address source", &ControllerRecord::macSource, 0, 2);
    table.add(
        {0x0A1D, FlagMatch::Read, 0, "branch version", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, ByteWriter().u8(s.record.branchVersion).take());
         }});
}

}  // namespace zrqvsim
