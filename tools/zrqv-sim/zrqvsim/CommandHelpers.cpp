/*
 * Turns a record field or a callback into rows of the command table. The handlers capture the
 * member pointer and limits by value, because they run long after the registering call has
 * returned, and reach the controller through the state passed to them. Payload lengths are fixed
 * in the rows, so a request of another length does not match them.
 */
#include "zrqvsim/CommandHelpers.h"

#include "ZRQVFactoryWriteGuard.h"
#include "ZRQVPayload.h"
#include "zrqvsim/ByteReader.h"
#include "zrqvsim/ByteWriter.h"

namespace zrqvsim {

std::uint8_t byteAt(const std::string& payload, std::size_t offset) {
    return static_cast<std::uint8_t>(readBigEndian(payload, offset, 1));
}

void addByteParameter(CommandTable& table, std::uint16_t code, const char* name,
                      std::uint8_t ControllerRecord::*member, unsigned min, unsigned max) {
    table.add({code, FlagMatch::Read, 0, name, [member](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u8(s.record.*member).take());
               }});
    table.add(
        {code, FlagMatch::Write, 1, name, [member, min, max](ControllerState& s, const Request& r) {
             // The check comes before the store, so a refused value leaves the record as it was.
             // Both limits are accepted values.
             const std::uint8_t value = byteAt(r.payload, 0);
             if (value < min || value > max) {
                 return Reply::refused(r.code);
             }
             s.record.*member = value;
             return Reply::of(r.code, ByteWriter().u8(value).take());
         }});
}

void addWordParameter(CommandTable& table, std::uint16_t code, const char* name,
                      std::uint16_t ControllerRecord::*member) {
    table.add({code, FlagMatch::Read, 0, name, [member](ControllerState& s, const Request& r) {
                   return Reply::of(r.code, ByteWriter().u16(s.record.*member).take());
               }});
    table.add({code, FlagMatch::Write, 2, name, [member](ControllerState& s, const Request& r) {
                   // High byte first: payload 12 34 is stored as 0x1234, and the echo is read back
                   // from the record.
                   s.record.*member = static_cast<std::uint16_t>(readBigEndian(r.payload, 0, 2));
                   return Reply::of(r.code, ByteWriter().u16(s.record.*member).take());
               }});
}

void addAction(CommandTable& table, std::uint16_t code, const char* name,
               std::function<void(ControllerState&)> action) {
    table.add({code, FlagMatch::Write, 0, name,
               [action = std::move(action)](ControllerState& s, const Request& r) {
                   action(s);
                   return Reply::of(r.code);
               }});
}

// Compares the tail of the payload with the guard. The size test against the guard must stay ahead
// of compare, since the start position is an unsigned subtraction that would wrap for a shorter
// payload.
bool factoryGuardMatches(const std::string& payload, std::size_t expectedLength) {
    const std::string& guard = factoryWriteGuard();
    return payload.size() == expectedLength && payload.size() >= guard.size() &&
           payload.compare(payload.size() - guard.size(), guard.size(), guard) == 0;
}

}  // namespace zrqvsim
