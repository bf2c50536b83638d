// Live data in the main window: single-device sampling and all-device acquisition against the
// simulator (curves, readouts and recorded rows checked against what the controllers sent),
// redraws skipped while the recorder, the statistics and the running index keep every batch,
// refused starts and failed stops, the frequency dialog taking the curve's batches, missing
// samples reported to the log, the MATH pairing arithmetic, and the curve operations and the
// sample-number watch on their own.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "AppTestSupport.h"
#include "DataTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "MathPairingAnswer.h"
#include "SampleGapWatch.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

// Controller 1 streams timestamp, sample number and position 1, controller 2 also position 2
// and thickness.
constexpr std::uint16_t kMaskFirst = 0x0007;
constexpr std::uint16_t kMaskSecond = 0x001F;

// What the simulator sends as position 1 of its controller at position `variant` for the
// timestamp (microseconds): a 0.5 Hz sine of 0.5 mm around 1 mm + 0.25 mm per position.
double simulatedPosition1(double timestampUs, int variant) {
    const double cycles = 0.5 * timestampUs * 1e-6 + 0.1 * variant;
    return 1.0 + 0.25 * variant + 0.5 * std::sin(2.0 * std::numbers::pi * cycles);
}

QCustomPlot* curvePlot(ZRQVMainWindow* window) {
    return widgetOf<QCustomPlot>(window, "m_pCpltData");
}

QVector<double> keysOf(QCPGraph* graph) {
    QVector<double> keys;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        keys << it->key;
    }
    return keys;
}

QVector<double> valuesOf(QCPGraph* graph) {
    QVector<double> values;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        values << it->value;
    }
    return values;
}

// Nodes of one batch: the channel values per sample, in the controller's order.
QVector<ZRQV_DataNode> batchOf(const QVector<QPair<int, double>>& nodes) {
    QVector<ZRQV_DataNode> batch;
    for (const auto& node : nodes) {
        batch.append(ZRQV_DataNode{node.first, node.second});
    }
    return batch;
}

// count samples of sample number from `first` on (channel 1 only).
QVector<ZRQV_DataNode> sampleNumbers(int first, int count) {
    QVector<ZRQV_DataNode> batch;
    for (int i = 0; i < count; ++i) {
        batch.append(ZRQV_DataNode{1, static_cast<double>(first + i)});
    }
    return batch;
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList csvFilesIn(const QString& folder) {
    QStringList files;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
        files << folder + QLatin1Char('/') + name;
    }
    return files;
}

// The controller current, linked and in a run of its own, as the session's state model holds it
// while the batches handed to the window come from it.
void streamAsCurrent(ZRQVMainWindow* window, int deviceId) {
    currentDevice()->currentDeviceId.store(deviceId);
    ControllerStateModel& states = window->acquisitionSession().states();
    states.setLinkedControllers({{deviceId, QString::number(deviceId)}});
    states.runStarted({deviceId});
}

class MainWindowLiveData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(dataSession({controllerConfig(kMaskFirst), controllerConfig(kMaskSecond),
                                 controllerConfig(kMaskFirst)})
                        .running());
    }
    void SetUp() override {
        resetProgramFiles(Heartbeat::Off);
        dataSession().controller(0).clearFaults();
    }

    // A fresh folder for the recorder with this object name.
    static QString recordFolder(const char* recorder) {
        const QString folder =
            appTestWorkingDirectory() +
            QStringLiteral("/records/%1-%2").arg(QLatin1String(recorder)).arg(++folderCount);
        QDir().mkpath(folder);
        KVFilePathReserve::instance().folders[QString::fromLatin1(recorder)] = folder;
        return folder;
    }
    static void clickRecord(ZRQVMainWindow* window, const char* recorder) {
        auto* widget = widgetOf<KVDataFileRecordWidget>(window, recorder);
        QTest::mouseClick(widgetOf<QToolButton>(widget, "m_pBtnRecord"), Qt::LeftButton);
        // A stop returns before its files are written; the checks read them.
        ASSERT_TRUE(waitUntil([&] { return !widget->isStopping(); }, 15000));
    }
    // Samples the first two controllers have sent so far.
    static std::array<std::uint64_t, 2> samplesSentByFirstTwo() {
        return {dataSession().controller(0).streamStats().samples,
                dataSession().controller(1).streamStats().samples};
    }
    // Switches the first two controllers' output off, whatever an earlier case left streaming,
    // and waits until they stopped.
    static void stopFirstTwoControllers() {
        for (const int id : {1, 2}) {
            sdkInstance()->SetDataOutputOff(id);
        }
        ASSERT_TRUE(waitUntil(
            [] {
                return !dataSession().controller(0).streaming() &&
                       !dataSession().controller(1).streaming();
            },
            15000));
    }
    static QToolButton* sampleButton(ZRQVMainWindow* window) {
        return widgetOf<QToolButton>(window, "m_pTbtnDataSample");
    }
    static QToolButton* acquireButton(ZRQVMainWindow* window) {
        return widgetOf<QToolButton>(window, "m_pBtnDataAcq");
    }
    static ZRQVSingleDataSampleThrd* samplingThread(ZRQVMainWindow* window) {
        return window->findChild<ZRQVSingleDataSampleThrd*>();
    }

    static inline int folderCount = 0;
};

TEST_F(MainWindowLiveData, SingleDeviceSamplingDrawsAndRecordsWhatTheControllerSent) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ZRQVMainWindow* window = driver.window();
    auto* dataType = widgetOf<QComboBox>(window, "m_pCbxDataType");
    dataType->setCurrentIndex(1);  // position 1
    const QString folder = recordFolder("m_recordWidgetSingle");
    clickRecord(window, "m_recordWidgetSingle");

    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    EXPECT_TRUE(samplingThread(window)->isSampling());
    EXPECT_EQ(sampleButton(window)->text(), QStringLiteral("停止刷新"));
    QCPGraph* position1 = curvePlot(window)->graph(1);
    ASSERT_TRUE(waitUntil([&] { return position1->dataCount() >= 600; }, 15000));

    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    EXPECT_FALSE(samplingThread(window)->isSampling());
    EXPECT_EQ(sampleButton(window)->text(), QStringLiteral("刷新数据"));
    EXPECT_TRUE(waitUntil([] { return !dataSession().controller(0).streaming(); }, 15000));
    ASSERT_TRUE(samplingThread(window)->waitUntilStopped(5000));
    processEventsFor(50);
    clickRecord(window, "m_recordWidgetSingle");

    // The curve holds the samples in order. A redraw skipped while the GUI thread was late (on a
    // loaded machine) leaves out just the rows it counted; the record below has them all.
    const QVector<double> keys = keysOf(position1);
    double leftOut = 0;
    for (int i = 1; i < keys.size(); ++i) {
        ASSERT_GT(keys[i], keys[i - 1]) << i;
        leftOut += keys[i] - keys[i - 1] - 1;
    }
    EXPECT_LE(leftOut, static_cast<double>(window->acquisitionSession().run().undisplayedRows()));
    const auto* position1Box = widgetOf<QDoubleSpinBox>(window, "m_pSbxDist1");
    EXPECT_NEAR(position1Box->value(), valuesOf(position1).last(), 1e-3);
    const double sampleNumber = widgetOf<QDoubleSpinBox>(window, "m_pSbxSampleNum2")->value();
    EXPECT_GT(sampleNumber, 0.0);

    // Every row recorded: consecutive sample numbers, 1 ms apart, position 1 as sent.
    const QStringList files = csvFilesIn(folder);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = readLines(files.first());
    ASSERT_GT(lines.size(), 600);
    EXPECT_EQ(lines.first(), QStringLiteral("时间戳(us),采样编号,位置1"));
    double previousTime = -1;
    double previousNumber = -1;
    for (int row = 1; row < lines.size(); ++row) {
        const QStringList fields = lines[row].split(QLatin1Char(','));
        ASSERT_GE(fields.size(), 3) << lines[row].toStdString();
        const double time = fields[0].toDouble();
        const double number = fields[1].toDouble();
        if (row > 1) {
            ASSERT_EQ(number, previousNumber + 1) << "row " << row;
            ASSERT_EQ(time, previousTime + 1000) << "row " << row;
        }
        ASSERT_NEAR(fields[2].toDouble(), simulatedPosition1(time, 0), 2e-3) << "row " << row;
        previousTime = time;
        previousNumber = number;
    }
    EXPECT_EQ(previousNumber, sampleNumber);
}

