/*
 * Looks a device's name up by id; the first match wins.
 */
#include "ZRQVDeviceGroup.h"

QString ZRQVDeviceGroup::nameOf(int deviceId) const {
    for (const DeviceName& entry : names) {
        if (entry.deviceId == deviceId) {
            return entry.name;
        }
    }
    return QString();
}
