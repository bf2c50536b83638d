// A recording onto a full disk, through the main window as the operator makes it: the file
// size limit of the process plays the full disk. The file ends on its last whole row, the
// record panel's counter shows the rows on disk, and one warning box and one log line name the
// file and the reason; the stop does not announce the file as saved.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <vector>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "FileLogger.h"
#include "FileSizeLimit.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVStartup.h"

namespace {

constexpr int kControllers = 8;

// Eight controllers, as on a production line; each test connects those it needs.
AppSimulatorSession& session() {
    return dataSession(
        std::vector<zrqvsim::ControllerConfig>(kControllers, controllerConfig(0x0007)),
        kControllers);
}

// The log file's lines from construction on, through the program's own handler.
class LogFile {
  public:
    LogFile() {
        m_path = appTestWorkingDirectory() + QStringLiteral("/log/recording-test.log");
        ensureFileDir(m_path);
        QFile::remove(m_path);
        FileLogger::instance()->setFilePath(m_path);
        m_previous = qInstallMessageHandler(messageHandler);
    }
    ~LogFile() {
        qInstallMessageHandler(m_previous);
        FileLogger::instance()->setFilePath(QString());
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    QString path() const { return m_path; }
    QStringList lines() const {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

  private:
    QString m_path;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace

TEST(MainWindowRecording, ARecordingOntoAFullDiskEndsOnAWholeRowAndSaysSoOnce) {
    ASSERT_TRUE(session().running());
    resetProgramFiles(Heartbeat::Off);
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ZRQVMainWindow* window = driver.window();
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(1);  // position 1

    const QString folder = appTestWorkingDirectory() + QStringLiteral("/records/full-disk");
    ASSERT_TRUE(QDir().mkpath(folder));
    KVFilePathReserve::instance().folders[QStringLiteral("m_recordWidgetSingle")] = folder;
    auto* panel = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetSingle");
    auto* recordButton = widgetOf<QToolButton>(panel, "m_pBtnRecord");
    auto* counter = widgetOf<QSpinBox>(panel, "m_pSbxCounter");
    auto* sampleButton = widgetOf<QToolButton>(window, "m_pTbtnDataSample");

    constexpr rlim_t kLimit = 64 * 1024;  // a few thousand rows: full within seconds at 1 ms
    QString path;
    {
        FileSizeLimit limit(kLimit);
        ASSERT_TRUE(limit.active());
        QTest::mouseClick(recordButton, Qt::LeftButton);
        ASSERT_TRUE(panel->isRecording());
        path = QString::fromLocal8Bit(panel->recorders[0].path().c_str());
        QTest::mouseClick(sampleButton, Qt::LeftButton);
        // The failure crosses from the recorder's worker to the window.
        EXPECT_TRUE(waitUntil([&] { return !driver.messages().isEmpty(); }, 15000));
        QTest::mouseClick(sampleButton, Qt::LeftButton);
        ASSERT_TRUE(window->findChild<ZRQVSingleDataSampleThrd*>()->waitUntilStopped(5000));
        processEventsFor(50);
        QTest::mouseClick(recordButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !panel->isStopping(); }, 15000));
        processEventsFor(50);
    }
    ASSERT_FALSE(path.isEmpty());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_LE(content.size(), static_cast<int>(kLimit));
    EXPECT_TRUE(content.endsWith('\n')) << content.right(60).toStdString();
    const int rows = content.count('\n') - 1;  // below the header
    EXPECT_GT(rows, 100);
    EXPECT_EQ(panel->recorders[0].rowsWritten(), static_cast<std::uint64_t>(rows));
    EXPECT_TRUE(waitUntil([&] { return counter->value() == rows; }, 5000)) << counter->value();

    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QStringList boxes = driver.messages();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes[0].contains(path));
    EXPECT_TRUE(boxes[0].contains(reason)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QString::number(rows))) << boxes[0].toStdString();
    const QString log = driver.logText();
    EXPECT_EQ(log.count(boxes[0]), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("保存数据到:%1").arg(path))) << log.toStdString();
}

