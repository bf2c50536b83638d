#pragma once
// The zrqv-sim program running as a child process on a loopback network of its own, for tests
// that must not link the simulator library (they talk to the SDK through the shared library
// only). Stopped with SIGTERM and reaped by stop() or the destructor.

#include <sys/types.h>

#include <string>
#include <vector>

class SimulatorProcess {
  public:
    SimulatorProcess() = default;
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts program with --network auto and the extra arguments, in this process's environment
    // with the given "NAME=value" entries put in, and waits until it has printed one line per
    // controller (it prints them once every address is bound). False with the program's output
    // so far when it did not come up within timeoutMs.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               int controllers, int timeoutMs, std::string* output,
               const std::vector<std::string>& environment = {});
    void stop();
    // Ends the program with SIGKILL, as a power cut ends a controller: nothing is sent on the
    // way out (no link off, no end of the stream).
    void kill();

    int network() const { return m_network; }
    // The address an SDK binds to reach these controllers: 127.0.K.1.
    std::string localAddress() const;

  private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_network = -1;
};
