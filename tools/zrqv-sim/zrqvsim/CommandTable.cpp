/*
 * Fills one command table on first use and looks requests up in it. The groups append their rows
 * through add in the order the constructor calls them, and find scans in that order, so
 * registration order decides between rows that match the same request.
 */
#include "zrqvsim/CommandTable.h"

#include "KVCtrlCmd.h"

namespace zrqvsim {

const CommandTable& CommandTable::instance() {
    static const CommandTable table;
    return table;
}

CommandTable::CommandTable() {
    addSessionCommands(*this);
    addSamplingCommands(*this);
    addPeakCommands(*this);
    addSignalCommands(*this);
    addIoCommands(*this);
    addSyncCommands(*this);
    addCommunicationCommands(*this);
    addIdentityCommands(*this);
    addTableCommands(*this);
    addFirmwareCommands(*this);
}

const CommandRow* CommandTable::find(std::uint16_t code, std::uint8_t flag,
                                     std::size_t payloadLength) const {
    for (const CommandRow& row : m_rows) {
        if (row.code != code) {
            continue;
        }
        // A row marked Any passes both tests and takes whatever flag came.
        if ((row.flag == FlagMatch::Read && flag != zrqv::kFlagRead) ||
            (row.flag == FlagMatch::Write && flag != zrqv::kFlagWrite)) {
            continue;
        }
        // The sign test comes first because -1 cast to size_t would be a huge length that no
        // payload has.
        if (row.payloadLength >= 0 &&
            static_cast<std::size_t>(row.payloadLength) != payloadLength) {
            continue;
        }
        return &row;
    }
    return nullptr;
}

}  // namespace zrqvsim
