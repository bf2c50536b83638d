#pragma once
// What the main window's tests share: a fresh program state in the working folder, the window
// built on it, widgets found by name, and the one simulator session of the test program.

#include <QString>
#include <QWidget>

#include <memory>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "ZRQVMainWindow.h"

// The simulator with two controllers and the program's SDK port open on it; started on first
// use, shared by every case of the program.
AppSimulatorSession& mainWindowSession();

// Destroying a window closes the SDK's port; this reopens it when the session runs.
void destroyMainWindow(std::unique_ptr<ZRQVMainWindow>& window);
