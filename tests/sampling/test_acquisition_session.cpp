// The acquisition session without the window: batches fed as the sampling thread feeds them,
// and what the session makes of them for the recorders, the display, the frequency view, the
// save tables, the statistics, the sample-gap report and the sub-windows of listed devices.

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "RecordingFiles.h"
#include "ZRQVAcquisitionSession.h"

namespace {

constexpr int kTimeChannel = 0;
constexpr int kNumberChannel = 1;
constexpr int kPositionChannel = 2;

// rows samples of the channels time, sample number and position, numbered from firstNumber:
// time 10 us a sample, position = number / 2.
QVector<ZRQV_DataNode> samples(int firstNumber, int rows) {
    QVector<ZRQV_DataNode> nodes;
    for (int i = 0; i < rows; ++i) {
        const double number = firstNumber + i;
        nodes.append({kTimeChannel, number * 10.0});
        nodes.append({kNumberChannel, number});
        nodes.append({kPositionChannel, number / 2});
    }
    return nodes;
}

// The sampling thread hands over its whole buffer: nodes past count are not the batch's.
QVector<ZRQV_DataNode> withStaleTail(QVector<ZRQV_DataNode> nodes) {
    nodes.append({kPositionChannel, -999.0});
    return nodes;
}

}  // namespace

// A read becomes one column per channel in arrival order, whatever the layout of its nodes:
// whole samples in a fixed channel order, a changed order, a sample cut short at the end, a
// channel twice in a sample, and channels outside 0..13, which are left out. Each column holds
// its values and no spare room.
TEST(DataBatchColumns, EveryLayoutOfNodesGivesTheColumnsInArrivalOrder) {
    using Columns = std::map<int, std::vector<double>>;
    struct Case {
        const char* name;
        std::vector<ZRQV_DataNode> nodes;
        Columns expected;
    };
    std::vector<Case> cases = {
        {"none", {}, {}},
        {"one node", {{3, 1.5}}, {{3, {1.5}}}},
        {"whole samples",
         {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {1, 5}, {2, 6}},
         {{0, {1, 4}}, {1, {2, 5}}, {2, {3, 6}}}},
        {"order changes", {{0, 1}, {1, 2}, {1, 3}, {0, 4}}, {{0, {1, 4}}, {1, {2, 3}}}},
        {"last sample cut", {{0, 1}, {1, 2}, {0, 3}}, {{0, {1, 3}}, {1, {2}}}},
        {"channel twice",
         {{5, 1}, {5, 2}, {6, 3}, {5, 4}, {5, 5}, {6, 6}},
         {{5, {1, 2, 4, 5}}, {6, {3, 6}}}},
        {"outside 0..13", {{0, 1}, {14, 2}, {0, 3}, {14, 4}, {-1, 5}}, {{0, {1, 3}}}},
    };
    // One sample of all fourteen channels, starting with the last.
    Case allFourteen{"all fourteen", {}, {}};
    for (int i = 0; i < ZRQVDataBatch::kChannels; ++i) {
        const int channel = (i + ZRQVDataBatch::kChannels - 1) % ZRQVDataBatch::kChannels;
        const double value = channel + 1;
        allFourteen.nodes.push_back({channel, value});
        allFourteen.expected[channel] = {value};
    }
    cases.push_back(allFourteen);
    for (const Case& c : cases) {
        const auto columns =
            ZRQVDataBatch::columnsOf(c.nodes.data(), static_cast<int>(c.nodes.size()));
        Columns got;
        for (int channel = 0; channel < ZRQVDataBatch::kChannels; ++channel) {
            const QVector<double>& column = (*columns)[channel];
            if (!column.isEmpty()) {
                got[channel] = std::vector<double>(column.cbegin(), column.cend());
            }
            // The save tables keep the columns for seconds: no room beyond the values.
            EXPECT_EQ(column.capacity(), column.size()) << c.name << ", channel " << channel;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(AcquisitionSessionSingleDevice,
     EveryBatchReachesRecorderTablesAndIndexesWhileTheDisplayMaySkip) {
    ZRQVAcquisitionSession session;
    RecordingFiles recorder({0});
    session.run().setSingleDeviceRecorder(recorder.recorder());
    std::vector<ZRQVDataBatch> shown;
    QObject::connect(&session, &ZRQVAcquisitionSession::singleBatchReady, &session,
                     [&](const ZRQVDataBatch& batch) { shown.push_back(batch); });
    session.run().startSingleDeviceRun();

    // The first batch is drawn and its redraw stays pending; meanwhile ten more are not drawn,
    // the eleventh is drawn anyway.
    constexpr int kRows = 5;
    for (int b = 0; b < 12; ++b) {
        session.run().receiveSingleDeviceData(3, withStaleTail(samples(b * kRows, kRows)),
                                              3 * kRows);
    }
    EXPECT_TRUE(session.run().isRedrawPending());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].node.startIndex, 0u);
    EXPECT_EQ(shown[1].node.startIndex, 11u * kRows);
    EXPECT_EQ(shown[1].column(kNumberChannel).first(), 55.0);
    EXPECT_DOUBLE_EQ(shown[1].node.lastTime, 59 * 10.0 * 1e-6);
    EXPECT_EQ(session.run().undisplayedRows(), 10u * kRows);

    // The recorder and the save table had every batch, without the buffer's stale tail.
    EXPECT_EQ(recorder.batchesFed(), 12);
    recorder.close();
    const std::vector<double> recorded = recorder.field(0, kNumberChannel);
    ASSERT_EQ(recorded.size(), 12u * kRows);
    for (std::size_t row = 0; row < recorded.size(); ++row) {
        ASSERT_EQ(recorded[row], static_cast<double>(row)) << row;
    }
    EXPECT_EQ(recorder.field(0, kPositionChannel).back(), 29.5);
    const SampleTable saved = session.run().singleDeviceTable().toSampleTable();
    EXPECT_EQ(session.run().singleDeviceTable().rowCount(), 12u * kRows);
    EXPECT_EQ(saved.groups().at(0).at(kNumberChannel).last(), 59.0);
    EXPECT_EQ(saved.groups().at(0).at(kPositionChannel).last(), 29.5);

    // A new run starts the table and the index afresh.
    session.run().setRedrawPending(false);
    session.run().startSingleDeviceRun();
    EXPECT_EQ(session.run().singleDeviceTable().rowCount(), 0u);
    session.run().receiveSingleDeviceData(3, samples(0, 2), 6);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].node.startIndex, 0u);
}

