#pragma once
// Building blocks for command rows: most parameters are one byte or one 16-bit number that a
// read returns and a write stores and echoes.

#include <cstdint>
#include <string>

#include "zrqvsim/CommandTable.h"

namespace zrqvsim {

// Read [] -> [value]; write [value] -> stored, echoed. A written value outside min..max is
// refused with status 2.
void addByteParameter(CommandTable& table, std::uint16_t code, const char* name,
                      std::uint8_t ControllerRecord::*member, unsigned min = 0, unsigned max = 255);

// Read [] -> u16; write u16 -> stored, echoed.
void addWordParameter(CommandTable& table, std::uint16_t code, const char* name,
                      std::uint16_t ControllerRecord::*member);

// A write that only triggers an action: empty payload, empty reply.
void addAction(CommandTable& table, std::uint16_t code, const char* name,
               std::function<void(ControllerState&)> action);

// A factory write carries exactly expectedLength bytes, the last 8 of them the guard.
bool factoryGuardMatches(const std::string& payload, std::size_t expectedLength);

std::uint8_t byteAt(const std::string& payload, std::size_t offset);

}  // namespace zrqvsim
