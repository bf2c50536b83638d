#pragma once
// GoogleTest fixture around SdkSimulatorSession. Start it inside the test (so a test can first
// prepare its working directory) with ASSERT_NO_FATAL_FAILURE(startSession(n)); the session is
// torn down after each test.

#include <gtest/gtest.h>

#include "SdkSimulatorSession.h"

class SdkSimulatorTest : public ::testing::Test {
  protected:
    void TearDown() override { session.stop(); }

    void startSession(int controllers, SdkSessionOptions options = {});
    // Connects controller index and asserts the result 0.
    void connectDevice(std::size_t index);

    ZRQVProtocolImpl& sdk() { return session.sdk(); }
    zrqvsim::Simulator& simulator() { return session.simulator(); }
    zrqvsim::SimController& controller(std::size_t index) { return session.controller(index); }
    int deviceId(std::size_t index) { return session.deviceId(index); }

    SdkSimulatorSession session;
};
