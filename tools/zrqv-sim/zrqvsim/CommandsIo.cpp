// Analog output, I/O and LED test, digital hold, keys, NPN, comparators and encoder commands.

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"

namespace zrqvsim {
namespace {

// The analog range travels as 0..3, or 10 for the 4-20 mA range.
bool validRangeByte(std::uint8_t range) {
    return range <= 3 || range == 10;
}

// Gives the caller a reference to the stored bytes for this command and index, cut or zero-filled
// to the wanted size. Readers copy from it and writers assign through it. Because the command code
// is part of the key, equal indexes of different commands do not collide.
std::string& extraBytes(ControllerState& s, std::uint16_t code, std::uint8_t index,
                        std::size_t size) {
    std::string& bytes = s.indexedParameters[{code, index}];
    bytes.resize(size, '\0');
    return bytes;
}

// Lays out 13 bytes: a leading 0, three setting bytes, two 32-bit map limits at 4 and 8, and the
// invalid-output byte at 12. The write handler reads the same offsets, so the two have to change
// together.
std::string analogPayload(const ControllerRecord& rec) {
    const AnalogOutput& a = rec.analogOutput;
    return ByteWriter()
        .u8(0)
        .u8(a.enable)
        .u8(a.rangeByte)
        .u8(a.dataSource)
        .i32(a.mapStart)
        .i32(a.mapEnd)
        .u8(a.invalidOutput)
        .take();
}

// Channels 0 and 1 come from the record; higher ones come from raw bytes kept under the command
// code. Both paths give 18 bytes: the channel, then 17 that are either 1 + 4 * 4 from the fields
// or the stored string. The test on the channel also keeps the index into the comparators below 2.
std::string comparatorPayload(ControllerState& s, std::uint8_t channel) {
    if (channel >= 2) {
        return ByteWriter().u8(channel).bytes(extraBytes(s, 0x0C50, channel, 17)).take();
    }
    const ComparatorEntry& c = s.record.comparators[channel];
    return ByteWriter()
        .u8(channel)
        .u8(c.dataSource)
        .i32(c.upper)
        .i32(c.upperHysteresis)
        .i32(c.lower)
        .i32(c.lowerHysteresis)
        .take();
}

// Shares the comparator entries with comparatorPayload for channels 0 and 1. For higher channels
// it has its own stored string under 0x0C51, so the two commands do not touch each other's bytes
// there.
std::string comparatorEnablePayload(ControllerState& s, std::uint8_t channel) {
    if (channel >= 2) {
        return ByteWriter().u8(channel).bytes(extraBytes(s, 0x0C51, channel, 2)).take();
    }
    const ComparatorEntry& c = s.record.comparators[channel];
    return ByteWriter().u8(channel).u8(c.enableMode).u8(c.polarity).take();
}

// The code is written out here because no request is passed in. It has to match the code under
// which the write handler stores, or a value written to channel 2 or above would not be found
// again.
std::string holdTimePayload(ControllerState& s, std::uint8_t channel) {
    if (channel >= 2) {
        return ByteWriter().u8(channel).bytes(extraBytes(s, 0x0B41, channel, 2)).take();
    }
    return ByteWriter().u8(channel).u16(s.record.holdTimes[channel]).take();
}

// Answers two bytes, the channel and its function, with the same split at channel 2 as the
// comparators.
std::string npnOutputPayload(ControllerState& s, std::uint8_t channel) {
    if (channel >= 2) {
        return ByteWriter().u8(channel).bytes(extraBytes(s, 0x0B64, channel, 1)).take();
    }
    return ByteWriter().u8(channel).u8(s.record.npnOutputFunctions[channel]).take();
}

// The 16-bit edge count takes bytes 2 and 3, which puts the filter width at byte 4.
std::string npnTriggerPayload(const ControllerRecord& rec) {
    return ByteWriter()
        .u8(rec.npnTriggerMode)
        .u8(rec.npnTriggerLevel)
        .u16(rec.npnEdgePoints)
        .u8(rec.npnFilterWidth)
        .take();
}

// An encoder-input parameter kept per index byte: a read [index] answers the stored value
// bytes (no index echo), a write [index][value] stores them.
void addIndexedBytes(CommandTable& table, std::uint16_t code, const char* name,
                     std::size_t valueSize) {
    // The handlers run after this function has returned, so they hold the code and size by copy;
    // references to the parameters would dangle.
    table.add(
        {code, FlagMatch::Read, 1, name, [code, valueSize](ControllerState& s, const Request& r) {
             return Reply::of(r.code, extraBytes(s, code, byteAt(r.payload, 0), valueSize));
         }});
    // The extra byte is the index: a 4-byte value makes a 5-byte write.
    table.add({code, FlagMatch::Write, static_cast<int>(1 + valueSize), name,
               [code, valueSize](ControllerState& s, const Request& r) {
                   std::string& value = extraBytes(s, code, byteAt(r.payload, 0), valueSize);
                   // Assigning through the reference changes the stored entry itself. What follows
                   // the index byte is exactly valueSize long, given the registered length.
                   value = r.payload.substr(1);
                   return Reply::of(r.code, value);
               }});
}

}  // namespace

// For hold times, NPN outputs and comparators, channels 0 and 1 are fields of the record, and
// higher channel numbers are kept as raw bytes. A write to channel 5 is therefore accepted and can
// be read back, though it changes no field of the record.
void addIoCommands(CommandTable& table) {
    addByteParameter(table, 0x0B3C, "analog output chip model", &ControllerRecord::analogChipModel);
    table.add(
        {0x0B30, FlagMatch::Read, 1, "analog output", [](ControllerState& s, const Request& r) {
             // Output 0 is the one index answered here; others are refused.
             if (byteAt(r.payload, 0) != 0) {
                 return Reply::refused(r.code);
             }
             return Reply::of(r.code, analogPayload(s.record));
         }});
    table.add(
        {0x0B30, FlagMatch::Write, 13, "analog output", [](ControllerState& s, const Request& r) {
             const std::uint8_t range = byteAt(r.payload, 2);
             // Index and range are tested before the first assignment, so a refused write leaves
             // the earlier settings whole.
             if (byteAt(r.payload, 0) != 0 || !validRangeByte(range)) {
                 return Reply::refused(r.code);
             }
             AnalogOutput& a = s.record.analogOutput;
             a.enable = byteAt(r.payload, 1);
             a.rangeByte = range;
             a.dataSource = byteAt(r.payload, 3);
             // The map limits are signed, so FF FF FF FF is read as -1.
             a.mapStart = readBigEndianSigned(r.payload, 4, 4);
             a.mapEnd = readBigEndianSigned(r.payload, 8, 4);
             a.invalidOutput = byteAt(r.payload, 12);
             return Reply::of(r.code, analogPayload(s.record));
         }});
    // The manual I/O test is read with the write flag by the SDK; an empty payload is a read
    // whatever the flag.
    const auto ioLedRead = [](ControllerState& s, const Request& r) {
        return Reply::of(r.code, ByteWriter().octets(s.record.ioLedManual).take());
    };
    // This entry takes an empty payload and the next takes three bytes, so with the write flag set
    // it is the length that tells a read from a write.
    table.add({0x0B3D, FlagMatch::Any, 0, "I/O and LED manual setting", ioLedRead});
    table.add({0x0B3D, FlagMatch::Write, 3, "I/O and LED manual setting",
               [](ControllerState& s, const Request& r) {
                   for (std::size_t i = 0; i < 3; ++i) {
                       s.record.ioLedManual[i] = byteAt(r.payload, i);
                   }
                   return Reply::of(r.code, r.payload);
               }});
    table.add(
        {0x0B41, FlagMatch::Read, 1, "digital hold time", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, holdTimePayload(s, byteAt(r.payload, 0)));
         }});
    table.add({0x0B41, FlagMatch::Write, 3, "digital hold time",
               [](ControllerState& s, const Request& r) {
                   const std::uint8_t channel = byteAt(r.payload, 0);
                   // A payload of 01 00 64 sets holdTimes[1] to 100. With 05 in front, the bytes
                   // 00 64 go unparsed into the entry for channel 5.
                   if (channel < 2) {
                       s.record.holdTimes[channel] =
                           static_cast<std::uint16_t>(readBigEndian(r.payload, 1, 2));
                   } else {
                       extraBytes(s, r.code, channel, 2) = r.payload.substr(1);
                   }
                   return Reply::of(r.code, holdTimePayload(s, channel));
               }});
    // The key-function read sends no index: it answers the settings of key 0.
    table.add(
        {0x0B50, FlagMatch::Read, 0, "key function", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, extraBytes(s, 0x0B50, 0, 2));
         }});
    table.add(
        {0x0B50, FlagMatch::Write, 3, "key function", [](ControllerState& s, const Request& r) {
             // The settings are kept per key, but the read above answers key 0 alone, so a write
             // for key 1 does not alter what it returns.
             extraBytes(s, r.code, byteAt(r.payload, 0), 2) = r.payload.substr(1);
             // The reply leaves out the key number and so has the two-byte form of the read.
             return Reply::of(r.code, r.payload.substr(1));
         }});
    addByteParameter(table, 0x0B61, "NPN input function", &ControllerRecord::npnInputFunction);
    table.add({0x0B62, FlagMatch::Read, 0, "NPN trigger", [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, npnTriggerPayload(s.record));
               }});
    table.add(
        {0x0B62, FlagMatch::Write, 5, "NPN trigger", [](ControllerState& s, const Request& r) {
             s.record.npnTriggerMode = byteAt(r.payload, 0);
             s.record.npnTriggerLevel = byteAt(r.payload, 1);
             // The two bytes are joined high byte first: 01 F4 gives 500.
             s.record.npnEdgePoints = static_cast<std::uint16_t>(readBigEndian(r.payload, 2, 2));
             s.record.npnFilterWidth = byteAt(r.payload, 4);
             return Reply::of(r.code, npnTriggerPayload(s.record));
         }});
    addByteParameter(table, 0x0B63, "NPN event-count mode", &ControllerRecord::npnEventCountMode);
    table.add({0x0B64, FlagMatch::Read, 1, "NPN output function",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, npnOutputPayload(s, byteAt(r.payload, 0)));
               }});
    table.add({0x0B64, FlagMatch::Write, 2, "NPN output function",
               [](ControllerState& s, const Request& r) {
                   const std::uint8_t channel = byteAt(r.payload, 0);
                   // The fixed fields exist for two outputs, so this test has to come before the
                   // record is indexed.
                   if (channel < 2) {
                       s.record.npnOutputFunctions[channel] = byteAt(r.payload, 1);
                   } else {
                       extraBytes(s, r.code, channel, 1) = r.payload.substr(1);
                   }
                   return Reply::of(r.code, npnOutputPayload(s, channel));
               }});
    table.add({0x0C50, FlagMatch::Read, 1, "comparator", [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, comparatorPayload(s, byteAt(r.payload, 0)));
               }});
    table.add(
        {0x0C50, FlagMatch::Write, 18, "comparator", [](ControllerState& s, const Request& r) {
             const std::uint8_t channel = byteAt(r.payload, 0);
             // For channels 0 and 1 the four signed values start at 2, 6, 10 and 14, behind the
             // channel and data source bytes. The enable mode and polarity in the same entry are
             // left alone; they belong to 0x0C51.
             if (channel < 2) {
                 ComparatorEntry& c = s.record.comparators[channel];
                 c.dataSource = byteAt(r.payload, 1);
                 c.upper = readBigEndianSigned(r.payload, 2, 4);
                 c.upperHysteresis = readBigEndianSigned(r.payload, 6, 4);
                 c.lower = readBigEndianSigned(r.payload, 10, 4);
                 c.lowerHysteresis = readBigEndianSigned(r.payload, 14, 4);
             } else {
                 // The remaining 17 bytes are stored as they came, matching the size
                 // comparatorPayload asks for.
                 extraBytes(s, r.code, channel, 17) = r.payload.substr(1);
             }
             return Reply::of(r.code, comparatorPayload(s, channel));
         }});
    table.add(
        {0x0C51, FlagMatch::Read, 1, "comparator enable", [](ControllerState& s, const Request& r) {
             return Reply::of(r.code, comparatorEnablePayload(s, byteAt(r.payload, 0)));
         }});
    table.add({0x0C51, FlagMatch::Write, 3, "comparator enable",
               [](ControllerState& s, const Request& r) {
                   const std::uint8_t channel = byteAt(r.payload, 0);
                   if (channel < 2) {
                       // Writes two fields of the entry that 0x0C50 also uses, without disturbing
                       // its limits.
                       s.record.comparators[channel].enableMode = byteAt(r.payload, 1);
                       s.record.comparators[channel].polarity = byteAt(r.payload, 2);
                   } else {
                       extraBytes(s, r.code, channel, 2) = r.payload.substr(1);
                   }
                   return Reply::of(r.code, comparatorEnablePayload(s, channel));
               }});
    addIndexedBytes(table, 0x0B20, "encoder filter width", 1);
    table.add(
        {0x0B21, FlagMatch::Read, 0, "encoder setting", [](ControllerState& s, const Request& r) {
             // This command has no index byte, so its three bytes are kept under the fixed index
             // 0.
             return Reply::of(r.code, extraBytes(s, 0x0B21, 0, 3));
         }});
    table.add(
        {0x0B21, FlagMatch::Write, 3, "encoder setting", [](ControllerState& s, const Request& r) {
             // The whole payload is the value here; there is no leading index to strip as in the
             // indexed commands.
             extraBytes(s, r.code, 0, 3) = r.payload;
             return Reply::of(r.code, r.payload);
         }});
    addIndexedBytes(table, 0x0B22, "encoder counter enable", 1);
    // Four value bytes are kept and returned as raw bytes, with no conversion to a number.
    addIndexedBytes(table, 0x0B23, "encoder position", 4);
    // With five value bytes the write takes six bytes in all.
    addIndexedBytes(table, 0x0B24, "trigger setting", 5);
    addIndexedBytes(table, 0x0B25, "Z-phase position", 4);
}

}  // namespace zrqvsim
