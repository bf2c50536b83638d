#pragma once
// What the main window's tests share: a fresh program state in the working folder, the window
// built on it, widgets found by name, and the one simulator session of the test program.

#include <QString>
#include <QWidget>

#include <memory>

#include "AppSimulatorSession.h"
#include "ZRQVMainWindow.h"

// Removes the files the window reads at construction and empties "cfg/qvsys.ini", so the window
// starts as on a new machine.
void resetProgramFiles();

// Sets "cfg/qvsys.ini" keys before a window is built.
void setProgramSetting(const QString& key, const QString& value);

// The simulator with two controllers and the program's SDK port open on it; started on first
// use, shared by every case of the program.
AppSimulatorSession& mainWindowSession();

// Destroying a window closes the SDK's port; this reopens it when the session runs.
void destroyMainWindow(std::unique_ptr<ZRQVMainWindow>& window);

template <typename T = QWidget>
T* widgetOf(QObject* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}