TEST_F(MainWindowLiveData, ASkippedRedrawStillReachesRecorderStatisticsAndRunningIndex) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ZRQVMainWindow* window = driver.window();
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(0);  // sample number
    const QString folder = recordFolder("m_recordWidgetSingle");
    clickRecord(window, "m_recordWidgetSingle");
    window->onSwitchIntervalStatisticState();
    auto* recorder = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetSingle");
    const auto recordedRows = [recorder] { return recorder->recorders[0].rowsWritten(); };
    // Waits without letting the GUI thread draw, so a redraw stays pending meanwhile.
    const auto waitForRows = [&](std::uint64_t rows) {
        for (int i = 0; i < 3000 && recordedRows() < rows; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return recordedRows() >= rows;
    };

    // The first batch waits a moment for its redraw; the next ten are not drawn, the eleventh
    // is handed over although the first redraw is still pending, the twelfth is not drawn:
    // the eleventh's redraw is pending then. None of them was held or lost.
    std::atomic<int> finished{0};
    std::thread first([&] {
        window->onReceiveData(sampleNumbers(0, 10), 10);
        ++finished;
    });
    EXPECT_TRUE(waitForRows(10));
    for (int i = 0; i < 3000 && !window->isRedrawPending(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(window->isRedrawPending());
    std::thread next([&] {
        for (int batch = 1; batch <= 12; ++batch) {
            window->onReceiveData(sampleNumbers(batch * 10, 10), 10);
        }
        ++finished;
    });
    // Ten batches skipped, the eleventh waiting for its redraw: none of them was lost.
    EXPECT_TRUE(waitForRows(120));
    const bool fed = waitUntil([&] { return finished.load() == 2; }, 10000);
    first.join();
    next.join();
    ASSERT_TRUE(fed);
    EXPECT_TRUE(waitUntil([&] { return recordedRows() >= 130; }, 15000));

    driver.takeMessages();
    window->onSwitchIntervalStatisticState();
    clickRecord(window, "m_recordWidgetSingle");

    const QVector<double> keys = keysOf(curvePlot(window)->graph(0));
    QVector<double> drawn;
    for (double key = 0; key < 10; ++key) {
        drawn << key;
    }
    for (double key = 110; key < 120; ++key) {
        drawn << key;
    }
    EXPECT_EQ(keys, drawn);
    // Keys are the running index, so the values drawn sit at their own sample numbers.
    EXPECT_EQ(valuesOf(curvePlot(window)->graph(0)), drawn);
    ASSERT_EQ(driver.messages().size(), 1);
    EXPECT_TRUE(driver.messages().first().contains(QStringLiteral("数据量为130")))
        << driver.messages().first().toStdString();
    EXPECT_TRUE(driver.messages().first().contains(QStringLiteral("最大值为129")));
    const QStringList files = csvFilesIn(folder);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readLines(files.first()).size(), 131);
}

TEST_F(MainWindowLiveData, IntervalStatisticsWithoutValuesReportTheEmptyState) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    auto* dataType = widgetOf<QComboBox>(driver.window(), "m_pCbxDataType");
    driver->onSwitchIntervalStatisticState();
    EXPECT_FALSE(dataType->isEnabled());
    driver.takeMessages();
    driver->onSwitchIntervalStatisticState();
    EXPECT_TRUE(dataType->isEnabled());
    ASSERT_EQ(driver.messages().size(), 1);
    EXPECT_EQ(driver.messages().first(),
              QStringLiteral("当前统计数据:<br>最大值为-9.22337e+18<br>最小值为9.22337e+18<br>"
                             "峰峰值为-1.84467e+19<br>平均值为0<br>数据量为0"));
}

TEST_F(MainWindowLiveData, RefusedStartsChangeNothingAndSayWhy) {
    struct Case {
        const char* what;
        std::function<void(MainWindowDriver&)> arrange;
        QString warning;
    };
    const Case cases[] = {
        {"no device selected", [](MainWindowDriver&) {}, QStringLiteral("请先选择设备")},
        {"only the timestamp selected",
         [](MainWindowDriver& driver) {
             ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
             ASSERT_EQ(sdkInstance()->SetOutputDataSelection(1, 0x0001), ZRQV_SUCCESS);
         },
         QStringLiteral("未选择任何输出数据")},
        {"the output selection cannot be read",
         [](MainWindowDriver& driver) {
             ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
             zrqvsim::CommandFault silent;
             silent.ignore = true;
             dataSession().controller(0).setFault(0x0E00, silent, 0);
         },
         errCodeToString(TIMEOUT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowDriver driver;
        c.arrange(driver);
        {
            driver.takeMessages();
            QTest::mouseClick(sampleButton(driver.window()), Qt::LeftButton);
            EXPECT_EQ(driver.messages(), QStringList{c.warning});
        }
        EXPECT_FALSE(samplingThread(driver.window())->isSampling());
        EXPECT_EQ(sampleButton(driver.window())->text(), QStringLiteral("刷新数据"));
        EXPECT_FALSE(dataSession().controller(0).streaming());
        dataSession().controller(0).clearFaults();
        sdkInstance()->SetOutputDataSelection(1, kMaskFirst);
    }
}

TEST_F(MainWindowLiveData, AllDeviceAcquisitionRecordsEachControllerAndStopsThemAll) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    const QString folder = recordFolder("m_recordWidgetMulti");
    // One channel per controller, named and headed as the recording's start lays them out.
    auto* recorder = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetMulti");
    const QStringList headers = {QStringLiteral("时间戳(us),采样编号,位置1"),
                                 QStringLiteral("时间戳(us),采样编号,位置1,位置2,厚度")};
    for (int id = 1; id <= 2; ++id) {
        recorder->recorders.setHeader(headers[id - 1].toLocal8Bit().toStdString(), id);
        recorder->recorders[id].setName(window->deviceDisplayName(id).toLocal8Bit().toStdString());
    }
    clickRecord(window, "m_recordWidgetMulti");

    // Single-device sampling first: the all-device button stops it and every controller.
    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return dataSession().controller(0).streaming(); }, 15000));
    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    EXPECT_FALSE(samplingThread(window)->isSampling());
    EXPECT_EQ(sampleButton(window)->text(), QStringLiteral("刷新数据"));
    EXPECT_TRUE(waitUntil([] { return !dataSession().controller(0).streaming(); }, 15000));

    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    EXPECT_TRUE(samplingThread(window)->isSampling());
    EXPECT_EQ(acquireButton(window)->text(), QStringLiteral("停止刷新"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return recorder->recorders[1].rowsWritten() >= 300 &&
                   recorder->recorders[2].rowsWritten() >= 300;
        },
        15000));
    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    EXPECT_FALSE(samplingThread(window)->isSampling());
    EXPECT_EQ(acquireButton(window)->text(), QStringLiteral("刷新数据"));
    EXPECT_TRUE(waitUntil(
        [] {
            return !dataSession().controller(0).streaming() &&
                   !dataSession().controller(1).streaming();
        },
        15000));
    ASSERT_TRUE(samplingThread(window)->waitUntilStopped(5000));
    clickRecord(window, "m_recordWidgetMulti");

    // One file per controller with its own columns; position 1 as each controller sent it.
    const QStringList files = csvFilesIn(folder);
    ASSERT_EQ(files.size(), 2);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        const QString name = driver.panelOfDevice(variant + 1)->stateButton()->text();
        QString path;
        for (const QString& file : files) {
            if (QFileInfo(file).fileName().startsWith(name)) {
                path = file;
            }
        }
        const QStringList lines = readLines(path);
        ASSERT_GT(lines.size(), 300) << path.toStdString();
        EXPECT_EQ(lines.first(), headers[variant]);
        for (int row = 2; row < lines.size(); ++row) {
            const QStringList fields = lines[row].split(QLatin1Char(','));
            const QStringList before = lines[row - 1].split(QLatin1Char(','));
            ASSERT_EQ(fields[1].toDouble(), before[1].toDouble() + 1) << "row " << row;
            ASSERT_NEAR(fields[2].toDouble(), simulatedPosition1(fields[0].toDouble(), variant),
                        2e-3)
                << "row " << row;
        }
    }
}