// One full disk under eight recordings: the eight files fail together and the operator gets one
// box naming every file with its reason and the rows it keeps, while the log pane keeps one
// line per file. In the log file every recording's lines carry its own controller's tag, and
// the failures are warnings.
TEST(MainWindowRecording, EightRecordingsFailingTogetherGiveOneBox) {
    ASSERT_TRUE(session().running());
    resetProgramFiles(Heartbeat::Off);
    LogFile logFile;
    MainWindowDriver driver;
    std::vector<int> ids;
    for (int id = 1; id <= kControllers; ++id) {
        ids.push_back(id);
    }
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices(ids));
    ZRQVMainWindow* window = driver.window();
    ASSERT_EQ(currentDevice()->deviceIds.size(), kControllers);

    const QString folder = appTestWorkingDirectory() + QStringLiteral("/records/eight-full");
    ASSERT_TRUE(QDir().mkpath(folder));
    KVFilePathReserve::instance().folders[QStringLiteral("m_recordWidgetMulti")] = folder;
    auto* panel = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetMulti");
    auto* recordButton = widgetOf<QToolButton>(panel, "m_pBtnRecord");
    auto* acquireButton = widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    auto* sampling = window->findChild<ZRQVSingleDataSampleThrd*>();

    QTest::mouseClick(recordButton, Qt::LeftButton);
    ASSERT_TRUE(panel->isRecording());
    QTest::mouseClick(acquireButton, Qt::LeftButton);
    // Every file is well past the limit below before the disk fills; the log file is not.
    constexpr qint64 kLimit = 64 * 1024;
    const auto pastLimit = [&] {
        for (const int id : ids) {
            if (QFileInfo(QString::fromLocal8Bit(panel->recorders[id].path().c_str())).size() <
                kLimit + kLimit / 4) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(pastLimit, 60000));
    ASSERT_LT(QFileInfo(logFile.path()).size(), kLimit / 2);

    // The operator takes a few seconds over each box, as one does.
    driver.inspectMessages([](QMessageBox*) { processEventsFor(3000); });
    {
        // The disk fills under every file at once: the next write of each fails.
        FileSizeLimit limit(static_cast<rlim_t>(kLimit));
        ASSERT_TRUE(limit.active());
        const auto allFailed = [&] {
            for (const int id : ids) {
                if (panel->recorders[id].writeError() == 0) {
                    return false;
                }
            }
            return true;
        };
        ASSERT_TRUE(waitUntil(allFailed, 30000));
    }
    ASSERT_TRUE(waitUntil([&] { return !driver.messages().isEmpty(); }, 15000));
    processEventsFor(1000);  // a second box would have come by now
    driver.inspectMessages({});
    // The box did not stop the data path.
    EXPECT_TRUE(sampling->isSampling());

    QTest::mouseClick(acquireButton, Qt::LeftButton);
    ASSERT_TRUE(sampling->waitUntilStopped(15000));
    QTest::mouseClick(recordButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !panel->isStopping(); }, 15000));

    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QStringList boxes = driver.messages();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral("\n----\n")).toStdString();
    const QString log = driver.logText();
    const QStringList fileLines = logFile.lines();
    for (const int id : ids) {
        SCOPED_TRACE(id);
        const kvc::KVDataFileRecorder& recorder = panel->recorders[id];
        const QString path = QString::fromLocal8Bit(recorder.path().c_str());
        const QString failure = KVFileWriteFailure::recordingText(
            path, reason, static_cast<qint64>(recorder.rowsWritten()));
        EXPECT_EQ(recorder.writeError(), EFBIG);
        EXPECT_TRUE(boxes[0].contains(failure)) << boxes[0].toStdString();
        EXPECT_EQ(log.count(failure), 1) << log.toStdString();

        // The log file names the controller of each line, whichever device is current.
        const QString tag = driver.panelOfDevice(id)->stateButton()->text() + QLatin1Char('-');
        const QString started = QStringLiteral("开始向%1记录数据").arg(path);
        EXPECT_EQ(fileLines.filter(QStringLiteral("[Info]-%1:%2").arg(tag, started)).size(), 1)
            << fileLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(fileLines.filter(QStringLiteral("[Warning]-%1:%2").arg(tag, failure)).size(), 1)
            << fileLines.join(QLatin1Char('\n')).toStdString();
    }
}

