// The 16-character serial-number layout: composition and decoding per family, the written-number
// test, the option tables each family offers, the production week and the record of a
// serial-number write.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>

#include <cstring>
#include <memory>

#include "../utilities/QtTestPrinters.h"
#include "KVBetaSerialNumberInfo.h"
#include "KVConfocalSensorInfo.h"
#include "KVInterferenceSensorInfo.h"
#include "KVLaserSensorInfo.h"
#include "KVSerialNumberScheme.h"

namespace {

// Pins the serial-number layout and the functions around it to exact values, so that a changed
// width, order or code fails a test. fields() builds the input from plain numbers and one options
// string, composeSerialNumber() turns it into text, and decodeSerialNumber() with optionsOf()
// leads back to values that can be compared. The option tables are read through their common base
// class, the production week is held against bounds and hand-worked dates, and a version record is
// checked after its serial number is replaced. The tests share no state, so their order does not
// matter.
SerialNumberFields fields(const QString& family, int model, int year, int month, int day, int index,
                          const QString& options) {
    SerialNumberFields f;
    f.family = family;
    f.model = model;
    f.year = year;
    f.month = month;
    f.day = day;
    f.index = index;
    // The options string is cut by position: "RUTDS" gives light source R, spot size U, output
    // type T and function codes D and S. mid() past the end returns an empty string, so a shorter
    // text leaves the later options empty.
    f.lightSource = options.mid(0, 1);
    f.spotSize = options.mid(1, 1);
    f.outputType = options.mid(2, 1);
    f.function1 = options.mid(3, 1);
    f.function2 = options.mid(4, 1);
    return f;
}

// Joins the options in the order in which fields() cuts them, so one comparison covers all five.
// Two swapped options show up only where their letters differ, which is why a case such as "RUTDS"
// is worth keeping.
QString optionsOf(const SerialNumberFields& f) {
    return f.lightSource + f.spotSize + f.outputType + f.function1 + f.function2;
}

TEST(SerialNumberScheme, ComposesEveryFieldAtItsWidthAndDecodesItBack) {
    struct Case {
        SerialNumberFields in;
        const char* expected;
    };
    // The widths are family 1, model 2, year 2, month 1, day 2, index 3 and options 5. Model and
    // month are upper-case hexadecimal, the rest decimal: model 43 is 2 * 16 + 11, hence "2B", and
    // month 12 is "C". Small values are padded with zeros, so year 5 becomes "05" and index 0
    // becomes "000".
    const Case cases[] = {
        {fields("C", 1, 26, 3, 7, 5, "SSASS"), "C0126307005SSASS"},
        {fields("P", 43, 25, 12, 31, 999, "RUTDS"), "P2B25C31999RUTDS"},
        {fields("I", 17, 5, 10, 1, 7, "LSAGS"), "I1105A01007LSAGS"},
        {fields("C", 4, 0, 11, 9, 0, "HSSFS"), "C0400B09000HSSFS"},
        {fields("C", 31, 99, 1, 10, 42, "SSSSS"), "C1F99110042SSSSS"},
    };
    for (const Case& c : cases) {
        const QString sn = composeSerialNumber(c.in);
        EXPECT_EQ(sn, QString::fromLatin1(c.expected));
        ASSERT_EQ(sn.size(), 16);
        const auto back = decodeSerialNumber(sn);
        // Stops the test on an empty result, because the reads through back-> below need a value.
        ASSERT_TRUE(back.has_value()) << c.expected;
        EXPECT_EQ(back->family, c.in.family);
        EXPECT_EQ(back->model, c.in.model);
        EXPECT_EQ(back->year, c.in.year);
        EXPECT_EQ(back->month, c.in.month);
        EXPECT_EQ(back->day, c.in.day);
        EXPECT_EQ(back->index, c.in.index);
        EXPECT_EQ(optionsOf(*back), optionsOf(c.in));
    }
}

TEST(SerialNumberScheme, OptionWithoutSelectionShortensTheNumberByOneCharacter) {
    SerialNumberFields f = fields("C", 1, 26, 3, 7, 5, "SSASS");
    // An empty option gets no placeholder, so the letters after it move one place to the left.
    // Such a text has 15 characters and can no longer be decoded by position.
    f.spotSize.clear();
    EXPECT_EQ(composeSerialNumber(f), QStringLiteral("C0126307005SASS"));
    // The spot size is still empty here, so the missing family makes it 16 - 2 = 14 characters.
    f.family.clear();
    EXPECT_EQ(composeSerialNumber(f).size(), 14);
}

TEST(SerialNumberScheme, DecodingReadsOnlyTheFirstSixteenCharactersAndZeroesWhatIsNoNumber) {
    struct Case {
        const char* text;
        int model, year, month, day, index;
    };
    // A field that cannot be read becomes 0 without spoiling its neighbours: in the third row "x1"
    // and "0O5" both fail, yet year 26, month 3 and day 7 are still read. A caller therefore
    // cannot take a returned value as proof that every field was valid.
    const Case cases[] = {
        {"C0126307005SSASSXYZ", 1, 26, 3, 7, 5},  // 19 characters: the tail is ignored
        {"C01263070O5SSASS", 1, 26, 3, 7, 0},     // letter O inside the index
        {"Cx1263070O5SSASS", 0, 26, 3, 7, 0},     // model "x1" is no hexadecimal number
        {"C1f26A07005SSASS", 31, 26, 10, 7, 5},   // lower-case hexadecimal digits are read
        {"C01260?7005SSASS", 1, 26, 0, 0, 5},     // month 0 and a broken day read as 0
    };
    for (const Case& c : cases) {
        const auto f = decodeSerialNumber(QString::fromLatin1(c.text));
        ASSERT_TRUE(f.has_value()) << c.text;
        EXPECT_EQ(f->model, c.model) << c.text;
        EXPECT_EQ(f->year, c.year) << c.text;
        EXPECT_EQ(f->month, c.month) << c.text;
        EXPECT_EQ(f->day, c.day) << c.text;
        EXPECT_EQ(f->index, c.index) << c.text;
    }
    // Too short a text gives no value at all instead of fields set to zero; 15 characters are
    // already too few.
    EXPECT_FALSE(decodeSerialNumber(QStringLiteral("C0126307005SSAS")).has_value());
    EXPECT_FALSE(decodeSerialNumber(QString()).has_value());
}

// The length must match exactly here, whereas decoding also accepts a longer text. The family
// letter is case-sensitive, so a lower-case "c" is refused.
TEST(SerialNumberScheme, OnlySixteenCharactersWithAFamilyLetterCountAsWritten) {
    EXPECT_TRUE(isWrittenSerialNumber(QStringLiteral("I1126307005SSASS")));
    EXPECT_TRUE(isWrittenSerialNumber(QStringLiteral("P2B25C31999RUTDS")));
    EXPECT_FALSE(isWrittenSerialNumber(QStringLiteral("X1126307005SSASS")));
    EXPECT_FALSE(isWrittenSerialNumber(QStringLiteral("c0126307005SSASS")));
    EXPECT_FALSE(isWrittenSerialNumber(QStringLiteral("C0126307005SSAS")));
    EXPECT_FALSE(isWrittenSerialNumber(QStringLiteral("C0126307005SSASSS")));
    EXPECT_FALSE(isWrittenSerialNumber(QString()));
}

TEST(SerialNumberOptionTables, EachFamilyOffersItsModelsInOrderWithFixedCodes) {
    struct Family {
        std::unique_ptr<KVBetaSerialNumberInfo> info;
        int rows;
        QList<int> controllerCodes;
        QList<int> probeCodes;
    };
    // Both ends are included: 0x11 to 0x1F gives 15 codes. With the 7 codes from 0x31 to 0x37 and
    // three controllers, that makes the 25 rows of the first family.
    auto range = [](int from, int to) {
        QList<int> codes;
        for (int c = from; c <= to; ++c) {
            codes.append(c);
        }
        return codes;
    };
    Family families[] = {
        {std::make_unique<KVConfocalSensorInfo>(),
         25,
         {1, 2, 4},
         range(0x11, 0x1F) + range(0x31, 0x37)},
        {std::make_unique<KVLaserSensorInfo>(), 15, {3}, range(0x21, 0x2B) + range(0x31, 0x33)},
        {std::make_unique<KVInterferenceSensorInfo>(), 4, {1, 2, 4}, {0x11}},
    };
    for (const Family& family : families) {
        const auto rows = family.info->modelList();
        ASSERT_EQ(rows.size(), family.rows);
        QList<int> codes;
        QSet<QString> texts;
        for (const auto& row : rows) {
            codes.append(row.second);
            texts.insert(row.first);
        }
        // List equality also checks the order, so controllers have to come before probes, each
        // group in the listed sequence.
        EXPECT_EQ(codes, family.controllerCodes + family.probeCodes);
        // The set drops duplicates, so its size matches the row count only if no two rows show the
        // same text.
        EXPECT_EQ(texts.size(), rows.size()) << "every model row needs a text of its own";
    }
}

TEST(SerialNumberOptionTables, OptionLettersPerFamilyAndTheSharedFunctionCode2) {
    // Strings the codes of a table together in row order, so one comparison catches a missing,
    // extra or moved row.
    auto letters = [](const QList<KVBetaSerialNumberInfo::OptionRow>& rows) {
        QString s;
        for (const auto& row : rows) {
            s += row.second;
        }
        return s;
    };
    const KVConfocalSensorInfo confocal;
    const KVLaserSensorInfo laser;
    const KVInterferenceSensorInfo interference;
    const KVBetaSerialNumberInfo base;
    const KVBetaSerialNumberInfo* all[] = {&confocal, &laser, &interference};
    // Rows follow the order of the pointers in all; columns are light source, spot size, output
    // type, function code 1 and function code 2. A further family needs an entry in both arrays
    // and a higher loop limit.
    const char* expected[3][5] = {{"SHL", "S", "SA", "SF", "S"},
                                  {"RB", "SWU", "SART", "SD", "S"},
                                  {"SHL", "S", "SA", "SABCDEFG", "S"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(letters(all[i]->lightSourceTypeList()), QLatin1String(expected[i][0]));
        EXPECT_EQ(letters(all[i]->lightSpotSizeList()), QLatin1String(expected[i][1]));
        EXPECT_EQ(letters(all[i]->outputTypeList()), QLatin1String(expected[i][2]));
        EXPECT_EQ(letters(all[i]->functionCode1List()), QLatin1String(expected[i][3]));
        EXPECT_EQ(letters(all[i]->functionCode2List()), QLatin1String(expected[i][4]));
    }
    // The base class has no models and no first function codes of its own, but it already supplies
    // the single "S" for function code 2.
    EXPECT_TRUE(base.modelList().isEmpty());
    EXPECT_TRUE(base.functionCode1List().isEmpty());
    EXPECT_EQ(letters(base.functionCode2List()), QStringLiteral("S"));
}

TEST(ProductionWeek, FirstOfJanuaryIsWeekZeroAndEveryDayFitsTheTwoDigitsOfTheNumber) {
    for (int year = 2000; year < 2100; ++year) {
        const QDate jan1(year, 1, 1);
        EXPECT_EQ(productionWeekOfYear(QDateTime(jan1, QTime(0, 0))), 0) << year;
        EXPECT_EQ(productionWeekOfYear(QDateTime(jan1, QTime(23, 59))), 0) << year;
        // Starts on 2 January, since the first day is the only one with week 0. The upper bound of
        // 54 needs n = 365 in a leap year that starts on a Sunday: 53 weeks begun, plus 1.
        for (QDate d = jan1.addDays(1); d.year() == year; d = d.addDays(1)) {
            const int week = productionWeekOfYear(QDateTime(d, QTime(0, 0)));
            ASSERT_EQ(productionWeekOfYear(QDateTime(d, QTime(23, 59, 59))), week)
                << "the day, not the hour, counts: " << d.toString(Qt::ISODate).toStdString();
            ASSERT_GE(week, 1) << d.toString(Qt::ISODate).toStdString();
            ASSERT_LE(week, 54) << d.toString(Qt::ISODate).toStdString();
        }
    }
}

// The week number is not monotonic and is not the ISO week, which would give 1 for 1 January 2026
// where 0 is expected here. The rows sit on both sides of the places where the value steps up or
// back, so a simpler formula would fail on some of them.
TEST(ProductionWeek, WeeksBegunPlusOneOnTheDaysPastTheWeekdayOfJanuaryFirst) {
    struct Case {
        QDate date;
        int week;
    };
    // n: days since 1 January; d: weekday of 1 January (1 Monday .. 7 Sunday). The week is the
    // number of weeks begun, n / 7 rounded up, plus 1 when n mod 7 exceeds 7 - d.
    const Case cases[] = {
        // 2024 starts on a Monday: 7 - d = 6, which n mod 7 never exceeds.
        {QDate(2024, 1, 1), 0},     // n 0
        {QDate(2024, 1, 2), 1},     // n 1: one week begun
        {QDate(2024, 1, 7), 1},     // n 6
        {QDate(2024, 1, 8), 1},     // n 7: still one whole week
        {QDate(2024, 1, 9), 2},     // n 8
        {QDate(2024, 12, 31), 53},  // leap year, n 365: 53 begun, 1 > 6 is false
        // 2026 starts on a Thursday: +1 when n mod 7 exceeds 3 (Monday to Wednesday).
        {QDate(2026, 1, 4), 1},     // n 3: 3 > 3 is false
        {QDate(2026, 1, 5), 2},     // n 4: 1 + 1
        {QDate(2026, 1, 7), 2},     // n 6: 1 + 1
        {QDate(2026, 1, 8), 1},     // n 7: one week, no +1, a step back
        {QDate(2026, 1, 12), 3},    // n 11: 2 + 1
        {QDate(2026, 12, 31), 52},  // n 364: 52, n mod 7 is 0
        // 2025 starts on a Wednesday: +1 when n mod 7 exceeds 4.
        {QDate(2025, 12, 30), 53},  // n 363: 52 + 1 (363 mod 7 = 6)
        {QDate(2025, 12, 31), 52},  // n 364: 52
        // 2023 starts on a Sunday: 7 - d = 0, so every day but the seventh gets +1.
        {QDate(2023, 1, 2), 2},     // n 1: 1 + 1
        {QDate(2023, 1, 8), 1},     // n 7
        {QDate(2023, 12, 30), 53},  // n 363: 52 + 1
        {QDate(2023, 12, 31), 52},  // n 364
        // 2012, a leap year starting on a Sunday, ends on the highest week there is.
        {QDate(2012, 12, 31), 54},  // n 365: 53 + 1
        // 2028, a leap year starting on a Saturday: +1 when n mod 7 exceeds 1.
        {QDate(2028, 12, 29), 53},  // n 363: 52 + 1
        {QDate(2028, 12, 30), 52},  // n 364
        {QDate(2028, 12, 31), 53},  // n 365: 53, 1 > 1 is false
    };
    for (const Case& c : cases) {
        EXPECT_EQ(productionWeekOfYear(QDateTime(c.date, QTime(8, 0))), c.week)
            << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(SerialNumberWrite, KeepsTheCachedVersionsAndCutsTheTextToNineteenBytes) {
    ZRQV_DeviceVersionInfo cached{};
    cached.hardwareVersion = 7;
    const std::uint8_t software[4] = {1, 1, 2, 13};
    const std::uint8_t fpga[4] = {2, 0, 0, 5};
    std::memcpy(cached.softwareVersion, software, 4);
    std::memcpy(cached.fpgaVersion, fpga, 4);
    // Fills the old number with 19 characters, so that leftovers of it would be visible after a
    // shorter one is written.
    std::memcpy(cached.serialNumber, "OLDSERIALNUMBER1234", 19);

    const auto shortRecord =
        versionInfoWithSerialNumber(cached, QStringLiteral("C0126307005SSASS"));
    EXPECT_EQ(shortRecord.hardwareVersion, 7);
    EXPECT_EQ(std::memcmp(shortRecord.softwareVersion, software, 4), 0);
    EXPECT_EQ(std::memcmp(shortRecord.fpgaVersion, fpga, 4), 0);
    EXPECT_EQ(serialNumberFromRecord(shortRecord.serialNumber), QStringLiteral("C0126307005SSASS"));
    // Positions 16 to 18 held "234" from the old number. They must be zeroed, or the old tail
    // would follow the new 16 characters.
    EXPECT_EQ(shortRecord.serialNumber[16], '\0');
    EXPECT_EQ(shortRecord.serialNumber[18], '\0');

    const auto longRecord =
        versionInfoWithSerialNumber(cached, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    // Of the 26 letters the first 19, A to S, remain. Reading back must also work when the text
    // takes up all 19 bytes.
    EXPECT_EQ(serialNumberFromRecord(longRecord.serialNumber),
              QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
}

}  // namespace
