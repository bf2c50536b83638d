// Warning lamps, big-number dialog with its statistics row, and the display-settings dialog.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <map>
#include <vector>

#include "AppTestSupport.h"
#include "KVBigNumDlg.h"
#include "KVPrecisionDlg.h"
#include "NoDataNote.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVWarningInfoDlg.h"

namespace {

// ---- Warning lamps ---------------------------------------------------------------------------

// Lamp object name and the bit of the warning word it shows.
const std::vector<std::pair<QString, int>> kLamps = {
    {"m_pLblUnderExposure", 0},
    {"m_pLblOverExposure", 1},
    {"m_pLblTriggerRepeat", 2},
    {"m_pLblPeak2Sature", 8},
    {"m_pLblPeak2Undetected", 9},
    {"m_pLblUnexpectedPeakNum", 10},
    {"m_pLblPeak1Sature", 11},
    {"m_pLblPeak1Undetected", 12},
    {"m_pLblThicknessAlertPeak1Or2Sature", 13},
    {"m_pLblThicknessAlertPeak1Or2Undetected", 14},
};

// Grey is the look before a first warning word and after a reset. Once a word has come, a lamp is
// either red or green.
enum class Look { Red, Green, Grey };

// What the operator sees: the colour in the middle of the drawn lamp.
Look lampLook(QWidget* lamp) {
    // The lamp is rendered and its middle pixel read, so the tests judge the drawn colour and not
    // the style sheet text. The three colours are compared exactly; a different shade or a
    // gradient would fail.
    const QImage image = lamp->grab().toImage();
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    if (centre == QColor(255, 0, 0)) {
        return Look::Red;
    }
    if (centre == QColor(0, 255, 0)) {
        return Look::Green;
    }
    // A colour that is neither pure red nor pure green has to be this grey, or the test fails here
    // with the lamp's name. It is an EXPECT because the ASSERT macros return without a value and
    // do not compile in a function that returns a Look.
    EXPECT_EQ(centre, QColor(80, 80, 80)) << lamp->objectName().toStdString();
    return Look::Grey;
}

// One panel goes through all the words in turn, so each word must also put lamps back to green
// that an earlier word turned red.
TEST(WarningPanel, LampsFollowTheirBitsAndIgnoreBitsWithoutLamp) {
    ZRQVWarningInfoDlg panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    // 0x00F8 (bits 3 to 7) and 0x8000 (bit 15) touch no lamp and must leave the panel all green.
    // 0x7F07 is exactly the ten lamp bits, 0 to 2 and 8 to 14. 0x2400, coming after 0xFFFF, keeps
    // bits 10 and 13 red and has to turn the other eight lamps green again.
    const std::vector<quint16> words = {0x0000, 0x0003, 0x00F8, 0x8000, 0x7F07, 0xFFFF, 0x2400};
    for (const quint16 word : words) {
        panel.updateWarningIndicators(word);
        for (const auto& [name, bit] : kLamps) {
            auto* lamp = panel.findChild<QLabel*>(name);
            ASSERT_NE(lamp, nullptr) << name.toStdString();
            // For example, 0x2400 >> 10 is 9, whose lowest bit is 1, so the lamp of bit 10 is red;
            // 0x2400 >> 11 is 4, whose lowest bit is 0, so the lamp of bit 11 is green.
            const Look expected = ((word >> bit) & 1) ? Look::Red : Look::Green;
            EXPECT_EQ(lampLook(lamp), expected)
                << "word 0x" << std::hex << word << " lamp " << name.toStdString();
            // Same disc whatever the colour: 24 px, radius 12.
            EXPECT_TRUE(lamp->styleSheet().endsWith(
                "min-width: 24px; \nmin-height: 24px; \nmax-width: 24px; \nmax-height: 24px; "
                "\nborder-radius: 12px; \nborder:1px gray; \n"));
        }
    }
}

TEST(WarningPanel, LampsStartGreyAndAResetGreysThemAgain) {
    ZRQVWarningInfoDlg panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (const auto& entry : kLamps) {
        EXPECT_EQ(lampLook(panel.findChild<QLabel*>(entry.first)), Look::Grey);
    }
    // This word sets the bit of every lamp in kLamps, so the reset has to bring each of them back
    // from red. A lamp the reset forgot could not pass by still being grey from the start.
    panel.updateWarningIndicators(0x7F07);
    panel.resetWarningIndicators();
    for (const auto& entry : kLamps) {
        EXPECT_EQ(lampLook(panel.findChild<QLabel*>(entry.first)), Look::Grey);
    }
}

TEST(WarningPanel, IndicatorStyleScalesWithTheSize) {
    ZRQVWarningInfoDlg panel;
    // An odd size shows how the radius is rounded: half of 31 is cut to 15, while the 24 px lamps
    // get exactly 12.
    EXPECT_EQ(panel.indicatorStyleSheet(31),
              "min-width: 31px; \nmin-height: 31px; \nmax-width: 31px; \nmax-height: 31px; "
              "\nborder-radius: 15px; \nborder:1px gray; \n");
}

// ---- Big-number dialog -------------------------------------------------------------------

QString bigNumberText(KVBigNumDlg& dialog) {
    return dialog.findChild<QLabel*>("m_pLblData")->text();
}

// The data type picks the rule for the text. Types 2 to 6 read "Error" once the magnitude exceeds
// 2000; types 1, 8 and 9 are rounded to whole numbers without a plus sign, whatever the decimals;
// the others here carry a sign and the set number of decimals. So 2500.0 is an ordinary value on
// type 7 but would be an error on type 2.
TEST(BigNumberDialog, ValueTextRules) {
    struct Case {
        int decimals;
        int dataType;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {6, 2, 2000.5, "Error"},         // distance beyond the limit
        {6, 6, -2000.01, "Error"},       // the limit holds for both signs
        {6, 2, 2000.0, "+2000.000000"},  // at the limit: still a value
        {6, 7, 2500.0, "+2500.000000"},  // only channels 2..6 are limited
        {6, 1, 12345.6, "12346"},        // sample number: no decimals
        {6, 8, -3.2, "-3"},              // peak heights keep their own sign
        {6, 9, 7.0, "7"},
        {3, 4, -0.5, "-0.500"},
        {3, 4, 0.0, "-0.000"},  // zero takes the minus branch
        {3, 13, 21.25, "+21.250"},
    };
    for (const Case& c : cases) {
        KVBigNumDlg dialog;
        // The decimals must be set before the value, since a change does not rewrite a text
        // already shown. Each case has a dialog of its own, so no decimals or text carry over from
        // the case before.
        dialog.onChangeDecimals(c.decimals);
        dialog.setValue(c.dataType, c.value);
        EXPECT_EQ(bigNumberText(dialog), c.text) << c.dataType << " " << c.value;
    }
}

TEST(BigNumberDialog, NewDecimalsWaitForTheNextValue) {
    KVBigNumDlg dialog;
    // No decimals have been set yet, so the six in the expected text are the dialog's own starting
    // value.
    dialog.setValue(2, 1.5);
    dialog.onChangeDecimals(2);
    EXPECT_EQ(bigNumberText(dialog), "+1.500000");
    dialog.setValue(2, 1.5);
    EXPECT_EQ(bigNumberText(dialog), "+1.50");
}

TEST(BigNumberDialog, ChannelColourAndCaptionComeFromTheChannel) {
    KVBigNumDlg dialog;
    auto* value = dialog.findChild<QLabel*>("m_pLblData");
    auto* caption = dialog.findChild<QLabel*>("label");
    EXPECT_EQ(caption->text(), QStringLiteral("显示当前数据："));

    dialog.setValue(3, 1.0);
    // Colours are counted from 0 and data channels from 1, so channel 3 takes entry 2 and channel
    // 13 takes entry 12. The active and inactive palette groups are both checked because Qt
    // switches between them with the window's focus; a colour set in one group alone would change
    // when the dialog loses focus.
    EXPECT_EQ(value->palette().color(QPalette::Active, QPalette::WindowText), curveColors().at(2));
    EXPECT_EQ(value->palette().color(QPalette::Inactive, QPalette::WindowText),
              curveColors().at(2));
    EXPECT_EQ(caption->text(), QStringLiteral("位置2"));

    dialog.setValue(13, 1.0);
    EXPECT_EQ(value->palette().color(QPalette::WindowText), curveColors().at(12));
    EXPECT_EQ(caption->text(), QStringLiteral("温度"));

    // A value is never shown under another channel's caption: the timestamp names itself (its
    // colour stays, it has none of its own).
    dialog.setValue(0, 5.0);
    // Data type 0 has no entry before the first colour to take, so the label keeps entry 12, left
    // by channel 13 above, while text and caption both change.
    EXPECT_EQ(bigNumberText(dialog), "+5.000000");
    EXPECT_EQ(value->palette().color(QPalette::WindowText), curveColors().at(12));
    EXPECT_EQ(caption->text(), QStringLiteral("时间戳"));
    // No channel, no caption.
    dialog.setChannel(-1);
    EXPECT_TRUE(caption->text().isEmpty());
}

TEST(BigNumberDialog, StatisticsNeedFourValues) {
    KVBigNumDlg dialog;
    auto box = [&](const char* name) { return dialog.findChild<QDoubleSpinBox*>(name)->value(); };
    // A list shorter than four is ignored as a whole: the boxes stay at 0.0 and do not take the
    // three figures that are there.
    dialog.setDataStatisticWidget({1.0, 2.0, 3.0});
    EXPECT_EQ(box("m_pDsbxPeakToPeak"), 0.0);
    EXPECT_EQ(box("m_pDsbxMin"), 0.0);

    // The order is peak-to-peak, mean, maximum, minimum, and the fifth entry is ignored. The
    // figures do not fit together on purpose of the check: 4.125 minus -3.875 is 8, not 0.25, so a
    // dialog that worked out the peak-to-peak itself would fail.
    dialog.setDataStatisticWidget({0.25, -1.5, 4.125, -3.875, 99.0});
    EXPECT_DOUBLE_EQ(box("m_pDsbxPeakToPeak"), 0.25);
    EXPECT_DOUBLE_EQ(box("m_pDsbxMean"), -1.5);
    EXPECT_DOUBLE_EQ(box("m_pDsbxMax"), 4.125);
    EXPECT_DOUBLE_EQ(box("m_pDsbxMin"), -3.875);
}

// The statistics of a sample-number channel run into the millions; each box shows the value it
// was given, whole and with its six decimals, never a limit in its place.
TEST(BigNumberDialog, StatisticsShowLargeValuesWhole) {
    // QDoubleSpinBox clamps a value to its range and rounds it to its decimals without a word, so
    // too narrow a range would show its limit as if it were the figure. Negative values of the
    // same size test the lower end too.
    KVBigNumDlg dialog;
    dialog.resize(685, 211);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const char* const names[] = {"m_pDsbxPeakToPeak", "m_pDsbxMean", "m_pDsbxMax", "m_pDsbxMin"};
    const std::vector<QVector<double>> cases = {
        {14999.0, 9883472.5, 9890000.25, -9875000.75},
        {9596004.0, 5085470.0, 9883472.0, 287468.0},  // a sample number climbing from 287468
        {-0.5, -123456789.125, 0.0, -987654321.0},
    };
    for (const QVector<double>& values : cases) {
        dialog.setDataStatisticWidget(values);
        // Layout requests are posted events; they have to be handled before the widths below are
        // measured.
        QCoreApplication::processEvents();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(names[i]);
            auto* box = dialog.findChild<QDoubleSpinBox*>(names[i]);
            // Exact comparison works because the fractions used (.5, .25, .75, .125) are exact in
            // binary and need no more than six decimals, so the box's rounding leaves them alone.
            EXPECT_EQ(box->value(), values[i]);
            EXPECT_EQ(box->text().toStdString(), QString::number(values[i], 'f', 6).toStdString());
            // Not cut by the box either.
            auto* edit = box->findChild<QLineEdit*>();
            // The spin box draws its text in an inner line edit. The text can be right and still
            // be cut on screen, so its width in the edit's font is held against the room inside
            // the edit.
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(box->text()),
                      edit->contentsRect().width());
        }
    }
}

