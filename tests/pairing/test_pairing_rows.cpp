// The option filters of the sampling-interval and sub-sampling combos and the texts of the
// sampling-interval rows and codes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QObject>

#include <map>
#include <set>

#include "KVSharedConstants.h"
#include "ZRQVComboRows.h"
#include "ZRQVMainWindow.h"

namespace {

// A sampling-interval combo as the windows build it: one row per code, the code as user data.
void fillIntervals(QComboBox& combo) {
    for (const auto& [code, microseconds] : ZRQV_SAMPLING_INTERVAL_US) {
        combo.addItem(formatSamplePeriod(microseconds), code);
    }
}

std::set<int> hiddenCodes(const QComboBox& combo) {
    std::set<int> codes;
    for (int row = 0; row < combo.count(); ++row) {
        if (isComboRowHidden(&combo, row)) {
            codes.insert(combo.itemData(row).toInt());
        }
    }
    return codes;
}

const std::set<int> kModel24Hidden = {8, 9, 10, 11, 12, 13, 14, 15, 18};

}  // namespace

TEST(SamplingIntervalRows, EachModelHidesExactlyTheIntervalsItCannotRun) {
    const std::map<int, std::set<int>> expected = {
        {0, {}}, {1, {}}, {2, kModel24Hidden}, {3, {}}, {4, kModel24Hidden}, {7, {}}};
    for (const auto& [model, codes] : expected) {
        QComboBox combo;
        fillIntervals(combo);
        // A previous model's filter must not linger.
        refreshSamplingIntervalRows(&combo, 2);
        refreshSamplingIntervalRows(&combo, model);
        EXPECT_EQ(hiddenCodes(combo), codes) << "model " << model;
        EXPECT_EQ(hiddenSamplingIntervals(model), codes) << "model " << model;
    }
}

TEST(SamplingIntervalRows, HiddenCurrentRowMovesToTheFirstVisibleOneAndVisibleRowStays) {
    QComboBox combo;
    fillIntervals(combo);
    combo.setCurrentIndex(combo.findData(12));
    refreshSamplingIntervalRows(&combo, 4);
    EXPECT_EQ(combo.currentData().toInt(), 16);  // 40 us, the shortest such a detector runs

    combo.setCurrentIndex(combo.findData(25));
    refreshSamplingIntervalRows(&combo, 2);
    EXPECT_EQ(combo.currentData().toInt(), 25);

    combo.setCurrentIndex(-1);
    refreshSamplingIntervalRows(&combo, 0);
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST(SubSamplingRows, ModelsHideTheModeTheyLackAndMoveTheSelection) {
    struct Case {
        int model;
        int currentBefore;
        bool row0Hidden;
        bool row1Hidden;
        int currentAfter;
    };
    const Case cases[] = {
        {0, 1, false, false, 1},  {1, 0, true, false, 1}, {2, 0, true, false, 1},
        {4, 1, true, false, 1},   {3, 1, false, true, 0}, {3, -1, false, true, 0},
        {9, -1, false, false, 0},
    };
    for (const Case& c : cases) {
        QComboBox combo;
        combo.addItems({QStringLiteral("none"), QStringLiteral("1/2")});
        refreshSubSamplingRows(&combo, 3);  // earlier filter, undone by the next one
        combo.setCurrentIndex(c.currentBefore);
        refreshSubSamplingRows(&combo, c.model);
        EXPECT_EQ(isComboRowHidden(&combo, 0), c.row0Hidden) << "model " << c.model;
        EXPECT_EQ(isComboRowHidden(&combo, 1), c.row1Hidden) << "model " << c.model;
        EXPECT_EQ(combo.currentIndex(), c.currentAfter) << "model " << c.model;
    }
}

TEST(ComboRowFilters, NoEventIsDeliveredWhileRowsAreHidden) {
    // A window filters its combos with all its signals blocked; an event handled in the middle
    // would lose what it emits.
    QComboBox combo;
    fillIntervals(combo);
    bool delivered = false;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    refreshSamplingIntervalRows(&combo, 2);
    refreshSubSamplingRows(&combo, 3);
    hideComboRows(&combo, {0, 1});
    showAllComboRows(&combo);
    EXPECT_FALSE(delivered);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered);
}

