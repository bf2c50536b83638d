#pragma once
// A private X server for the window tests that need a real screen size: Qt 5's offscreen screen
// is always 800 x 600. Xvfb picks a free display itself (-displayfd) and ends with the test
// program, also when a sanitizer halts it.

#include <QSize>
#include <QString>

#include <string>

#include <sys/types.h>

// Xvfb with one screen of the given size; its process id with *display set (":N"), or -1.
pid_t startXServer(const QSize& screen, std::string* display);
// Ends a server startXServer started.
void stopXServer(pid_t server);
// The screen size of a --screen=WIDTHxHEIGHT argument among argv, else fallback.
QSize screenSizeArgument(int argc, char** argv, const QSize& fallback);

// The main() of such a test program: a private X server of the --screen=WIDTHxHEIGHT size (else
// *screen, which gets the size used), a fresh working folder (*workingDirectory), the
// application with the program's look, then every test. The test program's exit code.
int runTestsOnPrivateScreen(int argc, char** argv, QSize* screen, QString* workingDirectory);

// In a test program that links privatescreenmain (private_screen_main.cpp, whose main() runs
// runTestsOnPrivateScreen): the size of its screen.
QSize privateScreenSize();
