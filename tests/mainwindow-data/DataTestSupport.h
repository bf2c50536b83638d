#pragma once
// What the main window's data-path tests share: the one simulator session of the test program,
// its controllers' settings, and the main window driver (MainWindowDriver.h, every message box
// the window opens recorded and closed).

#include <QStringList>
#include <QVector>

#include <cstdint>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "MainWindowDriver.h"
#include "MessageBoxCatcher.h"

// Starts the program's simulator session on first use with these controllers (later calls
// return the running session); every controller streams at 1 ms by default, so the data
// rates stay modest on a busy machine.
AppSimulatorSession& dataSession(const std::vector<zrqvsim::ControllerConfig>& configs = {},
                                 int controllers = 2);

// A config for the session: controller streaming the given output-data mask at the interval
// code (30: 1 ms). The timestamp is in the mask from the start, so nothing depends on the
// panel's adding it on connecting.
zrqvsim::ControllerConfig controllerConfig(std::uint16_t outputMask = 0x0007, int interval = 30);

struct AxisLabels {
    QVector<double> keys;
    QStringList texts;
};

// The labels the plot's time axis draws now, left to right.
AxisLabels shownLabels(QCustomPlot* plot);
