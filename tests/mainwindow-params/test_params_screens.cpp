// What the operator sees of the parameter tabs with a connected controller, in Chinese, English
// and Japanese: every tab saved as a picture for a person to look at (a tall one also scrolled to
// its end), and the texts this part of the window writes (log pane, warnings) translated.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "KVMessageSink.h"
#include "ParamsTestSupport.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"

using namespace operatorActions;

namespace {

const QRegularExpression kHan(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
// Simplified characters that Japanese writes differently: a Japanese text holding one of them
// was left in Chinese.
const QRegularExpression kSimplifiedOnly(
    QStringLiteral("[设选备连图强启关读应为个时间样滤统计补偿饱]"));

class LanguageGuard {
  public:
    ~LanguageGuard() { AppLanguage::set(Language::Chinese); }
};

}  // namespace

class ParamsScreens : public ParamsWindowTest {};

TEST_F(ParamsScreens, ParameterTabsInEveryLanguage) {
    LanguageGuard guard;
    for (Language language : AppLanguage::all()) {
        // The program installs its language before it builds the window.
        ASSERT_TRUE(AppLanguage::set(language));
        openWindow(connectController(kModel0));
        QWidget* panel = widget<QTabWidget>("m_pTwFrame")->parentWidget()->parentWidget();
        for (const char* tabsName : {"m_pTwFrame", "m_pTwMeasure"}) {
            auto* tabs = widget<QTabWidget>(tabsName);
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                processEventsFor(10);
                const QString name = QStringLiteral("params_%1_%2_%3")
                                         .arg(QString::fromLatin1(tabsName).mid(5))
                                         .arg(tab)
                                         .arg(AppLanguage::suffix(language));
                EXPECT_FALSE(saveScreenshot(panel, name).isEmpty()) << name.toStdString();
                // A tab taller than its place is seen again scrolled to its end.
                auto* scroll = tabs->currentWidget()->findChild<QScrollArea*>();
                if (scroll != nullptr && scroll->verticalScrollBar()->maximum() > 0) {
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    processEventsFor(10);
                    EXPECT_FALSE(saveScreenshot(panel, name + QStringLiteral("_lower")).isEmpty());
                    scroll->verticalScrollBar()->setValue(0);
                }
            }
        }
        EXPECT_FALSE(
            saveScreenshot(window.get(),
                           QStringLiteral("params_window_%1").arg(AppLanguage::suffix(language)))
                .isEmpty());
        closeWindow();
    }
}

TEST_F(ParamsScreens, LinesAndWarningsOfTheParametersAreTranslated) {
    LanguageGuard guard;
    KVMessageSink::instance().setPrefix(QString());
    const int id = connectController(kModel0);
    openWindow(id);
    for (Language language : {Language::English, Language::Japanese}) {
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        ASSERT_TRUE(AppLanguage::set(language));
        markLogs();
        commit(widget<QAbstractSpinBox>("m_pSbxAutoExposureTarget"), "60");
        // The whole line: the ROI line comes without the range notice of a shorter ROI.
        commit(widget<QAbstractSpinBox>("m_pSbxXStart"), "0");
        refuse(kModel0, cmd::kPeakDetection);
        commit(widget<QAbstractSpinBox>("m_pSbxPeakHeight"), "600");
        session().controller(kModel0).clearFaults();
        currentDevice()->currentDeviceId = -1;
        commit(widget<QAbstractSpinBox>("m_pSbxAutoExposureTarget"), "61");
        currentDevice()->currentDeviceId = id;
        ASSERT_TRUE(waitUntil([&] { return boxes->boxes().size() == 2; }, 15000));

        const QRegularExpression& chinese = language == Language::English ? kHan : kSimplifiedOnly;
        const QString pane = logPaneSinceMark();
        EXPECT_FALSE(pane.isEmpty());
        // One sentence in the language's own word order, not words joined in Chinese order.
        EXPECT_TRUE(pane.contains(language == Language::English
                                      ? QStringLiteral("Auto exposure target set")
                                      : QStringLiteral("目標露光強度を設定しました")))
            << pane.toStdString();
        EXPECT_FALSE(
            saveScreenshot(widget<QPlainTextEdit>("m_ptxtLog"),
                           QStringLiteral("params_log_pane_%1").arg(AppLanguage::suffix(language)))
                .isEmpty());
        EXPECT_FALSE(pane.contains(chinese)) << pane.toStdString();
        for (const QString& text : boxes->texts()) {
            EXPECT_FALSE(text.contains(chinese)) << text.toStdString();
        }
    }
}