// While all devices stream, the sampling switch reads "停止刷新" too: it stops the run it shows,
// every controller included, not only the current one.
TEST_F(MainWindowLiveData, TheSamplingSwitchStopsEveryControllerOfAnAllDeviceRun) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    const auto streaming = [](int index) { return dataSession().controller(index).streaming(); };
    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    ASSERT_TRUE(samplingThread(window)->isSampling());
    ASSERT_TRUE(waitUntil([&] { return streaming(0) && streaming(1); }, 15000));
    EXPECT_EQ(sampleButton(window)->text(), QStringLiteral("停止刷新"));

    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    EXPECT_FALSE(samplingThread(window)->isSampling());
    EXPECT_EQ(sampleButton(window)->text(), QStringLiteral("刷新数据"));
    EXPECT_EQ(acquireButton(window)->text(), QStringLiteral("刷新数据"));
    EXPECT_TRUE(waitUntil([&] { return !streaming(0) && !streaming(1); }, 15000));
}

// A controller whose sample numbers jump: the log pane says how many samples went missing, one
// line per controller at most once a second, and the recording holds what came, as it came.
TEST_F(MainWindowLiveData, MissingSamplesReachTheLogAtMostOnceASecondAndTheRecordIsNotPadded) {
    zrqvsim::StreamFault gaps;
    gaps.gapEvery = 100;
    gaps.gapSkip = 170;
    dataSession().controller(0).setStreamFault(gaps);
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ZRQVMainWindow* window = driver.window();
    const QString folder = recordFolder("m_recordWidgetSingle");
    clickRecord(window, "m_recordWidgetSingle");
    const QString name = driver.panelOfDevice(1)->stateButton()->text();
    const QRegularExpression gapLine(
        QStringLiteral("^(\\S+ \\S+) ") + QRegularExpression::escape(name) +
        QStringLiteral("采样编号不连续：自上次提示以来缺失(\\d+)个采样$"));
    struct Report {
        QDateTime when;
        quint64 missing;
    };
    const auto reports = [&] {
        std::vector<Report> found;
        for (const QString& line : driver.logText().split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = gapLine.match(line);
            if (match.hasMatch()) {
                found.push_back({QDateTime::fromString(match.captured(1),
                                                       QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                 match.captured(2).toULongLong()});
            }
        }
        return found;
    };
    const auto reportedMissing = [&] {
        quint64 sum = 0;
        for (const Report& report : reports()) {
            sum += report.missing;
        }
        return sum;
    };

    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return reports().size() >= 3; }, 30000))
        << driver.logText().toStdString();
    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    ASSERT_TRUE(samplingThread(window)->waitUntilStopped(15000));
    dataSession().controller(0).clearFaults();
    processEventsFor(50);
    clickRecord(window, "m_recordWidgetSingle");

    // The file: one row per sample received, the numbers rising with the holes left open.
    const QStringList files = csvFilesIn(folder);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = readLines(files.first());
    ASSERT_GT(lines.size(), 300);
    quint64 missingInFile = 0;
    int holesOfTheFault = 0;
    for (int row = 2; row < lines.size(); ++row) {
        const QStringList fields = lines[row].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 3) << lines[row].toStdString();
        const double step =
            fields[1].toDouble() - lines[row - 1].split(QLatin1Char(','))[1].toDouble();
        ASSERT_GE(step, 1) << "row " << row;
        missingInFile += static_cast<quint64>(step - 1);
        holesOfTheFault += step == 171 ? 1 : 0;
    }
    EXPECT_GT(holesOfTheFault, 0);

    // The log: every missing sample, counted once, by the time the last line came.
    EXPECT_TRUE(waitUntil([&] { return reportedMissing() >= missingInFile; }, 15000));
    EXPECT_EQ(reportedMissing(), missingInFile);
    const std::vector<Report> found = reports();
    for (std::size_t i = 1; i < found.size(); ++i) {
        // The pane's stamps have whole milliseconds.
        EXPECT_GE(found[i - 1].when.msecsTo(found[i].when), 999) << i;
    }
}

// A stop leaves the run to hand over what it read last; a start clicked before the window's
// event loop came round again (a second click queued behind the first) must not clear the SDK's
// rings under that run. Every sample the controllers sent is recorded.
TEST_F(MainWindowLiveData, AStartRightAfterAStopRecordsEverySampleSent) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    recordFolder("m_recordWidgetMulti");
    auto* recorder = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetMulti");
    ASSERT_NO_FATAL_FAILURE(stopFirstTwoControllers());
    const auto sentBefore = samplesSentByFirstTwo();
    clickRecord(window, "m_recordWidgetMulti");
    const auto rowsSoFar = [&](int index) { return recorder->recorders[index + 1].rowsWritten(); };

    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    for (int restart = 0; restart < 3; ++restart) {
        SCOPED_TRACE(restart);
        const std::uint64_t rows0 = rowsSoFar(0);
        const std::uint64_t rows1 = rowsSoFar(1);
        ASSERT_TRUE(waitUntil(
            [&] { return rowsSoFar(0) >= rows0 + 100 && rowsSoFar(1) >= rows1 + 100; }, 15000));
        // Stop and start with no event in between.
        QTest::mouseClick(acquireButton(window), Qt::LeftButton);
        QTest::mouseClick(acquireButton(window), Qt::LeftButton);
        EXPECT_TRUE(samplingThread(window)->isSampling());
    }
    const std::uint64_t rows0 = rowsSoFar(0);
    const std::uint64_t rows1 = rowsSoFar(1);
    ASSERT_TRUE(waitUntil(
        [&] { return rowsSoFar(0) >= rows0 + 100 && rowsSoFar(1) >= rows1 + 100; }, 15000));
    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    ASSERT_TRUE(samplingThread(window)->waitUntilStopped(15000));
    clickRecord(window, "m_recordWidgetMulti");
    const std::array<std::uint64_t, 2> recorded{rowsSoFar(0), rowsSoFar(1)};

    // A stop the controller did not acknowledge in time ends its acquisition in the SDK all the
    // same, and what it still sent is not taken: nothing to judge then.
    if (driver.logText().contains(QStringLiteral("停止数据输出失败"))) {
        GTEST_SKIP() << "an output-off went unanswered on this machine";
    }
    const auto sentAfter = samplesSentByFirstTwo();
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(recorded[index], sentAfter[index] - sentBefore[index]);
    }
}

