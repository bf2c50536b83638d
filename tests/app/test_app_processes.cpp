// Process-level guards, run in child processes of this program: the single-instance guard
// (marker file, a live copy, a killed copy) and the crash report of a copy that dies.

#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZRQVCrashReport.h"
#include "ZRQVProgramGuard.h"

namespace {

// ---- child side ----------------------------------------------------------------------------

// --guard-child KEY ANSWER HOLD: runs the guard; a question box is answered by clicking the
// button whose text is ANSWER. Prints "asked" when a box appeared and "result <0|1>"; with HOLD
// "hold" it then keeps the lock until killed.
int guardChild(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString key = QString::fromLocal8Bit(argv[2]);
    const QString answer = QString::fromUtf8(argv[3]);
    const bool hold = std::strcmp(argv[4], "hold") == 0;
    // checkProgramUniqueness does not return while its question box is open. The timer fires
    // inside the box's own event loop and answers it from there.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // No modal box means that the guard has not asked, or not yet, so the next tick looks
        // again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        std::printf("asked %s\n", box->text().toUtf8().constData());
        // Standard output is a pipe here and would be buffered. The parent waits for these lines,
        // so each is flushed at once.
        std::fflush(stdout);
        for (QAbstractButton* button : box->buttons()) {
            // The text must match exactly. If no button has it, the box stays open and the next
            // tick prints the line again.
            if (button->text() == answer) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
    });
    // Must be started before the guard is called, since that call blocks while it asks.
    clicker.start(20);
    const bool result =
        checkProgramUniqueness(key, QStringLiteral("已有相同软件被打开,是否继续打开？"));
    clicker.stop();
    std::printf("result %d\n", result ? 1 : 0);
    // A child that holds the lock ends by being killed, which would lose any text still in the
    // buffer.
    std::fflush(stdout);
    if (hold) {
        // pause returns after a handled signal, so the loop keeps the process, and with it the
        // lock, alive.
        for (;;) {
            ::pause();
        }
    }
    return 0;
}

// --crash-child segv|abort
int crashChild(const char* how) {
    // The handlers have to be in place before the process dies, or no report is written.
    installCrashReport();
    // Any word other than abort falls through to the write below.
    if (std::strcmp(how, "abort") == 0) {
        std::abort();
    }
    // An address that is not null and aligned: only the hardware objects to it.
    *reinterpret_cast<volatile int*>(std::strtoul("16", nullptr, 10)) = 1;
    return 0;
}

// ---- test side -----------------------------------------------------------------------------

QString selfPath() {
    // The tests start their own executable again, and main picks the child role from the first
    // argument.
    return QCoreApplication::applicationFilePath();
}

// Runs one copy of this program in a child role and collects its output. The copy starts in the
// constructor and is ended in the destructor if it still runs, so a failed assertion leaves no
// process behind.
class ChildProcess {
  public:
    ChildProcess(const QStringList& arguments, const QString& workingDirectory,
                 const QString& runtimeDirectory) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The lock file is created in this directory. Children given the same one see each other's
        // lock, while a real session stays out of the test.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The child is ended by a signal or killed on purpose: no leak report from it.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("detect_leaks=0:handle_segv=0:handle_abort=0"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingDirectory);
        // Messages on standard error stay out of the text that is searched for lines.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(selfPath(), arguments);
    }
    ~ChildProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            // A child started with hold does not end by itself. Waiting after the kill reaps it
            // before the QProcess object goes away.
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    // Reads standard output until a line starting with prefix arrived; all output so far.
    QString waitForLine(const QString& prefix, int timeoutMs = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            // Reading empties the pipe, so the text is gathered in a member. A later call still
            // finds lines that arrived during an earlier one.
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            for (const QString& line : m_output.split(QLatin1Char('\n'))) {
                if (line.startsWith(prefix)) {
                    return m_output;
                }
            }
            // A child that has ended sends nothing more, so there is no point in using up the
            // timeout.
            if (m_process.state() == QProcess::NotRunning) {
                break;
            }
            // Waits in short pieces so that the clock and the process state are checked about ten
            // times a second. It also lets QProcess work without a running event loop.
            m_process.waitForReadyRead(100);
        }
        // Picks up what arrived between the last read and the end of the child. After a timeout
        // the caller gets this text too and must check it itself.
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    bool finish(int timeoutMs = 30000) { return m_process.waitForFinished(timeoutMs); }
    QProcess& process() { return m_process; }

  private:
    QProcess m_process;
    QString m_output;
};

