#include "XvfbScreen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KVFontAlias.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVStartup.h"

pid_t startXServer(const QSize& screen, std::string* display) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // An orphaned server would hold ctest's output pipe open until the test's time-out.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        close(pipeEnds[0]);
        const std::string fd = std::to_string(pipeEnds[1]);
        const std::string size =
            std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return -1;
    }
    // Xvfb writes the display number and a line end once it accepts clients.
    std::string number;
    char c = 0;
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return -1;
    }
    *display = ":" + number;
    return child;
}

void stopXServer(pid_t server) {
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

QSize screenSizeArgument(int argc, char** argv, const QSize& fallback) {
    for (int i = 1; i < argc; ++i) {
        int width = 0;
        int height = 0;
        if (std::sscanf(argv[i], "--screen=%dx%d", &width, &height) == 2) {
            return QSize(width, height);
        }
    }
    return fallback;
}

int runTestsOnPrivateScreen(int argc, char** argv, QSize* screen, QString* workingDirectory) {
    *screen = screenSizeArgument(argc, argv, *screen);
    std::string display;
    const pid_t server = startXServer(*screen, &display);
    if (server < 0) {
        std::fprintf(stderr, "Xvfb could not be started\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The widgets draw with the raster engine; the GL driver the xcb plugin would load leaves a
    // buffer that the leak checker reports at exit, from a module unloaded by then (no name to
    // suppress it by).
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);

    KVFontAlias::installNextToExecutable();
    int result = 1;
    {
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/brevanta-test-XXXXXX"));
        if (folder.isValid() && QDir::setCurrent(folder.path())) {
            *workingDirectory = folder.path();
            QApplication application(argc, argv);
            applyApplicationLook();
            ::testing::InitGoogleTest(&argc, argv);
            result = RUN_ALL_TESTS();
            systemSettings()->sync();
        }
    }
    stopXServer(server);
    return result;
}
