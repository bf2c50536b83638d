// What the operator sees of the parameter tabs with a connected controller, in Chinese, English
// and Japanese: every tab saved as a picture for a person to look at (a tall one also scrolled to
// its end), and the texts this part of the window writes (log pane, warnings) translated.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>

#include "AppTestSupport.h"
#include "KVMessageSink.h"
#include "ParamsTestSupport.h"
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
                                      ? QStringLiteral("Set auto exposure target: done")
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
