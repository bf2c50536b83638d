// What the operator sees: every text of the main window's form and its start-up dialogs has an
// English and a Japanese translation, and the screens of the window (device page, measure page),
// its about box and both dialogs are saved in Chinese, English and Japanese for a person to look
// at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

#include "AppTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "MainWindowTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVSearchModeDlg.h"
#include "qcustomplot.h"

namespace {

const QRegularExpression kHan(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));

// The texts a widget shows (text, title, tab and item texts, tooltip), skipping the widgets that
// other parts of the program build and translate.
void collectTexts(QWidget* widget, QStringList* texts) {
    if (qobject_cast<ZRQVDeviceWidget*>(widget) || qobject_cast<KVDataFileRecordWidget*>(widget) ||
        qobject_cast<QCustomPlot*>(widget)) {
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        *texts << label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        *texts << button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        *texts << group->title();
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            *texts << tabs->tabText(i);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < combo->count(); ++i) {
            *texts << combo->itemText(i);
        }
    }
    *texts << widget->toolTip() << widget->windowTitle();
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child);
            childWidget && !childWidget->isWindow()) {
            collectTexts(childWidget, texts);
        }
    }
}

QStringList chineseTexts(QWidget* root) {
    QStringList texts;
    collectTexts(root, &texts);
    texts.removeDuplicates();
    QStringList chinese;
    for (const QString& text : texts) {
        if (text.contains(kHan)) {
            chinese << text;
        }
    }
    return chinese;
}

class MainWindowScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mainWindowSession().running());
        resetProgramFiles();
    }
    void TearDown() override {
        AppLanguage::set(Language::Chinese);
        if (window) {
            destroyMainWindow(window);
        }
        resetProgramFiles();
    }
    std::unique_ptr<ZRQVMainWindow> window;
};

TEST_F(MainWindowScreens, EveryChineseTextHasAnEnglishAndAJapaneseTranslation) {
    window = std::make_unique<ZRQVMainWindow>();
    ZRQVCommSelectDlg* comm = window->commSelectDlg();
    struct Root {
        QWidget* widget;
        QStringList contexts;
    };
    const std::vector<Root> roots = {
        {window.get(), {"ZRQVMainWindowClass", "ZRQVMainWindow", "QObject"}},
        {comm, {"ZRQVCommSelectDlgClass"}},
        {comm->searchModeDlg(), {"ZRQVSearchModeDlgClass"}},
    };
    // The data-type rows come from the one translated list of channel names.
    const QString channelList = QStringLiteral(
        "时间戳,采样编号,位置1,位置2,厚度,统计1,统计2,比较器输出,峰1高度,峰2高度,激光功率,曝光时间,"
        "警告信息,温度");
    const QStringList channelNames = channelList.split(QLatin1Char(','));
    for (const char* file : {":/brevanta_en.qm", ":/brevanta_japanese_jv_Java.qm"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(file))) << file;
        EXPECT_FALSE(translator.translate("QObject", channelList.toUtf8()).isEmpty()) << file;
        for (const Root& root : roots) {
            for (const QString& text : chineseTexts(root.widget)) {
                if (channelNames.contains(text)) {
                    continue;
                }
                bool translated = false;
                for (const QString& context : root.contexts) {
                    translated |=
                        !translator.translate(context.toLatin1(), text.toUtf8()).isEmpty();
                }
                EXPECT_TRUE(translated) << file << ": " << text.toStdString();
            }
        }
    }

    // Built in English (the program picks its language at start), nothing Chinese is left.
    destroyMainWindow(window);
    ASSERT_TRUE(AppLanguage::set(Language::English));
    window = std::make_unique<ZRQVMainWindow>();
    for (QWidget* root :
         {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(window->commSelectDlg()),
          static_cast<QWidget*>(window->commSelectDlg()->searchModeDlg())}) {
        QStringList texts;
        collectTexts(root, &texts);
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(kHan)) << text.toStdString();
        }
    }
}

TEST_F(MainWindowScreens, MainWindowAndStartUpDialogsInThreeLanguages) {
    for (Language language : AppLanguage::all()) {
        resetProgramFiles();
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        window = std::make_unique<ZRQVMainWindow>();
        // As the first show opens it on a full-HD screen. The offscreen screen is smaller: the
        // window is fitted into it when it is shown, so it is sized again after that.
        window->resize(1616, 1032);
        window->show();
        processEventsFor(100);
        window->resize(1616, 1032);
        // A connected-looking strip, so the panels show as the operator sees them.
        for (int i = 1; i <= 2; ++i) {
            widgetOf(window.get(), QStringLiteral("m_deviceWidget%1").arg(i).toLatin1())->show();
        }
        window->onAddLog(QStringLiteral("Brevanta"));
        processEventsFor(200);
        EXPECT_FALSE(
            saveScreenshot(window.get(), QStringLiteral("mainwindow_device_") + suffix).isEmpty());

        auto* tabs = widgetOf<QTabWidget>(window.get(), "m_pTwFrame");
        tabs->setCurrentIndex(1);
        auto* measureTabs = widgetOf<QTabWidget>(window.get(), "m_pTwMeasure");
        measureTabs->setCurrentIndex(0);
        processEventsFor(100);
        EXPECT_FALSE(
            saveScreenshot(window.get(), QStringLiteral("mainwindow_tabs_a_") + suffix).isEmpty());
        tabs->setCurrentIndex(2);
        measureTabs->setCurrentIndex(2);
        processEventsFor(100);
        EXPECT_FALSE(
            saveScreenshot(window.get(), QStringLiteral("mainwindow_tabs_b_") + suffix).isEmpty());
        measureTabs->setCurrentIndex(3);
        widgetOf<QStackedWidget>(window.get(), "m_pStkWdGraph")->setCurrentIndex(1);
        processEventsFor(100);
        EXPECT_FALSE(
            saveScreenshot(window.get(), QStringLiteral("mainwindow_math_") + suffix).isEmpty());

        widgetOf<QStackedWidget>(window.get(), "m_pStkWdMain")->setCurrentIndex(1);
        window->onAddLog(QStringLiteral("Brevanta"));
        processEventsFor(200);
        EXPECT_FALSE(
            saveScreenshot(window.get(), QStringLiteral("mainwindow_measure_") + suffix).isEmpty());

        // The about box, as the menu opens it.
        window->onOpenAboutDlg();
        processEventsFor(100);
        QDialog* about = nullptr;
        for (QDialog* dialog :
             window->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (dialog->isVisible() && dialog->findChild<QLabel*>()) {
                about = dialog;
            }
        }
        ASSERT_NE(about, nullptr);
        EXPECT_FALSE(saveScreenshot(about, QStringLiteral("about_") + suffix).isEmpty());
        about->close();

        ZRQVCommSelectDlg* comm = window->commSelectDlg();
        comm->show();
        processEventsFor(100);
        EXPECT_FALSE(saveScreenshot(comm, QStringLiteral("commselect_") + suffix).isEmpty());

        ZRQVSearchModeDlg* search = comm->searchModeDlg();
        search->show();
        widgetOf<QComboBox>(search, "m_pCbxSearchMode")->setCurrentIndex(1);
        widgetOf<QComboBox>(search, "m_pCbxLocalAddrBindType")->setCurrentIndex(1);
        processEventsFor(100);
        EXPECT_FALSE(saveScreenshot(search, QStringLiteral("searchmode_") + suffix).isEmpty());
        search->reject();
        comm->reject();
        destroyMainWindow(window);
    }
}

}  // namespace
