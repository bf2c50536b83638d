// Start-up steps: the language read from "language/type", the log file name, the log folder,
// the program's look.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTranslator>

#include "KVMessageSink.h"
#include "ZRQVStartup.h"

namespace {

// Each value is checked twice: through the plain mapping to a catalogue, and through a settings
// file with the translator installed. Letter case is ignored but blanks are not, so " english"
// selects no catalogue, just like an unknown, empty or absent value, and the Chinese source text
// stays.
TEST(StartupLanguage, SettingValueChoosesTheCatalogueInAnyCase) {
    const struct {
        const char* value;  // nullptr: key absent
        const char* catalogue;
        const char* translationOfNotConnected;  // nullptr: Japanese
    } cases[] = {
        {"english", ":/brevanta_en.qm", "DEVICE_NOT_CONNECTED"},
        {"English", ":/brevanta_en.qm", "DEVICE_NOT_CONNECTED"},
        {"ENGLISH", ":/brevanta_en.qm", "DEVICE_NOT_CONNECTED"},
        {"japanese", ":/brevanta_japanese_jv_Java.qm", nullptr},
        {"JaPanese", ":/brevanta_japanese_jv_Java.qm", nullptr},
        {"chinese", "", "设备未连接"},
        {"french", "", "设备未连接"},
        {"", "", "设备未连接"},
        {" english", "", "设备未连接"},
        {nullptr, "", "设备未连接"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        const QString label = c.value ? QString::fromLatin1(c.value) : QStringLiteral("<absent>");
        SCOPED_TRACE(label.toStdString());
        // The mapping takes a string and cannot see an absent key, so that case is passed as an
        // empty one.
        EXPECT_EQ(translationFileForLanguage(QString::fromLatin1(c.value ? c.value : "")),
                  QLatin1String(c.catalogue));

        QSettings settings(folder.filePath(QStringLiteral("qvsys.ini")), QSettings::IniFormat);
        // Every round uses the same file; without clearing it, the case with no key would read the
        // value stored by the round before.
        settings.clear();
        if (c.value != nullptr) {
            settings.setValue(QStringLiteral("language/type"), QString::fromLatin1(c.value));
        }
        QTranslator translator;
        const bool installed = installLanguageTranslator(&translator, &settings);
        // An empty catalogue name starts with its terminator, so the install must report true
        // exactly for the cases that name a catalogue.
        EXPECT_EQ(installed, *c.catalogue != '\0');
        const QString text = QCoreApplication::translate("QObject", "设备未连接");
        if (c.translationOfNotConnected != nullptr) {
            EXPECT_EQ(text, QString::fromUtf8(c.translationOfNotConnected));
        } else {
            // The Japanese wording is not spelled out; differing from both the source text and the
            // English one rules out a lookup that fell back to either.
            EXPECT_NE(text, QStringLiteral("设备未连接"));
            EXPECT_NE(text, QStringLiteral("DEVICE_NOT_CONNECTED"));
        }
        QCoreApplication::removeTranslator(&translator);
    }
}

TEST(StartupLanguage, CataloguesGiveWholeResultSentencesAndOneTextPerKey) {
    // "请先选择设备" was once held by several files and the catalogue kept whichever came first;
    // the result lines were Chinese word order in every language.
    const struct {
        const char* language;
        const char* selectDevice;
        const char* readLine;
        const char* setLine;
        const char* failedLine;
    } cases[] = {
        {"english", "Select the device", "Read X: done", "Set X: done", "X: failed"},
        {"japanese", "先に機器を選択してください", "Xを読み込みました", "Xを設定しました",
         "Xに失敗しました"},
        {"chinese", "请先选择设备", "读取X成功", "设置X成功", "X失败"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The file is not cleared between rounds here, since each case overwrites the one key that
        // is read.
        QSettings settings(folder.filePath(QStringLiteral("qvsys.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("language/type"), QString::fromLatin1(c.language));
        QTranslator translator;
        // The result is not asserted because Chinese installs nothing and reports false; a
        // catalogue that failed to load shows up in the texts compared below.
        installLanguageTranslator(&translator, &settings);
        EXPECT_EQ(QObject::tr("请先选择设备"), QString::fromUtf8(c.selectDevice));
        // The second argument picks the sentence: 0 for a read, 1 for a set. The name's place
        // depends on the language: "Read X: done" has it in the middle, the Japanese line at the
        // start.
        EXPECT_EQ(KVMessageSink::operationResultText(QStringLiteral("X"), 0),
                  QString::fromUtf8(c.readLine));
        EXPECT_EQ(KVMessageSink::operationResultText(QStringLiteral("X"), 1),
                  QString::fromUtf8(c.setLine));
        // The pattern is translated first and the name filled in afterwards, so a catalogue can
        // put %1 wherever its grammar needs it.
        EXPECT_EQ(QObject::tr("%1失败").arg(QStringLiteral("X")), QString::fromUtf8(c.failedLine));
        QCoreApplication::removeTranslator(&translator);
    }
}

// Minutes and seconds are cut off, not rounded: 07:59:58 still gives 07. Month, day and hour are
// padded to two digits, and starts within the same hour share a name.
TEST(StartupLogFile, NameCarriesTheStartHour) {
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 59, 58));
    EXPECT_EQ(logFileNameAt(time), QStringLiteral("./log/ZRE-2024-03-05-07.log"));
    EXPECT_EQ(logFileNameAt(QDateTime(QDate(2024, 12, 31), QTime(23, 0))),
              QStringLiteral("./log/ZRE-2024-12-31-23.log"));
}

TEST(StartupLogFile, FolderIsCreatedWithItsParentsAndExistingFilesAreLeftAlone) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString nested = folder.filePath(QStringLiteral("a/b/log/ZRE-x.log"));
    // The last part of the path is taken as the file name: only the folders before it are made,
    // not the file itself.
    ensureFileDir(nested);
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("a/b/log"))).exists());
    EXPECT_FALSE(QFile::exists(nested));

    QFile file(nested);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    // Called again with folder and file both present; reading "kept" back shows that the file was
    // neither truncated nor replaced.
    ensureFileDir(nested);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
}

TEST(StartupLook, FusionStyleAndHeiTi15PixelsRenderedWithACjkFont) {
    applyApplicationLook();
    EXPECT_EQ(QApplication::style()->objectName().toLower(), QStringLiteral("fusion"));
    const QFont font = QApplication::font();
    // QApplication::font() returns the family that was requested, while QFontInfo below reports
    // the one really matched, so the last check depends on the fonts installed on the machine.
    EXPECT_EQ(font.family(), QStringLiteral("黑体"));
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("WenQuanYi Zen Hei"));
}

}  // namespace
