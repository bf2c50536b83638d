#pragma once
// The 16-character serial number of controllers and probes:
//
//   0      family letter ("C", "P", "I")
//   1-2    model code, two upper-case hexadecimal digits
//   3-4    production year - 2000, two decimal digits
//   5      production month, one upper-case hexadecimal digit (1..9, A, B, C)
//   6-7    production day, two decimal digits
//   8-10   product index, three decimal digits
//   11-15  option letters: light source, spot size, output type, function codes 1 and 2
//
// The SDK reads characters 1 and 2 of a connected controller's number as its sensor model, so
// the model codes of the option tables are fixed values. Letters compare case-sensitively.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

#include "ZRQVTypes.h"

struct SerialNumberFamily {
    const char* name;  // Chinese source text, translated in the context "QObject"
    const char* letter;
};

// Family combo order and option-table provider order.
inline constexpr std::array<SerialNumberFamily, 3> SN_FAMILY_TABLE{{
    {QT_TRANSLATE_NOOP("QObject", "光谱共焦"), "C"},
    {QT_TRANSLATE_NOOP("QObject", "三角激光"), "P"},
    {QT_TRANSLATE_NOOP("QObject", "干涉测厚"), "I"},
}};

// The index of the family with that letter in SN_FAMILY_TABLE, or -1.
int familyIndexOfLetter(const QString& letter);

// True when the number counts as already written: exactly 16 characters, the first a family
// letter.
bool isWrittenSerialNumber(const QString& sn);

// The fields of a number as the composer holds them. An empty letter stands for a combo without
// selection and is left out of the composed text.
struct SerialNumberFields {
    QString family;
    int model = 0;
    int year = 0;
    int month = 1;
    int day = 1;
    int index = 0;
    QString lightSource;
    QString spotSize;
    QString outputType;
    QString function1;
    QString function2;
};

// Joins the fields without separators. Widths only pad, never cut.
QString composeSerialNumber(const SerialNumberFields& fields);

// Reads characters 0..15 of a number into fields; nullopt for a text shorter than 16
// characters. A numeric part that is no number reads as 0; values are not clamped (the
// composer's spin boxes do that).
std::optional<SerialNumberFields> decodeSerialNumber(const QString& sn);

// The production week of the factory page's 11-character serial number: the weeks begun since
// 1 January 00:00 of the date's year (1 January itself is week 0), plus 1 on the days of a week
// that lie past the weekday of 1 January. Numbers already on controllers carry this week, so it
// stays as they were composed: from 1 to 54 after 1 January, and one less again on each
// seventh day when 1 January is not a Monday.
int productionWeekOfYear(const QDateTime& date);

// The record a serial-number write sends: the versions of the cached record (a write of the
// serial number must not reset them) and the first 19 bytes of the text in UTF-8, zero-filled.
ZRQV_DeviceVersionInfo versionInfoWithSerialNumber(const ZRQV_DeviceVersionInfo& cached,
                                                   const QString& sn);

// The serial-number text of a record: the bytes before the first zero byte, at most 19.
QString serialNumberFromRecord(const char (&serial)[ZRQV_SERIAL_NUMBER_LENGTH]);
