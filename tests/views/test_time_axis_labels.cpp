// The labels of a scrolling time axis: each reads its sample's time by the best source the batch
// has (time stamps, their span, the controller's sample numbers or the sample count times the
// sampling interval), or its number when none; they never repeat, an earlier run's label at a key
// gives way, and old labels go. Read from the sample numbers they tell the time the time stamps
// would, across a stop and a start and after a restart.

#include <gtest/gtest.h>

#include <QApplication>

#include "KVTimeAxisTicker.h"
#include "qcustomplot.h"

namespace {

// A plot whose x axis shows 100 keys at 5 ticks: a label every 20 keys.
struct Axis {
    Axis() {
        ticker = QSharedPointer<KVTimeAxisTicker>::create();
        plot.xAxis->setTicker(ticker);
        plot.xAxis->setRange(1000, 1100);
    }
    QCustomPlot plot;
    QSharedPointer<KVTimeAxisTicker> ticker;
};

KVTimeAxisTicker::BatchTimes batchAt(quint64 firstKey, quint64 rows) {
    KVTimeAxisTicker::BatchTimes times;
    times.firstKey = firstKey;
    times.rows = rows;
    return times;
}

TEST(TimeAxisLabels, EachSourceGivesDistinctIncreasingLabelsAtItsRows) {
    using Kind = KVTimeAxisTicker::LabelKind;
    // Rows 1000 to 1119; the label at key 1040 is the case's reading of row 40.
    KVTimeAxisTicker::BatchTimes stamped = batchAt(1000, 120);
    // A controller up for 71 minutes, 10 us a sample: six significant digits would read
    // "4294.97" at every label.
    for (int row = 0; row < 120; ++row) {
        stamped.timestamps.append(4294967000.0 + row * 10.0);
    }
    KVTimeAxisTicker::BatchTimes spanned = batchAt(1000, 120);
    spanned.lastTime = 12.119;  // row 119
    spanned.samplePeriod = 0.001;
    KVTimeAxisTicker::BatchTimes clocked = batchAt(1000, 120);
    clocked.interval = 0.0005;
    // A controller that has counted 200000 samples before this window's first row.
    KVTimeAxisTicker::BatchTimes counted = batchAt(1000, 120);
    counted.interval = 0.0005;
    for (int row = 0; row < 120; ++row) {
        counted.sampleNumbers.append(200000.0 + row);
    }
    KVTimeAxisTicker::BatchTimes numbered = batchAt(1000, 120);

    const struct Case {
        const char* what;
        KVTimeAxisTicker::BatchTimes times;
        Kind kind;
        QString at1040;
        QString title;
    } cases[] = {
        {"time stamps", stamped, Kind::Time, "4294.9674", ""},
        {"the stamps' span only", spanned, Kind::Time, "12.04", ""},
        {"no stamp: the controller's sample number times the interval", counted, Kind::Time,
         "100.02", ""},
        {"neither stamp nor sample number: the sample count times the interval", clocked,
         Kind::Time, "0.52", ""},
        {"nothing about time: sample numbers", numbered, Kind::SampleNumber, "1040", "采样编号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Axis axis;
        EXPECT_EQ(KVTimeAxisTicker::labelBatchAndTitle(axis.plot.xAxis, c.times, {}), c.kind);
        EXPECT_EQ(axis.plot.xAxis->label(), c.title);
        const QMap<double, QString>& labels = axis.ticker->ticks();
        EXPECT_EQ(labels.keys(), (QList<double>{1000, 1020, 1040, 1060, 1080, 1100}));
        EXPECT_EQ(labels.value(1040), c.at1040);
        double previous = -1.0;
        for (const QString& label : labels) {
            bool number = false;
            const double value = label.toDouble(&number);
            ASSERT_TRUE(number) << label.toStdString();
            EXPECT_GT(value, previous) << label.toStdString();
            previous = value;
        }
    }
}

TEST(TimeAxisLabels, ANewRunReplacesTheLabelsAtItsKeysAndOldLabelsGo) {
    Axis axis;
    KVTimeAxisTicker::BatchTimes first = batchAt(1000, 100);
    first.interval = 0.001;
    KVTimeAxisTicker::labelBatch(axis.plot.xAxis, first);
    ASSERT_EQ(axis.ticker->ticks().value(1020), "1.02");

    // The next run counts from the same keys with a time stamp of its own.
    KVTimeAxisTicker::BatchTimes second = batchAt(1000, 100);
    for (int row = 0; row < 100; ++row) {
        second.timestamps.append(5000000.0 + row * 1000.0);
    }
    KVTimeAxisTicker::labelBatch(axis.plot.xAxis, second);
    EXPECT_EQ(axis.ticker->ticks().value(1020), "5.02");

    // A long stream keeps the labels of about three axis lengths.
    for (quint64 key = 1100; key < 100000; key += 100) {
        axis.plot.xAxis->setRange(key - 100.0, key);
        KVTimeAxisTicker::BatchTimes more = batchAt(key, 100);
        more.interval = 0.001;
        KVTimeAxisTicker::labelBatch(axis.plot.xAxis, more);
    }
    EXPECT_LE(axis.ticker->ticks().size(), 3 * 5 + 6);
    EXPECT_GE(axis.ticker->ticks().firstKey(), 99999.0 - 300.0);
}

// Runs of one window on one controller, 1 ms a sample: its keys count on over every run, while
// the controller's count and clock go on across a stop and a start (it sends nothing between)
// and start again from 0 after a restart. With the time stamp or with the sample number alone the
// labels at the same keys differ by less than one sampling interval.
TEST(TimeAxisLabels, SampleNumbersAndTimeStampsLabelAlikeAcrossAStopStartAndARestart) {
    constexpr double kInterval = 0.001;
    struct Run {
        const char* what;
        quint64 firstKey;
        double firstNumber;
    };
    const Run runs[] = {
        {"first run", 0, 3000},
        {"after a stop and a start", 400, 3400},
        {"after a restart", 800, 0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        KVTimeAxisTicker::BatchTimes stamped = batchAt(run.firstKey, 400);
        KVTimeAxisTicker::BatchTimes numbered = batchAt(run.firstKey, 400);
        numbered.interval = kInterval;
        for (int row = 0; row < 400; ++row) {
            const double number = run.firstNumber + row;
            // The controller stamps a sample at its number times its interval, in microseconds.
            stamped.timestamps.append(number * kInterval * 1e6);
            numbered.sampleNumbers.append(number);
        }
        Axis stampedAxis;
        Axis numberedAxis;
        for (Axis* axis : {&stampedAxis, &numberedAxis}) {
            axis->plot.xAxis->setRange(run.firstKey + 300.0, run.firstKey + 400.0);
        }
        KVTimeAxisTicker::labelBatch(stampedAxis.plot.xAxis, stamped);
        KVTimeAxisTicker::labelBatch(numberedAxis.plot.xAxis, numbered);
        const QMap<double, QString>& byStamp = stampedAxis.ticker->ticks();
        const QMap<double, QString>& byNumber = numberedAxis.ticker->ticks();
        ASSERT_EQ(byNumber.keys(), byStamp.keys());
        ASSERT_FALSE(byStamp.isEmpty());
        for (auto it = byStamp.cbegin(); it != byStamp.cend(); ++it) {
            SCOPED_TRACE(it.key());
            const double expected = (run.firstNumber + (it.key() - run.firstKey)) * kInterval;
            EXPECT_NEAR(it.value().toDouble(), expected, kInterval);
            EXPECT_NEAR(byNumber.value(it.key()).toDouble(), it.value().toDouble(), kInterval);
        }
    }
}

TEST(TimeAxisLabels, ALongBatchLabelsOnlyTheRowsThePlotKeeps) {
    Axis axis;
    KVTimeAxisTicker::BatchTimes times = batchAt(0, 1000000);
    times.interval = 0.00001;
    KVTimeAxisTicker::labelBatch(axis.plot.xAxis, times);
    EXPECT_LE(axis.ticker->ticks().size(), 8);
    EXPECT_EQ(axis.ticker->ticks().lastKey(), 999980.0);
}

}  // namespace