// When the figures no longer hold (another controller, nothing live), the owner has the four
// statistics read the no-value text: whole in their boxes in every language, and only until the
// next four figures come.
TEST(BigNumberDialog, StatisticsReadTheNoValueTextUntilTheNextFigures) {
    const char* const names[] = {"m_pDsbxPeakToPeak", "m_pDsbxMean", "m_pDsbxMax", "m_pDsbxMin"};
    const char* const captions[] = {"m_pLblStatisticPeakToPeak", "m_pLblStatisticsMean",
                                    "m_pLblStatisticsMax", "m_pLblStatisticsMin"};
    // The language is set before the dialog is built, so each round gets a dialog that starts in
    // that language. The no-value text and the captions differ in length between languages, hence
    // the width checks in each round.
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        KVBigNumDlg dialog;
        dialog.resize(685, 211);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QVector<double> figures{0.0123, 1.2301, 1.2388, 1.2265};
        dialog.setDataStatisticWidget(figures);
        dialog.setValue(2, 1.23);

        dialog.setNoStatistics(NoDataNote::text());
        QCoreApplication::processEvents();
        EXPECT_EQ(bigNumberText(dialog), "+1.230000") << "the value is its own matter";
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(names[i]);
            auto* box = dialog.findChild<QDoubleSpinBox*>(names[i]);
            EXPECT_EQ(box->text(), NoDataNote::text());
            auto* edit = box->findChild<QLineEdit*>();
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(box->text()),
                      edit->contentsRect().width());
            auto* caption = dialog.findChild<QLabel*>(captions[i]);
            EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()),
                      caption->contentsRect().width());
        }
        saveScreenshot(&dialog, "views_bignumber_nostatistics_" + AppLanguage::suffix(language));

        // Three figures are ignored here as well: they neither replace the no-value text nor bring
        // the earlier figures back.
        dialog.setDataStatisticWidget({1.0, 2.0, 3.0});  // not four figures: still none
        for (const char* name : names) {
            EXPECT_EQ(dialog.findChild<QDoubleSpinBox*>(name)->text(), NoDataNote::text()) << name;
        }
        dialog.setDataStatisticWidget(figures);
        for (int i = 0; i < 4; ++i) {
            auto* box = dialog.findChild<QDoubleSpinBox*>(names[i]);
            EXPECT_EQ(box->value(), figures[i]) << names[i];
            EXPECT_EQ(box->text(), QString::number(figures[i], 'f', 6)) << names[i];
        }
    }
    // The language belongs to the whole application and outlives this test; later tests compare
    // Chinese titles and captions.
    ASSERT_TRUE(AppLanguage::set(Language::Chinese));
}

