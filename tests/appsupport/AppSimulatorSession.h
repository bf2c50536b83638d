#pragma once
// The simulator session (SdkSimulatorSession) on the program's SDK instance, sdkInstance().
//
// sdkInstance() exists once per process and is never destroyed, so a test program holds ONE
// session, shared by all its cases (shared() below); start it after the QApplication exists
// (apptest_main.cpp provides both). stop() closes the SDK's port before the simulator stops, so
// no SDK thread talks to a closed controller.
//
//   AppSessionOptions options;
//   options.controllers = 2;
//   AppSimulatorSession& session = AppSimulatorSession::startShared(options);
//   ASSERT_EQ(session.connect(0), ZRQV_SUCCESS);    // QueryIDFromDevice + SetConnectionOn
//   DialogSession links;     // the program's session holds the link too (DialogSession.h)
//   currentDevice()->currentDeviceId = session.deviceId(0);
//   ... drive the windows, inspect session.controller(0).record() ...

#include <QVector>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SdkSimulatorSession.h"

using AppSessionOptions = SdkSessionOptions;

class AppSimulatorSession : public SdkSimulatorSession {
  public:
    AppSimulatorSession();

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

    // Every controller's id, in the simulator's order: what a search that found them all lists.
    QVector<int> controllerIds();

    // The SDK takes the heartbeat setting of the window built last when its port opens: the
    // shared session's port closed and opened again, when the session runs.
    static void reopenSharedPort();
};

// Frames a controller of the shared session received with this code (and flag, when given),
// oldest first.
std::vector<zrqvsim::LoggedFrame> framesOf(std::size_t controller, std::uint16_t code,
                                           int flag = -1);
