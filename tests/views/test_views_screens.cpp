// The large display on a real screen size (--screen=WIDTHxHEIGHT, 1920x1080 by default; the
// program brings its own X server), in every language: as it opens, with a value and its
// statistics, and when its owner has nothing to show ("NoData" for the value and the four
// statistics), at its form size and over the whole screen. The texts stand whole in their fields;
// each state is saved for a person to look at.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <string>

#include "AppTestSupport.h"
#include "KVBigNumDlg.h"
#include "NoDataNote.h"
#include "PerLanguageTest.h"
#include "XvfbScreen.h"
#include "ZRQVAppGlobals.h"

namespace {

const char* const kStatisticBoxes[] = {"m_pDsbxPeakToPeak", "m_pDsbxMean", "m_pDsbxMax",
                                       "m_pDsbxMin"};
const char* const kStatisticCaptions[] = {"m_pLblStatisticPeakToPeak", "m_pLblStatisticsMean",
                                          "m_pLblStatisticsMax", "m_pLblStatisticsMin"};

// Every text of the dialog whole: the value, its caption, the four statistics and their captions.
void expectTextsWhole(KVBigNumDlg& dialog, const std::string& where) {
    QCoreApplication::processEvents();
    for (const char* name : {"m_pLblData", "label"}) {
        auto* label = widgetOf<QLabel>(&dialog, name);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width())
            << where << ": " << name << " \"" << label->text().toStdString() << "\"";
    }
    for (int i = 0; i < 4; ++i) {
        auto* box = widgetOf<QDoubleSpinBox>(&dialog, kStatisticBoxes[i]);
        auto* edit = box->findChild<QLineEdit*>();
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(box->text()), edit->contentsRect().width())
            << where << ": " << kStatisticBoxes[i] << " \"" << box->text().toStdString() << "\"";
        auto* caption = widgetOf<QLabel>(&dialog, kStatisticCaptions[i]);
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()),
                  caption->contentsRect().width())
            << where << ": " << kStatisticCaptions[i];
    }
}

void fill(KVBigNumDlg& dialog) {
    dialog.onChangeDecimals(4);
    dialog.setValue(2, 1.23456);
    dialog.setDataStatisticWidget({0.0123, 1.2301, 1.2388, 1.2265});
}

void empty(KVBigNumDlg& dialog) {
    dialog.setNoValue(NoDataNote::text());
    dialog.setNoStatistics(NoDataNote::text());
}

class BigNumberScreens : public PerLanguageTest {};

TEST_P(BigNumberScreens, OpenedFilledAndWithNothingToShow) {
    const QString name = screenAndLanguage(privateScreenSize());
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), privateScreenSize());
    KVBigNumDlg dialog;
    dialog.setTitle(outputDataFieldNames().at(2));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    // The X server's answers to the window's configuration come after the exposure.
    processEventsFor(300);
    expectTextsWhole(dialog, "opened");
    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("bignumber_opened_") + name).isEmpty());

    fill(dialog);
    expectTextsWhole(dialog, "filled");
    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("bignumber_filled_") + name).isEmpty());

    empty(dialog);
    expectTextsWhole(dialog, "nothing to show");
    for (const char* box : kStatisticBoxes) {
        EXPECT_EQ(widgetOf<QDoubleSpinBox>(&dialog, box)->text(), NoDataNote::text()) << box;
    }
    EXPECT_FALSE(saveScreenshot(&dialog, QStringLiteral("bignumber_nodata_") + name).isEmpty());

    // Over the whole screen, as an operator reads it from a distance: the digits grow with it.
    dialog.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    processEventsFor(300);
    expectTextsWhole(dialog, "whole screen, nothing to show");
    EXPECT_FALSE(
        saveScreenshot(&dialog, QStringLiteral("bignumber_whole_screen_nodata_") + name).isEmpty());
    fill(dialog);
    expectTextsWhole(dialog, "whole screen, filled");
    EXPECT_FALSE(
        saveScreenshot(&dialog, QStringLiteral("bignumber_whole_screen_filled_") + name).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, BigNumberScreens, ::testing::ValuesIn(AppLanguage::all()),
                         languageTestName);

}  // namespace
