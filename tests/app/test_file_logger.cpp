// The log file: one whole line per message, whatever the thread, the level or the tag.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include "FileLogger.h"
#include "ZRQVStartup.h"

namespace {

// Points the process's logger at a file of its own and restores it afterwards.
class FileLoggerTest : public ::testing::Test {
  protected:
    // The logger is one object for the whole process, so path, level and tag are all set here and
    // no test depends on what ran before it.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath(QStringLiteral("log/ZRE-test.log"));
        // The log subfolder does not exist in a fresh temporary folder, and a file that cannot be
        // opened loses its lines without an error.
        ensureFileDir(m_path);
        logger().setFilePath(m_path);
        // Level 0 lets debug messages through, which several tests write; TearDown goes back to 1,
        // which drops them.
        logger().setMinLevel(0);
        logger().setTag(QString());
    }
    void TearDown() override {
        logger().setFilePath(QString());
        logger().setMinLevel(1);
        logger().setTag(QString());
    }
    static FileLogger& logger() { return *FileLogger::instance(); }
    void write(QtMsgType type, const QString& message) {
        logger().write(type, QMessageLogContext(), message);
    }
    // Reads the file back as separate lines and checks its line ends on the way. A file that
    // cannot be opened gives an empty list, just like an empty one, so the tests check the count
    // before they index.
    QStringList lines() const {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1Char('\n')));
        // The file is opened without text translation, so a carriage return written to it would be
        // seen here.
        EXPECT_FALSE(text.contains(QLatin1Char('\r')));
        // Drops the final newline, because splitting "a\nb\n" would otherwise give a third, empty
        // line.
        text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    QTemporaryDir m_folder;
    QString m_path;
};

// Captures level, tag and message. The tag match is lazy and ends at the first colon, so further
// colons belong to the message.
const QRegularExpression kLine(QStringLiteral(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\[(Debug|Warning|Critical|Fatal|Info|UNKNOWN)\]-(.*?):(.*)$)"));

TEST_F(FileLoggerTest, LineCarriesTimeLevelEmptyTagAndMessageInUtf8) {
    // The window is one second wider on each side, so the stamp has to be the current local time
    // without matching an exact instant.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    write(QtWarningMsg, QStringLiteral("设备未连接 ok"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    const QRegularExpressionMatch match = kLine.match(written[0]);
    ASSERT_TRUE(match.hasMatch()) << written[0].toStdString();
    // The local time of the write, to the millisecond.
    const QDateTime stamp =
        QDateTime::fromString(written[0].left(23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    ASSERT_TRUE(stamp.isValid()) << written[0].toStdString();
    EXPECT_TRUE(before <= stamp && stamp <= after) << written[0].toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("Warning"));
    EXPECT_EQ(match.captured(2), QString());
    EXPECT_EQ(match.captured(3), QStringLiteral("设备未连接 ok"));
}

// Qt numbers its types in this order, not by severity: Info is 4, behind Fatal. Numbers outside 0
// to 4 must still get a name.
TEST_F(FileLoggerTest, LevelNamesFollowTheQtTypeNumber) {
    const struct {
        int type;
        const char* name;
    } cases[] = {{0, "Debug"}, {1, "Warning"}, {2, "Critical"}, {3, "Fatal"},
                 {4, "Info"},  {5, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileLogger::levelName(c.type), QLatin1String(c.name)) << c.type;
    }
    write(QtInfoMsg, QStringLiteral("info"));
    // 7 names no Qt type, yet its line must be written and not dropped.
    write(static_cast<QtMsgType>(7), QStringLiteral("beyond"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].contains(QStringLiteral("[Info]-:info")));
    EXPECT_TRUE(written[1].contains(QStringLiteral("[UNKNOWN]-:beyond")));
}

TEST_F(FileLoggerTest, MessagesBelowTheMinimumLevelAreDropped) {
    logger().setMinLevel(1);
    write(QtDebugMsg, QStringLiteral("dropped"));
    write(QtWarningMsg, QStringLiteral("kept"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].endsWith(QStringLiteral("[Warning]-:kept")));
}

// A new tag affects later lines only. The hyphen after the serial is part of the tag itself, while
// the one before it and the colon belong to the line format.
TEST_F(FileLoggerTest, TagStandsBetweenHyphenAndColonOnceSet) {
    write(QtDebugMsg, QStringLiteral("before"));
    logger().setTag(QStringLiteral("Z2124010000000001-"));
    write(QtDebugMsg, QStringLiteral("after"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 2);
    EXPECT_TRUE(written[0].endsWith(QStringLiteral("[Debug]-:before")));
    EXPECT_TRUE(written[1].endsWith(QStringLiteral("[Debug]-Z2124010000000001-:after")));
}

TEST_F(FileLoggerTest, QtMessagesReachTheFileThroughTheHandler) {
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    qWarning("plain %d", 7);
    // Puts the earlier handler back before anything is checked, so later Qt messages do not end up
    // in this file.
    qInstallMessageHandler(previous);
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].endsWith(QStringLiteral("[Warning]-:plain 7")));
}

TEST_F(FileLoggerTest, AFileThatCannotBeOpenedLosesTheLineQuietly) {
    logger().setFilePath(m_folder.path());  // a folder
    write(QtWarningMsg, QStringLiteral("lost"));
    logger().setFilePath(m_path);
    write(QtWarningMsg, QStringLiteral("kept"));
    // One line shows both that logging works again after the failure and that the lost message was
    // not kept back and written later.
    EXPECT_EQ(lines().size(), 1);
}

TEST_F(FileLoggerTest, ConcurrentWritersAndTagChangesNeverSplitALine) {
    constexpr int kThreads = 6;
    constexpr int kLinesEach = 300;
    std::atomic<bool> writing{true};
    std::thread tagger([&] {
        int n = 0;
        while (writing.load()) {
            // Switches between a tag and none for as long as the writers run, so lines are
            // composed while the tag changes.
            logger().setTag(n++ % 2 == 0 ? QStringLiteral("设备A-") : QString());
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // The writer number is captured by copy, since the loop changes t while the thread runs.
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                // Each filler character takes three bytes in UTF-8, 120 in all, which gives a torn
                // or mixed line more room to show. The two numbers make each message unique.
                write(QtDebugMsg, QStringLiteral("writer %1 line %2 %3")
                                      .arg(t)
                                      .arg(i)
                                      .arg(QString(40, QChar(u'测'))));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Cleared only after the writers are joined, so the tag keeps changing until their last line;
    // joining the tagger before this would wait forever.
    writing = false;
    tagger.join();

    const QStringList written = lines();
    ASSERT_EQ(written.size(), kThreads * kLinesEach);
    QSet<QString> messages;
    for (const QString& line : written) {
        const QRegularExpressionMatch match = kLine.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        // Either the whole tag or none is allowed; a part of it would mean the tag was read in the
        // middle of a change.
        EXPECT_TRUE(match.captured(2).isEmpty() || match.captured(2) == QStringLiteral("设备A-"));
        EXPECT_TRUE(match.captured(3).endsWith(QString(40, QChar(u'测'))));
        messages.insert(match.captured(3));
    }
    // The set drops duplicates, so 6 times 300 = 1800 distinct messages prove that no line was
    // written twice in place of a lost one.
    EXPECT_EQ(messages.size(), kThreads * kLinesEach);
}

}  // namespace
