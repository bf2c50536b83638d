/*
 * Runs the simulated controllers: start() binds the sockets, opens the pseudo-terminals, builds
 * the controllers and launches two threads, and stop() undoes this in a fixed order. receiveLoop()
 * takes bytes from the descriptors and passes them to the controllers' receive(); pumpLoop() ticks
 * the same controllers and sends what has come due in m_queue, which is attached to them next to
 * their transport. The two slot tables, guarded by m_slotMutex, decide which controller serves
 * which UDP address, so addresses can be exchanged while the threads run. The descriptor and
 * controller lists take no lock: they are filled before the threads start and emptied after the
 * joins.
 */
#include "zrqvsim/Simulator.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace zrqvsim {
namespace {

constexpr int kFirstAutoNetwork = 1;
constexpr int kLastAutoNetwork = 250;
constexpr auto kPumpPeriod = std::chrono::milliseconds(1);
// How often a controller looks whether its host fell silent while nothing arrives.
constexpr int kHostWatchPeriodMs = 20;

std::string networkAddress(int network, int host) {
    return "127.0." + std::to_string(network) + "." + std::to_string(host);
}

bool isLoopback(const sockaddr_in& address) {
    return (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

std::string comVariable(int comNumber) {
    return "ZRQV_COM" + std::to_string(comNumber);
}

}  // namespace

Simulator::Simulator(SimulatorOptions options) : m_options(std::move(options)) {}

Simulator::~Simulator() {
    stop();
}

std::string Simulator::localAddress() const {
    return networkAddress(m_network, 1);
}

std::string Simulator::broadcastAddress() const {
    return networkAddress(m_network, 255);
}

// Searches UDP and serial controllers in option order; if two share an id the earlier one is
// returned, and null means no match.
SimController* Simulator::findController(int deviceId) {
    for (auto& controller : m_controllers) {
        if (controller->deviceId() == deviceId) {
            return controller.get();
        }
    }
    return nullptr;
}

// For a UDP controller the answer follows swapAddresses(), so it can change during a run. A serial
// path exists only while the pseudo-terminals are open; after stop() the at() throws for a serial
// index.
std::string Simulator::controllerAddress(std::size_t index) const {
    if (index < m_udpCount) {
        std::lock_guard lock(m_slotMutex);
        // The index itself serves as slot as long as start() has set the UDP count but not yet
        // filled the table.
        const std::size_t slot = index < m_controllerSlot.size() ? m_controllerSlot[index] : index;
        return networkAddress(m_network, static_cast<int>(slot) + 2);
    }
    return m_pty.at(index - m_udpCount)->slavePath();
}

// Does nothing for a serial or unknown index or for equal ones. The sockets stay bound where they
// are and only the tables and the attached transports change, so it needs the open sockets of a
// running simulator.
void Simulator::swapAddresses(std::size_t first, std::size_t second) {
    if (first >= m_udpCount || second >= m_udpCount || first == second) {
        return;
    }
    std::lock_guard lock(m_slotMutex);
    std::swap(m_controllerSlot[first], m_controllerSlot[second]);
    // Restores the inverse table from the swapped one. With three controllers, swapping 0 and 2
    // gives m_controllerSlot {2, 1, 0}; slot 2 then maps to controller 0, which answers from host
    // number 4.
    m_slotController[m_controllerSlot[first]] = first;
    m_slotController[m_controllerSlot[second]] = second;
    m_controllers[first]->attach(m_udp[m_controllerSlot[first]].get(), &m_queue);
    m_controllers[second]->attach(m_udp[m_controllerSlot[second]].get(), &m_queue);
}

std::size_t Simulator::controllerAt(std::size_t slot) const {
    std::lock_guard lock(m_slotMutex);
    return m_slotController.at(slot);
}

int Simulator::comNumber(std::size_t index) const {
    return index < m_udpCount ? -1 : m_options.serial.at(index - m_udpCount).comNumber;
}

// Used both for a bind that failed halfway and for shutdown. Setting the descriptors to -1 makes a
// repeated call harmless and keeps a closed number from being closed again after the system has
// reused it.
void Simulator::closeSockets() {
    m_udp.clear();
    if (m_broadcastFd >= 0) {
        ::close(m_broadcastFd);
        m_broadcastFd = -1;
    }
    if (m_claimFd >= 0) {
        ::close(m_claimFd);
        m_claimFd = -1;
    }
}

bool Simulator::bindNetwork(int network, bool claim, std::string* error) {
    // The message is built before closeSockets(), because closing can overwrite errno. Dropping
    // everything bound so far lets the next attempt begin with an empty m_udp.
    const auto fail = [&](const std::string& address, int port) {
        if (error != nullptr) {
            *error = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        }
        closeSockets();
        return false;
    };
    // The claim comes first, so a network held by another program is given up before its other
    // addresses are touched.
    if (claim) {
        m_claimFd = UdpTransport::bindSocket(networkAddress(network, 1), kNetworkClaimPort);
        if (m_claimFd < 0) {
            return fail(networkAddress(network, 1), kNetworkClaimPort);
        }
    }
    if (m_options.broadcastListener) {
        m_broadcastFd = UdpTransport::bindSocket(networkAddress(network, 255), m_options.port);
        if (m_broadcastFd < 0) {
            return fail(networkAddress(network, 255), m_options.port);
        }
    }
    // Slot i gets host number i + 2, since 1 is the SDK side. m_udp must stay in slot order,
    // because the slot tables index it.
    for (std::size_t i = 0; i < m_udpCount; ++i) {
        const std::string address = networkAddress(network, static_cast<int>(i) + 2);
        const int fd = UdpTransport::bindSocket(address, m_options.port);
        if (fd < 0) {
            return fail(address, m_options.port);
        }
        m_udp.push_back(std::make_unique<UdpTransport>(fd));
    }
    m_network = network;
    return true;
}

bool Simulator::start(std::string* error) {
    if (m_started) {
        if (error != nullptr) {
            *error = "a simulator is started once";
        }
        return m_running.load();
    }
    const int udpCount = std::max(0, m_options.controllers);
    // Host numbers 2 to 254 are left for controllers, as 1 and 255 are taken; the last slot, 252,
    // becomes host 254.
    if (udpCount > 253) {
        if (error != nullptr) {
            *error = "at most 253 controllers fit one network";
        }
        return false;
    }
    m_udpCount = static_cast<std::size_t>(udpCount);

    bool bound = false;
    if (m_options.network == kAutoNetwork) {
        std::random_device seed;
        std::mt19937 random(seed() ^ static_cast<unsigned>(::getpid()));
        const int span = kLastAutoNetwork - kFirstAutoNetwork + 1;
        const int first = std::uniform_int_distribution<int>(0, span - 1)(random);
        // Tries each candidate network once, wrapping at the end: from first = 249 the order is
        // 250, 1, 2 and so on. A failed attempt writes its reason to error even if a later one
        // succeeds, so only the return value tells the outcome.
        for (int attempt = 0; attempt < span && !bound; ++attempt) {
            bound = bindNetwork(kFirstAutoNetwork + (first + attempt) % span, true, error);
        }
    } else if (m_options.network >= 0 && m_options.network <= 255) {
        bound = bindNetwork(m_options.network, false, error);
    } else if (error != nullptr) {
        *error = "the network must be 0..255";
    }
    if (!bound) {
        return false;
    }

    for (std::size_t i = 0; i < m_options.serial.size(); ++i) {
        auto pty = std::make_unique<PtyTransport>();
        if (!pty->open(error)) {
            // m_started is still false here, so start() may be called again; both lists are
            // emptied to keep their indexes right for that call.
            closeSockets();
            m_pty.clear();
            return false;
        }
        m_pty.push_back(std::move(pty));
    }

    m_controllers.clear();
    m_slotController.clear();
    m_controllerSlot.clear();
    for (std::size_t i = 0; i < m_udpCount; ++i) {
        // Records are made only now because they take the network number, which an automatic
        // choice fixes during binding.
        const ControllerConfig config =
            i < m_options.configs.size() ? m_options.configs[i] : ControllerConfig{};
        const int position = static_cast<int>(i);
        m_controllers.push_back(std::make_unique<SimController>(
            position, config, config.makeRecord(m_network, position)));
        m_controllers.back()->attach(m_udp[i].get(), &m_queue);
        // Both tables start as the identity: controller i sits in slot i until a swap.
        m_slotController.push_back(i);
        m_controllerSlot.push_back(i);
    }
    for (std::size_t i = 0; i < m_options.serial.size(); ++i) {
        const ControllerConfig& config = m_options.serial[i].config;
        // Serial positions continue after the UDP ones, so one index addresses both kinds in
        // m_controllers.
        const int position = static_cast<int>(m_udpCount + i);
        m_controllers.push_back(std::make_unique<SimController>(
            position, config, config.makeRecord(m_network, position)));
        m_controllers.back()->attach(m_pty[i].get(), &m_queue);
        ::setenv(comVariable(m_options.serial[i].comNumber).c_str(), m_pty[i]->slavePath().c_str(),
                 1);
    }

    m_started = true;
    // The wake descriptor must exist before the receive thread starts, since that thread copies it
    // into its poll set once.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_stopping = false;
    m_running = true;
    m_receiveThread = std::thread([this] { receiveLoop(); });
    m_pumpThread = std::thread([this] { pumpLoop(); });
    for (const SimMeterOptions& meterOptions : m_options.meters) {
        // The index covers UDP and serial controllers alike. Meters come last because each holds a
        // plain pointer to its controller.
        if (meterOptions.controller >= m_controllers.size()) {
            if (error != nullptr) {
                *error = "a meter reads a controller that does not exist";
            }
            // The threads are already running at this point, so a failed meter needs the full
            // shutdown rather than just closing sockets.
            stop();
            return false;
        }
        m_meters.push_back(
            std::make_unique<SimMeter>(meterOptions, m_controllers[meterOptions.controller].get()));
        if (!m_meters.back()->start(error)) {
            stop();
            return false;
        }
    }
    return true;
}

void Simulator::stop() {
    // Only the call that turns m_running off does the work; a second stop(), or the destructor
    // after an explicit one, returns here.
    if (!m_running.exchange(false)) {
        return;
    }
    m_stopping = true;
    m_meters.clear();
    const std::uint64_t one = 1;
    // Makes the descriptor readable, so poll() returns at once instead of after its timeout. The
    // pump thread needs no wake-up, as it checks m_stopping on every tick.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    if (m_receiveThread.joinable()) {
        m_receiveThread.join();
    }
    if (m_pumpThread.joinable()) {
        m_pumpThread.join();
    }
    // Emptied only after the joins, when neither thread can add to the queue or send from it, and
    // before the transports go.
    m_queue.clear();
    for (const SerialControllerOptions& serial : m_options.serial) {
        ::unsetenv(comVariable(serial.comNumber).c_str());
    }
    // The controllers keep their state for inspection; only their transports go.
    for (auto& controller : m_controllers) {
        // Controllers outlive the transports, so their pointers are taken away before the objects
        // behind them are destroyed.
        controller->attach(nullptr, nullptr);
    }
    closeSockets();
    m_pty.clear();
    ::close(m_wakeFd);
    m_wakeFd = -1;
}

// The poll set is built once and never changed, which is why swapAddresses() must leave the
// descriptors alone.
void Simulator::receiveLoop() {
    // Poll set: the wake descriptor, the broadcast listener, the controller sockets, the
    // pseudo-terminals; owner[i] is the controller of entry i (-1 for wake and broadcast).
    std::vector<pollfd> fds;
    std::vector<int> owner;
    fds.push_back({m_wakeFd, POLLIN, 0});
    owner.push_back(-1);
    if (m_broadcastFd >= 0) {
        fds.push_back({m_broadcastFd, POLLIN, 0});
        owner.push_back(-1);
    }
    for (std::size_t i = 0; i < m_udp.size(); ++i) {
        fds.push_back({m_udp[i]->fd(), POLLIN, 0});
        // For UDP this number is the address slot, which equals the controller index only until a
        // swap; controllerAt() translates it for each datagram.
        owner.push_back(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < m_pty.size(); ++i) {
        fds.push_back({m_pty[i]->masterFd(), POLLIN, 0});
        owner.push_back(static_cast<int>(m_udpCount + i));
    }
    // Large enough for the biggest UDP datagram, so none is cut short.
    std::vector<char> buffer(65536);
    while (!m_stopping.load()) {
        // Every frame that arrived before this moment is served before the controllers judge
        // their hosts' silence by it, however long this thread is held up on the way.
        const auto polledAt = std::chrono::steady_clock::now();
        const int ready = ::poll(fds.data(), fds.size(), kHostWatchPeriodMs);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            watchHosts(polledAt);
            continue;
        }
        // The wake descriptor is never read, so it stays readable and the loop ends whatever else
        // is pending.
        if (fds[0].revents != 0) {
            break;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            const int index = owner[i];
            const bool serial = index >= 0 && static_cast<std::size_t>(index) >= m_udpCount;
            // Drains the descriptor until a read returns nothing or fails, so a burst is handled
            // in one round; this relies on descriptors that do not block.
            while (true) {
                Peer from;
                ssize_t n = 0;
                if (serial) {
                    // A terminal is a byte stream: one read may hold part of a frame or several,
                    // unlike a datagram.
                    n = ::read(fds[i].fd, buffer.data(), buffer.size());
                    from.valid = true;
                } else {
                    socklen_t length = sizeof from.address;
                    n = ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from.address), &length);
                    from.valid = n >= 0 && isLoopback(from.address);
                }
                if (n <= 0) {
                    break;
                }
                const auto size = static_cast<std::size_t>(n);
                if (serial) {
                    m_controllers[static_cast<std::size_t>(index)]->receive(buffer.data(), size,
                                                                            from, Arrival::Serial);
                } else if (!from.valid) {
                    continue;  // never answer anything outside loopback
                } else if (index < 0) {
                    // The entry at index -1 can only be the broadcast listener here, as the loop
                    // starts past the wake entry. Serial controllers do not get broadcasts.
                    for (std::size_t c = 0; c < m_udpCount; ++c) {
                        m_controllers[c]->receive(buffer.data(), size, from, Arrival::Broadcast);
                    }
                } else {
                    // The slot is looked up for each datagram, so a swap takes effect with the
                    // next one even in the middle of a drain.
                    m_controllers[controllerAt(static_cast<std::size_t>(index))]->receive(
                        buffer.data(), size, from, Arrival::Unicast);
                }
            }
        }
        // Also done after a busy round, otherwise steady traffic from one host would keep the
        // silence of another from being noticed.
        watchHosts(polledAt);
    }
}

