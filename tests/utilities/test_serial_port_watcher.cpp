// COM-port watcher: a pseudo-terminal registered under a COM number appears and disappears,
// signals reach the GUI thread, a pull-out function runs once, and the process-wide watcher is
// stopped and joined when the application ends.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "KVSerialPortWatcher.h"

namespace {

std::unique_ptr<QCoreApplication> g_application;

// A pseudo-terminal whose slave side is reachable under a fixed link path while it is open.
class PseudoTerminal {
  public:
    explicit PseudoTerminal(const QString& linkPath) : m_link(linkPath) {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0) {
            m_ok = ::symlink(name, m_link.toLocal8Bit().constData()) == 0;
        }
    }
    ~PseudoTerminal() { closeDevice(); }
    bool isOpen() const { return m_ok; }
    // The link goes first, then both sides are closed. The link must not be left to lead
    // nowhere by itself: another process may be given the freed terminal number at once, and
    // the link would then lead to a live device again.
    void closeDevice() {
        if (m_ok) {
            ::unlink(m_link.toLocal8Bit().constData());
            m_ok = false;
        }
        if (m_master >= 0) {
            ::close(m_master);
            ::close(m_slave);
            m_master = m_slave = -1;
        }
    }

  private:
    QString m_link;
    int m_master = -1;
    int m_slave = -1;
    bool m_ok = false;
};

constexpr int kPort = 200;

}  // namespace

TEST(SerialPortWatcher, ComNumberFromName) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {{"COM7", 7}, {"COM12", 12}, {"ttyUSB0", 0},
                          {"COMx", 0}, {"", 0},       {"com3", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(KVSerialPortWatcher::comNumberFromName(c.name), c.number) << c.name;
    }
}

TEST(SerialPortWatcher, PseudoTerminalAppearsAndDisappears) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.path() + "/ttyWatched";
    // Set before any thread reads the environment.
    ::setenv(("ZRQV_COM" + std::to_string(kPort)).c_str(), link.toLocal8Bit().constData(), 1);
    EXPECT_FALSE(KVSerialPortWatcher::listComPortNumbers().contains(kPort));

    KVSerialPortWatcher watcher;
    EXPECT_TRUE(watcher.isRunning());
    QThread* signalThread = nullptr;
    int changes = 0;
    // Connected without a context object: still runs on this (the GUI) thread.
    QObject::connect(&watcher, &KVSerialPortWatcher::sigPortsChanged, [&] {
        signalThread = QThread::currentThread();
        ++changes;
    });
    QSignalSpy spy(&watcher, &KVSerialPortWatcher::sigPortsChanged);
    QTest::qWait(1200);  // past the first poll, which reports the system's own ports
    spy.clear();

    PseudoTerminal terminal(link);
    ASSERT_TRUE(terminal.isOpen());
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(KVSerialPortWatcher::listComPortNumbers().contains(kPort));
    EXPECT_EQ(signalThread, QThread::currentThread());
    // Nothing more while the port stays.
    EXPECT_FALSE(spy.wait(1200));

    QThread* pullOutThread = nullptr;
    int pullOuts = 0;
    watcher.setPullOutFunction(kPort, [&] {
        pullOutThread = QThread::currentThread();
        ++pullOuts;
    });
    QSignalSpy pullOutSpy(&watcher, &KVSerialPortWatcher::sigPortPullOut);
    spy.clear();
    terminal.closeDevice();
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_FALSE(KVSerialPortWatcher::listComPortNumbers().contains(kPort));
    QTest::qWait(1200);
    EXPECT_EQ(pullOuts, 1);
    EXPECT_EQ(pullOutThread, QThread::currentThread());
    ASSERT_GE(pullOutSpy.count(), 1);
    EXPECT_EQ(pullOutSpy.first().first().value<QVector<int>>(), QVector<int>{kPort});
    // The function is forgotten after it ran.
    pullOutSpy.clear();
    QTest::qWait(1200);
    EXPECT_EQ(pullOutSpy.count(), 0);

    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    watcher.stop();
    ::unsetenv(("ZRQV_COM" + std::to_string(kPort)).c_str());
}

TEST(SerialPortWatcher, PortWithoutPullOutFunctionSendsNoPullOut) {
    KVSerialPortWatcher watcher;
    QSignalSpy pullOutSpy(&watcher, &KVSerialPortWatcher::sigPortPullOut);
    watcher.setPullOutFunction(kPort + 1, nullptr);
    watcher.setPullOutFunction(kPort + 1, [] {});
    QTest::qWait(1200);
    // Port 201 is absent, so its function fires at once; no other port has one.
    ASSERT_GE(pullOutSpy.count(), 1);
    for (const auto& arguments : pullOutSpy) {
        EXPECT_EQ(arguments.first().value<QVector<int>>(), QVector<int>{kPort + 1});
    }
}

// The process-wide watcher must not outlive the application's objects: it is stopped when the
// event loop quits, and at the latest when the QCoreApplication is destroyed.
TEST(SerialPortWatcherDeathTest, StopsWhenTheApplicationQuits) {
    EXPECT_EXIT(
        {
            KVSerialPortWatcher* watcher = KVSerialPortWatcher::instance();
            const bool started = watcher->isRunning();
            QTimer::singleShot(0, g_application.get(), &QCoreApplication::quit);
            g_application->exec();
            std::_Exit(started && !watcher->isRunning() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SerialPortWatcherDeathTest, StopsWhenTheApplicationIsDestroyed) {
    EXPECT_EXIT(
        {
            KVSerialPortWatcher* watcher = KVSerialPortWatcher::instance();
            const bool started = watcher->isRunning();
            g_application.reset();
            std::_Exit(started && !watcher->isRunning() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

int main(int argc, char** argv) {
    g_application = std::make_unique<QCoreApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int result = RUN_ALL_TESTS();
    g_application.reset();
    return result;
}
