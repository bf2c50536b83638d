/*
 * Starts the fixture's session and connects devices, with fatal assertions that end the helper at
 * the first failure.
 */
#include "SdkSimulatorTest.h"

void SdkSimulatorTest::startSession(int controllers, SdkSessionOptions options) {
    options.controllers = controllers;
    std::string error;
    ASSERT_TRUE(session.start(options, &error)) << error;
}

void SdkSimulatorTest::connectDevice(std::size_t index) {
    ASSERT_EQ(session.connect(index), ZRQV_SUCCESS) << "controller " << index;
    ASSERT_TRUE(sdk().isConnected(deviceId(index)));
}
