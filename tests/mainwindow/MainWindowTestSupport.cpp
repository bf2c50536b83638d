/*
 * Hands out the shared simulator session and reopens its port after a window is destroyed.
 */
#include "MainWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include "ZRQVAppGlobals.h"

AppSimulatorSession& mainWindowSession() {
    AppSessionOptions options;
    options.controllers = 2;
    return AppSimulatorSession::startShared(options);
}

void destroyMainWindow(std::unique_ptr<ZRQVMainWindow>& window) {
    // Must come before openPort(), since the window's destruction would close a port opened
    // earlier.
    window.reset();
    AppSimulatorSession& session = mainWindowSession();
    if (session.running()) {
        session.openPort();
    }
}
