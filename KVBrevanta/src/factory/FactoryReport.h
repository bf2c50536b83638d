#pragma once
// The factory report's content: the 101 bookmark entries of the report template, filled from a
// device configuration record, and the value texts they use. The texts are the report's own
// (Chinese, fixed), except the output-data names, which follow the interface language.

#include <QString>
#include <QVector>

#include "WordReportWriter.h"
#include "ZRQVDeviceConfig.h"

// What the report shows besides the record.
struct FactoryReportInputs {
    QString createdAt;  // "yyyy-MM-dd hh:mm:ss"
    QString inspector;  // name of the person who checked the controller
    qint64 deviceUniqueId = -1;
    QString calibrationText;  // the table's values joined by ","; empty when none was read
    QString picturePath;      // the curve picture; empty: the picture bookmark stays empty
};

// The fill list in template order; the last entry is the picture entry.
QVector<WordBookmarkEntry> factoryReportEntries(const ZRQV_DeviceConfig& config,
                                                const FactoryReportInputs& inputs);

// The record's serial number up to its first zero byte (at most 19 characters), or "SN".
QString serialNumberText(const ZRQV_DeviceConfig& config);
// "0-5 V", "0-10 V", "+/- 5 V", "+/- 10 V", "4-20mA"; "UNKNOWN" for any other range.
QString analogRangeName(int range);
// The names of the channels set in the output-data mask, lowest bit first, joined by ",".
QString selectedOutputDataNames(quint16 mask);
// "忽略的无效数据场景：" and the cases of the invalid-data mask, or "无".
QString invalidSceneText(quint8 mask);
// General format with 6 significant digits, independent of the locale.
QString reportReal(double value);
// The table's values in the report's format, joined by ",".
QString calibrationValuesText(const double* values, int count);
