/*
 * Checks a configuration record, the device id and the calibration table against expected values
 * and returns each deviation as a readable sentence. factorySelfCheckFindings runs the checks in a
 * fixed order and does not stop at the first deviation, so an empty list means that none was
 * found. The limits for the analog correction words start from built-in defaults, which
 * readAnalogCorrectionBounds replaces with values from an INI file. Nothing is written to the
 * device or to the file.
 */
#include "FactorySelfCheck.h"

#include <QCoreApplication>
#include <QSettings>

#include <cmath>
#include <memory>
#include <mutex>

#include "FactoryReport.h"
#include "ZRQVAppGlobals.h"

namespace {

// Ties an INI key to the member it fills, so one loop can read all the bounds. A new bound needs a
// row here to be read from the file.
struct BoundKey {
    const char* key;
    quint16 AnalogCorrectionBounds::*field;
};
constexpr BoundKey kBoundKeys[] = {
    {"analogSlopeLowerBound", &AnalogCorrectionBounds::slopeLower},
    {"analogSlopeUpperBound", &AnalogCorrectionBounds::slopeUpper},
    {"analogOffsetLowerBound", &AnalogCorrectionBounds::offsetLower},
    {"analogOffsetUpperBound", &AnalogCorrectionBounds::offsetUpper},
};

// Both limits are inclusive: with 60000..65000, a slope of 60000 passes and 59999 is reported.
// Slope and offset are judged separately, so one range can add two findings.
void checkRange(QStringList& findings, int range, quint16 slope, quint16 offset, quint16 slopeLower,
                quint16 slopeUpper, quint16 offsetLower, quint16 offsetUpper) {
    const QString name = analogRangeName(range);
    if (slope < slopeLower || slope > slopeUpper) {
        // arg() replaces the lowest-numbered marker left, not the first in the text. The range
        // name fills %4 and so must be passed last, although it is shown first.
        findings.append(QCoreApplication::translate("ZRQVFactorySettingInspector",
                                                    "模拟%4修正斜率为:%1,不在有效范围[%2,%3]内")
                            .arg(slope)
                            .arg(slopeLower)
                            .arg(slopeUpper)
                            .arg(name));
    }
    if (offset < offsetLower || offset > offsetUpper) {
        findings.append(QCoreApplication::translate("ZRQVFactorySettingInspector",
                                                    "模拟%4修正偏置为:%1,不在有效范围[%2,%3]内")
                            .arg(offset)
                            .arg(offsetLower)
                            .arg(offsetUpper)
                            .arg(name));
    }
}

}  // namespace

// The object is created once, on the first call, even if several threads arrive together. It stays
// owned here, so callers must not delete the pointer. The relative path depends on the working
// directory.
QSettings* factoryRestrictedSettings() {
    static std::unique_ptr<QSettings> settings;
    static std::once_flag once;
    std::call_once(once, [] {
        settings = std::make_unique<QSettings>(QStringLiteral("cfg/factory_param_restricted.ini"),
                                               QSettings::IniFormat);
    });
    return settings.get();
}

// Bounds that are missing or not integers keep their defaults, so the caller gets a complete set
// in every case. problems may be null when no messages are wanted.
AnalogCorrectionBounds readAnalogCorrectionBounds(QSettings& settings, QStringList* problems) {
    AnalogCorrectionBounds bounds;
    if (settings.status() == QSettings::FormatError && problems != nullptr) {
        problems->append(QCoreApplication::translate("ZRQVFactorySettingInspector",
                                                     "边界文件%1格式错误，使用默认边界")
                             .arg(settings.fileName()));
        return bounds;
    }
    for (const BoundKey& bound : kBoundKeys) {
        const QString key = QString::fromLatin1(bound.key);
        // A missing key is normal and leaves the default without a message.
        if (!settings.contains(key)) {
            continue;
        }
        const QString text = settings.value(key).toString().trimmed();
        bool ok = false;
        // Parsed as decimal, so "12.5" and "0x10" are both rejected and named in the problem list.
        const qlonglong value = text.toLongLong(&ok);
        if (!ok) {
            if (problems != nullptr) {
                problems->append(
                    QCoreApplication::translate("ZRQVFactorySettingInspector",
                                                "边界文件%1中%2的值“%3”不是整数，使用默认值%4")
                        .arg(settings.fileName(), key, text)
                        .arg(bounds.*bound.field));
            }
            continue;
        }
        // Only the low 16 bits are kept: 65536 becomes 0 and -1 becomes 65535.
        bounds.*bound.field = static_cast<quint16>(value & 0xFFFF);
    }
    return bounds;
}

