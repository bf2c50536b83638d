#include "MainWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include "ZRQVAppGlobals.h"

void resetProgramFiles() {
    for (const char* name :
         {"cfg/mainwindowWidgetSetting.wsr", "cfg/commSelectSetting.wsr", "cfg/searchMode.wsr",
          "cfg/note.txt", "cfg/publisher.cfg", "cfg/app.ico"}) {
        QFile::remove(QString::fromLatin1(name));
    }
    systemSettings()->clear();
    systemSettings()->sync();
}

void setProgramSetting(const QString& key, const QString& value) {
    systemSettings()->setValue(key, value);
    systemSettings()->sync();
}

AppSimulatorSession& mainWindowSession() {
    AppSessionOptions options;
    options.controllers = 2;
    return AppSimulatorSession::startShared(options);
}

void destroyMainWindow(std::unique_ptr<ZRQVMainWindow>& window) {
    window.reset();
    AppSimulatorSession& session = mainWindowSession();
    if (session.running()) {
        session.openPort();
    }
}
