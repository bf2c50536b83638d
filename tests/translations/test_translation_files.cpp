// The .ts files as lrelease joins them: every *_en.ts into one catalogue, every *_ja.ts into
// another. lrelease keeps the first of two entries with the same context and source and drops the
// other without a word, so a key held twice is a text that silently never shows.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// One message of a .ts file, together with the context it stands in and the file it came from.
struct Entry {
    QString file;
    QString context;
    QString source;
    QString comment;  // tells apart two texts with the same source, as lrelease does
    QString translation;
    bool finished = false;
};

// Reads the file as a stream of XML tokens, carrying the latest context name along and filling one
// Entry between each message's start and end tags. A file that cannot be opened or parsed is
// recorded as a test failure, and the entries read so far are still returned, so the calling test
// goes on.
QList<Entry> readTs(const QString& path) {
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return entries;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // Source, comment and translation arrive as separate elements inside the message, so
            // the entry is complete only at its end tag.
            if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
                entries.append(entry);
            }
            continue;
        }
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting from a fresh Entry keeps a message without a comment from inheriting the
            // one before it.
            entry = Entry{QFileInfo(path).fileName(), context, {}, {}, {}, false};
        } else if (xml.name() == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("comment")) {
            entry.comment = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be read first, because readElementText() moves the reader on to
            // the end tag.
            const bool unfinished =
                xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            entry.translation = xml.readElementText();
            // A blank translation counts as unfinished even when the file does not mark it so.
            entry.finished = !unfinished && !entry.translation.trimmed().isEmpty();
        }
    }
    // An error also ends the loop above, so without this check a broken file would pass as a
    // shorter one. A child element inside one of the texts is an error too, as readElementText()
    // accepts none by default.
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return entries;
}

QList<Entry> readLanguage(const QString& language) {
    const QDir folder(QStringLiteral(BREVANTA_TS_DIR));
    QList<Entry> entries;
    const QStringList names =
        folder.entryList({QStringLiteral("*_%1.ts").arg(language)}, QDir::Files, QDir::Name);
    // Without this, a wrong folder would give no entries and the loops over them would pass
    // without checking anything.
    EXPECT_FALSE(names.isEmpty()) << language.toStdString();
    for (const QString& name : names) {
        entries += readTs(folder.filePath(name));
    }
    return entries;
}

// Context "Main" and source "Open" give "Main | Open"; with the comment "menu" the key is "Main |
// Open | menu".
QString keyOf(const Entry& entry) {
    QString key = entry.context + QStringLiteral(" | ") + entry.source;
    if (!entry.comment.isEmpty()) {
        key += QStringLiteral(" | ") + entry.comment;
    }
    return key;
}

// A set, so order and repetition do not count: "%2 of %1" matches "%1 of %2". The L is removed, so
// "%L1" and "%1" are the same placeholder and a translation may choose either form.
QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("%L?\\d{1,2}"));
    QSet<QString> found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        found.insert(it.next().captured().remove(QLatin1Char('L')));
    }
    return found;
}

const char* const kLanguages[] = {"en", "ja"};

TEST(TranslationFiles, EveryKeyOnceAcrossTheFilesOfALanguage) {
    for (const char* language : kLanguages) {
        QMap<QString, QStringList> files;
        for (const Entry& entry : readLanguage(QLatin1String(language))) {
            // One file name is added per occurrence, so a key held twice within a single file
            // fails as well, with that name listed twice.
            files[keyOf(entry)].append(entry.file);
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            EXPECT_EQ(it.value().size(), 1) << language << ": " << it.key().toStdString() << " in "
                                            << it.value().join(QStringLiteral(", ")).toStdString();
        }
    }
}

TEST(TranslationFiles, BothLanguagesHoldTheSameKeysInTheSameFiles) {
    QMap<QString, QString> english;
    for (const Entry& entry : readLanguage(QStringLiteral("en"))) {
        // Six characters are "_en.ts" or "_ja.ts", so "main_en.ts" and "main_ja.ts" both become
        // "main" and can be compared.
        english.insert(keyOf(entry), entry.file.chopped(6));
    }
    QMap<QString, QString> japanese;
    for (const Entry& entry : readLanguage(QStringLiteral("ja"))) {
        japanese.insert(keyOf(entry), entry.file.chopped(6));
    }
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        // value() gives an empty string for a key Japanese lacks, which differs from the English
        // file's stem. A missing key and one kept in another file therefore both fail here.
        EXPECT_EQ(japanese.value(it.key()), it.value()) << it.key().toStdString();
    }
    // The loop above sees only English keys, so this one finds those that exist in Japanese alone.
    // Their files need no second comparison.
    for (auto it = japanese.cbegin(); it != japanese.cend(); ++it) {
        EXPECT_TRUE(english.contains(it.key())) << it.key().toStdString();
    }
}

TEST(TranslationFiles, EveryTextTranslatedWithTheSourcesPlaceholders) {
    // English is checked as well, so its entries need a finished translation even where it would
    // read the same as the source.
    for (const char* language : kLanguages) {
        for (const Entry& entry : readLanguage(QLatin1String(language))) {
            const std::string where = std::string(language) + ": " + keyOf(entry).toStdString();
            EXPECT_TRUE(entry.finished) << where;
            // A placeholder lost drops a value from the line; one added shows as a bare "%2".
            const QSet<QString> wanted = placeholders(entry.source);
            const QSet<QString> given = placeholders(entry.translation);
            EXPECT_EQ(given, wanted) << where << " -> " << entry.translation.toStdString();
        }
    }
}

TEST(TranslationFiles, JapaneseFollowsTheGlossary) {
    // The variants the glossary (Resources/translations/README.md) replaced, with the one term.
    const struct {
        const char* variant;
        const char* term;
    } drift[] = {
        {"デバイス", "機器"},         {"プローブ", "センサヘッド"},
        {"レーザー", "レーザ"},       {"サンプリング間隔", "サンプリング周期"},
        {"読出", "読み込み"},         {"読込", "読み込み"},
        {"読取", "読み込み"},         {"書込", "書き込み"},
        {"暗校正", "ダーク校正"},     {"厚み", "厚さ"},
        {"Ethernet", "イーサネット"}, {"国産", "中国製"},
    };
    for (const Entry& entry : readLanguage(QStringLiteral("ja"))) {
        for (const auto& d : drift) {
            // Searches for the variant instead of requiring the term, since a text need not use
            // the word at all. It is a plain substring search, so "読込" is also found inside "読込中",
            // while the term "読み込み" does not contain it. The loop goes on after a hit, so a text
            // with two variants reports both.
            EXPECT_FALSE(entry.translation.contains(QString::fromUtf8(d.variant)))
                << keyOf(entry).toStdString() << " -> " << entry.translation.toStdString()
                << ": the glossary's term is " << d.term;
        }
    }
}

}  // namespace