// The GUI thread held (a search waits a second for replies, a recording's stop for the disk, a
// busy machine) must not hold the reading of the listed controllers: their rows would pile up in
// the SDK's rings, which overwrite the oldest when full and are cleared by the next output-on.
// The rings are made small here, and the GUI thread is held until the controllers have sent
// three times what they hold. Every sample from the program's first read to the output-off is
// recorded, without a gap.
//
// The samples before that first read are not counted: the outputs go on before the sampling
// thread starts, and a run begins by zero-filling its receive buffer of 16 MiB, which takes
// over a second on a slow machine (ThreadSanitizer's build); meanwhile the small rings drop the
// oldest samples, as many of each controller. The default rings hold minutes of that. The
// sample numbers start at 0 with this run, so the file's first row says where reading began.
// The recording of listed controllers never waits for the window: held three times as long as
// the SDK's rings last, and far longer than the sampling thread ever waits for it, the GUI thread
// leaves the sampling thread reading and recording. The display, whose queue is kept short here,
// lets batches go meanwhile; the files still hold every sample.
TEST_F(MainWindowLiveData, AHeldGuiThreadDoesNotHoldTheReadingOfListedControllers) {
    constexpr int kSmallRing = 1000;   // about a second of these controllers
    constexpr int kDisplayRows = 200;  // a fifth of a second of the two
    constexpr int kDefaultRing = 1048576;
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    window->acquisitionSession().run().setDisplayQueueLimit(kDisplayRows);
    recordFolder("m_recordWidgetMulti");
    auto* recorder = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetMulti");
    ASSERT_NO_FATAL_FAILURE(stopFirstTwoControllers());
    struct RingSizes {
        ~RingSizes() {
            for (const int id : {1, 2}) {
                sdkInstance()->SetDataOutputOff(id);
                sdkInstance()->ResizeRingBuffer(id, kDefaultRing);
            }
        }
    } restoreRings;
    for (const int id : {1, 2}) {
        ASSERT_EQ(sdkInstance()->ResizeRingBuffer(id, kSmallRing), ZRQV_SUCCESS);
        ASSERT_EQ(sdkInstance()->ResetSamplingNumber(id), ZRQV_SUCCESS);
    }
    const auto sentBefore = samplesSentByFirstTwo();
    clickRecord(window, "m_recordWidgetMulti");
    const auto rowsSoFar = [&](int index) { return recorder->recorders[index + 1].rowsWritten(); };

    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rowsSoFar(0) >= 100 && rowsSoFar(1) >= 100; }, 15000));
    // The GUI thread does something else, events unprocessed, while the rings overfill.
    const auto sentAtHold = samplesSentByFirstTwo();
    const auto overfilled = [&] {
        const auto sent = samplesSentByFirstTwo();
        return sent[0] >= sentAtHold[0] + 3 * kSmallRing &&
               sent[1] >= sentAtHold[1] + 3 * kSmallRing;
    };
    const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!overfilled() && std::chrono::steady_clock::now() < holdUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(overfilled());
    EXPECT_GT(window->acquisitionSession().run().undisplayedRows(), 0u);
    processEventsFor(300);
    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    ASSERT_TRUE(samplingThread(window)->waitUntilStopped(15000));
    processEventsFor(100);
    clickRecord(window, "m_recordWidgetMulti");

    if (driver.logText().contains(QStringLiteral("停止数据输出失败"))) {
        GTEST_SKIP() << "an output-off went unanswered on this machine";
    }
    const auto sentAfter = samplesSentByFirstTwo();
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        // Sample numbers 0 .. sent - 1 went out; the file holds the tail from its first row on.
        const std::uint64_t sent = sentAfter[index] - sentBefore[index];
        const QStringList lines =
            readLines(QString::fromLocal8Bit(recorder->recorders[index + 1].path().c_str()));
        ASSERT_GT(lines.size(), 100);
        ASSERT_TRUE(lines.first().startsWith(QStringLiteral("时间戳(us),采样编号,")))
            << lines.first().toStdString();
        const auto numberAt = [&](int row) {
            return static_cast<std::uint64_t>(lines[row].split(QLatin1Char(','))[1].toDouble());
        };
        const std::uint64_t first = numberAt(1);
        for (int row = 2; row < lines.size(); ++row) {
            ASSERT_EQ(numberAt(row), numberAt(row - 1) + 1) << "row " << row;
        }
        EXPECT_EQ(numberAt(static_cast<int>(lines.size()) - 1), sent - 1);
        EXPECT_EQ(recorder->recorders[index + 1].rowsWritten(), sent - first);
    }
}

