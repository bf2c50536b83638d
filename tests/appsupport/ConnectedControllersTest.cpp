/*
 * Brings the shared simulator session up for a whole suite, links its controllers through the SDK
 * and stops it after the last case. The cases use the same running controllers, so faults or
 * output left by one reach the next unless quietControllers() is called between them.
 */
#include "ConnectedControllersTest.h"

#include <string>

#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

void ConnectedControllersTest::startConnected(const AppSessionOptions& options) {
    std::string error;
    ASSERT_TRUE(simulator().start(options, &error)) << error;
    // The first controller that fails to connect ends the loop, and the ones after it stay
    // unlinked.
    for (std::size_t i = 0; i < simulator().controllerCount(); ++i) {
        ASSERT_EQ(simulator().connect(i), ZRQV_SUCCESS) << "controller " << i;
    }
}

void ConnectedControllersTest::TearDownTestSuite() {
    simulator().stop();
}

AppSessionOptions ConnectedControllersTest::controllersAt1kHz(std::size_t count,
                                                              std::uint16_t outputMask) {
    AppSessionOptions options;
    options.controllers = static_cast<int>(count);
    options.configs.resize(count);
    for (zrqvsim::ControllerConfig& config : options.configs) {
        config.samplingInterval = 30;
        config.outputMask = outputMask;
    }
    return options;
}

QVector<int> ConnectedControllersTest::listedControllers() {
    QVector<int> listed;
    for (std::size_t i = 0; i < simulator().controllerCount(); ++i) {
        listed.append(id(i));
    }
    return listed;
}

void ConnectedControllersTest::quietControllers() {
    for (std::size_t i = 0; i < simulator().controllerCount(); ++i) {
        controller(i).clearFaults();
        sdkInstance()->SetDataOutputOff(id(i));
    }
}