TEST(BigNumberDialog, DigitsKeepTheirShareOfTheWidth) {
    KVBigNumDlg dialog;
    dialog.resize(685, 211);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* value = dialog.findChild<QLabel*>("m_pLblData");
    EXPECT_DOUBLE_EQ(value->font().pointSizeF(), 50.0);  // the first resize has no old width

    // The layout may widen the dialog beyond its form size; what counts is the ratio.
    const int width = dialog.width();
    // The height stays at 211, so only the width can move the font size: 50 points times 2 * width
    // / width gives 100, and going back gives 50 again, with no drift from the round trip.
    dialog.resize(2 * width, 211);
    EXPECT_DOUBLE_EQ(value->font().pointSizeF(), 100.0);
    dialog.resize(width, 211);
    EXPECT_DOUBLE_EQ(value->font().pointSizeF(), 50.0);
}

TEST(BigNumberDialog, LanguageChangeResetsTitleCaptionAndValue) {
    KVBigNumDlg dialog;
    dialog.setTitle("窗口 1");
    dialog.setValue(4, 1.0);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the checks can follow directly. The owner's title, the channel caption and the number
    // are all lost, so they have to be set again after a language change.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dialog, &change);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("数据显示"));
    EXPECT_EQ(dialog.findChild<QLabel*>("label")->text(), QStringLiteral("显示当前数据："));
    EXPECT_TRUE(bigNumberText(dialog).isEmpty());
}

