// A recording onto a full disk, through the main window as the operator makes it: the file
// size limit of the process plays the full disk. The file ends on its last whole row, the
// record panel's counter shows the rows on disk, and one warning box and one log line name the
// file and the reason; the stop does not announce the file as saved.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "FileSizeLimit.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "ZRQVSingleDataSampleThrd.h"

TEST(MainWindowRecording, ARecordingOntoAFullDiskEndsOnAWholeRowAndSaysSoOnce) {
    ASSERT_TRUE(dataSession({controllerConfig(0x0007)}, 1).running());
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

// The three failure texts as the operator reads them in each language (screens to look at).
TEST(MainWindowRecording, TheFileFailureBoxesReadInEveryLanguage) {
    MessageBoxCatcher catcher;
    const QString path = QStringLiteral("/home/operator/records/Device-1-2026-12-14-18-52-39.csv");
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    for (const Language language : AppLanguage::all()) {
        ASSERT_TRUE(AppLanguage::set(language));
        QWidget parent;
        parent.resize(600, 300);
        parent.show();
        int shot = 0;
        catcher.setInspector([&](QMessageBox* box) {
            saveScreenshot(box, QStringLiteral("file_failure_%1_%2")
                                    .arg(++shot)
                                    .arg(AppLanguage::suffix(language)));
        });
        KVFileWriteFailure::report(&parent, KVFileWriteFailure::recordingText(path, reason, 56679));
        KVFileWriteFailure::report(&parent, KVFileWriteFailure::text(path, reason, 1200));
        KVFileWriteFailure::report(&parent, KVFileWriteFailure::text(path, reason, -1));
        EXPECT_TRUE(waitUntil([&] { return shot == 3; }, 5000));
        EXPECT_EQ(catcher.take().size(), 3);
        if (language != Language::Chinese) {
            EXPECT_FALSE(
                KVFileWriteFailure::text(path, reason, 1).contains(QStringLiteral("文件")));
        }
    }
    AppLanguage::set(Language::Chinese);
}
