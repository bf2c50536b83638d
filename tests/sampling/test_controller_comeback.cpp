// The signs that a controller came back from a restart while the program read it, or between two
// of its runs: its sample numbers step back (it counts from 0 again), or it delivers after a
// silence the log pane named. Neither a gap, a repeated number, the counter's wrap nor a run's
// new start is taken for one.

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>

#include "SampleGapWatch.h"
#include "SampleSilenceWatch.h"

namespace {

constexpr double kLast = SampleGapWatch::kNumberModulus - 1;

TEST(ControllerComeback, SampleNumbersThatStepBackAreNotedOnceAndAcrossRuns) {
    struct Batch {
        bool newRun;  // the watch is restarted before the batch, as at a run's start
        QList<double> numbers;
    };
    const struct {
        const char* what;
        QList<Batch> batches;
        bool countStartedAgain;
        quint64 missing;
    } cases[] = {
        {"numbers in turn", {{false, {5, 6, 7}}, {false, {8, 9}}}, false, 0},
        {"a hole", {{false, {1, 2, 5}}}, false, 2},
        {"a repeated number", {{false, {3, 3, 4}}}, false, 0},
        {"the counter wraps", {{false, {kLast - 1, kLast, 0, 1}}}, false, 0},
        {"numbers from 0 inside a run", {{false, {5000, 5001, 0, 1}}}, true, 0},
        {"a new run goes on where the controller had counted to",
         {{false, {100, 101}}, {true, {900, 901}}},
         false,
         0},
        {"a new run starts from 0 again: the controller restarted between the runs",
         {{false, {100000, 100001}}, {true, {0, 1, 2}}},
         true,
         0},
        {"a new run after a restart that lost samples on the way",
         {{false, {100000}}, {true, {3, 4, 6}}},
         true,
         1},
        {"the first numbers the watch sees", {{true, {7, 8}}}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleGapWatch watch;
        for (const Batch& batch : c.batches) {
            if (batch.newRun) {
                watch.restart();
            }
            watch.add(batch.numbers);
        }
        EXPECT_EQ(watch.missingSinceReport(), c.missing);
        EXPECT_EQ(watch.takeCountStartedAgain(), c.countStartedAgain);
        // Noted once: the next look finds nothing new.
        EXPECT_FALSE(watch.takeCountStartedAgain());
    }
}

TEST(ControllerComeback, ANamedSilenceEndsWhenItsControllerDeliversInThisRunOrALaterOne) {
    constexpr qint64 kSilence = SampleSilenceWatch::kSilenceMs;
    SampleSilenceWatch watch;
    watch.start({1, 2}, 0);
    // Deliveries before any silence end none.
    EXPECT_FALSE(watch.delivered(1, 100));
    QVector<int> named = watch.takeSilent(100 + kSilence, nullptr);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (QVector<int>{1, 2}));

    // Controller 1 comes back in the same run: once.
    EXPECT_TRUE(watch.delivered(1, 5000));
    EXPECT_FALSE(watch.delivered(1, 5001));

    // Controller 2 stays silent until a new run, in which it delivers: its silence ends then.
    watch.start({2}, 6000);
    EXPECT_TRUE(watch.delivered(2, 6100));
    EXPECT_FALSE(watch.delivered(2, 6200));

    // A controller never named has no silence to end.
    EXPECT_FALSE(watch.delivered(3, 6300));
}

}  // namespace
