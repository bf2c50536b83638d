// Signal processing and output-data commands: maps, zeroing, temperature compensation, dark
// calibration, table selection, install mode, filter, invalid-data hold, statistics, MATH,
// output-data selection, warning word, time stamp and sample number.

#include <bit>

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"
#include "zrqvsim/DataTypeLimit.h"

namespace zrqvsim {
namespace {

// Channels beyond the two a record keeps are still accepted and kept, as parameter bytes.
std::string& extraBytes(ControllerState& s, std::uint16_t code, std::uint8_t index,
                        std::size_t size) {
    // The key joins code and index, so channel 3 of 0x0C40 and channel 3 of 0x0C41 have separate
    // bytes. The returned reference is the stored string itself: write commands assign through it.
    std::string& bytes = s.indexedParameters[{code, index}];
    // Forces the length the reply layout needs. Missing bytes become zero, so a channel that is
    // read before it was ever written answers zeros.
    bytes.resize(size, '\0');
    return bytes;
}

// Builds the 9-byte map layout, source, slope and offset, which is also the layout of the write
// request. The source indexes the array directly, so callers must refuse values above 2 first.
std::string mapPayload(const ControllerRecord& rec, std::uint8_t source) {
    const MapEntry& map = rec.maps[source];
    return ByteWriter().u8(source).i32(map.slope).i32(map.offset).take();
}

// Answers channel, data source and type. Channels 0 and 1 come from the record; higher ones come
// from the extra bytes, whose two bytes have the same order, so the reply is 3 bytes long either
// way.
std::string statisticPayload(ControllerState& s, std::uint8_t channel) {
    if (channel < 2) {
        const StatisticEntry& e = s.record.statistics[channel];
        return ByteWriter().u8(channel).u8(e.dataSource).u8(e.type).take();
    }
    return ByteWriter().u8(channel).bytes(extraBytes(s, 0x0C40, channel, 2)).take();
}

// Works like statisticPayload() but for the other two fields of the same entry, software enable
// and reset. Its extra bytes are filed under 0x0C41, so the two commands do not overwrite each
// other on higher channels.
std::string softwareEnablePayload(ControllerState& s, std::uint8_t channel) {
    if (channel < 2) {
        const StatisticEntry& e = s.record.statistics[channel];
        return ByteWriter().u8(channel).u8(e.softwareEnable).u8(e.reset).take();
    }
    return ByteWriter().u8(channel).bytes(extraBytes(s, 0x0C41, channel, 2)).take();
}

}  // namespace

void addSignalCommands(CommandTable& table) {
    table.add({0x0C00, FlagMatch::Read, 1, "map", [](ControllerState& s, const Request& r) {
                   const std::uint8_t source = byteAt(r.payload, 0);
                   // Sources 0 to 2 exist; the check must come before mapPayload() indexes the
                   // array.
                   if (source > 2) {
                       return Reply::refused(r.code);
                   }
                   return Reply::of(r.code, mapPayload(s.record, source));
               }});
    table.add({0x0C00, FlagMatch::Write, 9, "map", [](ControllerState& s, const Request& r) {
                   const std::uint8_t source = byteAt(r.payload, 0);
                   if (source > 2) {
                       return Reply::refused(r.code);
                   }
                   // Slope is the signed 32-bit number at byte 1 and offset the one at byte 5,
                   // both big-endian, after the source byte.
                   s.record.maps[source] = {readBigEndianSigned(r.payload, 1, 4),
                                            readBigEndianSigned(r.payload, 5, 4)};
                   // The reply is built from the record after the store, so it shows what is now
                   // kept.
                   return Reply::of(r.code, mapPayload(s.record, source));
               }});
    table.add({0x0C01, FlagMatch::Write, 2, "zeroing", [](ControllerState& s, const Request& r) {
                   const std::uint8_t source = byteAt(r.payload, 0);
                   if (source > 2) {
                       return Reply::refused(r.code);
                   }
                   // Keeps the requested byte for this source and acknowledges without data; the
                   // maps are left as they are.
                   s.record.zeroing[source] = byteAt(r.payload, 1);
                   return Reply::of(r.code);
               }});
    table.add({0x0C02, FlagMatch::Read, 0, "temperature compensation",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code,
                                    ByteWriter().i32(s.record.temperatureCompensation).take());
               }});
    table.add({0x0C02, FlagMatch::Write, 4, "temperature compensation",
               [](ControllerState& s, const Request& r) {
                   s.record.temperatureCompensation = readBigEndianSigned(r.payload, 0, 4);
                   // Echoes the request, which has the same four bytes that a read would now
                   // answer.
                   return Reply::of(r.code, r.payload);
               }});
    table.add(
        {0x0C03, FlagMatch::Write, 0, "dark calibration", [](ControllerState& s, const Request& r) {
             // Changes nothing in the controller state. The configured delay on the reply stands
             // for the time a calibration takes.
             Reply reply = Reply::of(r.code);
             reply.delayMs = s.settings.darkCalibrationDelayMs;
             return reply;
         }});
    table.add(
        {0x0C10, FlagMatch::Write, 2, "calibration table selection",
         [](ControllerState& s, const Request& r) {
             // The two bytes replace both selections together, so a sender that wants to change
             // one must send the other again with its current value.
             s.record.calibrationTableSelection = {byteAt(r.payload, 0), byteAt(r.payload, 1)};
             return Reply::of(r.code, r.payload);
         }});
    table.add({0x0C12, FlagMatch::Write, 2, "refractive table selection",
               [](ControllerState& s, const Request& r) {
                   // Same pairwise replacement as for the calibration tables, kept in a separate
                   // field.
                   s.record.refractiveTableSelection = {byteAt(r.payload, 0), byteAt(r.payload, 1)};
                   return Reply::of(r.code, r.payload);
               }});
    // The member pointer ties the code to a one-byte field of the record, so this command needs no
    // handler of its own here.
    addByteParameter(table, 0x0C14, "install mode", &ControllerRecord::installMode);
    table.add({0x0C20, FlagMatch::Read, 1, "filter", [](ControllerState& s, const Request& r) {
                   // Index 0 is the one filter there is; another index is refused instead of being
                   // kept like a higher statistic channel.
                   if (byteAt(r.payload, 0) != 0) {
                       return Reply::refused(r.code);
                   }
                   return Reply::of(r.code, ByteWriter().u8(0).octets(s.record.filter).take());
               }});
    table.add({0x0C20, FlagMatch::Write, 5, "filter", [](ControllerState& s, const Request& r) {
                   if (byteAt(r.payload, 0) != 0) {
                       return Reply::refused(r.code);
                   }
                   // The four filter bytes follow the index byte and are stored as they came, so
                   // byte 1 of the request becomes filter[0] and byte 4 becomes filter[3].
                   for (std::size_t i = 0; i < 4; ++i) {
                       s.record.filter[i] = byteAt(r.payload, 1 + i);
                   }
                   return Reply::of(r.code, r.payload);
               }});
    table.add(
        {0x0C30, FlagMatch::Read, 0, "invalid-data hold", [](ControllerState& s, const Request& r) {
             // One mask byte and a 16-bit count: the same 3-byte layout that the write command
             // takes.
             return Reply::of(
                 r.code, ByteWriter().u8(s.record.invalidMaskWire).u16(s.record.holdPoints).take());
         }});
    table.add({0x0C30, FlagMatch::Write, 3, "invalid-data hold",
               [](ControllerState& s, const Request& r) {
                   // Keeps the low three bits. A request with 0x0F stores 7, and since the reply
                   // is built from the record and not echoed, the sender sees 7 come back.
                   s.record.invalidMaskWire = byteAt(r.payload, 0) & 7;
                   // Big-endian, so the bytes 01 2C mean 300 hold points.
                   s.record.holdPoints = static_cast<std::uint16_t>(readBigEndian(r.payload, 1, 2));
                   return Reply::of(
                       r.code,
                       ByteWriter().u8(s.record.invalidMaskWire).u16(s.record.holdPoints).take());
               }});
    table.add({0x0C40, FlagMatch::Read, 1, "statistic", [](ControllerState& s, const Request& r) {
                   // Any channel number gets an answer here; the payload function picks between
                   // the record and the extra bytes.
                   return Reply::of(r.code, statisticPayload(s, byteAt(r.payload, 0)));
               }});
    table.add({0x0C40, FlagMatch::Write, 3, "statistic", [](ControllerState& s, const Request& r) {
                   const std::uint8_t channel = byteAt(r.payload, 0);
                   // The record has two statistic entries, so this test must guard the indexing.
                   // Software enable and reset of the entry stay untouched; they are set through
                   // 0x0C41.
                   if (channel < 2) {
                       s.record.statistics[channel].dataSource = byteAt(r.payload, 1);
                       s.record.statistics[channel].type = byteAt(r.payload, 2);
                   } else {
                       // Drops the channel byte. The fixed request length of 3 leaves exactly the
                       // two bytes that statisticPayload() reads back.
                       extraBytes(s, r.code, channel, 2) = r.payload.substr(1);
                   }
                   return Reply::of(r.code, statisticPayload(s, channel));
               }});
    table.add({0x0C41, FlagMatch::Read, 1, "statistic software enable",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, softwareEnablePayload(s, byteAt(r.payload, 0)));
               }});
    table.add({0x0C41, FlagMatch::Write, 3, "statistic software enable",
               [](ControllerState& s, const Request& r) {
                   const std::uint8_t channel = byteAt(r.payload, 0);
                   // Same split as for 0x0C40, with the same channel limit; data source and type
                   // of the entry stay as they are.
                   if (channel < 2) {
                       s.record.statistics[channel].softwareEnable = byteAt(r.payload, 1);
                       s.record.statistics[channel].reset = byteAt(r.payload, 2);
                   } else {
                       extraBytes(s, r.code, channel, 2) = r.payload.substr(1);
                   }
                   return Reply::of(r.code, softwareEnablePayload(s, channel));
               }});
    // One code, four uses: the two MATH signs without a channel, or a channel's two records.
    table.add({0x0C80, FlagMatch::Read, 0, "MATH signs", [](ControllerState& s, const Request& r) {
                   return Reply::of(
                       r.code, ByteWriter().u8(s.record.mathSign1).u8(s.record.mathSign2).take());
               }});
    table.add({0x0C80, FlagMatch::Write, 2, "MATH signs", [](ControllerState& s, const Request& r) {
                   s.record.mathSign1 = byteAt(r.payload, 0);
                   s.record.mathSign2 = byteAt(r.payload, 1);
                   return Reply::of(r.code, r.payload);
               }});
    table.add(
        {0x0C80, FlagMatch::Read, 1, "MATH channel", [](ControllerState& s, const Request& r) {
             const std::uint8_t channel = byteAt(r.payload, 0);
             if (channel < 2) {
                 // The six bytes go out without the channel number in front, unlike the statistic
                 // replies.
                 return Reply::of(r.code,
                                  ByteWriter().octets(s.record.mathChannels[channel]).take());
             }
             // Asks for six bytes, the size of a record channel, so the reply has the same length
             // for every channel.
             return Reply::of(r.code, extraBytes(s, r.code, channel, 6));
         }});
    table.add(
        {0x0C80, FlagMatch::Write, 7, "MATH channel", [](ControllerState& s, const Request& r) {
             const std::uint8_t channel = byteAt(r.payload, 0);
             if (channel < 2) {
                 // Seven request bytes are the channel and its six parameters, which therefore
                 // start at byte 1.
                 for (std::size_t i = 0; i < 6; ++i) {
                     s.record.mathChannels[channel][i] = byteAt(r.payload, 1 + i);
                 }
             } else {
                 extraBytes(s, r.code, channel, 6) = r.payload.substr(1);
             }
             // Acknowledged without data, while the signs write above echoes its request.
             return Reply::of(r.code);
         }});
    table.add({0x0E00, FlagMatch::Read, 0, "output-data selection",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u16(s.record.outputMask).take());
               }});
    table.add({0x0E00, FlagMatch::Write, 2, "output-data selection",
               [](ControllerState& s, const Request& r) {
                   const auto mask = static_cast<std::uint16_t>(readBigEndian(r.payload, 0, 2));
                   // Each set bit selects one output value, so the bit count is compared with the
                   // limit for the current sampling interval. The default mask 0x0006 has two bits
                   // and counts as 2. The check comes before the store, so a refused mask leaves
                   // the old selection in force.
                   if (s.settings.enforceDataTypeLimit &&
                       std::popcount(mask) > dataTypeLimit(s.record.samplingInterval)) {
                       return Reply::refused(r.code);
                   }
                   s.record.outputMask = mask;
                   return Reply::of(r.code, ByteWriter().u16(mask).take());
               }});
    table.add(
        {0x0E20, FlagMatch::Read, 0, "warning word", [](ControllerState& s, const Request& r) {
             // Sends four bytes: a zero upper half, then the low 16 bits of the warning word.
             return Reply::of(
                 r.code,
                 ByteWriter().u16(0).u16(static_cast<std::uint16_t>(s.record.warningWord)).take());
         }});
    // Acts on the stream, not on the record, so a flash store does not capture its effect. The
    // sample number reset below works the same way.
    addAction(table, 0x0D40, "reset time stamp",
              [](ControllerState& s) { s.stream.resetTimestamp(); });
    // The mode itself is a record field, unlike the counter that 0x0D42 resets, and so is included
    // in a flash store.
    addByteParameter(table, 0x0D41, "sample number mode", &ControllerRecord::sampleNumberMode);
    addAction(table, 0x0D42, "reset sample number",
              [](ControllerState& s) { s.stream.resetSampleNumber(); });
}

}  // namespace zrqvsim
