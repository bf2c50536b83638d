#pragma once
// What a data sub-window shows: one data channel of one controller. {-1, -1} is nothing.

#include <QMetaType>

struct DataSelectNode {
    int deviceId = -1;  // -1: no device chosen
    int dataType = -1;  // data channel 0..13 (its bit in the output-data mask); -1: none

    friend bool operator==(const DataSelectNode& a, const DataSelectNode& b) {
        return a.deviceId == b.deviceId && a.dataType == b.dataType;
    }
    friend bool operator!=(const DataSelectNode& a, const DataSelectNode& b) { return !(a == b); }
};
Q_DECLARE_METATYPE(DataSelectNode)
