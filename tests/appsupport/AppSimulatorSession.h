#pragma once
// The controller simulator on a loopback network of its own (127.0.K.0/24) with the program's
// SDK instance, sdkInstance(), bound to 127.0.K.1 and its UDP port open on a free local port.
//
// sdkInstance() exists once per process and is never destroyed, so a test program holds ONE
// session, shared by all its cases (a fixture's SetUpTestSuite, or a static in the test file);
// start it after the QApplication exists (apptest_main.cpp provides both). stop() closes the
// SDK's port before the simulator stops, so no SDK thread talks to a closed controller.
//
//   static AppSimulatorSession session;            // or a member of a suite fixture
//   AppSessionOptions options;
//   options.controllers = 2;
//   ASSERT_TRUE(session.start(options));
//   ASSERT_EQ(session.connect(0), ZRQV_SUCCESS);    // QueryIDFromDevice + SetConnectionOn
//   currentDevice()->currentDeviceId = session.deviceId(0);
//   ... drive the windows, inspect session.controller(0).record() ...
//   session.stop();

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ZRQVErrorCode.h"
#include "ZRQVTypes.h"
#include "zrqvsim/Simulator.h"

struct AppSessionOptions {
    int controllers = 1;
    // Per controller in order; the rest take the simulator's defaults (device id position + 1).
    std::vector<zrqvsim::ControllerConfig> configs;
    // The SDK's heartbeat switch, sent to each device when its link goes on.
    bool heartbeat = true;
    // Hex dumps of sent and received frames; off keeps the test output readable.
    bool dumps = false;
};

class AppSimulatorSession {
  public:
    AppSimulatorSession() = default;
    ~AppSimulatorSession();
    AppSimulatorSession(const AppSimulatorSession&) = delete;
    AppSimulatorSession& operator=(const AppSimulatorSession&) = delete;

    // Starts the simulator, binds sdkInstance() to its local address and opens the UDP port on a
    // free local port. False with a reason. A session runs once; start again only after stop().
    bool start(const AppSessionOptions& options = {}, std::string* error = nullptr);
    // Closes the SDK's port (every device disconnected), then stops the simulator.
    void stop();
    bool running() const { return m_simulator != nullptr; }

    // The SDK's port alone: close it (threads joined, devices disconnected) and open it again on
    // the same local port. openPort returns the SDK's result.
    void closePort();
    ZRQV_ERRCODE openPort();

    zrqvsim::Simulator& simulator() { return *m_simulator; }
    zrqvsim::SimController& controller(std::size_t index) { return m_simulator->controller(index); }
    std::size_t controllerCount() const { return m_simulator->controllerCount(); }
    // The device id controller index answers with (a test may change it on the controller).
    int deviceId(std::size_t index) { return controller(index).deviceId(); }
    ZRQV_IPAddr controllerAddress(std::size_t index) const;
    std::vector<ZRQV_IPAddr> controllerAddresses() const;
    // 127.0.K.1: the local address the SDK is bound to; the broadcast route is 127.0.K.255.
    ZRQV_IPAddr bindAddress() const;
    std::string bindAddressText() const;
    int localPort() const { return m_localPort; }

    // QueryIDFromDevice for the controller's address (it answers at once), then SetConnectionOn
    // of the id it gave; -6 when nobody answered.
    ZRQV_ERRCODE connect(std::size_t index);
    // Routes the controller's id without connecting (what a search leaves behind); its id or -1.
    int query(std::size_t index);

    static ZRQV_IPAddr parseAddress(const std::string& dotted);

    // The test program's one session, stopped when the program's global test environment tears
    // down: while the SDK instance still exists (it goes with the other statics at exit, possibly
    // before a function-local session would).
    static AppSimulatorSession& shared();
    // shared(), started with options unless it runs already; a start that fails is a test
    // failure.
    static AppSimulatorSession& startShared(const AppSessionOptions& options);
    // The same with these controllers first and filler for the rest, controllers in all (at
    // least as many as configs).
    static AppSimulatorSession& startShared(const std::vector<zrqvsim::ControllerConfig>& configs,
                                            int controllers,
                                            const zrqvsim::ControllerConfig& filler);

  private:
    std::unique_ptr<zrqvsim::Simulator> m_simulator;
    AppSessionOptions m_options;
    int m_localPort = 0;
};
