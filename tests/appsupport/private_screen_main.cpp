// main() of a window test program on a private X server (runTestsOnPrivateScreen): the program
// links the privatescreenmain object library, which the linker takes before apptest_main.cpp.
// The screen is full-HD unless --screen=WIDTHxHEIGHT asks for another size.

#include <QSize>
#include <QString>

#include "AppTestSupport.h"
#include "XvfbScreen.h"

namespace {

// Set once by runTestsOnPrivateScreen before any test runs, read only afterwards.
QSize g_screenSize(1920, 1080);
QString g_workingDirectory;

}  // namespace

QSize privateScreenSize() {
    return g_screenSize;
}

QString appTestWorkingDirectory() {
    return g_workingDirectory;
}

int main(int argc, char** argv) {
    return runTestsOnPrivateScreen(argc, argv, &g_screenSize, &g_workingDirectory);
}