// From the sampling thread while the GUI thread processes no events (it is held elsewhere): the
// first batch waits a moment for its redraw, then the thread reads on. The display skips while
// that redraw is pending, and draws every eleventh batch once the GUI thread is free; the
// recorder and the save table have had every batch by then.
TEST(AcquisitionSessionSingleDevice, AHeldGuiThreadHoldsNeitherTheSamplingThreadNorTheRecording) {
    ZRQVAcquisitionSession session;
    RecordingFiles recorder({0});
    session.run().setSingleDeviceRecorder(recorder.recorder());
    std::vector<double> firstNumbers;
    QObject::connect(&session, &ZRQVAcquisitionSession::singleBatchReady, &session,
                     [&](const ZRQVDataBatch& batch) {
                         firstNumbers.push_back(batch.column(kNumberChannel).first());
                         session.run().setRedrawPending(false);
                     });
    session.run().startSingleDeviceRun();
    constexpr int kRows = 4;
    constexpr int kBatches = 30;
    std::thread sampling([&] {
        for (int b = 0; b < kBatches; ++b) {
            session.run().receiveSingleDeviceData(1, samples(b * kRows, kRows), 3 * kRows);
        }
    });
    sampling.join();
    EXPECT_TRUE(firstNumbers.empty());
    EXPECT_EQ(recorder.batchesFed(), kBatches);
    EXPECT_EQ(session.run().singleDeviceTable().rowCount(), static_cast<quint64>(kBatches * kRows));
    EXPECT_EQ(session.run().undisplayedRows(), static_cast<quint64>((kBatches - 3) * kRows));

    session.run().takeWaitingDeviceData();
    EXPECT_EQ(firstNumbers, std::vector<double>({0.0, 11.0 * kRows, 22.0 * kRows}));
    EXPECT_FALSE(session.run().isRedrawPending());
    recorder.close();
    const std::vector<double> recorded = recorder.field(0, kNumberChannel);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kBatches * kRows));
    for (std::size_t row = 0; row < recorded.size(); ++row) {
        ASSERT_EQ(recorded[row], static_cast<double>(row)) << row;
    }
}

