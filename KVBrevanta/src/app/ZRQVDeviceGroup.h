#pragma once
// The device selection of the whole program: the current device, the linked devices and their
// names, and whether the MATH page is shown. The acquisition session holds the device list, the
// links and the current controller and is the one writer of the first three here (the window
// writes mathMode); every window, dialog and thread reads them here. Written on the GUI thread
// only; the sampling and spectrum threads read currentDeviceId in every cycle, so it is atomic.

#include <QString>
#include <QVector>

#include <atomic>
#include <list>

// One linked device, named as the device strip lists it (its serial number, or its id).
struct DeviceName {
    int deviceId = -1;
    QString name;
};

struct ZRQVDeviceGroup {
    std::atomic<int> currentDeviceId{-1};  // -1: no device selected
    QVector<int> deviceIds;                // linked devices the strip lists, ascending
    std::list<DeviceName> names;           // their names, same order
    int mathMode = 0;                      // 1 while the main window shows its MATH page

    // The panel name of a device, or an empty text when it has none.
    QString nameOf(int deviceId) const;
};
