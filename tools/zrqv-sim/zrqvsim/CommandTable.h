#pragma once
// The one table a controller serves commands from: a row is (code, flag, payload length) ->
// handler. Several rows may share a code: reads sent with the write flag and an empty payload
// (0x0B15, 0x0B3D) and the four uses of 0x0C80 are told apart by flag and length.

#include <cstdint>
#include <functional>
#include <vector>

#include "zrqvsim/ControllerState.h"
#include "zrqvsim/Reply.h"
#include "zrqvsim/Request.h"

namespace zrqvsim {

enum class FlagMatch { Read, Write, Any };

using CommandHandler = std::function<Reply(ControllerState&, const Request&)>;

struct CommandRow {
    std::uint16_t code = 0;
    FlagMatch flag = FlagMatch::Any;
    int payloadLength = -1;  // -1: any length (the handler checks)
    const char* name = "";
    CommandHandler handler;
};

class CommandTable {
  public:
    static const CommandTable& instance();

    // The first row that matches; null when none does.
    const CommandRow* find(std::uint16_t code, std::uint8_t flag, std::size_t payloadLength) const;
    const std::vector<CommandRow>& rows() const { return m_rows; }

    void add(CommandRow row) { m_rows.push_back(std::move(row)); }

  private:
    CommandTable();
    std::vector<CommandRow> m_rows;
};

// The groups of rows, one source file each.
void addSessionCommands(CommandTable& table);
void addSamplingCommands(CommandTable& table);
void addPeakCommands(CommandTable& table);
void addSignalCommands(CommandTable& table);
void addIoCommands(CommandTable& table);
void addSyncCommands(CommandTable& table);
void addCommunicationCommands(CommandTable& table);
void addIdentityCommands(CommandTable& table);
void addTableCommands(CommandTable& table);
void addFirmwareCommands(CommandTable& table);

}  // namespace zrqvsim