void Simulator::watchHosts(std::chrono::steady_clock::time_point now) {
    for (auto& controller : m_controllers) {
        controller->watchHost(now);
    }
}

// Sleeps until absolute deadlines one period apart, so the time spent working in a tick does not
// add up to drift.
void Simulator::pumpLoop() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (!m_stopping.load()) {
        next += kPumpPeriod;
        const auto sinceEpoch = next.time_since_epoch();
        timespec deadline{};
        // Splits the deadline into whole seconds and the rest: 12.345 s becomes tv_sec 12 and
        // tv_nsec 345000000, which must stay below one second.
        deadline.tv_sec = static_cast<time_t>(
            std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
        deadline.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() % 1000000000);
        // steady_clock counts on CLOCK_MONOTONIC.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
        const auto now = Clock::now();
        // A shorter lag is made up: after 30 ms the overdue deadlines return at once and the
        // missed ticks run back to back.
        if (now - next > std::chrono::milliseconds(50)) {
            next = now;  // after a long stall, tick from now instead of racing to catch up
        }
        // The SYNC cable: the first controller in protocol-host mode feeds every slave.
        std::optional<SyncHostSignal> syncHost;
        for (auto& controller : m_controllers) {
            // Taken before the pumping starts, so all controllers in this tick get the same host
            // signal; it stays empty if none is a host.
            if ((syncHost = controller->syncHostSignal())) {
                break;
            }
        }
        for (auto& controller : m_controllers) {
            controller->pump(now, syncHost);
        }
        // Comes after the pumping and uses the same time, so a delayed reply leaves on the first
        // tick at or after its due time.
        m_queue.sendDue(now);
    }
}

}  // namespace zrqvsim
