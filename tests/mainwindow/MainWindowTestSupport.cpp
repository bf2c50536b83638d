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

namespace {

AppSimulatorSession& sessionObject() {
    static AppSimulatorSession session;
    return session;
}

// The session must end while the program's SDK instance still exists: the instance goes with
// the other statics at exit, possibly before a function-local session would.
class SessionEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { sessionObject().stop(); }
};
[[maybe_unused]] ::testing::Environment* const sessionEnvironment =
    ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

}  // namespace

AppSimulatorSession& mainWindowSession() {
    AppSimulatorSession& session = sessionObject();
    if (!session.running()) {
        AppSessionOptions options;
        options.controllers = 2;
        std::string error;
        if (!session.start(options, &error)) {
            ADD_FAILURE() << "simulator: " << error;
        }
    }
    return session;
}

void destroyMainWindow(std::unique_ptr<ZRQVMainWindow>& window) {
    window.reset();
    AppSimulatorSession& session = mainWindowSession();
    if (session.running()) {
        session.openPort();
    }
}
