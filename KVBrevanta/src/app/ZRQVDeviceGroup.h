#pragma once
// The device selection of the whole program: the current device, the connected devices and
// their panel names, and whether the MATH page is shown. Written on the GUI thread only; the
// sampling and spectrum threads read currentDeviceId in every cycle, so it is atomic.

#include <QString>
#include <QVector>

#include <atomic>
#include <list>

// One connected device that has a device panel, named by that panel's button text.
struct DeviceName {
    int deviceId = -1;
    QString name;
};

struct ZRQVDeviceGroup {
    std::atomic<int> currentDeviceId{-1};  // -1: no device selected
    QVector<int> deviceIds;                // connected devices, ascending
    std::list<DeviceName> names;           // those of deviceIds that have a panel, same order
    int mathMode = 0;                      // 1 while the main window shows its MATH page

    // The panel name of a device, or an empty text when it has none.
    QString nameOf(int deviceId) const;
};
