/*
 * Runs the simulator program as a child process and learns from its standard output which loopback
 * network it took. start() spawns it with a pipe as its stdout, reads until enough lines have come
 * and parses the network number from the first; stop() and kill() end the child, reap it and reset
 * the state. m_pid, m_output and m_network are -1 when there is nothing to hold, so stop() also
 * cleans up after a start() that failed halfway.
 */
#include "SimulatorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

extern char** environ;

SimulatorProcess::~SimulatorProcess() {
    stop();
}

bool SimulatorProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                             int controllers, int timeoutMs, std::string* output,
                             const std::vector<std::string>& environment) {
    stop();
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy made onto its stdout does not
    // carry the flag and stays open there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> argv{program, "--network", "auto"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers lead into argv's own strings, so argv must not change until the spawn is
    // done.
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    // This process's environment with the given entries in place of any of the same name.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& given : environment) {
            const std::size_t name = given.find('=');
            // The comparison includes the '=', so a given "PATH=x" replaces "PATH=/bin" but leaves
            // "PATHS=y" alone.
            replaced = replaced || text.compare(0, name + 1, given, 0, name + 1) == 0;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int spawned =
        ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, pointers.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's write end is closed by now, so read() can report the end of the output once the
    // child is gone.
    m_output = pipeFds[0];
    if (spawned != 0) {
        // posix_spawn leaves the pid unspecified on failure; without this reset stop() could
        // signal an unrelated process.
        m_pid = -1;
        stop();
        return false;
    }

    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int lines = 0;
    // One heading line and one per controller: 3 controllers mean 4 lines. Each poll waits 50 ms
    // at most, so the deadline is looked at again even while the child is silent.
    while (lines < controllers + 1 && std::chrono::steady_clock::now() < end) {
        pollfd readable{m_output, POLLIN, 0};
        if (::poll(&readable, 1, 50) <= 0) {
            continue;
        }
        char buffer[1024];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // the program ended
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Counted afresh over the whole text, since one read may end in the middle of a line or
        // bring several.
        lines = 0;
        for (const char c : text) {
            lines += c == '\n' ? 1 : 0;
        }
    }
    if (output != nullptr) {
        *output = text;
    }
    // First line: "zrqv-sim: network 127.0.K.0/24; ..."
    int network = -1;
    if (lines < controllers + 1 ||
        std::sscanf(text.c_str(), "zrqv-sim: network 127.0.%d.0/24", &network) != 1) {
        stop();
        return false;
    }
    m_network = network;
    return true;
}

void SimulatorProcess::kill() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // The child is already reaped, so the stop() below must not signal this pid again; it only
        // closes the pipe and resets the network.
        m_pid = -1;
    }
    stop();
}

void SimulatorProcess::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_output >= 0) {
        ::close(m_output);
        m_output = -1;
    }
    m_network = -1;
}

std::string SimulatorProcess::localAddress() const {
    std::ostringstream text;
    text << "127.0." << m_network << ".1";
    return text.str();
}
