/*
 * Binds one simulator session to the program's SDK instance and lends it to all tests of the
 * process. The session is built on first use, and startShared() starts it only when it is not
 * running, so the options of the first successful start stay in force until it is stopped. A
 * global test environment, registered before main() runs, stops it after the last test.
 */
#include "AppSimulatorSession.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ZRQVAppGlobals.h"

namespace {

class SharedSessionEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { AppSimulatorSession::shared().stop(); }
};
// GoogleTest takes ownership of the environment object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const sharedSessionEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedSessionEnvironment);

}  // namespace

AppSimulatorSession::AppSimulatorSession() : SdkSimulatorSession(*sdkInstance()) {}

AppSimulatorSession& AppSimulatorSession::shared() {
    static AppSimulatorSession session;
    return session;
}

AppSimulatorSession& AppSimulatorSession::startShared(const AppSessionOptions& options) {
    AppSimulatorSession& session = shared();
    if (!session.running()) {
        std::string error;
        if (!session.start(options, &error)) {
            ADD_FAILURE() << "simulator: " << error;
        }
    }
    return session;
}

AppSimulatorSession& AppSimulatorSession::startShared(
    const std::vector<zrqvsim::ControllerConfig>& configs, int controllers,
    const zrqvsim::ControllerConfig& filler) {
    AppSessionOptions options;
    options.controllers = std::max<int>(controllers, static_cast<int>(configs.size()));
    options.configs = configs;
    // Never cuts a configuration off, as the count was raised first: 2 configs with controllers 1
    // give 2, with controllers 4 they give 2 plus 2 fillers.
    options.configs.resize(static_cast<std::size_t>(options.controllers), filler);
    return startShared(options);
}

QVector<int> AppSimulatorSession::controllerIds() {
    QVector<int> ids;
    // A session that is not running yields an empty list.
    if (running()) {
        for (std::size_t i = 0; i < controllerCount(); ++i) {
            ids.append(deviceId(i));
        }
    }
    return ids;
}

void AppSimulatorSession::reopenSharedPort() {
    AppSimulatorSession& session = shared();
    if (session.running()) {
        session.closePort();
        session.openPort();
    }
}

std::vector<zrqvsim::LoggedFrame> framesOf(std::size_t controller, std::uint16_t code, int flag) {
    std::vector<zrqvsim::LoggedFrame> frames;
    for (const zrqvsim::LoggedFrame& frame :
         AppSimulatorSession::shared().controller(controller).frameLog()) {
        // A negative flag matches every frame with the code.
        if (frame.request.code == code && (flag < 0 || frame.request.flag == flag)) {
            frames.push_back(frame);
        }
    }
    return frames;
}
