// SYNC port commands.

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"

namespace zrqvsim {
namespace {

// Shared by read and write so that both answer the same 4-byte layout, which is also the layout of
// the write request.
std::string triggerCountPayload(const ControllerRecord& rec) {
    return ByteWriter()
        .u16(rec.syncDownSampling)
        .u8(rec.syncFilterWidth)
        .u8(rec.syncValidLevel)
        .take();
}

}  // namespace

void addSyncCommands(CommandTable& table) {
    // Each of these one-byte commands is bound to its record field by a member pointer; the
    // commands with wider or mixed payloads have handlers below.
    addByteParameter(table, 0x0B10, "SYNC port termination", &ControllerRecord::syncTermination);
    addByteParameter(table, 0x0B11, "SYNC port mode", &ControllerRecord::syncPortMode);
    addByteParameter(table, 0x0B12, "SYNC trigger source", &ControllerRecord::syncTriggerSource);
    table.add({0x0B13, FlagMatch::Read, 0, "SYNC trigger count",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, triggerCountPayload(s.record));
               }});
    table.add({0x0B13, FlagMatch::Write, 4, "SYNC trigger count",
               [](ControllerState& s, const Request& r) {
                   // Big-endian count first, then the two single bytes: 00 0A 02 01 sets
                   // down-sampling 10, filter width 2 and valid level 1.
                   s.record.syncDownSampling =
                       static_cast<std::uint16_t>(readBigEndian(r.payload, 0, 2));
                   s.record.syncFilterWidth = byteAt(r.payload, 2);
                   s.record.syncValidLevel = byteAt(r.payload, 3);
                   return Reply::of(r.code, triggerCountPayload(s.record));
               }});
    addByteParameter(table, 0x0B14, "SYNC host data choice", &ControllerRecord::syncHostMask);
    // The host tick is read with the write flag by the SDK; an empty payload is a read
    // whatever the flag. Ticks travel minus 1.
    table.add({0x0B15, FlagMatch::Any, 0, "SYNC host sample tick",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u8(s.record.syncHostTickMinus1).take());
               }});
    table.add({0x0B15, FlagMatch::Write, 1, "SYNC host sample tick",
               [](ControllerState& s, const Request& r) {
                   const std::uint8_t tick = byteAt(r.payload, 0);
                   // Values 0 to 3 on the wire stand for ticks 1 to 4. A larger one is refused
                   // before the store, so the old tick stays.
                   if (tick > 3) {
                       return Reply::refused(r.code);
                   }
                   s.record.syncHostTickMinus1 = tick;
                   return Reply::of(r.code, ByteWriter().u8(tick).take());
               }});
    // The bounds 0 and 3 are the range that the host tick handler checks by hand. This tick is
    // also kept minus 1.
    addByteParameter(table, 0x0B16, "SYNC local sample tick",
                     &ControllerRecord::syncLocalTickMinus1, 0, 3);
    // The action is empty: the command is part of the table but changes no state.
    addAction(table, 0x0B17, "reset SYNC trigger counter", [](ControllerState&) {});
    // This code and the next lie in the 0x0C range, yet they set SYNC fields of the record and so
    // are registered here.
    addByteParameter(table, 0x0C81, "SYNC slave data choice", &ControllerRecord::syncSlaveChoice);
    addByteParameter(table, 0x0C82, "SYNC host measure type",
                     &ControllerRecord::syncHostMeasureType);
}

}  // namespace zrqvsim
