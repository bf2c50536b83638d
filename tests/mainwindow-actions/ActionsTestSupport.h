#pragma once
// What the tests of the main window's views and actions share: the one simulator session of the
// test program (the frames its controllers received: framesOf in AppSimulatorSession.h), the
// main window driver (MainWindowDriver.h, the message boxes left to the test; the MATH page
// entered with a pair), and small readers of CSV files.

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "MainWindowDriver.h"
#include "MathPairingAnswer.h"
#include "MessageBoxCatcher.h"
#include "ModalAnswer.h"

// The program's simulator session, started on first use with these controllers (later calls
// return the running one). The controllers stream at 1 ms, so data rates stay modest on a busy
// machine.
AppSimulatorSession& actionsSession(const std::vector<zrqvsim::ControllerConfig>& configs = {},
                                    int controllers = 2);

// A controller streaming mask at interval; position 1 holds heldPosition when given (known
// values for MATH and for telling devices apart in files).
zrqvsim::ControllerConfig steadyController(std::uint16_t mask = 0x0007, int interval = 30,
                                           std::optional<double> heldPosition = std::nullopt);

// The lines of a text file (without line ends); empty for a missing file.
QStringList readLines(const QString& path);
// Row r of a CSV line as fields (the trailing empty field after the last "," dropped).
QStringList csvFields(const QString& line);
