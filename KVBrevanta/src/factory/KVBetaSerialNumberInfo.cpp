/*
 * Supplies the fallback for lists a family does not override; KVLaserSensorInfo takes its function
 * code 2 from here. An empty option list leaves the dialog's combo without selection, and its
 * letter drops out of the number.
 */
#include "KVBetaSerialNumberInfo.h"

QList<KVBetaSerialNumberInfo::ModelRow> KVBetaSerialNumberInfo::modelList() const {
    return {};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVBetaSerialNumberInfo::lightSourceTypeList() const {
    return {};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVBetaSerialNumberInfo::lightSpotSizeList() const {
    return {};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVBetaSerialNumberInfo::outputTypeList() const {
    return {};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVBetaSerialNumberInfo::functionCode1List() const {
    return {};
}

QList<KVBetaSerialNumberInfo::OptionRow> KVBetaSerialNumberInfo::functionCode2List() const {
    return {{tr("标准"), QStringLiteral("S")}};
}
