#pragma once
// A suite whose cases share the test program's simulator session (AppSimulatorSession::shared()),
// started before its first case with every controller connected through the program's SDK, and
// stopped after its last:
//
//   class Runs : public ConnectedControllersTest {
//     protected:
//       static void SetUpTestSuite() {
//           ASSERT_NO_FATAL_FAILURE(startConnected(controllersAt1kHz(2, 0x0007)));
//       }
//   };

#include <QString>
#include <QVector>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "AppSimulatorSession.h"

class ConnectedControllersTest : public ::testing::Test {
  protected:
    // Starts the shared session with options and connects each of its controllers.
    static void startConnected(const AppSessionOptions& options);
    static void TearDownTestSuite();

    // count controllers sampling at 1 kHz (interval code 30), each streaming outputMask: modest
    // rates on a busy machine.
    static AppSessionOptions controllersAt1kHz(std::size_t count, std::uint16_t outputMask);

    static AppSimulatorSession& simulator() { return AppSimulatorSession::shared(); }
    static zrqvsim::SimController& controller(std::size_t index) {
        return simulator().controller(index);
    }
    static int id(std::size_t index) { return simulator().deviceId(index); }
    // Every controller of the simulator as a device strip would list it: what a session reads
    // the links of.
    static QVector<int> listedControllers();

    // Every controller's faults cleared and its output switched off, whatever a case left
    // running.
    static void quietControllers();
};
