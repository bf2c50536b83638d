// The signs that a controller restarted while the program read it, or between two of its runs:
// its sample numbers start again near 0, from any count. Neither a gap, a repeated or late
// number, the counter running over (with or without a gap), a run's new start nor the
// operator's own reset of the sample number is taken for one, and a restart is no gap.

#include <gtest/gtest.h>

#include <QList>

#include <algorithm>

#include "SampleGapWatch.h"
#include "SampleSilenceWatch.h"

namespace {

constexpr double kModulus = SampleGapWatch::kNumberModulus;
constexpr double kLast = kModulus - 1;
// Half the counter's range: from here on a restart to 0 once read as a step forward.
constexpr double kHalf = kModulus / 2;
constexpr double kWrapReach = SampleGapWatch::kWrapReach;
constexpr double kLateReach = SampleGapWatch::kLateReach;

// What happens to the watch, in order.
struct Step {
    enum Kind {
        Numbers,  // a batch of sample numbers
        NewRun,   // a run starts: the watch is told, as at every start
        Reset,    // the operator's reset of the sample number was confirmed
        Report,   // the owner looks whether the controller restarted
    };
    Kind kind = Numbers;
    QList<double> numbers;
    Step(std::initializer_list<double> batch) : numbers(batch) {}
    Step(Kind k) : kind(k) {}
};

TEST(ControllerComeback, SampleNumbersTellRestartsFromAnyCountAndNothingElse) {
    const Step run = Step::NewRun;
    const Step reset = Step::Reset;
    const Step report = Step::Report;
    const struct {
        const char* what;
        QList<Step> steps;
        int restarts;  // seen by the reports, one after the last step included
        quint64 missing;
    } cases[] = {
        {"numbers in turn across batches", {{5, 6, 7}, {8, 9}}, 0, 0},
        {"a gap inside a batch and one between batches", {{1, 2, 5}, {6, 10}}, 0, 5},
        {"repeated numbers", {{3, 3, 4, 4, 4, 5}}, 0, 0},
        {"the counter runs over", {{kLast - 1, kLast}, {0, 1}}, 0, 0},
        {"the counter runs over with a gap: 2^30-2, 2^30-1 and 0 are missing",
         {{kLast - 2, 1, 2}},
         0,
         3},
        {"a gap of one across the top", {{kLast - 1, 0}}, 0, 1},
        {"the widest gap across the top", {{kLast - kWrapReach + 5, 5, 6}}, 0, quint64(kWrapReach)},
        {"one more passed over at the top is a restart", {{kLast - kWrapReach + 4, 5, 6}}, 1, 0},
        {"a restart below half the count", {{5000, 5001}, {0, 1, 2}}, 1, 0},
        {"a restart from above half the count",
         {{600000002, 600000003, 600000004}, {0, 1, 2}},
         1,
         0},
        {"a restart shortly before the top, beyond the wrap's reach",
         {{kLast - 2 * kWrapReach, kLast - 2 * kWrapReach + 1}, {0, 1}},
         1,
         0},
        {"a restart whose first samples were lost, then a gap after it",
         {{kHalf + 10, kHalf + 11}, {3, 4, 6}},
         1,
         1},
        {"a gap before a restart is still missing", {{kHalf, kHalf + 3}, {0, 1}}, 1, 2},
        {"a restart seen over several batches is one", {{kHalf}, {0}, {1}, {2, 3}}, 1, 0},
        {"two restarts, each reported", {{kHalf}, {0, 1}, report, {2, 3}, {0, 1}}, 2, 0},
        {"a far step back that does not reach 0 is a restart",
         {{kHalf + 100000}, {kHalf, kHalf + 1}},
         1,
         0},
        {"a datagram repeated on the way is late, not a restart nor a gap",
         {{kHalf + 1000, kHalf + 1001, kHalf + 1002},
          {kHalf + 1000, kHalf + 1001, kHalf + 1002},
          {kHalf + 1003}},
         0,
         0},
        {"a number the farthest a late datagram reaches",
         {{kHalf + kLateReach, kHalf, kHalf + kLateReach + 1}},
         0,
         0},
        {"the first numbers the watch sees, far from 0", {{700000000, 700000001}}, 0, 0},
        {"the first batch of a run starts the count", {run, {kHalf + 7, kHalf + 8}}, 0, 0},
        {"a new run goes on where the controller had counted to, or further",
         {{kHalf, kHalf + 1}, run, {kHalf + 900, kHalf + 901}},
         0,
         0},
        {"a restart between two runs", {{kHalf + 100, kHalf + 101}, run, {0, 1, 2}}, 1, 0},
        {"a restart between two runs that lost samples on the way",
         {{100000}, run, {3, 4, 6}},
         1,
         1},
        {"the counter ran over between two runs", {{kLast - 1, kLast}, run, {5, 6}}, 0, 0},
        {"the operator's reset, confirmed before its numbers came",
         {{kHalf + 5, kHalf + 6}, reset, {kHalf + 7}, {0, 1, 2}},
         0,
         0},
        {"the operator's reset, whose numbers came before its confirmation",
         {{kHalf + 5, kHalf + 6}, {0, 1}, reset, {2, 3}},
         0,
         0},
        {"the operator's reset shortly before the top is no gap over the top",
         {{kLast - 10}, reset, {0, 1}},
         0,
         0},
        {"the operator's reset between two runs", {{kHalf}, reset, run, {0, 1}}, 0, 0},
        {"a reset expected once: a later count from 0 is a restart",
         {{kHalf, kHalf + 1}, reset, {0, 1, 2}, {3, 4}, report, {0, 1}},
         1,
         0},
        {"a run that goes on where the count stood ends the wait for a reset",
         {{kHalf}, reset, run, {kHalf + 1, kHalf + 2}, {0, 1}},
         1,
         0},
        {"a restart reported before the reset was confirmed stays a restart",
         {{kHalf}, {0, 1}, report, reset, {2, 3}},
         1,
         0},
        {"numbers outside the counter are passed over", {{1, -4, 1e12, kModulus, 2}}, 0, 0},
    };
    // The clock stands still here: no expected reset runs out (test_sample_gap_watch times them).
    constexpr qint64 kNowMs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleGapWatch watch;
        int restarts = 0;
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Numbers:
                    watch.add(step.numbers, kNowMs);
                    break;
                case Step::NewRun:
                    watch.restart();
                    break;
                case Step::Reset:
                    watch.expectReset(kNowMs);
                    break;
                case Step::Report:
                    restarts += watch.takeRestarted();
                    break;
            }
        }
        restarts += watch.takeRestarted();
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(watch.missingSinceReport(), c.missing);
        // Noted once: the next look finds nothing new.
        EXPECT_FALSE(watch.takeRestarted());
    }
}

TEST(ControllerComeback, ANamedSilenceEndsWhenItsControllerDeliversInThisRunOrALaterOne) {
    constexpr qint64 kSilence = SampleSilenceWatch::kSilenceMs;
    constexpr quint16 kAnyChannel = 1u << 2;
    SampleSilenceWatch watch;
    watch.start({1, 2}, 0);
    // Deliveries before any silence end none.
    EXPECT_FALSE(watch.delivered(1, kAnyChannel, 100));
    QVector<int> named = watch.takeSilent(100 + kSilence, nullptr, nullptr);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (QVector<int>{1, 2}));

    // Controller 1 comes back in the same run: once.
    EXPECT_TRUE(watch.delivered(1, kAnyChannel, 5000));
    EXPECT_FALSE(watch.delivered(1, kAnyChannel, 5001));

    // Controller 2 stays silent until a new run, in which it delivers: its silence ends then.
    watch.start({2}, 6000);
    EXPECT_TRUE(watch.delivered(2, kAnyChannel, 6100));
    EXPECT_FALSE(watch.delivered(2, kAnyChannel, 6200));

    // A controller never named has no silence to end.
    EXPECT_FALSE(watch.delivered(3, kAnyChannel, 6300));
}

}  // namespace