// The single device's roads never wait for the window either: the device page's curve and the
// refreshing frequency dialog hand their batches to the GUI thread through the same bounded
// queue as the listed controllers. Held three times as long as the SDK's ring lasts, the GUI
// thread leaves the sampling thread reading and recording; the display skips meanwhile and
// comes back once the thread is free. Every sample from the file's first row to the last one
// sent is recorded.
TEST_F(MainWindowLiveData, AHeldGuiThreadDoesNotHoldTheReadingOfTheSingleDevice) {
    constexpr int kSmallRing = 1000;  // about a second of this controller
    constexpr int kDisplayRows = 100;
    constexpr int kDefaultRing = 1048576;
    struct Case {
        const char* road;
        bool frequencyDialog;
    };
    const Case cases[] = {{"device page curve", false}, {"refreshing frequency dialog", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        MainWindowDriver driver;
        ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
        ZRQVMainWindow* window = driver.window();
        widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(0);  // sample number
        window->acquisitionSession().run().setDisplayQueueLimit(kDisplayRows);
        recordFolder("m_recordWidgetSingle");
        auto* recorder = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetSingle");
        ASSERT_NO_FATAL_FAILURE(stopFirstTwoControllers());
        struct RingSize {
            ~RingSize() {
                sdkInstance()->SetDataOutputOff(1);
                sdkInstance()->ResizeRingBuffer(1, kDefaultRing);
            }
        } restoreRing;
        ASSERT_EQ(sdkInstance()->ResizeRingBuffer(1, kSmallRing), ZRQV_SUCCESS);
        ASSERT_EQ(sdkInstance()->ResetSamplingNumber(1), ZRQV_SUCCESS);
        auto* frequency = window->findChild<ZRQVFreqDataDlg*>();
        auto* refresh = widgetOf<QToolButton>(frequency, "m_pTbtnRefreshSpectrum");
        // The newest key the road's display has drawn: the session's running index.
        QCPGraph* shownGraph = c.frequencyDialog
                                   ? widgetOf<QCustomPlot>(frequency, "m_pCpltOriginData")->graph(0)
                                   : curvePlot(window)->graph(0);
        const auto shownKey = [shownGraph] {
            return shownGraph->data()->isEmpty() ? -1.0 : (shownGraph->data()->constEnd() - 1)->key;
        };
        if (c.frequencyDialog) {
            frequency->show();
            QTest::mouseClick(refresh, Qt::LeftButton);
            ASSERT_TRUE(frequency->isRefreshing());
        }
        const std::uint64_t sentBefore = samplesSentByFirstTwo()[0];
        clickRecord(window, "m_recordWidgetSingle");
        const auto rowsSoFar = [&] { return recorder->recorders[0].rowsWritten(); };

        QTest::mouseClick(sampleButton(window), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return rowsSoFar() >= 100 && shownKey() >= 0; }, 15000));
        // The GUI thread does something else, events unprocessed, while the ring overfills.
        const std::uint64_t sentAtHold = samplesSentByFirstTwo()[0];
        const auto overfilled = [&] {
            return samplesSentByFirstTwo()[0] >= sentAtHold + 3 * kSmallRing;
        };
        const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!overfilled() && std::chrono::steady_clock::now() < holdUntil) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(overfilled());
        EXPECT_GT(window->acquisitionSession().run().undisplayedRows(), 0u);
        // Free again, the display draws what is read now.
        const auto readAtRelease = static_cast<double>(rowsSoFar());
        EXPECT_TRUE(waitUntil([&] { return shownKey() >= readAtRelease; }, 15000));
        QTest::mouseClick(sampleButton(window), Qt::LeftButton);
        ASSERT_TRUE(samplingThread(window)->waitUntilStopped(15000));
        processEventsFor(100);
        if (c.frequencyDialog) {
            QTest::mouseClick(refresh, Qt::LeftButton);
            frequency->hide();
        }
        clickRecord(window, "m_recordWidgetSingle");

        if (driver.logText().contains(QStringLiteral("停止数据输出失败"))) {
            GTEST_SKIP() << "an output-off went unanswered on this machine";
        }
        // Sample numbers 0 .. sent - 1 went out; the file holds the tail from its first row on.
        const std::uint64_t sent = samplesSentByFirstTwo()[0] - sentBefore;
        const QStringList lines =
            readLines(QString::fromLocal8Bit(recorder->recorders[0].path().c_str()));
        ASSERT_GT(lines.size(), 100);
        ASSERT_TRUE(lines.first().startsWith(QStringLiteral("时间戳(us),采样编号,")))
            << lines.first().toStdString();
        const auto numberAt = [&](int row) {
            return static_cast<std::uint64_t>(lines[row].split(QLatin1Char(','))[1].toDouble());
        };
        const std::uint64_t first = numberAt(1);
        for (int row = 2; row < lines.size(); ++row) {
            ASSERT_EQ(numberAt(row), numberAt(row - 1) + 1) << "row " << row;
        }
        EXPECT_EQ(numberAt(static_cast<int>(lines.size()) - 1), sent - 1);
        EXPECT_EQ(rowsSoFar(), sent - first);
    }
}

TEST_F(MainWindowLiveData, AcquisitionStartRefusedByOneControllerStopsTheOthersAgain) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    const QString second = driver.panelOfDevice(2)->stateButton()->text();
    // The SDK no longer counts controller 2 as connected, the window still lists it.
    ASSERT_EQ(sdkInstance()->SetConnectionOff(2), ZRQV_SUCCESS);
    {
        driver.takeMessages();
        QTest::mouseClick(acquireButton(window), Qt::LeftButton);
        EXPECT_EQ(driver.messages(),
                  QStringList{QStringLiteral("%1: %2").arg(second, errCodeToString(-9))});
    }
    EXPECT_FALSE(samplingThread(window)->isSampling());
    EXPECT_EQ(acquireButton(window)->text(), QStringLiteral("刷新数据"));
    EXPECT_TRUE(waitUntil([] { return !dataSession().controller(0).streaming(); }, 15000));
}

TEST_F(MainWindowLiveData, AStopTheControllerRefusesStillStopsAndIsLogged) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
    ZRQVMainWindow* window = driver.window();
    const QString second = driver.panelOfDevice(2)->stateButton()->text();
    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    ASSERT_TRUE(samplingThread(window)->isSampling());
    zrqvsim::CommandFault refuse;
    refuse.status = 2;
    dataSession().controller(1).setFault(0x0E03, refuse);

    QTest::mouseClick(acquireButton(window), Qt::LeftButton);
    dataSession().controller(1).clearFaults();
    EXPECT_FALSE(samplingThread(window)->isSampling());
    EXPECT_EQ(acquireButton(window)->text(), QStringLiteral("刷新数据"));
    EXPECT_TRUE(driver.logText().contains(second + QStringLiteral("停止数据输出失败：")))
        << driver.logText().toStdString();
    EXPECT_TRUE(waitUntil([] { return !dataSession().controller(0).streaming(); }, 15000));
    sdkInstance()->SetDataOutputOff(2);
}

TEST_F(MainWindowLiveData, AStreamAlreadyOnIsNoReasonToRefuseTheStart) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ASSERT_EQ(sdkInstance()->SetDataOutputOn(1), ZRQV_SUCCESS);
    QTest::mouseClick(sampleButton(driver.window()), Qt::LeftButton);
    EXPECT_TRUE(samplingThread(driver.window())->isSampling());
    QCPGraph* position1 = curvePlot(driver.window())->graph(1);
    widgetOf<QComboBox>(driver.window(), "m_pCbxDataType")->setCurrentIndex(1);
    EXPECT_TRUE(waitUntil([&] { return position1->dataCount() > 0; }, 15000));
    QTest::mouseClick(sampleButton(driver.window()), Qt::LeftButton);
}

