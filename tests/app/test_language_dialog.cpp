// The language dialog: the choice goes to "language/type" and takes effect at the next start;
// Cancel stores nothing; a choice that cannot be stored is not reported as stored. Screens of the
// dialog and of the start-up question of a second copy in every language.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <functional>

#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVChangelanguage.h"
#include "ZRQVProgramGuard.h"
#include "ZRQVStartup.h"

namespace {

// Answers the next modal message box by clicking its first button; remembers what it said.
class MessageBoxWatcher {
  public:
    explicit MessageBoxWatcher(std::function<void(QMessageBox*)> onShown = nullptr)
        : m_onShown(std::move(onShown)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            m_timer.stop();
            title = box->windowTitle();
            text = box->text();
            ++shown;
            if (m_onShown) {
                m_onShown(box);
            }
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        });
        m_timer.start(20);
    }

    QString title;
    QString text;
    int shown = 0;

  private:
    QTimer m_timer;
    std::function<void(QMessageBox*)> m_onShown;
};

QString storedLanguage() {
    QSettings file(QStringLiteral("cfg/qvsys.ini"), QSettings::IniFormat);
    return file.value(QStringLiteral("language/type"), QStringLiteral("<absent>")).toString();
}

QComboBox* languageCombo(ZRQVChangelanguage& dialog) {
    return dialog.findChild<QComboBox*>(QStringLiteral("m_pCbxLanguageChoose"));
}
QPushButton* button(ZRQVChangelanguage& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Moves the closed combo box to item index with the arrow keys, as a user would.
void chooseItem(QComboBox* combo, int index) {
    combo->setFocus();
    while (combo->currentIndex() < index) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() > index) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
}

class LanguageDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        systemSettings()->remove(QStringLiteral("language/type"));
        systemSettings()->sync();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(LanguageDialog, OffersTheThreeLanguagesAndStartsAtChinese) {
    ZRQVChangelanguage dialog;
    QComboBox* combo = languageCombo(dialog);
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 0);
    const char* stored[] = {"chinese", "english", "japanese"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ZRQVChangelanguage::storedValueOf(combo->itemText(i)), QLatin1String(stored[i]));
    }
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("语言"));
}