// These names follow the interface language, unlike the fixed texts the report uses for the same
// two codes.
QString installModeName(int mode) {
    switch (mode) {
        case 0:
            return QCoreApplication::translate("ZRQVFactorySettingInspector", "垂直安装");
        case 1:
            return QCoreApplication::translate("ZRQVFactorySettingInspector", "反射安装");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

QStringList factorySelfCheckFindings(const SelfCheckInputs& in) {
    const ZRQV_DeviceConfig& c = in.config;
    QStringList findings;
    if (in.deviceId == kDefaultUniqueId) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "设备唯一号未变更"));
    }
    // A first byte of zero means an empty string, whatever the later bytes hold.
    if (c.versionInfo.serialNumber[0] == '\0') {
        findings.append(QCoreApplication::translate("ZRQVFactorySettingInspector", "序列号为空"));
    }
    const auto& ip = c.ethernetParam.address.octets;
    if (!(ip[0] == 192 && ip[1] == 168 && ip[2] == 0 && ip[3] == 10)) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "IP地址不为192.168.0.10"));
    }
    if (c.lightSourceState == 0) {
        findings.append(QCoreApplication::translate("ZRQVFactorySettingInspector", "光源关闭"));
    }
    // Sensor models 2 and 4 are expected at code 21 (125us), all other models at code 15 (32us).
    if (c.cmosModel == 2 || c.cmosModel == 4) {
        if (c.samplingInterval != 21) {
            findings.append(
                QCoreApplication::translate("ZRQVFactorySettingInspector", "采样间隔不为125us"));
        }
    } else if (c.samplingInterval != 15) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "采样间隔不为32us"));
    }
    // "!(x == 1)" also counts a value that is not a number as different.
    if (!(c.mapSetting[0].slope == 1.0)) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "距离修正映射斜率不为1"));
    }
    if (!(c.mapSetting[0].offset == 0.0)) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "距离修正映射偏置不为0"));
    }
    if (!(c.mapSetting[2].slope == 1.0)) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "厚度修正映射斜率不为1"));
    }
    if (!(c.mapSetting[2].offset == 0.0)) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "厚度修正映射偏置不为0"));
    }
    if (c.timeDomainSampleSetting.mode != 0) {
        findings.append(QCoreApplication::translate("ZRQVFactorySettingInspector",
                                                    "时域数据抽样方式不为无抽样"));
    }
    if (c.syncTriggerSource != 0) {
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "采集触发源不为内部触发"));
    }

    QStringList boundProblems;
    AnalogCorrectionBounds bounds;
    // Without a settings object the built-in default bounds apply.
    if (in.bounds != nullptr) {
        // A settings object reports a format error only on the read that found it: every run
        // reads the file afresh, so a broken file is named every time.
        QSettings file(in.bounds->fileName(), in.bounds->format());
        bounds = readAnalogCorrectionBounds(file, &boundProblems);
    }
    // Added before the chip model is looked at, so problems in the file are reported even for
    // model 1, which does not use these bounds.
    findings.append(boundProblems);
    const auto& words = c.analogCorrection;
    // Model 1 has fixed limits for ranges 3 and 4 only. Model 0 checks ranges 0 to 3 against the
    // configurable bounds and wants exact words for range 4. Any other model gets no analog check.
    if (c.analogOutputChipModel == 1) {
        checkRange(findings, 3, words[3].gain, words[3].offset, 60000, 65000, 30000, 40000);
        checkRange(findings, 4, words[4].gain, words[4].offset, 40000, 50000, 40000, 50000);
    } else if (c.analogOutputChipModel == 0) {
        for (int range = 0; range < 4; ++range) {
            checkRange(findings, range, words[range].gain, words[range].offset, bounds.slopeLower,
                       bounds.slopeUpper, bounds.offsetLower, bounds.offsetUpper);
        }
        if (words[4].gain != 65535) {
            findings.append(
                QCoreApplication::translate("ZRQVFactorySettingInspector", "模拟%1修正斜率不为:%2")
                    .arg(analogRangeName(4))
                    .arg(65535));
        }
        if (words[4].offset != 32768) {
            findings.append(
                QCoreApplication::translate("ZRQVFactorySettingInspector", "模拟%1修正偏置不为:%2")
                    .arg(analogRangeName(4))
                    .arg(32768));
        }
    }

    if (in.tableDownloadResult != 0) {
        // Without the table its contents cannot be judged; the operator should know.
        findings.append(
            QCoreApplication::translate("ZRQVFactorySettingInspector", "标定表读取失败：%1")
                .arg(errCodeToString(in.tableDownloadResult)));
    } else {
        // One value of at least 1e-5 in size is enough to clear the flag. A NaN clears it too,
        // because its comparison is false.
        bool allZero = true;
        for (const double value : in.table.values) {
            allZero = allZero && std::fabs(value) < 1e-5;
        }
        if (allZero) {
            findings.append(
                QCoreApplication::translate("ZRQVFactorySettingInspector", "标定表数据为0"));
        }
    }
    return findings;
}
