// The program itself, started as a child on the offscreen platform: it creates its log folder
// and holds the single-instance lock while it runs, a copy next to the marker file starts
// without asking, and a killed copy leaves the lock free.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace {

const QString kLockName = QStringLiteral(
    "Kelvaroth-Brevanta-very-long-variable-name-to-avoid-duplicate-anonymous-app-share-mem.lock");

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Whether some process holds the lock on path (this one takes and drops it otherwise).
bool lockHeld(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner);
        ASSERT_TRUE(QDir(m_work.path()).mkpath(QStringLiteral("cfg")));
        QFile settings(m_work.filePath(QStringLiteral("cfg/qvsys.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[language]\ntype=English\n");
    }
    std::unique_ptr<QProcess> start() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Ended by a signal on purpose: no leak report from it.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(m_work.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(QStringLiteral(BREVANTA_EXECUTABLE), QStringList());
        EXPECT_TRUE(process->waitForStarted(30000));
        return process;
    }
    static void kill(QProcess& process) {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(30000);
    }
    QString lockPath() const { return QDir(m_runtime.path()).filePath(kLockName); }

    QTemporaryDir m_work;
    QTemporaryDir m_runtime;
};

TEST_F(Program, RunsWithItsLogFolderAndHoldsTheLockUntilKilled) {
    auto first = start();
    ASSERT_TRUE(waitFor([&] { return lockHeld(lockPath()); }, 60000));
    EXPECT_TRUE(QDir(m_work.filePath(QStringLiteral("log"))).exists());
    EXPECT_EQ(first->state(), QProcess::Running);

    kill(*first);
    EXPECT_FALSE(lockHeld(lockPath()));
}

TEST_F(Program, AMarkerFileLetsASecondCopyRunBesideTheFirst) {
    // Past the guard a copy builds its main window, which writes cfg/note.txt.
    const QString note = m_work.filePath(QStringLiteral("cfg/note.txt"));
    auto first = start();
    ASSERT_TRUE(waitFor([&] { return lockHeld(lockPath()) && QFile::exists(note); }, 60000));
    ASSERT_TRUE(QFile::remove(note));
    QFile marker(m_work.filePath(QStringLiteral("program_uniqueness_check_disable.ini")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    auto second = start();
    EXPECT_TRUE(waitFor([&] { return QFile::exists(note); }, 60000));
    EXPECT_EQ(second->state(), QProcess::Running);
    kill(*second);
    kill(*first);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