TEST(AcquisitionSessionSingleDevice, TheSaveTableKeepsItsNewestRowsAndACopyStaysAsTaken) {
    ZRQVAcquisitionSession session;
    const int rows = AcquisitionRun::kSaveTableMaxRows / 2 + 10;
    session.run().receiveSingleDeviceData(1, samples(0, rows), 3 * rows);
    const ZRQVSaveTable taken = session.run().singleDeviceTable();
    session.run().receiveSingleDeviceData(1, samples(rows, rows), 3 * rows);
    EXPECT_EQ(taken.rowCount(), static_cast<quint64>(rows));
    const ZRQVSaveTable now = session.run().singleDeviceTable();
    EXPECT_EQ(now.rowCount(), static_cast<quint64>(AcquisitionRun::kSaveTableMaxRows));
    EXPECT_EQ(now.toSampleTable().groups().at(0).at(kNumberChannel).first(),
              2.0 * rows - AcquisitionRun::kSaveTableMaxRows);
}

TEST(AcquisitionSessionSingleDevice, TheRefreshingFrequencyViewTakesTheBatchesInsteadOfTheDisplay) {
    ZRQVAcquisitionSession session;
    bool refreshing = true;
    session.run().setFrequencyViewRefreshing([&] { return refreshing; });
    std::vector<ZRQVDataBatch> forFrequency;
    int redrawRequests = 0;
    QObject::connect(
        &session, &ZRQVAcquisitionSession::frequencyBatchReady, &session,
        [&](const ZRQVDataBatch& batch) { forFrequency.push_back(batch); }, Qt::DirectConnection);
    QObject::connect(
        &session, &ZRQVAcquisitionSession::singleBatchReady, &session, [&] { ++redrawRequests; },
        Qt::DirectConnection);
    session.run().setRedrawPending(true);
    for (int b = 0; b < 3; ++b) {
        session.run().receiveSingleDeviceData(1, samples(b * 4, 4), 12);
    }
    ASSERT_EQ(forFrequency.size(), 3u);
    EXPECT_EQ(forFrequency[2].node.startIndex, 8u);
    EXPECT_EQ(forFrequency[2].column(kPositionChannel), QVector<double>({4, 4.5, 5, 5.5}));
    EXPECT_EQ(redrawRequests, 0);
    EXPECT_FALSE(session.run().isRedrawPending());
    EXPECT_EQ(session.run().singleDeviceTable().rowCount(), 12u);

    refreshing = false;
    session.run().receiveSingleDeviceData(1, samples(12, 4), 12);
    EXPECT_EQ(redrawRequests, 1);
}

TEST(AcquisitionSession, IntervalStatisticsSeeTheirChannelFromStartToStop) {
    ZRQVAcquisitionSession session;
    session.run().receiveSingleDeviceData(1, samples(0, 10), 30);  // before the start: not counted
    session.run().startIntervalStatistics(kPositionChannel);
    EXPECT_TRUE(session.run().intervalStatisticsRunning());
    session.run().receiveSingleDeviceData(1, samples(10, 10), 30);
    session.run().addIntervalValues({100.0});  // a MATH result
    const StatisticsAccumulator seen = session.run().stopIntervalStatistics();
    EXPECT_FALSE(session.run().intervalStatisticsRunning());
    EXPECT_EQ(seen.count, 11u);
    EXPECT_EQ(seen.minimum, 5.0);
    EXPECT_EQ(seen.maximum, 100.0);
    session.run().receiveSingleDeviceData(1, samples(20, 10), 30);
    EXPECT_EQ(session.run().stopIntervalStatistics().count, 0u);
}

