// The labels of a scrolling time axis: each reads its sample's time by the best source the batch
// has (time stamps, their span, the sampling interval), or its number when none; they never
// repeat, an earlier run's label at a key gives way, and old labels go.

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
        {"no stamp: the sample count times the interval", clocked, Kind::Time, "0.52", ""},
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

TEST(TimeAxisLabels, ALongBatchLabelsOnlyTheRowsThePlotKeeps) {
    Axis axis;
    KVTimeAxisTicker::BatchTimes times = batchAt(0, 1000000);
    times.interval = 0.00001;
    KVTimeAxisTicker::labelBatch(axis.plot.xAxis, times);
    EXPECT_LE(axis.ticker->ticks().size(), 8);
    EXPECT_EQ(axis.ticker->ticks().lastKey(), 999980.0);
}

}  // namespace
