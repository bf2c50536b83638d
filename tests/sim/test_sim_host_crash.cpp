// A program using the SDK's C interface links simulated controllers, switches their data output
// on and ends: killed (as a crash ends it) or closing its port. With the heartbeat on, the
// controllers end their links once the host is silent for three heartbeat periods (three times
// that at the latest, on a busy machine), and then nothing reaches its port; with the heartbeat
// off they stream on after a crash, and the port's close switches them off. A long request (a
// flash store answering after longer than the silence limit) does not end a link.
//
// The client is a separate program (it links the SDK's shared library only); the simulator runs
// in this process, so its controllers can be looked at directly.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LoopbackAddress.h"
#include "SimFixture.h"
#include "WaitUntil.h"

extern char** environ;

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSilenceLimit = zrqvsim::SimController::kHostSilenceLimit;
// The controllers notice the silence within tens of milliseconds; a busy machine may make them
// much later, so the bound is three times the limit.
constexpr auto kAtTheLatest = 3 * kSilenceLimit;
// How long past the limit links that must last are watched.
constexpr auto kBeyondTheLimit = kSilenceLimit + 1000ms;
// How long the port is watched for stray data once the controllers are quiet.
constexpr auto kQuietWatch = 2000ms;

// The client program with pipes to its standard input and output.
class LinkClient {
  public:
    bool start(const std::vector<std::string>& arguments) {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
            posix_spawn_file_actions_addclose(&actions, fd);
        }
        std::vector<char*> argv;
        std::string program = SDK_LINK_CLIENT;
        argv.push_back(program.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_input = toChild[1];
        m_output = fromChild[0];
        if (spawned != 0) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    ~LinkClient() {
        kill();
        if (m_input >= 0) {
            ::close(m_input);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
    }

    // The next line of its output within timeout; empty when none came (or it ended).
    std::string readLine(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (true) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return {};
            }
            pollfd fd{m_output, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char chunk[256];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n <= 0) {
                return {};
            }
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void writeLine(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t written = ::write(m_input, text.data(), text.size());
    }

    // SIGKILL, as a crash ends a program: nothing of it runs any more.
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
    }

    // Its exit code, once it ended.
    int wait() {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return -1;
    }

  private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

// Listens on the port the client held, once the client let it go.
class PortWatch {
  public:
    PortWatch(const std::string& address, int port) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~PortWatch() { ::close(m_fd); }
    bool bound() const { return m_bound; }

    // Datagrams arriving until the given time, or until done() holds (looked at every 20 ms).
    // When done() holds, what already waits in the socket arrived before and is counted too: on
    // a busy machine this reader falls behind the stream.
    int countUntil(Clock::time_point until, const std::function<bool()>& done = nullptr) {
        int count = 0;
        char buffer[4096];
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return count;
            }
            if (done && done()) {
                while (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                    ++count;
                }
                return count;
            }
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 20))) > 0 &&
                ::recv(m_fd, buffer, sizeof buffer, 0) > 0) {
                ++count;
            }
        }
    }

  private:
    int m_fd = -1;
    bool m_bound = false;
};

enum class End { Killed, Closed };

