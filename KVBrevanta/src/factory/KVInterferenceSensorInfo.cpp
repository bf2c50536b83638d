/*
 * Builds the interference family's choices for the dialog, which shows each row's text and keeps
 * its code as item data. First rows are the defaults, so a fresh number starts with I01 and ends
 * in SSSSS.
 */
#include "KVInterferenceSensorInfo.h"

#include <QObject>

namespace {
// Series name of the interference controllers; a product name, the same in every language.
const QString kSeries = QStringLiteral("KVI ");
}  // namespace

// The series name is joined outside tr(), so translations are looked up by the remaining text
// alone. Code 0x11 also belongs to a confocal probe; the family letter tells them apart.
QList<KVBetaSerialNumberInfo::ModelRow> KVInterferenceSensorInfo::modelList() const {
    return {{kSeries + QObject::tr("单通道干涉测厚控制器"), 1},
            {kSeries + QObject::tr("双通道干涉测厚控制器"), 2},
            {kSeries + QObject::tr("四通道干涉测厚控制器"), 4},
            {QStringLiteral("IT-11"), 0x11}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVInterferenceSensorInfo::lightSourceTypeList() const {
    return {{tr("标准LED光源"), QStringLiteral("S")},
            {tr("高亮度LED光源"), QStringLiteral("H")},
            {tr("激光光源光谱共焦"), QStringLiteral("L")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVInterferenceSensorInfo::lightSpotSizeList() const {
    return {{tr("普通光斑"), QStringLiteral("S")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVInterferenceSensorInfo::outputTypeList() const {
    return {{tr("标准版不含模拟量"), QStringLiteral("S")},
            {tr("标准版含模拟量"), QStringLiteral("A")}};
}

// Letters have a meaning only at their position: \"A\" is the 10um range here but the analog
// output in outputTypeList().
QList<KVBetaSerialNumberInfo::OptionRow> KVInterferenceSensorInfo::functionCode1List() const {
    return {{tr("标准"), QStringLiteral("S")},      {tr("量程10um"), QStringLiteral("A")},
            {tr("量程20um"), QStringLiteral("B")},  {tr("量程50um"), QStringLiteral("C")},
            {tr("量程100um"), QStringLiteral("D")}, {tr("量程200um"), QStringLiteral("E")},
            {tr("量程500um"), QStringLiteral("F")}, {tr("量程1000um"), QStringLiteral("G")}};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVInterferenceSensorInfo::functionCode2List() const {
    return {{tr("标准"), QStringLiteral("S")}};
}
