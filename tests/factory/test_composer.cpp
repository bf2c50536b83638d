// The serial-number composer with real events: the composed number after construction and on a
// family change, decoding a row into the fields, the target rows' write and read paths with the
// overwrite refusal, and the row accessors.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

#include "../utilities/QtTestPrinters.h"
#include "AppTestSupport.h"
#include "FactoryTestSupport.h"
#include "KVBetaSerialNumberDlg.h"

namespace {

// Gives each test a new composer dialog, shown and exposed before the first event is sent. Widgets
// are looked up by object name, so renaming one in the dialog breaks the tests at run time and not
// at compile time.
class Composer : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog = std::make_unique<KVBetaSerialNumberDlg>();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    // The marker file switches the overwrite refusal off, so one left in the working directory
    // would change the result of later tests.
    void TearDown() override { QFile::remove(QStringLiteral("snnotcheck.txt")); }

    template <typename T>
    T* child(const char* name) {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        // A fatal assertion cannot be used in a function that returns a value, so a missing widget
        // is recorded here with its name.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString composed() { return child<QLineEdit>("m_pLedtSerialNumber")->text(); }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    // Types text into a target row's line edit (replacing what it held) and presses its decode.
    void decodeInRow1(const QString& text) {
        QLineEdit* edit = child<QLineEdit>("m_pLedtSensorSN1");
        edit->clear();
        QTest::keyClicks(edit, text);
        click("m_pBtnDecodeSNSensor1");
    }

    std::unique_ptr<KVBetaSerialNumberDlg> dialog;
};

// The number has 16 characters: family letter, two for the model, two for the year, one
// hexadecimal digit for the month, two for the day, three for the index and five option letters.
// On 7 December 2026 the expected text is C0126C07000SSSSS.
TEST_F(Composer, StartsWithTodaysNumberOfTheFirstConfocalController) {
    const QDate today = QDate::currentDate();
    const QString expected =
        QStringLiteral("C01") + QStringLiteral("%1").arg(today.year() - 2000, 2, 10, QChar(u'0')) +
        QString::number(today.month(), 16).toUpper() +
        QStringLiteral("%1").arg(today.day(), 2, 10, QChar(u'0')) + QStringLiteral("000SSSSS");
    EXPECT_EQ(composed(), expected);
    EXPECT_EQ(child<QComboBox>("m_pCbxIdentifyNumber")->count(), 3);
    EXPECT_EQ(child<QComboBox>("m_pCbxModel")->count(), 25);
}

TEST_F(Composer, ChangingTheFamilyRefillsEveryListAndRecomposes) {
    QComboBox* family = child<QComboBox>("m_pCbxIdentifyNumber");
    family->setFocus();
    QTest::keyClick(family, Qt::Key_Down);
    // Fatal, because the prefixes and list sizes below hold only for this family.
    ASSERT_EQ(family->currentData().toString(), QStringLiteral("P"));
    EXPECT_TRUE(composed().startsWith(QStringLiteral("P03")));
    EXPECT_TRUE(composed().endsWith(QStringLiteral("RSSSS")));
    EXPECT_EQ(child<QComboBox>("m_pCbxModel")->count(), 15);
    EXPECT_EQ(child<QComboBox>("m_pCbxOutputType")->count(), 4);

    // The second step down reaches the third family, so the lists are refilled from P's entries
    // and not just from the ones the dialog started with.
    QTest::keyClick(family, Qt::Key_Down);
    EXPECT_TRUE(composed().startsWith(QStringLiteral("I01")));
    EXPECT_EQ(child<QComboBox>("m_pCbxFunction1")->count(), 8);
}

// Decoding fills the fields and the fields compose the number again, so the two texts differ
// exactly where something was not understood. C0126307005SSASS splits into C, model 01, year 26,
// month 3, day 07, index 005 and the options SSASS, and comes back unchanged.
TEST_F(Composer, DecodingARowSetsTheFieldsAndRecomposesWhatWasUnderstood) {
    struct Case {
        QString text;
        QString composedAfter;  // empty: the composed field is left as the decode put it
        QString familyLetter;   // empty: no family selected
        QString modelText;      // empty: no model selected
    };
    // The last case combines several fallbacks: model 99 is unknown and composes as 00 with no
    // model selected, month 0 becomes 1 and index 0O5 becomes 000, while year 26, day 07 and the
    // options survive. The third case shows that characters after the sixteenth are dropped.
    const Case cases[] = {
        {"C0126307005SSASS", "C0126307005SSASS", "C", "单通道光谱共焦控制器"},
        {"P2B25C31999RUTDS", "P2B25C31999RUTDS", "P", "LT-2B"},
        {"C0126307005SSASSXYZ", "C0126307005SSASS", "C", "单通道光谱共焦控制器"},
        // Character 12 "W" is no confocal spot size: that combo stays empty, one letter less.
        {"C0126307005SWASS", "C0126307005SASS", "C", "单通道光谱共焦控制器"},
        // The family letter picks the interference probe, not the confocal one with code 0x11.
        {"I1126307005SSASS", "I1126307005SSASS", "I", "IT-11"},
        // Month F is clamped to 12, month 0 to 1; the index "0O5" is no number.
        {"C0126F07005SSASS", "C0126C07005SSASS", "C", "单通道光谱共焦控制器"},
        {"C01263070O5SSASS", "C0126307000SSASS", "C", "单通道光谱共焦控制器"},
        {"C99260070O5SSASS", "C0026107000SSASS", "C", ""},
    };
    // All cases run on one dialog, so each decode starts from the fields the previous one left.
    // The change from C to P and back also checks that no option of the old family remains.
    for (const Case& c : cases) {
        decodeInRow1(c.text);
        EXPECT_EQ(composed(), c.composedAfter) << c.text.toStdString();
        EXPECT_EQ(child<QComboBox>("m_pCbxIdentifyNumber")->currentData().toString(),
                  c.familyLetter)
            << c.text.toStdString();
        EXPECT_EQ(child<QComboBox>("m_pCbxModel")->currentText(), c.modelText)
            << c.text.toStdString();
    }
}

TEST_F(Composer, ALowerCaseFamilyLetterLeavesNoFamilyAndNoOptions) {
    decodeInRow1(QStringLiteral("c0126307005SSASS"));
    EXPECT_EQ(child<QComboBox>("m_pCbxIdentifyNumber")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>("m_pCbxModel")->count(), 0);
    EXPECT_EQ(child<QComboBox>("m_pCbxLightSourceType")->count(), 0);
    // Without a family the letter and the five options contribute nothing and the model composes
    // as 00. What remains is 00, year 26, month 3, day 07 and index 005, ten characters in all.
    EXPECT_EQ(composed(), QStringLiteral("0026307005"));
    // A proper number brings the family and its lists back.
    decodeInRow1(QStringLiteral("P2B25C31999RUTDS"));
    EXPECT_EQ(composed(), QStringLiteral("P2B25C31999RUTDS"));
}

// Two refusals that differ: 15 characters, one too few, bring a warning, while an empty row is
// passed over silently. Neither may touch the composed number.
TEST_F(Composer, TooShortOrEmptyRowsChangeNoField) {
    const QString before = composed();
    {
        // The inner block ends this answerer before the next one is made; two alive together would
        // both poll for the same box.
        MessageBoxAnswerer boxes;
        decodeInRow1(QStringLiteral("C0126307005SSAS"));
        ASSERT_TRUE(waitUntil([&] { return boxes.count() == 1; }, 15000));
        EXPECT_EQ(boxes.texts.first(), QStringLiteral("序列号长度不足"));
        EXPECT_EQ(boxes.titles.first(), QStringLiteral("警告"));
    }
    EXPECT_EQ(composed(), before);
    MessageBoxAnswerer boxes;
    decodeInRow1(QString());
    // Long enough for several 20 ms polls, so a box that did open would have been counted.
    processEventsFor(100);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(composed(), before);
}

TEST_F(Composer, TheIndexWrapsFromNineHundredNinetyNineToZero) {
    QSpinBox* index = child<QSpinBox>("m_pSbxIndex");
    index->setValue(999);
    index->setFocus();
    QTest::keyClick(index, Qt::Key_Up);
    EXPECT_EQ(index->value(), 0);
    // Position 8 is where the index starts: one letter, two model, two year, one month and two day
    // characters come before it.
    EXPECT_TRUE(composed().mid(8, 3) == QStringLiteral("000"));
}

// The copy must take the text as it stands in the field. Composing it afresh from the combos would
// lose the typed X.
TEST_F(Composer, CopyTakesTheComposedFieldWithHandEdits) {
    QLineEdit* field = child<QLineEdit>("m_pLedtSerialNumber");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("X"));
    click("m_pBtnCopyToSNSensor3");
    EXPECT_EQ(child<QLineEdit>("m_pLedtSensorSN3")->text(), field->text());
    EXPECT_TRUE(child<QLineEdit>("m_pLedtSensorSN3")->text().endsWith(QStringLiteral("X")));
}

