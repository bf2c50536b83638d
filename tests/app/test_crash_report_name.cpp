// The crash report's file name and its counter, without crashing (the crash itself runs in a
// child process, test_app_processes).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

#include "ZRQVCrashReport.h"

namespace {

// Supplies a constant clock, so that the names built from it can be compared letter by letter. The
// tests first format names into a buffer, then write real reports to a temporary folder, where the
// returned number is the counter used in the file name.
std::tm fixedTime() {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    // Months count from 0 in std::tm, so 2 is March and appears as 03.
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 7;
    time.tm_min = 8;
    time.tm_sec = 9;
    return time;
}

TEST(CrashReportName, FolderDateTimeAndCounter) {
    char name[128];
    ASSERT_TRUE(formatCrashReportName(name, sizeof name, "/opt/brevanta/", fixedTime(), 0));
    EXPECT_STREQ(name, "/opt/brevanta/2024-03-05-07-08-09-0-KV.dmp");
    ASSERT_TRUE(formatCrashReportName(name, sizeof name, "/b/", fixedTime(), 12));
    EXPECT_STREQ(name, "/b/2024-03-05-07-08-09-12-KV.dmp");
    // The folder alone takes 14 of the 20 bytes, so the name cannot fit and the call must report
    // it.
    EXPECT_FALSE(formatCrashReportName(name, 20, "/opt/brevanta/", fixedTime(), 0));
}

TEST(CrashReportName, TwoCrashesInOneSecondGetCountersZeroAndOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path() + QLatin1Char('/'));
    EXPECT_EQ(writeCrashReport(path.constData(), 11, fixedTime), 0);
    // The same second yields the same name, so the existing report with counter 0 pushes this one
    // to 1.
    EXPECT_EQ(writeCrashReport(path.constData(), 6, fixedTime), 1);
    QFile first(folder.filePath(QStringLiteral("2024-03-05-07-08-09-0-KV.dmp")));
    QFile second(folder.filePath(QStringLiteral("2024-03-05-07-08-09-1-KV.dmp")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QByteArray firstText = first.readAll();
    EXPECT_TRUE(firstText.contains("SIGSEGV"));
    EXPECT_TRUE(firstText.contains("Backtrace"));
    EXPECT_TRUE(second.readAll().contains("SIGABRT"));
}

TEST(CrashReportName, AnUnwritableFolderWritesNothing) {
    // /proc lets no program create files, so the result is -1 instead of a counter.
    EXPECT_EQ(writeCrashReport("/proc/no-such-folder/", 11, fixedTime), -1);
}

}  // namespace
