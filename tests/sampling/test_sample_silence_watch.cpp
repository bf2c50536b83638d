// The watch that names a run's controller once it delivered no sample for its silence time (two
// seconds, longer for a controller whose own pace is slow): once per silence, again after it
// delivered in between, never a controller that waits for its trigger, and never one the run no
// longer reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SampleSilenceWatch.h"

namespace {

constexpr qint64 kSilence = SampleSilenceWatch::kSilenceMs;
constexpr quint16 kPosition1 = 1u << 2;
constexpr quint16 kPosition2 = 1u << 3;

// A controller whose sub-sampling sends a sample every 3 s: two periods and half a second.
constexpr qint64 kSlowSilence = 6500;

struct Step {
    enum Kind { Deliver, Check, Watch, Pace } kind;
    qint64 atMs;
    int device;                 // Deliver, Pace
    QVector<int> expected;      // Check: named now
    QVector<int> watched = {};  // Watch: the run's controllers from now
    qint64 silenceMs = 0;       // Pace: the device's silence time from now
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
        {"a controller sending a sample every 3 s is never named while it keeps its pace",
         {},
         {{Step::Pace, 0, 1, {}, {}, kSlowSilence},
          {Step::Deliver, 0, 2, {}},
          {Step::Deliver, 3000, 1, {}},
          {Step::Deliver, 3000, 2, {}},
          {Step::Check, 3000 + kSilence, 0, {2}},
          {Step::Deliver, 6000, 1, {}},
          {Step::Check, 9000 + kSilence, 0, {}},
          {Step::Deliver, 9000, 1, {}},
          {Step::Check, 12000 + kSilence, 0, {}}}},
        {"a slow controller that stops is named after its own silence time",
         {},
         {{Step::Pace, 0, 1, {}, {}, kSlowSilence},
          {Step::Deliver, 3000, 1, {}},
          {Step::Deliver, 3000, 2, {}},
          {Step::Check, 3000 + kSlowSilence - 1, 0, {2}},
          {Step::Check, 3000 + kSlowSilence, 0, {1}}}},
        {"a silence time below two seconds counts as two",
         {},
         {{Step::Pace, 0, 1, {}, {}, 500},
          {Step::Check, kSilence - 1, 0, {}},
          {Step::Check, kSilence, 0, {1, 2}}}},
        {"the pace the controller has now counts: a sub-sampling switched off ends the wait",
         {},
         {{Step::Pace, 0, 1, {}, {}, kSlowSilence},
          {Step::Deliver, 3000, 1, {}},
          {Step::Deliver, 4000, 2, {}},
          {Step::Check, 5500, 0, {}},
          {Step::Pace, 5500, 1, {}, {}, kSilence},
          {Step::Check, 5500, 0, {1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleSilenceWatch watch;
        watch.start({1, 2}, 0);
        const auto waits = [&](int device) { return c.triggered.contains(device); };
        QHash<int, qint64> silenceMs;
        const auto silenceOf = [&silenceMs](int device) { return silenceMs.value(device, 0); };
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.atMs);
            switch (step.kind) {
                case Step::Deliver:
                    watch.delivered(step.device, kPosition1, step.atMs);
                    break;
                case Step::Watch:
                    watch.watchOnly(step.watched, step.atMs);
                    break;
                case Step::Pace:
                    silenceMs.insert(step.device, step.silenceMs);
                    break;
                case Step::Check: {
                    QVector<int> named = watch.takeSilent(step.atMs, waits, silenceOf);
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
    watch.delivered(7, kPosition1, 10);
    EXPECT_TRUE(watch.takeSilent(10 * kSilence, nullptr, nullptr).isEmpty());
}

// A channel stops when it has been missing for the silence's time while its controller still
// delivers (probe 2's values on the synchronous MATH page, probe 1's position 2): a batch or two
// without it is no stop, a channel that never came never stops, and a controller being set up
// again is judged once it is done.
TEST(SampleSilenceWatch, NamesAChannelThatStoppedWhileItsControllerDelivers) {
    using Stops = QVector<QPair<int, quint16>>;
    const struct {
        const char* what;
        // Controller 1's deliveries: (time, channels), every 500 ms up to the check.
        std::vector<std::pair<qint64, quint16>> deliveries;
        bool deferred;
        qint64 rearmAt;  // -1: none
        qint64 checkAt;
        Stops expected;
        qint64 silenceMs = 0;  // controller 1's silence time; 0: the shortest
    } cases[] = {
        {"a batch without it is no stop",
         {{0, kPosition1 | kPosition2}, {500, kPosition1}, {1000, kPosition1 | kPosition2}},
         false,
         -1,
         1000 + kSilence - 1,
         {}},
        {"missing for the silence's time while position 1 comes: stopped",
         {{0, kPosition1 | kPosition2},
          {500, kPosition1},
          {1000, kPosition1},
          {1500, kPosition1},
          {2000, kPosition1}},
         false,
         -1,
         kSilence,
         {{1, kPosition2}}},
        {"a channel that never came never stops",
         {{0, kPosition1}, {1000, kPosition1}, {2000, kPosition1}},
         false,
         -1,
         kSilence,
         {}},
        {"the whole controller silent is no channel's stop",
         {{0, kPosition1 | kPosition2}},
         false,
         -1,
         3 * kSilence,
         {}},
        {"while it is set up again, nothing is said",
         {{0, kPosition1 | kPosition2}, {1000, kPosition1}, {2000, kPosition1}},
         true,
         -1,
         kSilence,
         {}},
        {"after the set-up, the wait starts again",
         {{0, kPosition1 | kPosition2}, {1000, kPosition1}, {2000, kPosition1}, {2500, kPosition1}},
         false,
         1500,
         kSilence + 500,
         {}},
        {"a slow controller's channel has its controller's silence time",
         {{0, kPosition1 | kPosition2}, {3000, kPosition1}, {6000, kPosition1}},
         false,
         -1,
         kSlowSilence - 1,
         {},
         kSlowSilence},
        {"and stops after it",
         {{0, kPosition1 | kPosition2}, {3000, kPosition1}, {6000, kPosition1}},
         false,
         -1,
         kSlowSilence,
         {{1, kPosition2}},
         kSlowSilence},
        {"a slow controller between two samples is no channel's stop",
         {{0, kPosition1 | kPosition2}, {3000, kPosition1 | kPosition2}},
         false,
         -1,
         3000 + kSilence,
         {},
         kSlowSilence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SampleSilenceWatch watch;
        watch.start({1}, 0);
        for (const auto& [atMs, channels] : c.deliveries) {
            watch.delivered(1, channels, atMs);
        }
        if (c.rearmAt >= 0) {
            watch.rearmChannels(1, c.rearmAt);
        }
        EXPECT_EQ(watch.takeSilentChannels(
                      c.checkAt, [&](int) { return c.deferred; }, [&](int) { return c.silenceMs; }),
                  c.expected);
    }

    // Said once per stop, and again after the channel came in between.
    SampleSilenceWatch watch;
    watch.start({1}, 0);
    watch.delivered(1, kPosition1 | kPosition2, 0);
    watch.delivered(1, kPosition1, kSilence);
    EXPECT_EQ(watch.takeSilentChannels(kSilence, nullptr, nullptr), (Stops{{1, kPosition2}}));
    watch.delivered(1, kPosition1, kSilence + 500);
    EXPECT_TRUE(watch.takeSilentChannels(kSilence + 500, nullptr, nullptr).isEmpty());
    watch.delivered(1, kPosition1 | kPosition2, 5000);
    watch.delivered(1, kPosition1, 5000 + kSilence);
    EXPECT_EQ(watch.takeSilentChannels(5000 + kSilence, nullptr, nullptr),
              (Stops{{1, kPosition2}}));
}

}  // namespace
