#pragma once
// The controller simulator: any number of controllers on the network 127.0.K.0/24, each bound
// to 127.0.K.N:8001 (N from 2), a listener on 127.0.K.255:8001 that hands a broadcast to all of
// them, and optionally controllers on pseudo-terminals registered under COM numbers.
//
// The SDK side binds 127.0.K.1 (localAddress()); its broadcast route for id -1 is then
// 127.0.K.255, so discovery by broadcast works on loopback as on a /24 network. Only loopback
// is ever bound or answered.
//
// Threads, both owned here and joined by stop() (also from the destructor): the receive thread
// polls every socket and pseudo-terminal, serves requests and ends the links whose host fell
// silent (SimController::watchHost); the pump thread wakes every
// millisecond on the steady clock, streams measurement frames and sends delayed replies.
// Shutdown order: both threads are joined first, then the transports are closed.
//
// In a test:
//   zrqvsim::SimulatorOptions options;
//   options.network = zrqvsim::Simulator::kAutoNetwork;  // a network of its own
//   options.controllers = 3;                               // ids 1, 2, 3 at 127.0.K.2..4
//   zrqvsim::Simulator sim(options);
//   ASSERT_TRUE(sim.start());
//   // bind the SDK to sim.localAddress(); discovery by broadcast finds the three
//   zrqvsim::CommandFault late;
//   late.delayMs = 400;
//   sim.controller(0).setFault(0x0D00, late);                   // every 0x0D00 reply late
//   auto frame = sim.controller(0).waitForFrame(0x0D00, 1s);    // what the SDK sent
// The controllers exist from start() on and keep their state after stop() for inspection;
// a simulator is started once.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zrqvsim/ControllerConfig.h"
#include "zrqvsim/PtyTransport.h"
#include "zrqvsim/SimController.h"
#include "zrqvsim/SimMeter.h"
#include "zrqvsim/TimedQueue.h"
#include "zrqvsim/UdpTransport.h"

namespace zrqvsim {

struct SerialControllerOptions {
    int comNumber = 1;  // registered as the environment variable ZRQV_COM<n>
    ControllerConfig config;
};

struct SimulatorOptions {
    // The third octet K of 127.0.K.0/24, or Simulator::kAutoNetwork: a free K from a random
    // start in 1..250, so test programs running in parallel never share a network.
    int network = 0;
    int port = 8001;
    int controllers = 1;
    // Per UDP controller in order; controllers beyond the list use a default configuration.
    std::vector<ControllerConfig> configs;
    std::vector<SerialControllerOptions> serial;
    // Bench meters on pseudo-terminals, each reading one controller's analog output.
    std::vector<SimMeterOptions> meters;
    bool broadcastListener = true;
};

class Simulator {
  public:
    static constexpr int kAutoNetwork = -1;
    // A network chosen automatically is held by binding this port on 127.0.K.1 for the
    // simulator's life. Test programs that play controllers themselves take their networks the
    // same way, so two programs running side by side never share one.
    static constexpr int kNetworkClaimPort = 7999;

    explicit Simulator(SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds every address and starts the threads. False with a reason when an address is
    // taken (for a fixed network) or no free network was found.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const { return m_running.load(); }

    int network() const { return m_network; }
    int port() const { return m_options.port; }
    // The address the SDK binds: 127.0.K.1.
    std::string localAddress() const;
    std::string broadcastAddress() const;

    // UDP controllers first (in option order), then the serial ones.
    std::size_t controllerCount() const { return m_controllers.size(); }
    SimController& controller(std::size_t index) { return *m_controllers.at(index); }
    SimController* findController(int deviceId);
    // "127.0.K.N" of a UDP controller, the pseudo-terminal path of a serial one.
    std::string controllerAddress(std::size_t index) const;
    bool isSerial(std::size_t index) const { return index >= m_udpCount; }
    // Two UDP controllers exchange their addresses as they are: links, streams and state go with
    // the controller, which answers from the other address from now on.
    void swapAddresses(std::size_t first, std::size_t second);
    int comNumber(std::size_t index) const;

    std::size_t meterCount() const { return m_meters.size(); }
    SimMeter& meter(std::size_t index) { return *m_meters.at(index); }

    std::uint64_t delayedDropped() const { return m_queue.dropped(); }

  private:
    bool bindNetwork(int network, bool claim, std::string* error);
    void closeSockets();
    void receiveLoop();
    // now: a moment by which every frame that had arrived has been served.
    void watchHosts(std::chrono::steady_clock::time_point now);
    void pumpLoop();
    // The UDP controller at an address slot (the index its socket was bound for).
    std::size_t controllerAt(std::size_t slot) const;

    SimulatorOptions m_options;
    int m_network = 0;
    std::size_t m_udpCount = 0;
    std::vector<std::unique_ptr<SimController>> m_controllers;
    std::vector<std::unique_ptr<UdpTransport>> m_udp;
    // Address slot -> UDP controller index, and its inverse; changed by swapAddresses.
    mutable std::mutex m_slotMutex;
    std::vector<std::size_t> m_slotController;
    std::vector<std::size_t> m_controllerSlot;
    std::vector<std::unique_ptr<PtyTransport>> m_pty;
    std::vector<std::unique_ptr<SimMeter>> m_meters;
    int m_broadcastFd = -1;
    int m_claimFd = -1;  // holds an automatically chosen network (kNetworkClaimPort)
    int m_wakeFd = -1;
    TimedQueue m_queue;
    bool m_started = false;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_receiveThread;
    std::thread m_pumpThread;
};

}  // namespace zrqvsim