// The failure texts as the operator reads them in each language (screens to look at): the three
// single ones, each reported after the box before it was read, and a box of eight recordings.
TEST(MainWindowRecording, TheFileFailureBoxesReadInEveryLanguage) {
    MessageBoxCatcher catcher;
    const QString path = QStringLiteral("/home/operator/records/Device-1-2026-12-14-18-52-39.csv");
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        // The reason in the language of the box, as the writers put it in.
        const QString reason = KVFileWriteFailure::reason(ENOSPC);
        QWidget parent;
        parent.resize(600, 300);
        parent.show();
        int shot = 0;
        catcher.setInspector([&](QMessageBox* box) {
            saveScreenshot(box, QStringLiteral("file_failure_%1_%2")
                                    .arg(++shot)
                                    .arg(AppLanguage::suffix(language)));
        });
        const QStringList singles = {KVFileWriteFailure::recordingText(path, reason, 56679),
                                     KVFileWriteFailure::text(path, reason, 1200),
                                     KVFileWriteFailure::text(path, reason, -1)};
        for (const QString& text : singles) {
            const int before = shot;
            KVFileWriteFailure::report(&parent, text);
            EXPECT_TRUE(waitUntil([&] { return shot == before + 1; }, 5000));
            processEventsFor(50);  // the box is gone before the next failure
        }
        QStringList eight;
        for (int device = 1; device <= 8; ++device) {
            eight << KVFileWriteFailure::recordingText(
                QStringLiteral("/home/operator/records/Device-%1-2026-12-14-18-52-39.csv")
                    .arg(device),
                reason, 56000 + device);
        }
        for (const QString& text : eight) {
            KVFileWriteFailure::report(&parent, text);
        }
        EXPECT_TRUE(waitUntil([&] { return shot == 4; }, 5000));
        const QStringList texts = catcher.take();
        ASSERT_EQ(texts.size(), 4);
        EXPECT_EQ(texts.mid(0, 3), singles);
        for (const QString& text : eight) {
            EXPECT_TRUE(texts[3].contains(text));
        }
        if (language != Language::Chinese) {
            EXPECT_FALSE(
                KVFileWriteFailure::text(path, reason, 1).contains(QStringLiteral("文件")));
            EXPECT_FALSE(KVFileWriteFailure::boxText(eight).contains(QStringLiteral("文件")));
        }
    }
    AppLanguage::set(Language::Chinese);
}

// A failure found while the operator has not yet closed the box of an earlier one joins that
// box instead of stacking another over it.
TEST(MainWindowRecording, AFailureJoinsTheBoxStillOpen) {
    QWidget parent;
    parent.resize(600, 300);
    parent.show();
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString first = KVFileWriteFailure::recordingText(QStringLiteral("/r/a.csv"), reason, 7);
    const QString second = KVFileWriteFailure::recordingText(QStringLiteral("/r/b.csv"), reason, 9);
    const auto openBoxes = [&] {
        QList<QMessageBox*> boxes;
        for (QMessageBox* box : parent.findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                boxes << box;
            }
        }
        return boxes;
    };
    KVFileWriteFailure::report(&parent, first);
    ASSERT_TRUE(waitUntil([&] { return openBoxes().size() == 1; }, 5000));
    KVFileWriteFailure::report(&parent, second);
    processEventsFor(1000);
    const QList<QMessageBox*> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), KVFileWriteFailure::boxText({first, second}));
    EXPECT_TRUE(boxes[0]->text().contains(first));
    EXPECT_TRUE(boxes[0]->text().contains(second));
    boxes[0]->accept();
}