// The frequency dialog is a display: it takes the curve's batches while it refreshes, and the
// recording and the statistics still get every one.
TEST_F(MainWindowLiveData, WhileTheFrequencyDialogRefreshesTheCurveWaitsAndNothingIsLost) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ZRQVMainWindow* window = driver.window();
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(0);
    auto* frequency = window->findChild<ZRQVFreqDataDlg*>();
    frequency->show();
    QTest::mouseClick(widgetOf<QToolButton>(frequency, "m_pTbtnRefreshSpectrum"), Qt::LeftButton);
    ASSERT_TRUE(frequency->isRefreshing());
    const QString folder = recordFolder("m_recordWidgetSingle");
    clickRecord(window, "m_recordWidgetSingle");
    window->onSwitchIntervalStatisticState();

    // From a thread: the dialog hands the batch on to its own redraw and waits for it.
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        window->onReceiveData(batchOf({{0, 1000}, {1, 7}, {2, 1.5}, {0, 2000}, {1, 8}, {2, 1.6}}),
                              6);
        fed = true;
    });
    const bool finished = waitUntil([&] { return fed.load(); }, 10000);
    feeder.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(curvePlot(window)->graph(0)->dataCount(), 0);
    EXPECT_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxSampleNum2")->text(),
              QStringLiteral("NoData"));

    QTest::mouseClick(widgetOf<QToolButton>(frequency, "m_pTbtnRefreshSpectrum"), Qt::LeftButton);
    frequency->hide();
    // The running index went on: the next batch is drawn after the two samples.
    window->onReceiveData(batchOf({{0, 3000}, {1, 9}, {2, 1.7}}), 3);
    EXPECT_EQ(keysOf(curvePlot(window)->graph(0)), QVector<double>{2});
    clickRecord(window, "m_recordWidgetSingle");
    driver.takeMessages();
    window->onSwitchIntervalStatisticState();
    ASSERT_EQ(driver.messages().size(), 1);
    EXPECT_TRUE(driver.messages().first().contains(QStringLiteral("数据量为3")))
        << driver.messages().first().toStdString();
    const QStringList files = csvFilesIn(folder);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = readLines(files.first());
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    for (int row = 1; row < lines.size(); ++row) {
        EXPECT_EQ(lines[row].split(QLatin1Char(','))[1].toDouble(), 6 + row) << "row " << row;
    }
}

TEST_F(MainWindowLiveData, ARecordingKeepsEveryRowOfTheStreamWhileTheFrequencyDialogRefreshes) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ZRQVMainWindow* window = driver.window();
    const QString folder = recordFolder("m_recordWidgetSingle");
    clickRecord(window, "m_recordWidgetSingle");
    auto* recorder = widgetOf<KVDataFileRecordWidget>(window, "m_recordWidgetSingle");
    const auto recordedRows = [recorder] { return recorder->recorders[0].rowsWritten(); };
    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return recordedRows() >= 100; }, 15000));

    // The dialog runs modal: the operator's steps run inside its event loop.
    auto* frequency = window->findChild<ZRQVFreqDataDlg*>();
    auto* refresh = widgetOf<QToolButton>(frequency, "m_pTbtnRefreshSpectrum");
    bool refreshed = false;
    bool recordedMeanwhile = false;
    QTimer::singleShot(0, frequency, [&] {
        QTest::mouseClick(refresh, Qt::LeftButton);
        refreshed = frequency->isRefreshing();
        const std::uint64_t rowsBefore = recordedRows();
        recordedMeanwhile = waitUntil([&] { return recordedRows() >= rowsBefore + 1000; }, 15000);
        QTest::mouseClick(refresh, Qt::LeftButton);
        frequency->reject();
    });
    QTest::mouseClick(widgetOf<QAbstractButton>(window, "m_pBtnOpenFreqDataDlg"), Qt::LeftButton);
    EXPECT_TRUE(refreshed);
    EXPECT_TRUE(recordedMeanwhile);

    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    ASSERT_TRUE(samplingThread(window)->waitUntilStopped(15000));
    processEventsFor(50);
    clickRecord(window, "m_recordWidgetSingle");
    const QStringList files = csvFilesIn(folder);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = readLines(files.first());
    ASSERT_GT(lines.size(), 1100);
    for (int row = 2; row < lines.size(); ++row) {
        ASSERT_EQ(lines[row].split(QLatin1Char(','))[1].toDouble(),
                  lines[row - 1].split(QLatin1Char(','))[1].toDouble() + 1)
            << "row " << row;
    }
}

TEST_F(MainWindowLiveData, MathProbesArePairedInArrivalOrder) {
    struct Batch {
        int deviceId;
        QVector<double> positions;
    };
    struct Case {
        const char* what;
        int sign1;  // index of m_pCbxMathSign1: 0 "+", 1 "-"
        int sign2;
        double offset;
        QVector<Batch> batches;
        QVector<double> probe1, probe2, results;  // graph values of the three MATH plots
    };
    // Probe 1 is device 1, probe 2 device 2; device 3 is no probe.
    const QVector<double> early = [] {
        QVector<double> values;
        for (int i = 0; i < 150; ++i) {
            values << i;
        }
        return values;
    }();
    const Case cases[] = {
        {"probe 2 first, its surplus waits",
         0,
         0,
         0.5,
         {{2, {1, 2, 3}}, {3, {100}}, {1, {10, 20}}},
         {10, 20},
         {1, 2},
         {11.5, 22.5}},
        {"first sign belongs to probe 1", 1, 0, 0.0, {{1, {10}}, {2, {4}}}, {10}, {4}, {-6}},
        {"second sign belongs to probe 2",
         0,
         1,
         1.0,
         {{2, {4, 5}}, {1, {10, 30}}},
         {10, 30},
         {4, 5},
         {7, 26}},
        {"values beyond the display range are dropped unpaired",
         0,
         0,
         0.0,
         {{2, early}, {1, {1000}}},
         {1000},
         {50},
         {1050}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowDriver driver;
        ZRQVMainWindow* window = driver.window();
        // The pair and the set-up as the session holds them once probe 1 accepted them.
        pairProbes(window, 1, 2);
        window->acquisitionSession().setMathSetUp({c.sign1, c.sign2, c.offset, false});
        currentDevice()->mathMode = 1;
        widgetOf<QStackedWidget>(window, "m_pStkWdGraph")->setCurrentIndex(1);
        widgetOf<QDoubleSpinBox>(window, "m_pSbxDisplayRange")->setValue(100);
        // Both probes linked and in a run, as the session holds them while it combines.
        ControllerStateModel& states = window->acquisitionSession().states();
        states.setLinkedControllers({{1, QStringLiteral("1")}, {2, QStringLiteral("2")}});
        states.runStarted({1, 2});

        // From a thread, as the sampling thread hands them over.
        std::atomic<bool> fed{false};
        std::thread feeder([&] {
            for (const Batch& batch : c.batches) {
                QVector<ZRQV_DataNode> nodes;
                for (double value : batch.positions) {
                    nodes.append(ZRQV_DataNode{2, value});
                }
                window->onReceiveDeviceData(batch.deviceId, nodes, nodes.size());
            }
            fed = true;
        });
        const bool finished = waitUntil([&] { return fed.load(); }, 10000);
        feeder.join();
        ASSERT_TRUE(finished);
        // The last hand-over may wait for the GUI thread yet.
        QCoreApplication::processEvents();

        const QVector<QCustomPlot*> plots = {widgetOf<QCustomPlot>(window, "m_pCpltPrimeData"),
                                             widgetOf<QCustomPlot>(window, "m_pCpltMinorData"),
                                             widgetOf<QCustomPlot>(window, "m_pCpltMathData")};
        EXPECT_EQ(valuesOf(plots[0]->graph(0)), c.probe1);
        EXPECT_EQ(valuesOf(plots[1]->graph(0)), c.probe2);
        EXPECT_EQ(valuesOf(plots[2]->graph(0)), c.results);
        EXPECT_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxRealTimeDataMath")->value(),
                  c.results.last());
        EXPECT_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxRealTimeDataPrime")->value(),
                  c.probe1.last());
        currentDevice()->mathMode = 0;
    }
}

