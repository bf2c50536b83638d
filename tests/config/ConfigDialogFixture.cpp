/*
 * Keeps one simulator session and one DialogSession alive for a whole suite and gives each test a
 * dialog of its own. startSession brings up the simulator, then links, then connects the
 * controllers, as connectController can list them only once links exists. SetUp puts the log
 * capture and the modal answerer in place before the dialog, and TearDown drops the dialog first,
 * so both cover its whole life.
 */
#include "ConfigDialogFixture.h"

#include <string>

#include "AppTestSupport.h"
#include "KVCtrlCmd.h"
#include "ZRQVAppGlobals.h"

AppSimulatorSession& ConfigDialogTest::session() {
    return AppSimulatorSession::shared();
}

void ConfigDialogTest::startSession(int controllers,
                                    std::vector<zrqvsim::ControllerConfig> configs) {
    if (session().running()) {
        return;
    }
    AppSessionOptions options;
    options.controllers = controllers;
    options.configs = std::move(configs);
    // No heartbeat: every write a controller logs comes from the dialog.
    options.heartbeat = false;
    std::string error;
    ASSERT_TRUE(session().start(options, &error)) << error;
    links = std::make_unique<DialogSession>();
    for (int i = 0; i < controllers; ++i) {
        ASSERT_EQ(connectController(static_cast<std::size_t>(i)), ZRQV_SUCCESS) << i;
    }
}

ZRQV_ERRCODE ConfigDialogTest::connectController(std::size_t index) {
    ZRQV_ERRCODE result = session().connect(index);
    // Five connects at most, after any failure, whereas retryOnTimeout repeats only on TIMEOUT.
    for (int attempt = 1; attempt < 5 && result != ZRQV_SUCCESS; ++attempt) {
        result = session().connect(index);
    }
    if (links) {
        links->listControllers();
    }
    return result;
}

int ConfigDialogTest::retryOnTimeout(const std::function<int()>& call) {
    int result = call();
    for (int attempt = 1; attempt < 5 && result == TIMEOUT; ++attempt) {
        result = call();
    }
    return result;
}

void ConfigDialogTest::TearDownTestSuite() {
    links.reset();
    session().stop();
}

void ConfigDialogTest::SetUp() {
    // A failed assertion in startSession leaves only that function, so every test checks here that
    // the simulator did start.
    ASSERT_TRUE(session().running());
    for (std::size_t i = 0; i < session().controllerCount(); ++i) {
        controller(i).clearFaults();
        controller(i).clearFrameLog();
    }
    // Set before openDialog, which builds the dialog for whatever device is current and leaves the
    // id alone.
    currentDevice()->currentDeviceId = deviceId(0);
    log = std::make_unique<LogCapture>();
    answers = std::make_unique<ModalAnswerer>();
    openDialog();
}

void ConfigDialogTest::TearDown() {
    dialog.reset();
    answers.reset();
    log.reset();
    currentDevice()->currentDeviceId = -1;
}

void ConfigDialogTest::openDialog() {
    // Assigning make_unique alone would build the new dialog while the old one still lived; the
    // reset ends the old one first.
    dialog.reset();
    dialog = std::make_unique<ZRQVConfigDlg>(nullptr);
    if (links) {
        dialog->setSession(&links->session());
    }
    dialog->show();
    waitUntil([this] { return dialog->isVisible(); }, 10000);
    processEventsFor(10);
}

void ConfigDialogTest::showPage(int index) {
    find<QTabWidget>("m_pTwConfig")->setCurrentIndex(index);
    processEventsFor(10);
}

std::size_t ConfigDialogTest::writes(std::uint16_t code, std::size_t index) {
    std::size_t count = 0;
    for (const zrqvsim::LoggedFrame& frame : controller(index).frameLog()) {
        if (frame.request.code == code && frame.request.flag == zrqv::kFlagWrite) {
            ++count;
        }
    }
    return count;
}

void ConfigDialogTest::refuseWrites(std::uint16_t code, std::size_t index) {
    // The controller keeps its value and answers with a refusal.
    zrqvsim::CommandFault refusal;
    refusal.refuse = true;
    controller(index).setFault(code, refusal, zrqv::kFlagWrite);
}