TEST(AcquisitionSession, MissingSampleNumbersAreReportedPerControllerAndARunStartsAfresh) {
    ZRQVAcquisitionSession session;
    std::vector<std::pair<int, quint64>> reports;
    QObject::connect(&session, &ZRQVAcquisitionSession::samplesMissing, &session,
                     [&](int device, quint64 count) {
                         reports.push_back({device, count});
                     });
    session.run().receiveSingleDeviceData(1, samples(0, 5), 15);
    session.run().receiveSingleDeviceData(1, samples(8, 5), 15);  // 5, 6, 7 missing
    session.run().receiveDeviceData(2, samples(100, 3), 9);       // GUI thread: shown at once
    session.run().receiveDeviceData(2, samples(104, 3), 9);       // 103 missing
    session.watches().reportSampleGaps();
    ASSERT_EQ(reports.size(), 2u);
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports[0], std::make_pair(1, quint64{3}));
    EXPECT_EQ(reports[1], std::make_pair(2, quint64{1}));

    // After a restart the next number starts the count: no gap to the previous run's end.
    reports.clear();
    session.watches().restartSampleGapWatches();
    session.run().receiveSingleDeviceData(1, samples(500, 5), 15);
    session.watches().reportSampleGaps();
    EXPECT_TRUE(reports.empty());
}

TEST(AcquisitionSessionListedDevices, BatchesFromTheSamplingThreadReachTheGuiThreadInOrder) {
    ZRQVAcquisitionSession session;
    RecordingFiles recorder({4, 5});
    session.run().setDeviceRecorder(recorder.recorder());
    struct Seen {
        int device;
        quint64 startIndex;
        double firstNumber;
        bool onGui;
    };
    std::vector<Seen> seen;
    QObject::connect(&session, &ZRQVAcquisitionSession::deviceBatchReady, &session,
                     [&](const ZRQVDataBatch& batch) {
                         seen.push_back({batch.deviceId, batch.node.startIndex,
                                         batch.column(kNumberChannel).first(),
                                         QThread::currentThread() == session.thread()});
                     });
    session.run().startDeviceRun({4, 5});

    constexpr int kBatches = 40;
    constexpr int kRows = 7;
    std::atomic<bool> done{false};
    std::thread sampling([&] {
        for (int b = 0; b < kBatches; ++b) {
            for (const int device : {4, 5}) {
                session.run().receiveDeviceData(device, withStaleTail(samples(b * kRows, kRows)),
                                                3 * kRows);
            }
        }
        done = true;
    });
    const bool finished =
        waitUntil([&] { return done.load() && seen.size() == 2 * kBatches; }, 15000);
    sampling.join();
    ASSERT_TRUE(finished);
    for (int b = 0; b < kBatches; ++b) {
        for (int d = 0; d < 2; ++d) {
            const Seen& batch = seen[2 * b + d];
            SCOPED_TRACE(2 * b + d);
            EXPECT_EQ(batch.device, 4 + d);
            EXPECT_EQ(batch.startIndex, static_cast<quint64>(b * kRows));
            EXPECT_EQ(batch.firstNumber, b * kRows);
            EXPECT_TRUE(batch.onGui);
        }
    }
    // Each controller's file holds its rows, in order.
    EXPECT_EQ(recorder.batchesFed(), 2 * kBatches);
    recorder.close();
    for (const int device : {4, 5}) {
        const std::vector<double> recorded = recorder.field(device, kNumberChannel);
        ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kBatches * kRows)) << device;
        for (std::size_t row = 0; row < recorded.size(); ++row) {
            ASSERT_EQ(recorded[row], static_cast<double>(row)) << device << " at " << row;
        }
    }
    const QHash<int, ZRQVSaveTable> tables = session.run().deviceTables();
    EXPECT_EQ(tables.value(4).rowCount(), static_cast<quint64>(kBatches * kRows));
    EXPECT_EQ(tables.value(5).rowCount(), static_cast<quint64>(kBatches * kRows));

    // Emptied tables keep their indexes; a new run starts both afresh.
    session.run().clearDeviceTables();
    EXPECT_EQ(session.run().deviceTables().value(4).rowCount(), 0u);
    session.run().receiveDeviceData(4, samples(0, 2), 6);
    EXPECT_EQ(seen.back().startIndex, static_cast<quint64>(kBatches * kRows));
    session.run().startDeviceRun({4});
    session.run().receiveDeviceData(4, samples(0, 2), 6);
    EXPECT_EQ(seen.back().startIndex, 0u);
}

