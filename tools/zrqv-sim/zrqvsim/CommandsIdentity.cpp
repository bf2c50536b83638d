// Identity and factory commands. Factory writes must end with the factory write guard and have
// their exact length; anything else is refused with status 3 and changes nothing.

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"

namespace zrqvsim {
namespace {

// Reads and writes what identifies the controller, together with its analog calibration and manual
// output values. Reads turn fields of the controller record into bytes; writes first pass the
// factory guard test, then store the values and answer with the stored state. Helpers that build
// the payloads serve both directions, so the reply to a write has the layout of a read. Analog
// manual settings are split: index 0 lives in the record, other indexes are raw bytes in the
// indexed parameters.
std::string versionPayload(const ControllerRecord& rec) {
    return ByteWriter()
        .i32(rec.hardwareVersion)
        .octets(rec.softwareVersion)
        .octets(rec.fpgaVersion)
        .octets(rec.serialNumber)
        .take();
}

// Range byte 0..3 is its own entry; 10 is the 4-20 mA range, entry 4.
int correctionEntry(std::uint8_t rangeByte) {
    // The first four range bytes index the corrections directly, so 2 gives entry 2.
    if (rangeByte <= 3) {
        return rangeByte;
    }
    // A byte such as 7 has no entry and gives -1, which a caller has to test for before using the
    // result as an index.
    return rangeByte == 10 ? 4 : -1;
}

// Needs a range byte that has an entry, because the cast would turn -1 into a huge index; both
// handlers of 0x0B3E test this first. The reply repeats the range byte as sent, so the 4-20 mA
// range comes back as 10, not as entry 4.
std::string correctionPayload(const ControllerRecord& rec, std::uint8_t rangeByte) {
    const AnalogCorrection& c =
        rec.analogCorrections[static_cast<std::size_t>(correctionEntry(rangeByte))];
    return ByteWriter().u8(0).u8(rangeByte).u16(c.gain).u16(c.offset).take();
}

// Gives four bytes for whatever index: the index itself, then an enable byte and a 16-bit code for
// index 0, or three stored bytes for the others. The state is not const because the stored bytes
// may be resized here.
std::string manualPayload(ControllerState& s, std::uint8_t index) {
    if (index == 0) {
        return ByteWriter()
            .u8(0)
            .u8(s.record.analogManual.enable)
            .u16(s.record.analogManual.code)
            .take();
    }
    std::string& extra = s.indexedParameters[{0x0B3F, index}];
    // A new or short entry is filled up with zero bytes, which keeps the reply at its fixed size.
    extra.resize(3, '\0');
    return ByteWriter().u8(index).bytes(extra).take();
}

// Builds the answer to a failed guard test: an empty payload with the no-access status, as
// distinct from the refusal given for bad values.
Reply noAccess(std::uint16_t code) {
    return Reply::of(code, {}, kStatusNoAccess);
}

}  // namespace

void addIdentityCommands(CommandTable& table) {
    table.add({0x0000, FlagMatch::Read, 0, "version information",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, versionPayload(s.record));
               }});
    table.add({0x0000, FlagMatch::Write, -1, "version information",
               [](ControllerState& s, const Request& r) {
                   // The 39 bytes are 4 for the hardware version, 4 each for software and FPGA,
                   // and the serial number from byte 12, with the guard at the end. Nothing is
                   // stored until the test has passed.
                   if (!factoryGuardMatches(r.payload, 39)) {
                       return noAccess(r.code);
                   }
                   ControllerRecord& rec = s.record;
                   rec.hardwareVersion = readBigEndianSigned(r.payload, 0, 4);
                   for (std::size_t i = 0; i < 4; ++i) {
                       rec.softwareVersion[i] = byteAt(r.payload, 4 + i);
                       rec.fpgaVersion[i] = byteAt(r.payload, 8 + i);
                   }
                   for (std::size_t i = 0; i < rec.serialNumber.size(); ++i) {
                       rec.serialNumber[i] = static_cast<char>(byteAt(r.payload, 12 + i));
                   }
                   return Reply::of(r.code, versionPayload(rec));
               }});
    table.add({0x0002, FlagMatch::Read, 0, "unique id", [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().i32(s.record.uniqueId).take());
               }});
    table.add({0x0002, FlagMatch::Write, -1, "unique id", [](ControllerState& s, const Request& r) {
                   // Of the 12 bytes the first 4 are the id and the other 8 are left for the
                   // guard.
                   if (!factoryGuardMatches(r.payload, 12)) {
                       return noAccess(r.code);
                   }
                   s.record.uniqueId = readBigEndianSigned(r.payload, 0, 4);
                   // A controller answers under the id it was given from this reply on.
                   s.deviceId = s.record.uniqueId;
                   return Reply::of(r.code, ByteWriter().i32(s.record.uniqueId).take());
               }});
    table.add({0x0003, FlagMatch::Read, 0, "CMOS model", [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u8(s.record.cmosModel).take());
               }});
    table.add(
        {0x0B3E, FlagMatch::Read, 2, "analog correction", [](ControllerState& s, const Request& r) {
             const std::uint8_t range = byteAt(r.payload, 1);
             // The first payload byte has to be 0 and the second has to name a known range;
             // correctionPayload relies on this test.
             if (byteAt(r.payload, 0) != 0 || correctionEntry(range) < 0) {
                 return Reply::refused(r.code);
             }
             return Reply::of(r.code, correctionPayload(s.record, range));
         }});
    table.add({0x0B3E, FlagMatch::Write, -1, "analog correction",
               [](ControllerState& s, const Request& r) {
                   // The guard is tested before the range, so a request with both wrong gets the
                   // no-access status and not a refusal.
                   if (!factoryGuardMatches(r.payload, 14)) {
                       return noAccess(r.code);
                   }
                   const std::uint8_t range = byteAt(r.payload, 1);
                   const int entry = correctionEntry(range);
                   if (byteAt(r.payload, 0) != 0 || entry < 0) {
                       return Reply::refused(r.code);
                   }
                   AnalogCorrection& c =
                       s.record.analogCorrections[static_cast<std::size_t>(entry)];
                   // Gain and offset sit at bytes 2 and 4, the same places they have in the reply.
                   c.gain = static_cast<std::uint16_t>(readBigEndian(r.payload, 2, 2));
                   c.offset = static_cast<std::uint16_t>(readBigEndian(r.payload, 4, 2));
                   return Reply::of(r.code, correctionPayload(s.record, range));
               }});
    table.add({0x0B3F, FlagMatch::Read, 1, "analog manual setting",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, manualPayload(s, byteAt(r.payload, 0)));
               }});
    table.add({0x0B3F, FlagMatch::Write, -1, "analog manual setting",
               [](ControllerState& s, const Request& r) {
                   if (!factoryGuardMatches(r.payload, 12)) {
                       return noAccess(r.code);
                   }
                   const std::uint8_t index = byteAt(r.payload, 0);
                   if (index == 0) {
                       s.record.analogManual.enable = byteAt(r.payload, 1);
                       s.record.analogManual.code =
                           static_cast<std::uint16_t>(readBigEndian(r.payload, 2, 2));
                   } else {
                       // Bytes 1 to 3 are kept and the guard behind them is dropped. They stay
                       // raw, so manualPayload can return them as they came.
                       s.indexedParameters[{r.code, index}] = r.payload.substr(1, 3);
                   }
                   return Reply::of(r.code, manualPayload(s, index));
               }});
}

}  // namespace zrqvsim
