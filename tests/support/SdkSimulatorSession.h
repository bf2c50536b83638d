#pragma once
// A controller simulator with N controllers on a loopback network of its own (127.0.K.0/24, K
// chosen free), and an SDK object bound to 127.0.K.1 on a free local port with its UDP port
// open; or the N controllers on pseudo-terminals registered under COM numbers, and the SDK's
// serial link open on them. Tests and benchmarks drive the SDK as an application would and
// inspect the controllers (record, received frames, faults) through the simulator.
//
// The SDK object is the session's own (default constructor: made at start, destroyed at stop)
// or one the caller keeps (the program's instance: AppSimulatorSession), whose port the session
// opens and closes. The source takes no SDK library of its own: a test of the SDK's internals
// links the static one, the program's tests the shared one the program runs on.
//
// Shutdown order: the SDK's port is closed (and an own SDK object destroyed, its threads
// joined) before the simulator stops, so no SDK thread ever talks to a closed controller socket.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZRQVProtocolImpl.h"
#include "zrqvsim/Simulator.h"

struct SdkSessionOptions {
    int controllers = 1;
    // Per controller in order; the rest take the simulator's defaults (device id position + 1).
    std::vector<zrqvsim::ControllerConfig> configs;
    // The SDK's heartbeat switch at open (sent to each device when its link goes on).
    bool heartbeat = true;
    // Hex dumps of sent frames and received chunks; off keeps test output readable and the
    // stream fast.
    bool dumps = false;
    // Above 0: the controllers sit on pseudo-terminals registered as this COM number and the
    // ones after it, and the SDK reaches them over its serial link instead of UDP. The numbers
    // are environment variables of this process, so test programs running side by side never
    // share one.
    int firstComNumber = 0;
};

class SdkSimulatorSession {
  public:
    // The session makes its own SDK object at each start.
    SdkSimulatorSession() = default;
    // The session drives sdk, which outlives it.
    explicit SdkSimulatorSession(ZRQVProtocolImpl& sdk) : m_external(&sdk) {}
    ~SdkSimulatorSession();
    SdkSimulatorSession(const SdkSimulatorSession&) = delete;
    SdkSimulatorSession& operator=(const SdkSimulatorSession&) = delete;

    // Starts the simulator, takes the SDK object (an own one is made in the current working
    // directory, where it reads its firmware-check marker), binds it and opens its port on a
    // free local port. False with a reason. Start again only after stop().
    bool start(const SdkSessionOptions& options, std::string* error = nullptr);
    // Closes the SDK's port (every device disconnected), then stops the simulator.
    void stop();
    bool running() const { return m_simulator != nullptr; }

    // The SDK's port alone: close it (threads joined, devices disconnected) and open it again on
    // the same local port (the same COM numbers). openPort returns the SDK's result.
    void closePort();
    ZRQV_ERRCODE openPort();

    ZRQVProtocolImpl& sdk() { return *m_sdk; }
    zrqvsim::Simulator& simulator() { return *m_simulator; }
    zrqvsim::SimController& controller(std::size_t index) { return m_simulator->controller(index); }
    std::size_t controllerCount() const { return m_simulator->controllerCount(); }

    int localPort() const { return m_localPort; }
    // The device id controller index answers with (as configured; a test may change it).
    int deviceId(std::size_t index) { return controller(index).deviceId(); }
    // The address the SDK names a controller by; a COM number n reads as n.0.0.0.
    ZRQV_IPAddr controllerAddress(std::size_t index) const;
    // The addresses of the controllers on the network (not those on a serial line).
    std::vector<ZRQV_IPAddr> controllerAddresses() const;
    // 127.0.K.1: the local address the SDK is bound to; the broadcast route is 127.0.K.255.
    ZRQV_IPAddr bindAddress() const;
    std::string bindAddressText() const;
    // The SDK's address key of a controller: its IPv4 address, first octet lowest.
    int addressKey(std::size_t index) const;
    static ZRQV_IPAddr parseAddress(const std::string& dotted);
    static int addressKeyOf(const ZRQV_IPAddr& address);

    // SearchForDevice with room for every controller: the ids found, ascending (1 s window).
    std::vector<int> search();
    // Routes the controller's id through QueryIDFromDevice without connecting (what a search
    // leaves behind; the controller answers at once): its id or -1.
    int query(std::size_t index);
    // query(), then SetConnectionOn of the id; its result, or -6 when nobody answered.
    ZRQV_ERRCODE connect(std::size_t index);

    // Polls condition every millisecond until it holds (true) or timeoutMs passed (false).
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

  private:
    std::unique_ptr<zrqvsim::Simulator> m_simulator;
    ZRQVProtocolImpl* m_external = nullptr;
    std::unique_ptr<ZRQVProtocolImpl> m_own;
    ZRQVProtocolImpl* m_sdk = nullptr;
    SdkSessionOptions m_options;
    int m_localPort = 0;
    std::vector<int> m_comNumbers;  // the serial link's ports; empty over UDP
};