// ---- Display-settings dialog ---------------------------------------------------------------

class PrecisionDialog : public ::testing::Test {
  protected:
    // The dialog reads its stored settings when it is built, from a path relative to the working
    // directory. Removing the file before each test gives it the defaults; removing it afterwards
    // keeps this test's settings from other dialogs.
    void SetUp() override { QFile::remove("cfg/precisionDlg.wsr"); }
    void TearDown() override { QFile::remove("cfg/precisionDlg.wsr"); }

    static QSpinBox* decimalsBox(KVPrecisionDlg& d) {
        return d.findChild<QSpinBox*>("m_pSbxDecimal");
    }
    static QCheckBox* multiBox(KVPrecisionDlg& d) { return d.findChild<QCheckBox*>("m_pKbxMutil"); }
    static QCheckBox* statisticsBox(KVPrecisionDlg& d) {
        return d.findChild<QCheckBox*>("m_pKbxStatistics");
    }
    // A click on the box's indicator, where the operator aims.
    static void click(QCheckBox* box) {
        // Without a position, QTest clicks the middle of the widget, which in a wide box can lie
        // beyond the text, where a check box does not react.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    static void typeDecimals(KVPrecisionDlg& d, const QString& text) {
        QSpinBox* box = decimalsBox(d);
        box->setFocus();
        // The old number is selected so that the typed one replaces it; otherwise the digit would
        // be added to the one already there.
        box->selectAll();
        QTest::keyClicks(box, text);
    }
};

