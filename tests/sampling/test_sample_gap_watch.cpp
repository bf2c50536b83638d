// One controller's sample numbers read by the watch, with the time they came: the counter
// running over, restarts from any count, late datagrams (across the counter's top too), and the
// operator's reset of the sample number whether its numbers come before or after its
// confirmation, or never.

#include <gtest/gtest.h>

#include <QVector>

#include <initializer_list>

#include "SampleGapWatch.h"

namespace {

constexpr qint64 kModulus = SampleGapWatch::kNumberModulus;
constexpr double kLast = kModulus - 1;
// Half the counter's range: a restart from above it once read as a step forward.
constexpr double kHalf = kModulus / 2;
constexpr qint64 kLateReach = SampleGapWatch::kLateReach;
constexpr qint64 kResetShowsMs = SampleGapWatch::kResetShowsWithinMs;
constexpr qint64 kReportIntervalMs = 1000;

// What happens to the watch, in order.
struct Step {
    enum Kind {
        Numbers,  // a batch of sample numbers, read at atMs
        NewRun,   // a run starts: the watch is told, as at every start
        Reset,    // the operator's reset of the sample number was confirmed at atMs
        Report,   // the owner takes what is missing and whether the controller restarted
    };
    Kind kind = Numbers;
    qint64 atMs = 0;
    QVector<double> numbers;
};

Step at(qint64 ms, std::initializer_list<double> numbers) {
    return {Step::Numbers, ms, QVector<double>(numbers)};
}
Step resetAt(qint64 ms) {
    return {Step::Reset, ms, {}};
}
Step reportAt(qint64 ms) {
    return {Step::Report, ms, {}};
}
const Step newRun{Step::NewRun, 0, {}};

TEST(SampleGapWatch, NumbersTellGapsRestartsAndTheOperatorsResetApart) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        quint64 missing;  // reported and still to report, after the last step
        int restarts;     // seen by the reports, one after the last step included
        int shown;        // batches whose add said they showed a restart
    };
    const Case cases[] = {
        // The counter's own course.
        {"the counter runs over", {at(0, {kLast - 1, kLast}), at(10, {0, 1})}, 0, 0, 0},
        {"the counter runs over with a gap: 2^30-2, 2^30-1 and 0 are missing",
         {at(0, {kLast - 2, 1, 2})},
         3,
         0,
         0},
        {"a datagram repeated on the way is late",
         {at(0, {kHalf + 1000, kHalf + 1001, kHalf + 1002}),
          at(10, {kHalf + 1000, kHalf + 1001, kHalf + 1002}), at(20, {kHalf + 1003})},
         0,
         0,
         0},
        {"a late datagram just after the counter ran over",
         {at(0, {kLast - 5, kLast - 4, kLast - 3}), at(10, {kLast - 2, kLast - 1, kLast, 0, 1}),
          at(20, {2, 3, 4, 5}), at(30, {kLast - 2, kLast - 1}), at(40, {6, 7})},
         0,
         0,
         0},
        {"a late number the farthest across the top",
         {at(0, {kLast, 0, 1, 2, 3}), at(10, {kModulus - (kLateReach - 3)}), at(20, {4})},
         0,
         0,
         0},

        // Restarts.
        {"a restart from above half the count",
         {at(0, {kHalf + 10, kHalf + 11}), at(10, {0, 1, 2})},
         0,
         1,
         1},
        {"a restart shortly before the top, beyond the reach of a gap across it",
         {at(0, {kLast - 2 * SampleGapWatch::kWrapReach}), at(10, {0, 1})},
         0,
         1,
         1},
        {"a restart seen over several batches is one",
         {at(0, {kHalf}), at(10, {0}), at(20, {1}), at(30, {2, 3})},
         0,
         1,
         1},
        {"a restart between two runs", {at(0, {kHalf + 100}), newRun, at(9000, {0, 1})}, 0, 1, 1},

        // The operator's reset, during a run.
        {"a reset confirmed before its numbers came",
         {at(0, {kHalf + 5, kHalf + 6}), resetAt(100), at(150, {kHalf + 7}), at(200, {0, 1, 2})},
         0,
         0,
         0},
        {"a reset whose numbers came before its confirmation",
         {at(0, {kHalf + 5, kHalf + 6}), at(50, {0, 1}), resetAt(100), at(150, {2, 3})},
         0,
         0,
         1},
        {"a reset near the top whose numbers came before its confirmation",
         {at(0, {kModulus - 1000}), at(50, {0, 1, 2}), resetAt(100), at(150, {3, 4})},
         0,
         0,
         0},
        {"a reset near the top confirmed before its numbers came",
         {at(0, {kModulus - 1000}), resetAt(100), at(150, {0, 1})},
         0,
         0,
         0},
        {"a run-over reported before a confirmation stays a gap; the reset's numbers follow",
         {at(0, {kLast - 10}), at(50, {5, 6}), reportAt(100), resetAt(200), at(300, {7}),
          at(400, {0, 1})},
         15,
         0,
         0},
        {"a restart reported before a confirmation stays a restart",
         {at(0, {kHalf}), at(50, {0, 1}), reportAt(100), resetAt(200), at(300, {2, 3})},
         0,
         1,
         1},
        {"a reset expected once: a later count from 0 is a restart",
         {at(0, {kHalf, kHalf + 1}), resetAt(10), at(20, {0, 1, 2}), at(30, {3, 4}), reportAt(40),
          at(50, {0, 1})},
         0,
         1,
         1},
        {"a reset that shows just before its bound",
         {at(0, {kHalf}), resetAt(0), at(1000, {kHalf + 1}), at(kResetShowsMs - 1, {kHalf + 2}),
          at(kResetShowsMs + 100, {0, 1})},
         0,
         0,
         0},
        {"a reset that never showed: a restart after its bound is a restart",
         {at(0, {kHalf}), resetAt(0), at(1000, {kHalf + 1}), at(kResetShowsMs, {kHalf + 2}),
          at(kResetShowsMs + 100, {kHalf + 3}), at(60000, {0, 1})},
         0,
         1,
         1},
        {"a reset that never showed, the numbers pausing within the run",
         {at(0, {kHalf}), resetAt(0), at(10000, {kHalf + 1}), at(10100, {0, 1})},
         0,
         1,
         1},
        {"a reset whose numbers come after a pause within the run",
         {at(0, {kHalf}), resetAt(0), at(10000, {0, 1})},
         0,
         0,
         0},

        // The operator's reset, between runs.
        {"a reset between two runs",
         {at(0, {kHalf}), resetAt(10), newRun, at(20, {0, 1})},
         0,
         0,
         0},
        {"a reset between two runs long apart",
         {at(0, {kHalf}), resetAt(10), newRun, at(60000, {0, 1})},
         0,
         0,
         0},
        {"a run that goes on where the count stood ends the wait for a reset",
         {at(0, {kHalf}), resetAt(10), newRun, at(20, {kHalf + 1, kHalf + 2}), at(30, {0, 1})},
         0,
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleGapWatch watch;
        quint64 missing = 0;
        int restarts = 0;
        int shown = 0;
        qint64 lastMs = 0;
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::Numbers:
                    shown += watch.add(step.numbers, step.atMs);
                    lastMs = step.atMs;
                    break;
                case Step::NewRun:
                    watch.restart();
                    break;
                case Step::Reset:
                    watch.expectReset(step.atMs);
                    break;
                case Step::Report:
                    missing += watch.takeReport(step.atMs, kReportIntervalMs);
                    restarts += watch.takeRestarted();
                    lastMs = step.atMs;
                    break;
            }
        }
        restarts += watch.takeRestarted();
        missing += watch.takeReport(lastMs + kReportIntervalMs, kReportIntervalMs);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(watch.takeRestarted()) << "noted once";
    }
}

}  // namespace
