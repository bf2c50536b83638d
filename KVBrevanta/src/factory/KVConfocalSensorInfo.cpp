/*
 * Builds the confocal family's choices for the dialog, which shows each row's text and keeps its
 * code as item data. The first row of a list becomes the default, so a fresh confocal number
 * starts with C01 and ends in SSSSS.
 */
#include "KVConfocalSensorInfo.h"

#include <QObject>

QList<KVBetaSerialNumberInfo::ModelRow> KVConfocalSensorInfo::modelList() const {
    QList<ModelRow> rows{
        {QObject::tr("单通道光谱共焦控制器"), 1},
        {QObject::tr("双通道光谱共焦控制器"), 2},
        {QObject::tr("四通道光谱共焦控制器"), 4},
    };
    // Probe names carry the probe's code, so each row stays distinct.
    for (int code = 0x11; code <= 0x1F; ++code) {
        // Formats the code as two hexadecimal digits, the form it also takes in the serial number:
        // 0x1A becomes \"CF-1a\", then \"CF-1A\" through toUpper().
        rows.append({QStringLiteral("CF-%1").arg(code, 2, 16, QChar(u'0')).toUpper(), code});
    }
    // Codes 0x20 to 0x30 are not offered, hence a second loop.
    for (int code = 0x31; code <= 0x37; ++code) {
        rows.append({QStringLiteral("CF-%1").arg(code, 2, 16, QChar(u'0')).toUpper(), code});
    }
    return rows;
}

QList<KVBetaSerialNumberInfo::OptionRow> KVConfocalSensorInfo::lightSourceTypeList() const {
    return {{tr("标准LED光源"), QStringLiteral("S")},
            {tr("高亮度LED光源"), QStringLiteral("H")},
            {tr("激光光源光谱共焦"), QStringLiteral("L")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVConfocalSensorInfo::lightSpotSizeList() const {
    return {{tr("普通光斑"), QStringLiteral("S")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVConfocalSensorInfo::outputTypeList() const {
    return {{tr("标准版不含模拟量"), QStringLiteral("S")},
            {tr("标准版含模拟量"), QStringLiteral("A")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVConfocalSensorInfo::functionCode1List() const {
    return {{tr("采样率10k"), QStringLiteral("S")}, {tr("采样率36k"), QStringLiteral("F")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVConfocalSensorInfo::functionCode2List() const {
    return {{tr("标准"), QStringLiteral("S")}};
}
