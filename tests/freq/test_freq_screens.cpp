// Pictures of the frequency-domain dialog (with curves, a spectrum and its peaks) and of the
// record panel in every interface language, for a person to look at; the checks only make sure
// that the texts are translated and the pictures were written.

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "FreqTestSupport.h"
#include "KVDoubleSpinBox.h"
#include "ZRQVRecordWidget.h"

using namespace freqtest;

namespace {

// Each test runs once per interface language, which is the test parameter.
class FreqScreens : public ::testing::TestWithParam<Language> {
  protected:
    // The language is set before the test body builds its widgets, and one that cannot be set
    // fails the test before any picture is taken.
    void SetUp() override { ASSERT_TRUE(AppLanguage::set(GetParam())); }
    // The language is set for the whole process, so it goes back to Chinese for later tests that
    // compare with Chinese texts.
    void TearDown() override { AppLanguage::set(Language::Chinese); }
    // The language suffix keeps the pictures apart; with one shared name each language would write
    // over the last.
    QString name(const char* what) const {
        return QStringLiteral("%1_%2").arg(QLatin1String(what), AppLanguage::suffix(GetParam()));
    }
};

TEST_P(FreqScreens, FrequencyDialogWithCurvesAndSpectrum) {
    ZRQVFreqDataDlg dialog;
    dialog.setSampleInterval(0.001);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    chooseItem(dialog.findChild<QComboBox*>(QStringLiteral("m_pCbxFilterType")), 1);
    typeValue(dialog.findChild<KVDoubleSpinBox*>(QStringLiteral("m_pDsbxLowFreq")),
              QStringLiteral("0.1"));
    typeValue(dialog.findChild<KVDoubleSpinBox*>(QStringLiteral("m_pDsbxPeakThresh")),
              QStringLiteral("0.05"));
    typeValue(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("m_pSbxDisplayRange")),
              QStringLiteral("1000"));
    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("m_pTbtnRefreshSpectrum")),
                      Qt::LeftButton);
    ASSERT_TRUE(dialog.isRefreshing());
    // At 1000 samples a second a 256-sample window has bins 3.90625 Hz apart, so the tones fall
    // exactly on bins 10, 20 and 100. The weakest, 0.15, is generated well above the peak
    // threshold of 0.05.
    ToneSignal signal(1000.0, 1.2, {{39.0625, 0.4}, {78.125, 0.15}, {390.625, 0.2}});
    ASSERT_TRUE(feed(dialog, signal, 20, 100));

    // Checked while the dialog still refreshes: an idle button would differ from the Chinese stop
    // text without being translated.
    if (GetParam() != Language::Chinese) {
        EXPECT_NE(dialog.windowTitle(), QStringLiteral("频域数据处理"));
        EXPECT_NE(dialog.findChild<QToolButton*>(QStringLiteral("m_pTbtnRefreshSpectrum"))->text(),
                  QStringLiteral("停止刷新"));
        EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("m_pLblLowFreq"))->text(),
                  QStringLiteral("截止频率"));
    }
    EXPECT_FALSE(saveScreenshot(&dialog, name("freq_dialog")).isEmpty());
    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("m_pTbtnRefreshSpectrum")),
                      Qt::LeftButton);
}

TEST_P(FreqScreens, RecordPanelIdleAndRecording) {
    ZRQVRecordWidget panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_FALSE(saveScreenshot(&panel, name("record_panel")).isEmpty());
    auto* record = panel.findChild<QToolButton*>(QStringLiteral("m_pBtnRecord"));
    QTest::mouseClick(record, Qt::LeftButton);
    // Only after the click does the button carry its stop text, so only now does the comparison
    // show a translation.
    if (GetParam() != Language::Chinese) {
        EXPECT_NE(record->text(), QStringLiteral("停止记录"));
    }
    EXPECT_FALSE(saveScreenshot(&panel, name("record_panel_recording")).isEmpty());
}

// The languages come from the program's own list, so one added there gets its pictures without a
// change here.
INSTANTIATE_TEST_SUITE_P(Languages, FreqScreens, ::testing::ValuesIn(AppLanguage::all()),
                         languageTestName);

}  // namespace