TEST_F(MainWindowLiveData, OnTheMathPageSamplingFollowsThePairingMode) {
    {
        SCOPED_TRACE("probes measured apart: every connected controller streams");
        MainWindowDriver driver;
        ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1, 2}));
        ZRQVMainWindow* window = driver.window();
        auto* pairing = window->findChild<ZRQVMathDeviceSelectDlg*>();
        widgetOf<QCheckBox>(pairing, "m_pKbxSyncMeasure")->setChecked(false);
        pairProbes(window, 1, 2);
        widgetOf<QStackedWidget>(window, "m_pStkWdGraph")->setCurrentIndex(1);
        currentDevice()->mathMode = 1;
        QTest::mouseClick(sampleButton(window), Qt::LeftButton);
        EXPECT_TRUE(samplingThread(window)->isSampling());
        EXPECT_EQ(samplingThread(window)->sampleMode(), 1);
        EXPECT_EQ(sampleButton(window)->text(), QStringLiteral("停止刷新"));
        EXPECT_TRUE(waitUntil(
            [] {
                return dataSession().controller(0).streaming() &&
                       dataSession().controller(1).streaming();
            },
            15000));
        QTest::mouseClick(sampleButton(window), Qt::LeftButton);
        EXPECT_FALSE(samplingThread(window)->isSampling());
        EXPECT_EQ(sampleButton(window)->text(), QStringLiteral("刷新数据"));
        EXPECT_TRUE(waitUntil(
            [] {
                return !dataSession().controller(0).streaming() &&
                       !dataSession().controller(1).streaming();
            },
            15000));
        currentDevice()->mathMode = 0;
    }
    {
        SCOPED_TRACE("probes measured in sync: probe 1 streams all three values");
        MainWindowDriver driver;
        ZRQVMainWindow* window = driver.window();
        auto* pairing = window->findChild<ZRQVMathDeviceSelectDlg*>();
        widgetOf<QCheckBox>(pairing, "m_pKbxSyncMeasure")->setChecked(true);
        ASSERT_TRUE(pairing->isSyncMeasure());
        widgetOf<QStackedWidget>(window, "m_pStkWdGraph")->setCurrentIndex(1);
        currentDevice()->mathMode = 1;
        pairProbes(window, 1, 2);
        streamAsCurrent(window, 1);
        window->onReceiveData(batchOf({{2, 1.0}, {3, 2.0}, {4, 0.5}, {2, 1.1}, {3, 2.1}, {4, 0.6}}),
                              6);
        struct Case {
            const char* plot;
            const char* box;
            QVector<double> values;
        };
        const Case cases[] = {
            {"m_pCpltPrimeData", "m_pSbxRealTimeDataPrime", {1.0, 1.1}},
            {"m_pCpltMinorData", "m_pSbxRealTimeDataMinor", {2.0, 2.1}},
            {"m_pCpltMathData", "m_pSbxRealTimeDataMath", {0.5, 0.6}},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(valuesOf(widgetOf<QCustomPlot>(window, c.plot)->graph(0)), c.values)
                << c.plot;
            EXPECT_DOUBLE_EQ(widgetOf<QDoubleSpinBox>(window, c.box)->value(), c.values.last())
                << c.box;
        }
        // The curve page's plot is left alone meanwhile.
        EXPECT_EQ(curvePlot(window)->graph(1)->dataCount(), 0);
        widgetOf<QCheckBox>(pairing, "m_pKbxSyncMeasure")->setChecked(false);
        currentDevice()->mathMode = 0;
    }
}

// Measuring in sync, probe 2's value is probe 1's position 2. A run whose batches never carry it
// (the pairing dropped it, and said so) says nothing at its start, however often it starts, and a
// batch or two without it is no stop. Once it came and the model says it stopped coming (the
// session's watch, after a while without it), the stop is said once, its return once, and the
// next stop again.
TEST_F(MainWindowLiveData, Probe2IsSaidToHaveStoppedOnlyAfterItCameAndAgainWhenItComesBack) {
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    ControllerStateModel& states = window->acquisitionSession().states();
    auto* pairing = window->findChild<ZRQVMathDeviceSelectDlg*>();
    widgetOf<QCheckBox>(pairing, "m_pKbxSyncMeasure")->setChecked(true);
    widgetOf<QStackedWidget>(window, "m_pStkWdGraph")->setCurrentIndex(1);
    currentDevice()->mathMode = 1;
    pairProbes(window, 1, 2);
    constexpr quint16 kProbe2 = 1u << 3;
    const auto lines = [&](const char* text) {
        return driver.logText().count(QString::fromUtf8(text));
    };
    const auto probe2Box = [&] {
        return widgetOf<QDoubleSpinBox>(window, "m_pSbxRealTimeDataMinor")->text();
    };
    const auto feed = [&](bool withProbe2) {
        QVector<ZRQV_DataNode> nodes = {{2, 1.0}, {4, 0.5}};
        if (withProbe2) {
            nodes.append({3, 2.0});
        }
        window->onReceiveData(nodes, nodes.size());
    };
    for (int start = 0; start < 3; ++start) {
        streamAsCurrent(window, 1);
        feed(false);
        feed(false);
        states.noteChannelsSilent(1, kProbe2);
    }
    EXPECT_EQ(lines("的数值已停止送来"), 0) << driver.logText().toStdString();
    EXPECT_EQ(probe2Box(), QStringLiteral("NoData"));

    feed(true);
    EXPECT_NE(probe2Box(), QStringLiteral("NoData"));
    feed(false);
    EXPECT_NE(probe2Box(), QStringLiteral("NoData")) << "a batch without it is no stop";
    EXPECT_EQ(lines("的数值已停止送来"), 0);
    states.noteChannelsSilent(1, kProbe2);
    states.noteChannelsSilent(1, kProbe2);
    EXPECT_EQ(lines("的数值已停止送来"), 1) << driver.logText().toStdString();
    EXPECT_EQ(probe2Box(), QStringLiteral("NoData"));
    feed(true);
    feed(true);
    EXPECT_EQ(lines("的数值已恢复送来"), 1) << driver.logText().toStdString();
    EXPECT_NE(probe2Box(), QStringLiteral("NoData"));
    states.noteChannelsSilent(1, kProbe2);
    EXPECT_EQ(lines("的数值已停止送来"), 2) << driver.logText().toStdString();
    widgetOf<QCheckBox>(pairing, "m_pKbxSyncMeasure")->setChecked(false);
    currentDevice()->mathMode = 0;
}

TEST_F(MainWindowLiveData, ReadoutsShowTheLastValueOfEachChannel) {
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    streamAsCurrent(window, 1);
    window->onReceiveData(batchOf({{0, 2400000},
                                   {1, 41},
                                   {2, 1.25},
                                   {7, 2},
                                   {13, 36.5},
                                   {0, 2500000},
                                   {1, 42},
                                   {2, 1.5},
                                   {7, 1},
                                   {13, 37.0},
                                   {99, 5}}),
                          11);
    struct Case {
        const char* box;
        double value;
    };
    const Case cases[] = {
        {"m_pSbxTimeStamp", 2.5}, {"m_pSbxSampleNum2", 42}, {"m_pSbxDist1", 1.5},
        {"m_pSbxComparer1", 1},   {"m_pSbxComparer2", 0},   {"m_pSbxTemp", 37.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(widgetOf<QDoubleSpinBox>(window, c.box)->value(), c.value) << c.box;
    }
    // A batch without a channel is no stop of it; once the channel stopped coming (the session's
    // watch says so after a while), its readout says so instead of showing its last value as
    // live.
    window->onReceiveData(batchOf({{1, 43}, {7, 3}}), 2);
    EXPECT_DOUBLE_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxDist1")->value(), 1.5);
    window->acquisitionSession().states().noteChannelsSilent(1, (1u << 0) | (1u << 2));
    EXPECT_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxDist1")->text(), QStringLiteral("NoData"));
    EXPECT_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxTimeStamp")->text(),
              QStringLiteral("NoData"));
    EXPECT_DOUBLE_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxSampleNum2")->value(), 43);
    EXPECT_DOUBLE_EQ(widgetOf<QDoubleSpinBox>(window, "m_pSbxComparer2")->value(), 1);
}