// The GUI thread processes no events meanwhile (it is held elsewhere): the sampling thread waits
// a moment for the first batch, then reads on. Every batch is recorded and kept before it is
// handed over; the display queue keeps only its newest rows and counts what it let go.
TEST(AcquisitionSessionListedDevices, AHeldGuiThreadHoldsNeitherTheSamplingThreadNorTheRecording) {
    ZRQVAcquisitionSession session;
    RecordingFiles recorder({6});
    session.run().setDeviceRecorder(recorder.recorder());
    constexpr int kRows = 3;
    constexpr int kShown = 10;
    session.run().setDisplayQueueLimit(kShown * kRows);
    std::vector<double> firstNumbers;
    QObject::connect(&session, &ZRQVAcquisitionSession::deviceBatchReady, &session,
                     [&](const ZRQVDataBatch& batch) {
                         firstNumbers.push_back(batch.column(kNumberChannel).first());
                     });
    session.run().startDeviceRun({6});
    constexpr int kBatches = 30;
    std::thread sampling([&] {
        for (int b = 0; b < kBatches; ++b) {
            session.run().receiveDeviceData(6, samples(b * kRows, kRows), 3 * kRows);
        }
    });
    sampling.join();
    EXPECT_TRUE(firstNumbers.empty());
    EXPECT_EQ(recorder.batchesFed(), kBatches);
    EXPECT_EQ(session.run().deviceTables().value(6).rowCount(),
              static_cast<quint64>(kBatches * kRows));

    // A stopped run's last batches are taken at once: the newest that the queue kept.
    session.run().takeWaitingDeviceData();
    ASSERT_EQ(firstNumbers.size(), static_cast<std::size_t>(kShown));
    for (int b = 0; b < kShown; ++b) {
        EXPECT_EQ(firstNumbers[b], (kBatches - kShown + b) * kRows);
    }
    EXPECT_EQ(session.run().undisplayedRows(), static_cast<quint64>((kBatches - kShown) * kRows));
    processEventsFor(50);  // the posted take finds nothing left
    EXPECT_EQ(firstNumbers.size(), static_cast<std::size_t>(kShown));

    recorder.close();
    const std::vector<double> recorded = recorder.field(6, kNumberChannel);
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(kBatches * kRows));
    for (std::size_t row = 0; row < recorded.size(); ++row) {
        ASSERT_EQ(recorded[row], static_cast<double>(row)) << row;
    }
}

// While the MATH page combines, listed devices' batches go to the combination, whose results
// (probe 1, probe 2, MATH value) are recorded in the single device's file on the sampling thread,
// before the GUI thread has seen them; neither the controllers' files nor their save tables get
// the batches.
TEST(AcquisitionSessionListedDevices, WhileTheMathPageCombinesItsResultsAreRecordedAsTheyAreMade) {
    ZRQVAcquisitionSession session;
    RecordingFiles devices({1, 2});
    RecordingFiles single({0});
    session.run().setDeviceRecorder(devices.recorder());
    session.run().setSingleDeviceRecorder(single.recorder());
    MathCombination::Settings settings;
    settings.probe1Id = 1;
    settings.probe2Id = 2;
    settings.sign2 = -1.0;
    settings.offset = 0.5;
    settings.displayRange = 100;
    session.run().setMathSettings(settings);
    session.run().setMathCombining(true);
    std::vector<MathCombination::Results> shown;
    int forSubWindows = 0;
    QObject::connect(&session, &ZRQVAcquisitionSession::mathResultsReady, &session,
                     [&](const MathCombination::Results& results) { shown.push_back(results); });
    QObject::connect(&session, &ZRQVAcquisitionSession::deviceBatchReady, &session,
                     [&] { ++forSubWindows; });

    std::thread sampling([&] {
        session.run().receiveDeviceData(2, samples(0, 4), 12);  // positions 0, 0.5, 1, 1.5 wait
        session.run().receiveDeviceData(1, samples(10, 3),
                                        9);  // 5, 5.5, 6 pair with the first three
    });
    sampling.join();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(single.batchesFed(), 1);
    EXPECT_EQ(devices.batchesFed(), 0);
    EXPECT_TRUE(session.run().deviceTables().isEmpty());

    session.run().takeWaitingDeviceData();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].isEmpty());
    EXPECT_EQ(shown[1].startIndex, 0u);
    EXPECT_EQ(shown[1].values[2], QVector<double>({5.5, 5.5, 5.5}));
    EXPECT_EQ(forSubWindows, 0);

    // The next result counts on from the last one.
    session.run().receiveDeviceData(1, samples(20, 1), 3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].startIndex, 3u);
    EXPECT_EQ(shown[2].values[2], QVector<double>({10.0 - 1.5 + 0.5}));

    single.close();
    EXPECT_EQ(single.field(0, 0), std::vector<double>({5.0, 5.5, 6.0, 10.0}));
    EXPECT_EQ(single.field(0, 1), std::vector<double>({0.0, 0.5, 1.0, 1.5}));
    EXPECT_EQ(single.field(0, 2), std::vector<double>({5.5, 5.5, 5.5, 9.0}));
}