TEST(ComboRowFilters, OutOfRangeRowsNullCombosAndAllHiddenAreHarmless) {
    hideComboRows(nullptr, {0});
    showAllComboRows(nullptr);
    refreshSamplingIntervalRows(nullptr, 2);
    refreshSubSamplingRows(nullptr, 1);

    QComboBox empty;
    refreshSamplingIntervalRows(&empty, 2);
    EXPECT_EQ(empty.currentIndex(), -1);

    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo.setCurrentIndex(1);
    hideComboRows(&combo, {-1, 5, 0, 1});
    EXPECT_TRUE(isComboRowHidden(&combo, 0));
    EXPECT_TRUE(isComboRowHidden(&combo, 1));
    EXPECT_EQ(combo.currentIndex(), 1);  // nothing visible to move to
}

TEST(SamplingIntervalTexts, RowsReadAsPeriodsWithTheShortestNumber) {
    QComboBox combo;
    fillIntervals(combo);
    QStringList texts;
    for (int row = 0; row < combo.count(); ++row) {
        texts.append(combo.itemText(row));
    }
    EXPECT_EQ(texts.join(QLatin1Char(' ')),
              QStringLiteral("6.25us 8us 10us 12.5us 16us 20us 25us 32us 40us 50us 62.5us 80us "
                             "100us 125us 160us 200us 250us 320us 400us 500us 625us 800us 1ms"));

    const std::pair<double, const char*> periods[] = {
        {1000000.0, "1000ms"}, {1500000.0, "1.5s"}, {999.5, "999.5us"}, {0.0, "0us"}};
    for (const auto& [microseconds, text] : periods) {
        EXPECT_EQ(formatSamplePeriod(microseconds), QString::fromLatin1(text)) << microseconds;
    }
    const std::pair<double, const char*> numbers[] = {
        {0.1001, "0.1001"}, {-2.5, "-2.5"}, {1000.0, "1000"}, {1.0000001, "1"}};
    for (const auto& [value, text] : numbers) {
        EXPECT_EQ(doubleToMinimalText(value), QString::fromLatin1(text)) << value;
    }
    // A value no number of decimals makes whole keeps sixteen.
    EXPECT_EQ(doubleToMinimalText(1.0 / 3.0).size(), 18);
}

// One table serves every place that names an interval: the main window's rows read as the
// dialogs' rows, and the log lines and factory reports as the same texts in capitals.
TEST(SamplingIntervalTexts, TheMainWindowRowsAndTheLogTextsComeFromTheSameTable) {
    QComboBox dialogRows;
    fillIntervals(dialogRows);
    ASSERT_EQ(ZRQVMainWindow::samplingIntervalItems.size(), dialogRows.count());
    for (int row = 0; row < dialogRows.count(); ++row) {
        const ZRQVMainWindow::SamplingIntervalItem& item =
            ZRQVMainWindow::samplingIntervalItems[row];
        EXPECT_EQ(item.label, dialogRows.itemText(row)) << row;
        EXPECT_EQ(item.code, dialogRows.itemData(row).toInt()) << row;
    }

    QStringList codeTexts;
    for (int code = 7; code <= 31; ++code) {
        codeTexts.append(samplingIntervalCodeText(code));
    }
    EXPECT_EQ(codeTexts.join(QLatin1Char(' ')),
              QStringLiteral("UNKNOWN 6.25US 8US 10US 12.5US 16US 20US 25US 32US 40US 50US 62.5US "
                             "80US 100US 125US 160US 200US 250US 320US 400US 500US 625US 800US "
                             "1MS UNKNOWN"));
    EXPECT_EQ(samplingIntervalCodeText(-1), QStringLiteral("UNKNOWN"));
}