// The refusal needs three things together: the check is on, no marker file exists and the target
// already holds a full 16-character number. Each later case removes one of them, the third by a
// present number of only 15 characters, and the write then goes through.
TEST_F(Composer, ControllerRowRefusesToOverwriteAWrittenNumberOnlyWhenAskedTo) {
    struct Case {
        bool checkOn;
        bool markerFile;
        QString present;
        bool setterCalled;
    };
    const Case cases[] = {
        {true, false, QStringLiteral("P2B25C31999RUTDS"), false},
        {true, true, QStringLiteral("P2B25C31999RUTDS"), true},
        {true, false, QStringLiteral("P2B25C31999RUTD"), true},
        {false, false, QStringLiteral("P2B25C31999RUTDS"), true},
    };
    for (const Case& c : cases) {
        int getterCalls = 0;
        QString written;
        dialog->setOverwriteCheckEnabled(c.checkOn);
        // Row 0 is the controller, and the accessor pair is setter first, getter second. The
        // lambdas refer to this iteration's locals, so a new pair is installed before each click.
        dialog->setTargetAccessor(0, {[&](QString sn) {
                                          written = sn;
                                          return true;
                                      },
                                      [&] {
                                          ++getterCalls;
                                          return c.present;
                                      }});
        if (c.markerFile) {
            // The file is created without content; its existence alone lifts the refusal.
            QFile marker(QStringLiteral("snnotcheck.txt"));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(QStringLiteral("snnotcheck.txt"));
        }
        child<QLineEdit>("m_pLedtControllerSN")->setText(QStringLiteral("C0126307005SSASS"));
        MessageBoxAnswerer boxes;
        click("m_pBtnSetSNController");
        ASSERT_TRUE(waitUntil([&] { return boxes.count() == 1; }, 15000));
        // The present number is read exactly once in every case, even with the check off.
        EXPECT_EQ(getterCalls, 1);
        if (c.setterCalled) {
            EXPECT_EQ(written, QStringLiteral("C0126307005SSASS"));
            EXPECT_EQ(boxes.texts.first(), QStringLiteral("设置序列号成功"));
            EXPECT_EQ(boxes.titles.first(), QStringLiteral("提示"));
        } else {
            EXPECT_TRUE(written.isEmpty());
            EXPECT_EQ(boxes.texts.first(), QStringLiteral("序列号已写入不可重写"));
        }
    }
}

