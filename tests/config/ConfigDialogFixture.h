#pragma once
// GoogleTest fixture of the configuration dialog tests: one simulator session per test program
// (the program's SDK instance exists once), its controllers linked in the program's session
// (DialogSession) and controller 0 current, a fresh dialog shown for every test, message boxes
// answered and log lines recorded.

#include <gtest/gtest.h>

#include <QString>
#include <QTabWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AppSimulatorSession.h"
#include "ConfigDialogDriver.h"
#include "DialogSession.h"
#include "ZRQVConfigDlg.h"

class ConfigDialogTest : public ::testing::Test {
  protected:
    static AppSimulatorSession& session();
    // Starts the simulator with the given controllers, connects every one of them and lists them
    // in the program's session.
    static void startSession(int controllers, std::vector<zrqvsim::ControllerConfig> configs = {});
    static void TearDownTestSuite();
    // Connects the controller (again: every parameter is read anew) and has the program's session
    // read the links. A busy machine can let a query or a reply miss its window, so a few attempts
    // are made before the result counts.
    static ZRQV_ERRCODE connectController(std::size_t index);
    // An SDK call a test makes to set the scene, repeated while it only timed out.
    static int retryOnTimeout(const std::function<int()>& call);

    void SetUp() override;
    void TearDown() override;

    // Builds (again) and shows the dialog; the current device is left as it is.
    void openDialog();

    template <class T>
    T* find(const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void showPage(int index);

    zrqvsim::SimController& controller(std::size_t index = 0) {
        return session().controller(index);
    }
    int deviceId(std::size_t index = 0) { return session().deviceId(index); }
    // Write requests of the code that controller received since the test began.
    std::size_t writes(std::uint16_t code, std::size_t index = 0);
    // The controller refuses every write of the code (status reply, record unchanged).
    void refuseWrites(std::uint16_t code, std::size_t index = 0);

    // The program's session the dialogs read the links from, for the whole suite.
    static inline std::unique_ptr<DialogSession> links;

    std::unique_ptr<LogCapture> log;
    std::unique_ptr<ModalAnswerer> answers;
    std::unique_ptr<ZRQVConfigDlg> dialog;
};
