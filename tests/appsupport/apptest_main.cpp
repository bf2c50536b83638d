// GoogleTest main for the desktop program's window tests: offscreen, the program's fonts and
// style, a temporary working directory for cfg/, log/ and data/.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "KVFontAlias.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVStartup.h"

namespace {
QString g_workingDirectory;
}

QString appTestWorkingDirectory() {
    return g_workingDirectory;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // fontconfig reads its configuration once, when the first font is looked up.
    KVFontAlias::installNextToExecutable();
    QTemporaryDir workingDirectory(QDir::tempPath() + QStringLiteral("/brevanta-test-XXXXXX"));
    if (!workingDirectory.isValid() || !QDir::setCurrent(workingDirectory.path())) {
        fprintf(stderr, "no temporary working directory\n");
        return 1;
    }
    g_workingDirectory = workingDirectory.path();
    int result = 0;
    {
        QApplication application(argc, argv);
        applyApplicationLook();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        // The settings object lives until the process exits; written now, it has nothing left
        // to write into the removed folder then.
        systemSettings()->sync();
    }
    return result;
}
