#pragma once
// The zrqv-sim program's flags, turned into simulator options and the faults to set once the
// controllers exist.

#include <cstdint>
#include <string>
#include <vector>

#include "zrqvsim/Faults.h"
#include "zrqvsim/Simulator.h"

namespace zrqvsim {

struct FaultFlag {
    int deviceId = 0;  // 0: every controller
    std::uint16_t code = 0;
    int flag = -1;  // -1: reads and writes
    CommandFault fault;
};

struct StreamFaultFlag {
    int deviceId = 0;
    StreamFault fault;
};

class CommandLine {
  public:
    // False with a message in error() when an argument is wrong.
    bool parse(int argc, char** argv);

    const SimulatorOptions& options() const { return m_options; }
    const std::vector<FaultFlag>& faults() const { return m_faults; }
    const std::vector<StreamFaultFlag>& streamFaults() const { return m_streamFaults; }
    const std::vector<int>& silentDevices() const { return m_silent; }
    const std::vector<int>& keepLinkDevices() const { return m_keepLink; }
    const std::vector<int>& noCrcDevices() const { return m_noCrc; }
    bool helpRequested() const { return m_help; }
    const std::string& error() const { return m_error; }

    static std::string usage();

  private:
    bool fail(const std::string& message);
    bool parseFault(const std::string& text);
    bool parseStreamFault(const std::string& flag, const std::string& text);

    SimulatorOptions m_options;
    std::vector<FaultFlag> m_faults;
    std::vector<StreamFaultFlag> m_streamFaults;
    std::vector<int> m_silent;
    std::vector<int> m_keepLink;
    std::vector<int> m_noCrc;
    bool m_help = false;
    std::string m_error;
};

}  // namespace zrqvsim