TEST(SimHostCrash, ControllersStopStreamingToAHostThatEndedWithoutSwitchingThemOff) {
    const struct Case {
        const char* name;
        bool heartbeat;
        End end;
        bool controllersStop;
    } cases[] = {
        {"heartbeat on, killed: the controllers end the links", true, End::Killed, true},
        {"heartbeat on, port closed: the controllers end the links", true, End::Closed, true},
        {"heartbeat off, port closed: the close switches them off", false, End::Closed, true},
        {"heartbeat off, killed: they stream on", false, End::Killed, false},
    };
    constexpr int kControllers = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zrqvsim::SimulatorOptions options;
        options.controllers = kControllers;
        options.configs.resize(kControllers);
        for (auto& config : options.configs) {
            config.samplingInterval = 30;  // 1 ms
            config.outputMask = 0x0006;
        }
        auto sim = simtest::startSimulator(options);
        ASSERT_NE(sim, nullptr);
        const std::string local = sim->localAddress();
        const int port = loopback::freeUdpPort(local);

        LinkClient client;
        ASSERT_TRUE(
            client.start({local, std::to_string(port), c.heartbeat ? "1" : "0",
                          std::to_string(kControllers), c.end == End::Killed ? "crash" : "close"}));
        ASSERT_EQ(client.readLine(60s), "streaming");
        for (int i = 0; i < kControllers; ++i) {
            const auto index = static_cast<std::size_t>(i);
            ASSERT_TRUE(sim->controller(index).linkOn()) << i;
            ASSERT_EQ(sim->controller(index).heartbeatSwitch(), c.heartbeat ? 1 : 0) << i;
            // Output-on goes out without waiting for its reply, so the client may say it
            // streams before the last controller has taken the request.
            ASSERT_TRUE(
                testwait::waitUntil([&] { return sim->controller(index).streaming(); }, 7200))
                << i;
        }

        if (c.end == End::Killed) {
            client.kill();
        } else {
            client.writeLine("close");
            ASSERT_EQ(client.readLine(60s), "closed");
            ASSERT_EQ(client.wait(), 0);
        }
        const auto ended = Clock::now();
        PortWatch watch(local, port);
        ASSERT_TRUE(watch.bound()) << "the client's port is free once it ended";

        // Data goes on arriving until the controllers notice the silence; links that must last
        // are watched past the limit.
        const auto linked = [&] {
            int count = 0;
            for (int i = 0; i < kControllers; ++i) {
                count += sim->controller(static_cast<std::size_t>(i)).linkOn() ? 1 : 0;
            }
            return count;
        };
        const int early = c.controllersStop ? watch.countUntil(ended + kAtTheLatest,
                                                               [&] { return linked() == 0; })
                                            : watch.countUntil(ended + kBeyondTheLimit);
        const auto sent = [&] {
            std::uint64_t datagrams = 0;
            for (int i = 0; i < kControllers; ++i) {
                datagrams += sim->controller(static_cast<std::size_t>(i)).streamStats().datagrams;
            }
            return datagrams;
        };
        const int stillLinked = linked();
        const std::uint64_t sentBefore = sent();
        const int late = watch.countUntil(Clock::now() + kQuietWatch);
        if (c.controllersStop) {
            EXPECT_EQ(stillLinked, 0);
            EXPECT_EQ(sent(), sentBefore) << "the controllers sent data after their links ended";
            EXPECT_EQ(late, 0) << "data reached the port after the controllers should be quiet ("
                               << early << " datagrams before)";
            for (int i = 0; i < kControllers; ++i) {
                EXPECT_FALSE(sim->controller(static_cast<std::size_t>(i)).streaming()) << i;
            }
        } else {
            EXPECT_EQ(stillLinked, kControllers);
            EXPECT_GT(late, 0) << "without the heartbeat the controllers stream on";
        }
    }
}

// The SDK holds the controller's command lock while a flash store runs, so no heartbeat goes out
// for as long as the controller takes to answer; the link lasts, and ends only when the host
// then falls silent.
TEST(SimHostCrash, AFlashStoreLongerThanTheSilenceLimitKeepsTheLink) {
    zrqvsim::SimulatorOptions options;
    options.controllers = 1;
    options.configs.resize(1);
    options.configs[0].samplingInterval = 30;
    options.configs[0].outputMask = 0x0006;
    // Longer than the silence limit, within the SDK's reply window for the store.
    options.configs[0].settings.flashStoreDelayMs = 2700;
    auto sim = simtest::startSimulator(options);
    ASSERT_NE(sim, nullptr);
    const std::string local = sim->localAddress();
    const int port = loopback::freeUdpPort(local);

    LinkClient client;
    ASSERT_TRUE(client.start({local, std::to_string(port), "1", "1", "store"}));
    ASSERT_EQ(client.readLine(60s), "streaming");
    ASSERT_EQ(client.readLine(30s), "stored 0");
    EXPECT_EQ(sim->controller(0).flashStoreCount(), 1);
    EXPECT_TRUE(sim->controller(0).linkOn());
    EXPECT_TRUE(sim->controller(0).streaming());

    client.kill();
    const auto ended = Clock::now();
    PortWatch watch(local, port);
    ASSERT_TRUE(watch.bound());
    watch.countUntil(ended + kAtTheLatest, [&] { return !sim->controller(0).linkOn(); });
    EXPECT_FALSE(sim->controller(0).linkOn());
    EXPECT_EQ(watch.countUntil(Clock::now() + kQuietWatch), 0);
}

}  // namespace