// The dialog is built at start, after the language was read: it opens on the language in use.
TEST_F(LanguageDialog, OpensOnTheLanguageInUse) {
    const struct {
        const char* stored;  // nullptr: no key
        int index;
    } cases[] = {{"english", 1}, {"Japanese", 2}, {"chinese", 0}, {"french", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        if (c.stored != nullptr) {
            systemSettings()->setValue(QStringLiteral("language/type"),
                                       QString::fromLatin1(c.stored));
        } else {
            systemSettings()->remove(QStringLiteral("language/type"));
        }
        ZRQVChangelanguage dialog;
        dialog.show();
        EXPECT_EQ(languageCombo(dialog)->currentIndex(), c.index)
            << (c.stored != nullptr ? c.stored : "<absent>");
    }
}

TEST_F(LanguageDialog, ConfirmingEnglishStoresItAndTheNextStartIsEnglish) {
    ZRQVChangelanguage dialog;
    dialog.show();
    chooseItem(languageCombo(dialog), 1);
    MessageBoxWatcher box;
    QTest::mouseClick(button(dialog, "m_pBtnConfirm"), Qt::LeftButton);

    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.title, QStringLiteral("提示"));
    EXPECT_EQ(box.text, QStringLiteral("设置成功，请重启软件"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(storedLanguage(), QStringLiteral("english"));

    QSettings nextStart(QStringLiteral("cfg/qvsys.ini"), QSettings::IniFormat);
    QTranslator translator;
    ASSERT_TRUE(installLanguageTranslator(&translator, &nextStart));
    EXPECT_EQ(errCodeToString(0), QStringLiteral(" succeed"));
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(LanguageDialog, ConfirmingTheLanguageInUseStillStoresItAndAsksForARestart) {
    const struct {
        int index;
        const char* stored;
    } choices[] = {{2, "japanese"}, {2, "japanese"}, {0, "chinese"}};
    ZRQVChangelanguage dialog;
    for (const auto& choice : choices) {
        dialog.show();
        chooseItem(languageCombo(dialog), choice.index);
        MessageBoxWatcher box;
        QTest::mouseClick(button(dialog, "m_pBtnConfirm"), Qt::LeftButton);
        EXPECT_EQ(box.shown, 1);
        EXPECT_EQ(storedLanguage(), QLatin1String(choice.stored));
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(LanguageDialog, CancelHidesAndStoresNothing) {
    systemSettings()->setValue(QStringLiteral("language/type"), QStringLiteral("japanese"));
    systemSettings()->sync();
    ZRQVChangelanguage dialog;
    dialog.show();
    chooseItem(languageCombo(dialog), 1);
    QTest::mouseClick(button(dialog, "m_pBtnCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(storedLanguage(), QStringLiteral("japanese"));
    // The combo keeps the last choice while the program runs.
    EXPECT_EQ(languageCombo(dialog)->currentIndex(), 1);
}

TEST_F(LanguageDialog, AChoiceThatCannotBeStoredIsNotReportedAsStored) {
    // A folder where the settings file should be: nothing can be written there.
    QFile::remove(QStringLiteral("cfg/qvsys.ini"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("cfg/qvsys.ini")));
    ZRQVChangelanguage dialog;
    dialog.show();
    chooseItem(languageCombo(dialog), 1);
    MessageBoxWatcher box;
    QTest::mouseClick(button(dialog, "m_pBtnConfirm"), Qt::LeftButton);
    EXPECT_EQ(box.shown, 1);
    EXPECT_EQ(box.title, QStringLiteral("警告"));
    EXPECT_EQ(box.text, QStringLiteral("设置失败"));
    EXPECT_TRUE(dialog.isVisible());

    // Once the file can be written again, the next confirmation stores the choice.
    ASSERT_TRUE(QDir().rmdir(QStringLiteral("cfg/qvsys.ini")));
    MessageBoxWatcher again;
    QTest::mouseClick(button(dialog, "m_pBtnConfirm"), Qt::LeftButton);
    EXPECT_EQ(again.title, QStringLiteral("提示"));
    EXPECT_EQ(storedLanguage(), QStringLiteral("english"));
}

TEST_F(LanguageDialog, ScreenshotsInEveryLanguage) {
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        ZRQVChangelanguage dialog;
        dialog.show();
        QApplication::processEvents();
        const QString label = dialog.findChild<QLabel*>(QStringLiteral("label"))->text();
        if (language != Language::Chinese) {
            EXPECT_NE(label, QStringLiteral("语言选择"));
        }
        // The title in the language chosen, and Chinese in Chinese; translated, it names the
        // dialog as the main window's button that opens it does, and the label names the field.
        const QString titles[] = {QStringLiteral("语言"), QStringLiteral("Language Selection"),
                                  QStringLiteral("言語選択")};
        EXPECT_EQ(dialog.windowTitle(), titles[static_cast<int>(language)]);
        if (language != Language::Chinese) {
            EXPECT_EQ(dialog.windowTitle(),
                      QCoreApplication::translate("ZRQVMainWindowClass", "切换语言"));
            const QString labels[] = {QStringLiteral("语言选择"), QStringLiteral("Language"),
                                      QStringLiteral("言語")};
            EXPECT_EQ(label, labels[static_cast<int>(language)]);
        }
        EXPECT_FALSE(
            saveScreenshot(&dialog, QStringLiteral("language_dialog_") + suffix).isEmpty());
        MessageBoxWatcher box([&](QMessageBox* shown) {
            saveScreenshot(shown, QStringLiteral("language_dialog_restart_") + suffix);
        });
        QTest::mouseClick(button(dialog, "m_pBtnConfirm"), Qt::LeftButton);
        EXPECT_EQ(box.shown, 1);
        // Titled as every other box that tells the operator something.
        const QString informationTitles[] = {QStringLiteral("提示"), QStringLiteral("Information"),
                                             QStringLiteral("情報")};
        EXPECT_EQ(box.title, informationTitles[static_cast<int>(language)]);
        if (language != Language::Chinese) {
            EXPECT_NE(box.text, QStringLiteral("设置成功，请重启软件"));
        }
    }
    AppLanguage::set(Language::Chinese);
}

}  // namespace

// The question a second copy of the program asks at start, in every language. A first call takes
// the guard's lock for this process, so each later call finds it held and asks.
TEST_F(LanguageDialog, ScreenshotsOfTheSecondCopyQuestion) {
    const QString key =
        QStringLiteral("brevanta-screens-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(checkProgramUniqueness(key, QStringLiteral("unused")));
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        const QString suffix = AppLanguage::suffix(language);
        MessageBoxWatcher box([&](QMessageBox* shown) {
            EXPECT_FALSE(
                saveScreenshot(shown, QStringLiteral("second_copy_question_") + suffix).isEmpty());
        });
        checkProgramUniqueness(key, QObject::tr("已有相同软件被打开,是否继续打开？"));
        EXPECT_EQ(box.shown, 1);
        if (language != Language::Chinese) {
            EXPECT_NE(box.text, QStringLiteral("已有相同软件被打开,是否继续打开？"));
        }
    }
    AppLanguage::set(Language::Chinese);
    QFile::remove(programGuardPath(key));
}