// Gives each test its own runtime directory, working directory and key. Children started through
// start() share them, as copies of one program would.
class ProgramGuard : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(m_work.isValid());
        // A runtime directory has to be accessible to its owner alone, which is mode 0700.
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        // The process id keeps two test runs at the same time from blocking each other.
        m_key = QStringLiteral("BrevantaGuardTest-%1").arg(QCoreApplication::applicationPid());
    }
    // Starts a child in the guard role. With the program name the arguments make five, the number
    // main asks for. An empty workingDirectory means the one shared by the test.
    std::unique_ptr<ChildProcess> start(const QString& answer, bool hold,
                                        const QString& workingDirectory = QString()) {
        return std::make_unique<ChildProcess>(
            QStringList{QStringLiteral("--guard-child"), m_key, answer,
                        hold ? QStringLiteral("hold") : QStringLiteral("once")},
            workingDirectory.isEmpty() ? m_work.path() : workingDirectory, m_runtime.path());
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_work;
    QString m_key;
};

TEST_F(ProgramGuard, SecondCopyIsAskedAndCancelStopsItWhileConfirmStartsIt) {
    auto first = start(QStringLiteral("确定"), true);
    // Waiting for the result line ensures that the first copy holds its lock before a second one
    // starts. Without the wait either copy could come first.
    const QString firstOutput = first->waitForLine(QStringLiteral("result"));
    ASSERT_TRUE(firstOutput.contains(QStringLiteral("result 1"))) << firstOutput.toStdString();
    EXPECT_FALSE(firstOutput.contains(QStringLiteral("asked")));
    // The lock file is named after the key with a fixed ending, so copies with different keys do
    // not meet.
    EXPECT_TRUE(QFile::exists(m_runtime.filePath(
        QStringLiteral("%1-very-long-variable-name-to-avoid-duplicate-anonymous-app-share-mem.lock")
            .arg(m_key))));

    const struct {
        const char* answer;
        const char* result;
    } answers[] = {{"取消", "result 0"}, {"确定", "result 1"}};
    // The first copy stays alive through both rounds, so each second copy meets the lock. Cancel
    // must give 0 and confirm 1.
    for (const auto& a : answers) {
        auto second = start(QString::fromUtf8(a.answer), false);
        const QString output = second->waitForLine(QStringLiteral("result"));
        EXPECT_TRUE(output.contains(QStringLiteral("asked 已有相同软件被打开,是否继续打开？")))
            << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(a.result))) << output.toStdString();
        EXPECT_TRUE(second->finish());
    }
}

