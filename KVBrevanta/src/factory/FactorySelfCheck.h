#pragma once
// The factory self-check's rules: what in a controller's configuration, its calibration table
// and the analog correction bounds differs from the state in which it leaves the factory. Each
// finding is one message for the inspector's log.

#include <QString>
#include <QStringList>

#include "ZRQVDeviceConfig.h"
#include "ZRQVTypes.h"

class QSettings;

// The unique id a controller carries until the factory sets its own.
inline constexpr int kDefaultUniqueId = 2022001;

// The bounds file "cfg/factory_param_restricted.ini" (created on first use, never written).
QSettings* factoryRestrictedSettings();

// Slope and offset word bounds of the voltage ranges of analog chip model 0.
struct AnalogCorrectionBounds {
    quint16 slopeLower = 54000;
    quint16 slopeUpper = 55000;
    quint16 offsetLower = 32000;
    quint16 offsetUpper = 39000;
};

// Reads the four keys. A missing file or key gives the default;
// a value that is no integer gives the default and a message in *problems. Each value counts
// with its low 16 bits.
AnalogCorrectionBounds readAnalogCorrectionBounds(QSettings& settings, QStringList* problems);

struct SelfCheckInputs {
    int deviceId = -1;
    ZRQV_DeviceConfig config{};
    // The calibration table of install mode 0 and the result of its download.
    int tableDownloadResult = 0;
    ZRQV_SensorCalibrationTable table{};
    QSettings* bounds = nullptr;  // names the bounds file; null: the default bounds
};

// The findings in check order.
QStringList factorySelfCheckFindings(const SelfCheckInputs& inputs);

// "垂直安装", "反射安装" or "UNKNOWN".
QString installModeName(int mode);
