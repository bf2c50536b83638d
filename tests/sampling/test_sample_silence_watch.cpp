// The watch that names a run's controller once it delivered no sample for two seconds: once per
// silence, again after it delivered in between, never a controller that waits for its trigger,
// and never one the run no longer reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SampleSilenceWatch.h"

namespace {

constexpr qint64 kSilence = SampleSilenceWatch::kSilenceMs;

struct Step {
    enum Kind { Deliver, Check, Watch } kind;
    qint64 atMs;
    int device;                 // Deliver
    QVector<int> expected;      // Check: named now
    QVector<int> watched = {};  // Watch: the run's controllers from now
};

TEST(SampleSilenceWatch, NamesEachSilentControllerOncePerSilence) {
    const struct {
        const char* what;
        QVector<int> triggered;  // controllers whose trigger setting makes them wait
        std::vector<Step> steps;
    } cases[] = {
        {"a controller that never delivers is named after the silence, once",
         {},
         {{Step::Check, kSilence - 1, 0, {}},
          {Step::Check, kSilence, 0, {1, 2}},
          {Step::Check, 10 * kSilence, 0, {}}}},
        {"deliveries keep a controller from being named",
         {},
         {{Step::Deliver, 1500, 1, {}},
          {Step::Check, kSilence + 100, 0, {2}},
          {Step::Check, 1500 + kSilence - 1, 0, {}},
          {Step::Check, 1500 + kSilence, 0, {1}}}},
        {"a delivery after the report ends the silence; the next one is named again",
         {},
         {{Step::Deliver, 0, 2, {}},
          {Step::Check, kSilence, 0, {1, 2}},
          {Step::Deliver, 5000, 1, {}},
          {Step::Check, 5000 + kSilence - 1, 0, {}},
          {Step::Check, 5000 + kSilence, 0, {1}}}},
        {"a controller waiting for its trigger is not named",
         {2},
         {{Step::Check, 3 * kSilence, 0, {1}}}},
        {"a controller the run no longer reads is let go, a new one watched from then",
         {},
         {{Step::Watch, 1000, 0, {}, {2, 3}},
          {Step::Check, kSilence, 0, {2}},
          {Step::Check, 1000 + kSilence - 1, 0, {}},
          {Step::Check, 1000 + kSilence, 0, {3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleSilenceWatch watch;
        watch.start({1, 2}, 0);
        const auto waits = [&](int device) { return c.triggered.contains(device); };
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.atMs);
            switch (step.kind) {
                case Step::Deliver:
                    watch.delivered(step.device, step.atMs);
                    break;
                case Step::Watch:
                    watch.watchOnly(step.watched, step.atMs);
                    break;
                case Step::Check: {
                    QVector<int> named = watch.takeSilent(step.atMs, waits);
                    std::sort(named.begin(), named.end());
                    EXPECT_EQ(named, step.expected);
                    break;
                }
            }
        }
    }
}

// A delivery from a controller the run does not read is no reason to watch it.
TEST(SampleSilenceWatch, DeliveriesOfUnwatchedControllersAreIgnored) {
    SampleSilenceWatch watch;
    watch.start({}, 0);
    watch.delivered(7, 10);
    EXPECT_TRUE(watch.takeSilent(10 * kSilence, nullptr).isEmpty());
}

}  // namespace