// A setter that returns false and a getter that returns a null string are the two failures. Each
// brings its own message, and the failed read must not wipe what the operator typed.
TEST_F(Composer, FailedWritesAndReadsAreReportedAndKeepTheRowText) {
    dialog->setTargetAccessor(2, {[](QString) { return false; }, [] { return QString(); }});
    QLineEdit* row = child<QLineEdit>("m_pLedtSensorSN2");
    row->setText(QStringLiteral("keep me"));
    MessageBoxAnswerer boxes;
    click("m_pBtnSetSNSensor2");
    ASSERT_TRUE(waitUntil([&] { return boxes.count() == 1; }, 15000));
    click("m_pBtnGetSNSensor2");
    ASSERT_TRUE(waitUntil([&] { return boxes.count() == 2; }, 15000));
    EXPECT_EQ(boxes.texts,
              (QStringList{QStringLiteral("设置序列号失败"), QStringLiteral("读取序列号失败")}));
    EXPECT_EQ(row->text(), QStringLiteral("keep me"));

    // The setter is left empty this time. The successful read replaces the row text without a box,
    // and the write click must open none either, so the count stays at 2.
    dialog->setTargetAccessor(2, {{}, [] { return QStringLiteral("I1126307005SSASS"); }});
    click("m_pBtnGetSNSensor2");
    EXPECT_EQ(row->text(), QStringLiteral("I1126307005SSASS"));
    // A row without a setter only prints a line.
    click("m_pBtnSetSNSensor2");
    processEventsFor(100);
    EXPECT_EQ(boxes.count(), 2);
}