// Every line a parameter edit writes, to the log pane and to the log file, is one sentence of the
// language: no Chinese word joined into an English or Japanese line, and a result that names what
// was set (an action or a state as such, not "setting ... set").
TEST_F(ParamsScreens, EveryParameterLineIsOneSentenceOfTheLanguage) {
    LanguageGuard guard;
    KVMessageSink::instance().setPrefix(QString());
    const int id = connectController(kModel0);
    openWindow(id);
    // Each language edits to other values, so that every edit is a change.
    int round = 0;
    const auto pick = [&](const char* first, const char* second) {
        return QString::fromLatin1(round == 0 ? first : second);
    };
    struct Edit {
        const char* what;
        std::function<void()> edit;
        // The result line of the pane, in English and in Japanese.
        const char* english;
        const char* japanese;
    };
    const std::vector<Edit> edits = {
        {"auto exposure target",
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxAutoExposureTarget"), pick("55", "65")); },
         "Auto exposure target set", "目標露光強度を設定しました"},
        {"light source", [&] { toggle(widget<SwitchButton>("m_pSbtnLightSourceState")); },
         "Light source switched", "光源をオ"},
        {"manual exposure",
         [&] {
             chooseRow(widget<QComboBox>("m_pCbxExpAutoSwitch"), 0);
             commit(widget<QAbstractSpinBox>("m_pSbxManualExpTime"), pick("250", "300"));
             click(widget<QPushButton>("m_pBtnSetExposureSetting"));
         },
         "Exposure time set", "露光時間を設定しました"},
        {"peak selection by window",
         [&] { chooseRow(widget<QComboBox>("m_pCbxPeakSelectionMode"), 1); },
         "Peak selection mode set", "ピーク選択モードを設定しました"},
        {"peak selection by index",
         [&] { chooseRow(widget<QComboBox>("m_pCbxPeakSelectionMode"), 0); },
         "Peak selection mode set", "ピーク選択モードを設定しました"},
        {"expected peak number",
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxExpectedPeakNum"), pick("3", "2")); },
         "Expected number of peaks set", "期待ピーク数を設定しました"},
        {"peak detection",
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxPeakHeight"), pick("500", "400")); },
         "Peak detection thresholds set", "ピーク検出しきい値を設定しました"},
        {"sampling interval",
         [&] { chooseData(widget<QComboBox>("m_pCbxSamplingInterval"), round == 0 ? 20 : 19); },
         "Sampling interval set", "サンプリング周期を設定しました"},
        {"invalid-data hold",
         [&] {
             toggle(widget<QCheckBox>("m_pKbxPeakSaturate"));
             commit(widget<QAbstractSpinBox>("m_pSbxInvalidDataHoldPoints"), pick("250", "200"));
             click(widget<QPushButton>("m_pBtnSetInalidDataHoldSetting"));
         },
         "Invalid data hold set", "無効データ保持を設定しました"},
        {"low-pass filter",
         [&] { chooseRow(widget<QComboBox>("m_pCbxFreqFilter"), round == 0 ? 1 : 2); },
         "Time-domain filter set", "時間領域フィルタを設定しました"},
        {"distance map",
         [&] { commit(widget<QAbstractSpinBox>("m_pSbxMapOffset"), pick("12.5", "2.5")); },
         "Distance correction set", "距離補正を設定しました"},
        {"statistic channel 2 source",
         [&] { chooseRow(widget<QComboBox>("m_pCbxStatisticSrcCH2"), round == 0 ? 2 : 1); },
         "Statistic channel 2 set", "統計チャンネル2を設定しました"},
        {"statistic channel 1 enable",
         [&] { toggle(widget<SwitchButton>("m_pSbtnStatisticEnableCH1")); }, "Statistics switched",
         "統計をオ"},
        {"statistic channel 2 reset",
         [&] { click(widget<QPushButton>("m_pSbtnStatisticResetCH2")); },
         "Statistic channel 2 reset", "統計チャンネル2をリセットしました"},
        {"pixel sub-sampling",
         [&] { chooseRow(widget<QComboBox>("m_pCbxXSub"), round == 0 ? 1 : 0); },
         "Pixel sub-sampling set", "画素間引きを設定しました"},
        {"ROI start",
         [&] {
             commit(widget<QAbstractSpinBox>("m_pSbxXNum"), "500");
             commit(widget<QAbstractSpinBox>("m_pSbxXStart"), pick("100", "200"));
         },
         "Region of interest set", "ROIを設定しました"},
    };
    // "設定を設定", "Set ... setting": a setting reported as set.
    const QRegularExpression settingSet(QStringLiteral("設定を設定|[Ss]et .*setting"));
    for (Language language : {Language::English, Language::Japanese}) {
        SCOPED_TRACE(AppLanguage::suffix(language).toStdString());
        ASSERT_TRUE(AppLanguage::set(language));
        const QRegularExpression& chinese = language == Language::English ? kHan : kSimplifiedOnly;
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.what);
            markLogs();
            edit.edit();
            const QString result =
                QString::fromUtf8(language == Language::English ? edit.english : edit.japanese);
            ASSERT_TRUE(waitUntil([&] { return logPaneSinceMark().contains(result); }, 15000))
                << logPaneSinceMark().toStdString();
            const QString pane = logPaneSinceMark();
            EXPECT_FALSE(pane.contains(chinese)) << pane.toStdString();
            EXPECT_FALSE(pane.contains(settingSet)) << pane.toStdString();
            const QStringList fileLines = logFile.linesSinceMark();
            EXPECT_FALSE(fileLines.isEmpty());
            for (const QString& line : fileLines) {
                EXPECT_FALSE(line.contains(chinese)) << line.toStdString();
                EXPECT_FALSE(line.contains(settingSet)) << line.toStdString();
            }
        }
        EXPECT_TRUE(boxes->boxes().isEmpty()) << boxes->texts().join('\n').toStdString();
        EXPECT_FALSE(
            saveScreenshot(widget<QPlainTextEdit>("m_ptxtLog"),
                           QStringLiteral("params_log_lines_%1").arg(AppLanguage::suffix(language)))
                .isEmpty());
        ++round;
    }
}