// On the MATH page a read of one probe with nothing of the other to pair with makes an entry of
// no rows. While the GUI thread is held such entries must not pile up: the queue keeps only its
// newest within its entry bound (rows alone would never bound them), and the thread reads on.
TEST(AcquisitionSessionListedDevices, EntriesOfNoRowsDoNotPileUpWhileTheGuiThreadIsHeld) {
    ZRQVAcquisitionSession session;
    MathCombination::Settings settings;
    settings.probe1Id = 1;
    settings.probe2Id = 2;
    settings.displayRange = 100;
    session.run().setMathSettings(settings);
    session.run().setMathCombining(true);
    constexpr std::size_t kEntries = 8;
    session.run().setDisplayQueueEntryLimit(kEntries);
    std::vector<MathCombination::Results> shown;
    QObject::connect(&session, &ZRQVAcquisitionSession::mathResultsReady, &session,
                     [&](const MathCombination::Results& results) { shown.push_back(results); });
    constexpr int kReads = 500;
    std::thread sampling([&] {
        for (int read = 0; read < kReads; ++read) {
            session.run().receiveDeviceData(1, samples(read, 1),
                                            3);  // probe 1 only: nothing to pair
        }
        session.run().receiveDeviceData(2, samples(0, 1), 3);  // the first pair
    });
    sampling.join();
    EXPECT_EQ(session.run().displayQueue().waitingEntries(), kEntries);
    EXPECT_EQ(session.run().undisplayedRows(), 0u);

    session.run().takeWaitingDeviceData();
    ASSERT_EQ(shown.size(), kEntries);
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        EXPECT_TRUE(shown[i].isEmpty()) << i;
    }
    EXPECT_EQ(shown.back().values[2].size(), 1);
    EXPECT_EQ(session.run().displayQueue().waitingEntries(), 0u);
}

TEST(AcquisitionSession, ARecorderThatIsOffGetsNothing) {
    ZRQVAcquisitionSession session;
    RecordingFiles single({0});
    RecordingFiles devices({2});
    single.setRecording(false);
    devices.setRecording(false);
    session.run().setSingleDeviceRecorder(single.recorder());
    session.run().setDeviceRecorder(devices.recorder());
    session.run().receiveSingleDeviceData(1, samples(0, 4), 12);
    session.run().receiveDeviceData(2, samples(0, 4), 12);
    // Nor do the MATH results.
    MathCombination::Settings settings;
    settings.probe1Id = 1;
    settings.probe2Id = 2;
    settings.displayRange = 100;
    session.run().setMathSettings(settings);
    session.run().setMathCombining(true);
    session.run().receiveDeviceData(1, samples(0, 4), 12);
    session.run().receiveDeviceData(2, samples(0, 4), 12);
    EXPECT_EQ(single.batchesFed(), 0);
    EXPECT_EQ(devices.batchesFed(), 0);
    single.close();
    devices.close();
    EXPECT_TRUE(single.field(0, 0).empty());
    EXPECT_TRUE(devices.field(2, 0).empty());
}
