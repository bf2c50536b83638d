// Firmware upgrade: mode, start, chunks kept in arrival order, finish with the received
// length, read-back by chunk number, execute (never answered: the controller restarts).

#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"
#include "zrqvsim/CommandHelpers.h"

namespace zrqvsim {
namespace {

// Takes in a firmware image over several commands, gives it back in pieces and counts requests to
// execute it. The handlers share the firmware part of the controller state: start empties the
// image, an accepted chunk is appended to it, finish stores the length claimed by the sender, and
// read-back cuts the image into pieces of this size. Start has to come before the chunks of a new
// image, because a chunk is added to whatever is already held.
constexpr std::size_t kChunkSize = 1024;

}  // namespace

void addFirmwareCommands(CommandTable& table) {
    table.add({0x0901, FlagMatch::Read, 0, "firmware upgrade mode",
               [](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u8(s.firmware.upgradeMode).take());
               }});
    table.add({0x0901, FlagMatch::Write, 1, "firmware upgrade mode",
               [](ControllerState& s, const Request& r) {
                   s.firmware.upgradeMode = byteAt(r.payload, 0);
                   return Reply::of(r.code, r.payload);
               }});
    addAction(table, 0x0902, "start firmware upgrade", [](ControllerState& s) {
        s.firmware.started = true;
        s.firmware.image.clear();
        s.firmware.chunks = 0;
        // The value -1 stands until the finish command stores a length.
        s.firmware.announcedLength = -1;
    });
    table.add(
        {0x0903, FlagMatch::Write, -1, "firmware chunk", [](ControllerState& s, const Request& r) {
             const std::size_t length = readBigEndian(r.payload, 0, 2);
             // The two length bytes must agree with the data that follows: a full chunk announces
             // 1024 and is 1026 bytes long. Testing before the append keeps a refused chunk out of
             // both the image and the count.
             if (r.payload.size() != 2 + length || length == 0 || length > kChunkSize) {
                 return Reply::refused(r.code);
             }
             s.firmware.image.append(r.payload, 2, length);
             ++s.firmware.chunks;
             return Reply::of(r.code);
         }});
    table.add({0x0904, FlagMatch::Write, 4, "finish firmware upgrade",
               [](ControllerState& s, const Request& r) {
                   s.firmware.announcedLength = readBigEndianSigned(r.payload, 0, 4);
                   // The reply carries the number of bytes really held, not the announced length,
                   // so the two can differ.
                   return Reply::of(
                       r.code,
                       ByteWriter().i32(static_cast<std::int32_t>(s.firmware.image.size())).take());
               }});
    table.add({0x0905, FlagMatch::Read, 4, "firmware read-back",
               [](ControllerState& s, const Request& r) {
                   const std::size_t chunk = readBigEndian(r.payload, 0, 2);
                   const std::size_t expected = readBigEndian(r.payload, 2, 2);
                   // Chunk numbers count from 0 in steps of 1024 bytes, whatever sizes the chunks
                   // arrived in. With an image of 2500 bytes, chunk 2 starts at 2048 and yields
                   // the last 452 bytes, while chunk 3 starts at 3072 and yields none. The bounds
                   // test also matters because substr throws when the offset lies beyond the end.
                   const std::size_t offset = chunk * kChunkSize;
                   const std::string& image = s.firmware.image;
                   const std::string data =
                       offset < image.size() ? image.substr(offset, std::min(expected, kChunkSize))
                                             : std::string();
                   return Reply::of(r.code, ByteWriter()
                                                .u16(static_cast<unsigned>(chunk))
                                                .u16(static_cast<unsigned>(data.size()))
                                                .bytes(data)
                                                .take());
               }});
    table.add(
        {0x0906, FlagMatch::Write, 0, "execute firmware", [](ControllerState& s, const Request&) {
             // As no reply is sent, this counter is the trace the command leaves in the state.
             ++s.firmware.executions;
             return Reply::none();
         }});
}

}  // namespace zrqvsim