// Valid rows are 0 for the controller and 1 to 4 for the sensors, so -1 and 5 are the nearest
// values outside on each side.
TEST_F(Composer, RowIndexesOutsideTheFiveRowsAreIgnored) {
    dialog->setTargetVisible(-1, false);
    dialog->setTargetVisible(5, false);
    for (const char* box : {"m_pGbxSNController", "m_pGbxSNSensor1", "m_pGbxSNSensor4"}) {
        EXPECT_TRUE(child<QGroupBox>(box)->isVisible()) << box;
    }
    // Hiding a row takes its copy button along, although the button is checked separately from the
    // group box.
    dialog->setTargetVisible(2, false);
    EXPECT_FALSE(child<QGroupBox>("m_pGbxSNSensor2")->isVisible());
    EXPECT_FALSE(child<QPushButton>("m_pBtnCopyToSNSensor2")->isVisible());

    bool called = false;
    dialog->setTargetAccessor(5, {[&](QString) { return called = true; }, {}});
    MessageBoxAnswerer boxes;
    // The accessor given for row 5 must not have landed in a real row. Sensor 2 is left out
    // because its row was hidden above.
    for (const char* set : {"m_pBtnSetSNSensor1", "m_pBtnSetSNSensor3", "m_pBtnSetSNSensor4"}) {
        click(set);
    }
    processEventsFor(100);
    EXPECT_FALSE(called);
    EXPECT_EQ(boxes.count(), 0);

    // The slot is called by name through the meta-object; the result only tells that a slot with
    // these argument types was found and called. Row 4 takes the text, and row 5 just has to
    // return without harm.
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog.get(), "onCopyToLineEdit", Q_ARG(int, 4),
                                          Q_ARG(QString, QStringLiteral("abc"))));
    EXPECT_EQ(child<QLineEdit>("m_pLedtSensorSN4")->text(), QStringLiteral("abc"));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog.get(), "onCopyToLineEdit", Q_ARG(int, 5),
                                          Q_ARG(QString, QStringLiteral("abc"))));
}

TEST(ComposerScreens, InEveryLanguageWithWholeSentenceMessages) {
    const struct {
        Language language;
        const char* written;
        const char* writeFailed;
        const char* readFailed;
    } cases[] = {
        {Language::Chinese, "设置序列号成功", "设置序列号失败", "读取序列号失败"},
        {Language::English, "Set serial number: done", "Set serial number: failed",
         "Read sequence number: failed"},
        {Language::Japanese, "シリアル番号を設定しました", "シリアル番号の設定に失敗しました",
         "シリアル番号の読み込みに失敗しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(AppLanguage::suffix(c.language).toStdString());
        // The language is set before the dialog is built, and each language gets a new dialog, so
        // captions and messages both come up in it.
        ASSERT_TRUE(AppLanguage::set(c.language));
        KVBetaSerialNumberDlg dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_FALSE(
            saveScreenshot(&dialog, "composer_" + AppLanguage::suffix(c.language)).isEmpty());

        // The setter refers to this flag, so the same accessor first succeeds and then fails. With
        // the read after it, the three boxes appear in the order of the expected list.
        bool accepted = true;
        dialog.setTargetAccessor(1, {[&](QString) { return accepted; }, [] { return QString(); }});
        MessageBoxAnswerer boxes;
        auto* set = dialog.findChild<QPushButton*>(QStringLiteral("m_pBtnSetSNSensor1"));
        auto* get = dialog.findChild<QPushButton*>(QStringLiteral("m_pBtnGetSNSensor1"));
        QTest::mouseClick(set, Qt::LeftButton);
        accepted = false;
        QTest::mouseClick(set, Qt::LeftButton);
        QTest::mouseClick(get, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return boxes.count() == 3; }, 15000));
        EXPECT_EQ(boxes.texts,
                  (QStringList{QString::fromUtf8(c.written), QString::fromUtf8(c.writeFailed),
                               QString::fromUtf8(c.readFailed)}));
    }
    // The language is shared by the whole program, and other tests compare Chinese messages.
    AppLanguage::set(Language::Chinese);
}

}  // namespace