TEST_F(PrecisionDialog, FirstRunAnnouncesFiveDecimalsAndSingleWindow) {
    KVPrecisionDlg dialog;
    QSignalSpy decimals(&dialog, &KVPrecisionDlg::changedDecimals);
    QSignalSpy multi(&dialog, &KVPrecisionDlg::multiDecEnable);
    EXPECT_EQ(dialog.decimals(), 5);
    dialog.emitCurrentSettings();
    ASSERT_EQ(decimals.size(), 1);
    EXPECT_EQ(decimals[0][0].toInt(), 5);
    ASSERT_EQ(multi.size(), 1);
    EXPECT_FALSE(multi[0][0].toBool());
}

TEST_F(PrecisionDialog, OkAnnouncesTheDecimalsOnceAndTheyOutliveARestart) {
    {
        // The inner block destroys this dialog before the next one is built, so the 3 read at the
        // end must have been stored outside it.
        KVPrecisionDlg dialog;
        QSignalSpy decimals(&dialog, &KVPrecisionDlg::changedDecimals);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        typeDecimals(dialog, "3");
        EXPECT_TRUE(decimals.isEmpty());  // nothing before OK
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pBtnSure"), Qt::LeftButton);
        ASSERT_EQ(decimals.size(), 1);
        EXPECT_EQ(decimals[0][0].toInt(), 3);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    KVPrecisionDlg restarted;
    EXPECT_EQ(restarted.decimals(), 3);
}

TEST_F(PrecisionDialog, SwitchesAnnounceAtTheClickAndOnlyMultiWindowIsKept) {
    {
        KVPrecisionDlg dialog;
        QSignalSpy multi(&dialog, &KVPrecisionDlg::multiDecEnable);
        QSignalSpy statistics(&dialog, &KVPrecisionDlg::sigstatisticsDisplay);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        click(multiBox(dialog));
        ASSERT_EQ(multi.size(), 1);
        EXPECT_TRUE(multi[0][0].toBool());
        click(statisticsBox(dialog));
        ASSERT_EQ(statistics.size(), 1);
        EXPECT_TRUE(statistics[0][0].toBool());
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pBtnSure"), Qt::LeftButton);
    }
    KVPrecisionDlg restarted;
    QSignalSpy multi(&restarted, &KVPrecisionDlg::multiDecEnable);
    QSignalSpy statistics(&restarted, &KVPrecisionDlg::sigstatisticsDisplay);
    EXPECT_FALSE(statisticsBox(restarted)->isChecked());
    EXPECT_TRUE(multi.isEmpty());  // restoring is no click
    // The kept multi-window switch is announced on request, while the statistics switch starts
    // unchecked and is left out of the announcement.
    restarted.emitCurrentSettings();
    ASSERT_EQ(multi.size(), 1);
    EXPECT_TRUE(multi[0][0].toBool());
    EXPECT_TRUE(statistics.isEmpty());
}

TEST_F(PrecisionDialog, StoredDecimalsOutsideTheRangeAreClamped) {
    // The accepted range is 1 to 6: a stored 9 becomes 6, a stored 0 becomes 1, and 4 passes
    // unchanged.
    for (const auto& [stored, expected] : std::map<QString, int>{{"9", 6}, {"0", 1}, {"4", 4}}) {
        // Opening a file for writing does not create its directory.
        QDir().mkpath("cfg");
        QFile file("cfg/precisionDlg.wsr");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((stored + "\n@-----TheDivider-----@\n0\n@-----TheDivider-----@\n").toUtf8());
        // Closing writes out the buffered text, which has to be in the file before the dialog
        // below reads it.
        file.close();
        KVPrecisionDlg dialog;
        EXPECT_EQ(dialog.decimals(), expected) << stored.toStdString();
    }
}

TEST_F(PrecisionDialog, CancelOfAModalRunUndoesTheEdits) {
    KVPrecisionDlg dialog;
    QSignalSpy decimals(&dialog, &KVPrecisionDlg::changedDecimals);
    QSignalSpy multi(&dialog, &KVPrecisionDlg::multiDecEnable);
    // The main window runs the dialog with exec; edit and cancel from inside that run.
    QTimer::singleShot(0, &dialog, [&] {
        typeDecimals(dialog, "2");
        click(multiBox(dialog));
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pBtnCancel"), Qt::LeftButton);
    });
    // exec blocks in its own event loop, and the zero timer fires only once that loop runs. The
    // click on Cancel inside the callback is what ends the loop and lets the test go on.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);

    EXPECT_EQ(dialog.decimals(), 5);
    EXPECT_TRUE(decimals.isEmpty());
    EXPECT_FALSE(multiBox(dialog)->isChecked());
    // The click announced "on"; Cancel announces the restored "off", so the main window follows.
    ASSERT_EQ(multi.size(), 2);
    EXPECT_TRUE(multi[0][0].toBool());
    EXPECT_FALSE(multi[1][0].toBool());
}

// QDialog turns Escape into reject without the Cancel button being pressed, so the undo has to
// work on that path too and not only on the button's click.
TEST_F(PrecisionDialog, EscapeUndoesAnEditLikeCancel) {
    KVPrecisionDlg dialog;
    QTimer::singleShot(0, &dialog, [&] {
        typeDecimals(dialog, "6");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    dialog.exec();
    EXPECT_EQ(dialog.decimals(), 5);
}

}  // namespace
