// Table transfers. The four large tables travel in 8 packets:
//   [header][packet k][packet count][values per packet u16][first index u16]
// an upload packet adds the values and the factory write guard, a download reply echoes the
// request and carries the values. Refractive and PAS entries travel whole, without a guard.

#include <cstring>
#include <functional>

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"

namespace zrqvsim {
namespace {

// The number of values in a table must be a multiple of this, because each packet carries values /
// 8 and a remainder would never be transferred.
constexpr unsigned kPackets = 8;
// Packet number and packet count take one byte each, values per packet and first index two each.
constexpr std::size_t kPacketFields = 6;
// Bytes the write guard takes at the end of an upload packet.
constexpr std::size_t kGuardSize = 8;
// Highest index of a refractive or PAS entry, so indexes run from 0 to 15.
constexpr std::uint8_t kMaxEntryIndex = 15;

// Describes one large table so that a single implementation, addPacketTable(), can serve tables
// that differ in selector bytes, value width and storage.
struct PacketTable {
    std::uint16_t code;
    const char* name;
    // Number of selector bytes in front of the packet fields: 0 when there is a single table, 1 or
    // 2 when the bytes choose one of several.
    std::size_t headerLength;
    // Values in the whole table, not in one packet.
    std::size_t values;
    int width;  // 4: signed 32-bit, 2: unsigned 16-bit
    // When false, no write command is registered and set may be null, since nothing calls it.
    bool uploadable;
    // The stored values, as 32-bit numbers, of the table the header names.
    std::function<std::int32_t(ControllerState&, const std::string&, std::size_t)> get;
    // Takes the header, the index within the whole table and the value; the index is not relative
    // to the packet.
    std::function<void(ControllerState&, const std::string&, std::size_t, std::int32_t)> set;
};

// The packet fields must describe packet k of 8 with values/8 values from (k-1) x values/8.
bool packetFieldsValid(const PacketTable& t, const std::string& p, unsigned& packet) {
    // The fields are read at fixed offsets, so the caller must have checked the payload length
    // first: the read command by its exact length, the upload through the guard check.
    const std::size_t at = t.headerLength;
    packet = byteAt(p, at);
    const unsigned count = byteAt(p, at + 1);
    const std::size_t perPacket = readBigEndian(p, at + 2, 2);
    const std::size_t first = readBigEndian(p, at + 4, 2);
    // In a table of 1024 values, packet 3 must say 128 values from 256. Testing packet >= 1 before
    // the product matters because packet - 1 is unsigned and would wrap at 0. Callers rely on the
    // same test when they compute indexes.
    return count == kPackets && packet >= 1 && packet <= kPackets &&
           perPacket == t.values / kPackets && first == (packet - 1) * perPacket;
}

// Registers the download command and, for uploadable tables, the upload command. Both handlers
// capture their own copy of the description, because they run long after this call has returned.
void addPacketTable(CommandTable& table, PacketTable spec) {
    const std::size_t perPacket = spec.values / kPackets;
    table.add({spec.code, FlagMatch::Read, static_cast<int>(spec.headerLength + kPacketFields),
               spec.name, [spec, perPacket](ControllerState& s, const Request& r) {
                   unsigned packet = 0;
                   if (!packetFieldsValid(spec, r.payload, packet)) {
                       return Reply::refused(r.code);
                   }
                   const std::string header = r.payload.substr(0, spec.headerLength);
                   ByteWriter w;
                   // The echoed request already holds selector and packet fields, so the values
                   // can follow directly.
                   w.bytes(r.payload);
                   for (std::size_t i = 0; i < perPacket; ++i) {
                       // Turns the position in the packet into an index in the whole table; with
                       // 128 values per packet, value 5 of packet 3 is index 261.
                       const std::int32_t value = spec.get(s, header, (packet - 1) * perPacket + i);
                       if (spec.width == 4) {
                           w.i32(value);
                       } else {
                           // Two-byte values are held as non-negative 32-bit numbers, so 65535
                           // passes through unchanged.
                           w.u16(static_cast<unsigned>(value));
                       }
                   }
                   return Reply::of(r.code, w.take());
               }});
    if (!spec.uploadable) {
        return;
    }
    // Full length of an upload packet. For a table of 1024 four-byte values with one selector byte
    // this is 1 + 6 + 512 + 8 = 527.
    const std::size_t uploadLength = spec.headerLength + kPacketFields +
                                     perPacket * static_cast<std::size_t>(spec.width) + kGuardSize;
    // No fixed length is given here; the handler passes the expected length to the guard check, so
    // a failure there is answered with the no-access status and not as a refusal.
    table.add({spec.code, FlagMatch::Write, -1, spec.name,
               [spec, perPacket, uploadLength](ControllerState& s, const Request& r) {
                   if (!factoryGuardMatches(r.payload, uploadLength)) {
                       return Reply::of(r.code, {}, kStatusNoAccess);
                   }
                   unsigned packet = 0;
                   // Comes after the guard check and before the first store, so a packet with
                   // wrong fields changes no value.
                   if (!packetFieldsValid(spec, r.payload, packet)) {
                       return Reply::refused(r.code);
                   }
                   const std::string header = r.payload.substr(0, spec.headerLength);
                   const std::size_t at = spec.headerLength + kPacketFields;
                   for (std::size_t i = 0; i < perPacket; ++i) {
                       const std::size_t offset = at + i * static_cast<std::size_t>(spec.width);
                       // Four-byte values are signed, two-byte values are not: FF FF must become
                       // 65535 and not -1.
                       const std::int32_t value =
                           spec.width == 4
                               ? readBigEndianSigned(r.payload, offset, 4)
                               : static_cast<std::int32_t>(readBigEndian(r.payload, offset, 2));
                       spec.set(s, header, (packet - 1) * perPacket + i, value);
                   }
                   return Reply::of(r.code);
               }});
}

// Lays out the coefficients, a length byte and then just the used part of the name. strnlen()
// stops at the end of the array, so a name that fills it without a NUL is handled too.
std::string refractivePayload(const RefractiveEntry& entry) {
    const std::size_t length = strnlen(entry.name.data(), entry.name.size());
    ByteWriter w;
    for (std::int32_t c : entry.coefficients) {
        w.i32(c);
    }
    w.u8(static_cast<unsigned>(length)).bytes(std::string_view(entry.name.data(), length));
    return w.take();
}

}  // namespace

void addTableCommands(CommandTable& table) {
    addPacketTable(
        table, {0x0C11, "distance calibration table", 1, TableStore::kCalibrationValues, 4, true,
                [](ControllerState& s, const std::string& h, std::size_t i) {
                    // The single header byte selects the calibration table; the setter uses the
                    // same selection, so an upload can be read back.
                    return s.tables.calibrationTable(byteAt(h, 0))[i];
                },
                [](ControllerState& s, const std::string& h, std::size_t i, std::int32_t v) {
                    s.tables.calibrationTable(byteAt(h, 0))[i] = v;
                }});
    // Two header bytes select a dark table. It is download-only, which is why the setter is null.
    addPacketTable(table, {0x0C1C, "dark calibration table", 2, TableStore::kPixelValues, 2, false,
                           [](ControllerState& s, const std::string& h, std::size_t i) {
                               return static_cast<std::int32_t>(
                                   s.tables.darkTable(byteAt(h, 0), byteAt(h, 1))[i]);
                           },
                           nullptr});
    addPacketTable(
        table,
        {0x0C1D, "spectrum multiplier table", 1, TableStore::kPixelValues, 2, true,
         [](ControllerState& s, const std::string& h, std::size_t i) {
             return static_cast<std::int32_t>(s.tables.spectrumMultiplierTable(byteAt(h, 0))[i]);
         },
         [](ControllerState& s, const std::string& h, std::size_t i, std::int32_t v) {
             // Narrowing loses nothing, as the upload handler reads two-byte values for this
             // width.
             s.tables.spectrumMultiplierTable(byteAt(h, 0))[i] = static_cast<std::uint16_t>(v);
         }});
    // There is one such table, so the header is empty and both functions ignore it.
    addPacketTable(table, {0x0C1F, "spectrometer calibration table", 0,
                           TableStore::kCalibrationValues, 4, true,
                           [](ControllerState& s, const std::string&, std::size_t i) {
                               return s.tables.spectrometerTable()[i];
                           },
                           [](ControllerState& s, const std::string&, std::size_t i,
                              std::int32_t v) { s.tables.spectrometerTable()[i] = v; }});

    table.add(
        {0x0C13, FlagMatch::Read, 1, "refractive entry", [](ControllerState& s, const Request& r) {
             const std::uint8_t index = byteAt(r.payload, 0);
             // The entry array is indexed directly below, so this check has to come first; 16 is
             // already refused.
             if (index > kMaxEntryIndex) {
                 return Reply::refused(r.code);
             }
             return Reply::of(r.code, refractivePayload(s.tables.refractive[index]));
         }});
    // The 45 bytes are the index, three coefficients of 4 bytes and 32 bytes of name. Requests
    // have this fixed size, while a read reply is shorter when the name is.
    table.add({0x0C13, FlagMatch::Write, 45, "refractive entry",
               [](ControllerState& s, const Request& r) {
                   const std::uint8_t index = byteAt(r.payload, 0);
                   if (index > kMaxEntryIndex) {
                       return Reply::refused(r.code);
                   }
                   RefractiveEntry& entry = s.tables.refractive[index];
                   for (std::size_t i = 0; i < 3; ++i) {
                       entry.coefficients[i] = readBigEndianSigned(r.payload, 1 + 4 * i, 4);
                   }
                   // The name starts at 13, after 1 + 3 x 4 bytes. It is copied with its padding,
                   // and the array must not be larger than the 32 bytes that remain in the
                   // payload.
                   std::memcpy(entry.name.data(), r.payload.data() + 13, entry.name.size());
                   return Reply::of(r.code);
               }});
    table.add({0x0C1E, FlagMatch::Read, 1, "PAS entry", [](ControllerState& s, const Request& r) {
                   const std::uint8_t index = byteAt(r.payload, 0);
                   if (index > kMaxEntryIndex) {
                       return Reply::refused(r.code);
                   }
                   // The reply holds the values alone, without the index that was asked for.
                   ByteWriter w;
                   for (std::int32_t v : s.tables.pas[index]) {
                       w.i32(v);
                   }
                   return Reply::of(r.code, w.take());
               }});
    // One index byte and three signed 32-bit values make up the 13 bytes.
    table.add({0x0C1E, FlagMatch::Write, 13, "PAS entry", [](ControllerState& s, const Request& r) {
                   const std::uint8_t index = byteAt(r.payload, 0);
                   if (index > kMaxEntryIndex) {
                       return Reply::refused(r.code);
                   }
                   for (std::size_t i = 0; i < 3; ++i) {
                       s.tables.pas[index][i] = readBigEndianSigned(r.payload, 1 + 4 * i, 4);
                   }
                   return Reply::of(r.code);
               }});
}

}  // namespace zrqvsim