TEST_F(MainWindowLiveData, CurveStatisticsLeaveTheInvalidReadingOut) {
    MainWindowDriver driver;
    ZRQVMainWindow* window = driver.window();
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(1);  // position 1
    streamAsCurrent(window, 1);
    QSignalSpy statistics(window, &ZRQVMainWindow::changeDataStatisticWidget);
    window->onReceiveData(
        batchOf({{2, 1.0}, {2, ZRQVMainWindow::kInvalidReading}, {2, 3.0}, {2, 2.0}}), 4);
    ASSERT_FALSE(statistics.isEmpty());
    // {peak-to-peak, mean, maximum, minimum}
    EXPECT_EQ(statistics.last().first().value<QVector<double>>(),
              (QVector<double>{2.0, 2.0, 3.0, 1.0}));
}

TEST_F(MainWindowLiveData, ClearingWaitsForTheNextRedrawOnlyWhileSampling) {
    MainWindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.connectDevices({1}));
    ZRQVMainWindow* window = driver.window();
    widgetOf<QComboBox>(window, "m_pCbxDataType")->setCurrentIndex(0);
    QCustomPlot* plot = curvePlot(window);
    auto* clear = widgetOf<QToolButton>(window, "m_pTbtnClearDisplay");
    const auto labels = [plot] {
        return qSharedPointerDynamicCast<QCPAxisTickerText>(plot->xAxis->ticker())->ticks().size();
    };

    window->onReceiveData(sampleNumbers(0, 5000), 5000);
    ASSERT_EQ(plot->graph(0)->dataCount(), 5000);
    ASSERT_GT(labels(), 0);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(plot->graph(0)->dataCount(), 0);
    EXPECT_EQ(labels(), 0);

    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return plot->graph(0)->dataCount() >= 200; }, 15000));
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_GE(plot->graph(0)->dataCount(), 200);
    EXPECT_TRUE(window->plotClearRegistry()[plot]);
    EXPECT_TRUE(waitUntil([&] { return !window->plotClearRegistry()[plot]; }, 15000));
    EXPECT_LT(plot->graph(0)->dataCount(), 200);
    QTest::mouseClick(sampleButton(window), Qt::LeftButton);
}

TEST(SampleGapWatch, CountsTheSamplesBetweenNumbersAndNothingForStepsBackOrRepeats) {
    constexpr double kLast = SampleGapWatch::kNumberModulus - 1;
    struct Case {
        const char* what;
        QList<QList<double>> batches;
        quint64 missing;
    };
    const Case cases[] = {
        {"consecutive numbers across batches", {{5, 6, 7}, {8, 9}}, 0},
        {"the first number of a run starts the count", {{1000, 1001}}, 0},
        {"a hole inside a batch and one between batches", {{1, 2, 5}, {6, 10}}, 5},
        {"a repeated number", {{3, 3, 4}}, 0},
        {"numbers reset to 0", {{5000, 5001, 0, 1}}, 0},
        {"the counter wraps", {{kLast - 1, kLast, 0, 1}}, 0},
        {"a hole across the wrap", {{kLast - 1, 2}}, 3},
        {"after a step back the count goes on from there", {{50, 10, 13}}, 2},
        {"numbers outside the counter are passed over", {{1, -4, 1e12, 2}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleGapWatch watch;
        for (const QList<double>& batch : c.batches) {
            watch.add(batch, 0);
        }
        EXPECT_EQ(watch.missingSinceReport(), c.missing);
    }
}

TEST(SampleGapWatch, ReportsAtMostOnceAnIntervalWithEverythingSinceTheLastReport) {
    SampleGapWatch watch;
    EXPECT_EQ(watch.takeReport(0, 1000), 0u);  // nothing missing, nothing to say
    watch.add({1, 4}, 0);
    EXPECT_EQ(watch.takeReport(10, 1000), 2u);  // the first report comes at once
    watch.add({6}, 400);
    EXPECT_EQ(watch.takeReport(500, 1000), 0u);
    watch.add({9}, 900);
    EXPECT_EQ(watch.takeReport(1009, 1000), 0u);
    EXPECT_EQ(watch.takeReport(1010, 1000), 3u);
    EXPECT_EQ(watch.takeReport(5000, 1000), 0u);
    // A new run keeps what is still to be reported.
    watch.add({12}, 4900);
    watch.restart();
    watch.add({100, 101}, 4950);
    EXPECT_EQ(watch.takeReport(5000, 1000), 2u);
}

TEST(CurveOperations, TrimKeepsTheNewestPointsAndRescaleFramesTheRecentOnes) {
    QCustomPlot plot;
    QCPGraph* graph = plot.addGraph();
    const auto fill = [graph](const QVector<double>& values) {
        graph->data()->clear();
        ZRQVMainWindow::appendGraphValues(graph, 100, values);
    };
    QVector<double> twenty;
    for (int i = 0; i < 20; ++i) {
        twenty << i;
    }
    struct TrimCase {
        int keep;
        QVector<double> keys;
    };
    const TrimCase trims[] = {
        {15, {105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119}},
        {25,
         [] {
             QVector<double> keys;
             for (int i = 0; i < 20; ++i) {
                 keys << 100 + i;
             }
             return keys;
         }()},
        {0, {}},
    };
    for (const TrimCase& c : trims) {
        fill(twenty);
        ZRQVMainWindow::trimGraph(graph, c.keep);
        EXPECT_EQ(keysOf(graph), c.keys) << c.keep;
    }

    struct RescaleCase {
        QVector<double> values;
        int count;
        double lower, upper;
    };
    const RescaleCase rescales[] = {
        {{3, 3, 3}, 10, 2.9, 3.1},
        {{1, 4}, 10, -2, 7},
        {{100, 1, 4}, 2, -2, 7},       // only the last two
        {{100, 1, 4}, 100, -98, 199},  // all of them
        {{5}, 10, -1, 1},              // fewer than two points: unchanged
    };
    for (const RescaleCase& c : rescales) {
        fill(c.values);
        plot.yAxis->setRange(-1, 1);
        ZRQVMainWindow::rescaleValueAxisRecent(&plot, c.count, 0, 1, 1.0);
        EXPECT_NEAR(plot.yAxis->range().lower, c.lower, 1e-9) << c.values.size();
        EXPECT_NEAR(plot.yAxis->range().upper, c.upper, 1e-9) << c.values.size();
    }
    fill({100, 1, 4});
    ZRQVMainWindow::rescaleValueAxis(&plot, 0, 1, 1.0);
    EXPECT_NEAR(plot.yAxis->range().lower, -98, 1e-9);
}

}  // namespace