TEST_F(ProgramGuard, MarkerFileLetsTwoCopiesStartWithoutAQuestion) {
    // The marker is looked up in the working directory and its presence is enough, since the file
    // stays empty.
    QFile marker(m_work.filePath(QStringLiteral("program_uniqueness_check_disable.ini")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Both children would answer a question with cancel, so a box that appeared by mistake would
    // show up as result 0 as well as in the asked line.
    auto first = start(QStringLiteral("取消"), true);
    auto second = start(QStringLiteral("取消"), false);
    for (ChildProcess* child : {first.get(), second.get()}) {
        const QString output = child->waitForLine(QStringLiteral("result"));
        EXPECT_TRUE(output.contains(QStringLiteral("result 1"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("asked")));
    }
}

TEST_F(ProgramGuard, AKilledCopyLeavesNoStaleBlock) {
    {
        // SIGKILL cannot be caught, so this copy has no chance to remove its lock file. The next
        // copy must recognise that the owner is gone.
        auto first = start(QStringLiteral("确定"), true);
        ASSERT_TRUE(
            first->waitForLine(QStringLiteral("result")).contains(QStringLiteral("result 1")));
        ::kill(static_cast<pid_t>(first->process().processId()), SIGKILL);
        // The dead child must be reaped before the next one starts; until then its process id
        // still exists.
        ASSERT_TRUE(first->finish());
    }
    // With cancel as the answer, a stale lock would give result 0 instead of 1.
    auto next = start(QStringLiteral("取消"), false);
    const QString output = next->waitForLine(QStringLiteral("result"));
    EXPECT_TRUE(output.contains(QStringLiteral("result 1"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("asked")));
}

// Names of the crash reports lying next to the executable, as a set so that two snapshots can be
// subtracted.
QSet<QString> crashReports() {
    const QStringList names = QDir(QCoreApplication::applicationDirPath())
                                  .entryList({QStringLiteral("*-KV.dmp")}, QDir::Files);
    return QSet<QString>(names.cbegin(), names.cend());
}

TEST(CrashReport, ACopyThatDiesLeavesAReportWithABacktraceNextToTheExecutable) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Reports of earlier runs may already lie there. They are left out of the comparison and are
    // not deleted at the end.
    const QSet<QString> before = crashReports();
    const struct {
        const char* how;
        int signalNumber;
        const char* name;
    } crashes[] = {{"segv", SIGSEGV, "SIGSEGV"}, {"abort", SIGABRT, "SIGABRT"}};
    QStringList written;
    for (const auto& crash : crashes) {
        SCOPED_TRACE(crash.how);
        // The child works in a temporary directory, yet its report is expected beside the
        // executable, so the path must not depend on the current directory.
        ChildProcess child({QStringLiteral("--crash-child"), QString::fromLatin1(crash.how)},
                           work.path(), work.path());
        ASSERT_TRUE(child.finish());
        // After writing the report the process must still die from the signal. A handler that
        // ended it with a normal exit would give NormalExit here.
        EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
        const QSet<QString> now = crashReports() - before;
        const QStringList fresh = QStringList(now.cbegin(), now.cend());
        QStringList added;
        for (const QString& name : fresh) {
            // In the second round the difference also contains the report of the first crash,
            // which is filtered out so that one new name remains.
            if (!written.contains(name)) {
                added.append(name);
            }
        }
        ASSERT_EQ(added.size(), 1) << fresh.join(QLatin1Char(' ')).toStdString();
        written.append(added.first());
        // The first 19 characters are the time down to the second, followed by a counter and the
        // fixed ending. The comparison with left(19) below relies on this layout.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-\d+-KV\.dmp$)"))
                .match(added.first())
                .hasMatch())
            << added.first().toStdString();
        QFile report(QDir(QCoreApplication::applicationDirPath()).filePath(added.first()));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        EXPECT_TRUE(text.contains(crash.name)) << text.constData();
        EXPECT_TRUE(text.contains("Backtrace of the crashing thread:"));
        // Frames name the test program (the code that crashed) with addresses.
        EXPECT_TRUE(text.contains("test_app_processes")) << text.constData();
        EXPECT_GE(text.count('\n'), 4);
    }
    // Both reports of the same second are kept: the second takes the next counter.
    if (written[0].left(19) == written[1].left(19)) {
        EXPECT_TRUE(written[1].contains(QStringLiteral("-1-KV.dmp")));
    }
    // Removes just the two reports of this test. They lie outside the temporary directory and
    // would otherwise pile up.
    for (const QString& name : written) {
        QFile::remove(QDir(QCoreApplication::applicationDirPath()).filePath(name));
    }
}

}  // namespace

// Child roles are handled before GoogleTest starts, so a child runs its one task and no tests. The
// argument counts make sure that each argv entry a child reads is there.
int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--guard-child") == 0) {
        return guardChild(argc, argv);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--crash-child") == 0) {
        return crashChild(argv[2]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tests need an application object for the path of the executable and the process id. A
    // guard child returns before this line, because it creates a QApplication of its own and a
    // process may have just one.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
