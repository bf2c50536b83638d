/*
 * Builds the laser family's choices for the dialog, with the controller as the default model.
 * First rows are preselected, so a fresh number starts with P03 and ends in RSSSS, the last S
 * coming from the base class.
 */
#include "KVLaserSensorInfo.h"

#include <QObject>

QList<KVBetaSerialNumberInfo::ModelRow> KVLaserSensorInfo::modelList() const {
    QList<ModelRow> rows{{QObject::tr("三角激光控制器"), 3}};
    for (int code = 0x21; code <= 0x2B; ++code) {
        // Name and serial number show the same two hexadecimal digits: 0x2A gives \"LT-2A\".
        rows.append({QStringLiteral("LT-%1").arg(code, 2, 16, QChar(u'0')).toUpper(), code});
    }
    for (int code = 0x31; code <= 0x33; ++code) {
        rows.append({QStringLiteral("LT-%1").arg(code, 2, 16, QChar(u'0')).toUpper(), code});
    }
    return rows;
}

QList<KVBetaSerialNumberInfo::OptionRow> KVLaserSensorInfo::lightSourceTypeList() const {
    return {{tr("红光"), QStringLiteral("R")}, {tr("蓝光"), QStringLiteral("B")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVLaserSensorInfo::lightSpotSizeList() const {
    return {{tr("普通光斑"), QStringLiteral("S")},
            {tr("宽光斑"), QStringLiteral("W")},
            {tr("超宽光斑"), QStringLiteral("U")}};
}

// \"R\" means RS485 at this position but red light in lightSourceTypeList(), so a letter must be
// looked up in its own list.
QList<KVBetaSerialNumberInfo::OptionRow> KVLaserSensorInfo::outputTypeList() const {
    return {{tr("以太网版不含模拟量"), QStringLiteral("S")},
            {tr("以太网版含模拟量"), QStringLiteral("A")},
            {tr("RS485不含模拟量"), QStringLiteral("R")},
            {tr("RS485含模拟量"), QStringLiteral("T")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVLaserSensorInfo::functionCode1List() const {
    return {{tr("标准配件"), QStringLiteral("S")}, {tr("全国产配件"), QStringLiteral("D")}};
}
