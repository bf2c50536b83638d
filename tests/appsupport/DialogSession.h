#pragma once
// The program's acquisition session for tests that open dialogs without the main window, which
// owns it in the program. It lists every controller of a simulator session (the shared one unless
// told), as a search that found them all would, and reads their links from the SDK as the program
// does (ControllerLinks), so the device group and the state model hold the links the program
// publishes: the dialogs read them there. A controller linked through the SDK alone is linked
// for nobody until the session lists it and reads its link.
//
// One at a time, and never beside a main window, whose own session publishes the links.
//
//   ASSERT_EQ(AppSimulatorSession::shared().connect(0), ZRQV_SUCCESS);
//   DialogSession links;                    // controller 0 linked for the program
//   currentDevice()->currentDeviceId = AppSimulatorSession::shared().deviceId(0);
//   ... after linking a controller again (perhaps under a new id): links.listControllers();

#include <memory>

#include "AppSimulatorSession.h"

class ZRQVAcquisitionSession;

class DialogSession {
  public:
    // The session, with the simulator's controllers listed and their links read.
    explicit DialogSession(AppSimulatorSession& simulator = AppSimulatorSession::shared());
    ~DialogSession();
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

    // Lists the simulator's controllers again under the ids they answer with now and reads
    // their links.
    void listControllers();
    // Reads the listed controllers' links again (a test linked or unlinked one through the SDK).
    void pollLinks();

    ZRQVAcquisitionSession& session() { return *m_session; }

  private:
    AppSimulatorSession& m_simulator;
    std::unique_ptr<ZRQVAcquisitionSession> m_session;
};
