/*
 * Converts between the fields of a serial number, its text and the fixed-size byte array of a
 * device record. Composing and decoding mirror each other by position, so a changed width or order
 * has to be changed in both. The functions keep no state.
 */
#include "KVSerialNumberScheme.h"

#include <algorithm>
#include <cstring>

namespace {

// A decimal or hexadecimal reading of part of a number; 0 when the part is no number.
int readNumber(const QString& sn, int position, int length, int base) {
    bool ok = false;
    const int value = sn.mid(position, length).toInt(&ok, base);
    return ok ? value : 0;
}

}  // namespace

// Compares the whole text, so an empty string or \"CF\" gives -1, as does a lower-case \"c\".
int familyIndexOfLetter(const QString& letter) {
    for (std::size_t i = 0; i < SN_FAMILY_TABLE.size(); ++i) {
        if (letter == QLatin1String(SN_FAMILY_TABLE[i].letter)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool isWrittenSerialNumber(const QString& sn) {
    return sn.size() == 16 && familyIndexOfLetter(sn.left(1)) >= 0;
}

// Confocal model 0x11, 11 June 2025, index 1 and five S options give C 11 25 6 11 001 SSSSS, which
// is C1125611001SSSSS. December becomes \"C\", so the month stays one character.
QString composeSerialNumber(const SerialNumberFields& fields) {
    const QChar zero(u'0');
    QString sn = fields.family;
    sn += QStringLiteral("%1").arg(fields.model, 2, 16, zero).toUpper();
    sn += QStringLiteral("%1").arg(fields.year, 2, 10, zero);
    sn += QString::number(fields.month, 16).toUpper();
    sn += QStringLiteral("%1").arg(fields.day, 2, 10, zero);
    sn += QStringLiteral("%1").arg(fields.index, 3, 10, zero);
    sn += fields.lightSource + fields.spotSize + fields.outputType + fields.function1 +
          fields.function2;
    return sn;
}

// Text after character 15 is ignored. Letters are taken over without checking that they are known.
std::optional<SerialNumberFields> decodeSerialNumber(const QString& sn) {
    if (sn.size() < 16) {
        return std::nullopt;
    }
    SerialNumberFields fields;
    fields.family = sn.mid(0, 1);
    fields.model = readNumber(sn, 1, 2, 16);
    fields.year = readNumber(sn, 3, 2, 10);
    fields.month = readNumber(sn, 5, 1, 16);
    fields.day = readNumber(sn, 6, 2, 10);
    fields.index = readNumber(sn, 8, 3, 10);
    fields.lightSource = sn.mid(11, 1);
    fields.spotSize = sn.mid(12, 1);
    fields.outputType = sn.mid(13, 1);
    fields.function1 = sn.mid(14, 1);
    fields.function2 = sn.mid(15, 1);
    return fields;
}

// With 1 January 2025 a Wednesday (3), 6 January is 5 days on: one week begun, plus 1 because 5 >
// 4, gives 2. On 8 January the remainder is 0, so the result is 1.
int productionWeekOfYear(const QDateTime& date) {
    const QDate jan1 = QDate::fromString(
        QString::number(date.date().year()) + QStringLiteral("0101"), QStringLiteral("yyyyMMdd"));
    const int dayOfWeek = jan1.dayOfWeek();  // 1 Monday .. 7 Sunday
    const qint64 days = jan1.daysTo(date.date());
    const qint64 weeksBegun = (days + 6) / 7;
    return static_cast<int>(weeksBegun + (days % 7 > 7 - dayOfWeek ? 1 : 0));
}

ZRQV_DeviceVersionInfo versionInfoWithSerialNumber(const ZRQV_DeviceVersionInfo& cached,
                                                   const QString& sn) {
    ZRQV_DeviceVersionInfo record = cached;
    // Clears the old number first, so a shorter new one leaves no trailing characters of it.
    std::memset(record.serialNumber, 0, sizeof record.serialNumber);
    const QByteArray bytes = sn.toUtf8();
    const auto length =
        std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), sizeof record.serialNumber);
    std::memcpy(record.serialNumber, bytes.constData(), length);
    return record;
}

// A number that fills the array has no zero byte; the search then stops at the array's end.
QString serialNumberFromRecord(const char (&serial)[ZRQV_SERIAL_NUMBER_LENGTH]) {
    const auto end = std::find(serial, serial + ZRQV_SERIAL_NUMBER_LENGTH, '\0');
    return QString::fromUtf8(serial, static_cast<int>(end - serial));
}
