// The one judgement of what each controller's values are: live while its run streams them, held
// after the operator's stop, nothing after any other end, a lost link, a silence, a channel no
// longer streamed or while the program sets the controller up again; and the signals the views
// and the log pane follow, each said once per change.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include "ControllerStateModel.h"

namespace {

using Value = ControllerStateModel::Value;
using Quiet = ControllerStateModel::Quiet;
using Check = ControllerStateModel::FrameCheck;

constexpr quint16 bit(int channel) {
    return static_cast<quint16>(1u << channel);
}
constexpr quint16 kPositions = bit(0) | bit(1) | bit(2) | bit(3);

// Controllers 1 and 2 linked, a run of both started, one batch of positions from each.
void streaming(ControllerStateModel& model) {
    model.setLinkedControllers({{1, "Z-1"}, {2, "Z-2"}});
    model.runStarted({1, 2});
    model.noteBatch(1, kPositions);
    model.noteBatch(2, kPositions);
}

TEST(ControllerStateModel, EachEventLeavesTheValuesItShould) {
    using Step = std::function<void(ControllerStateModel&)>;
    const struct {
        const char* what;
        std::vector<Step> steps;
        Value position1;  // controller 1, channel 2
        Value position2;  // controller 1, channel 3
        Value other;      // controller 2, channel 2
        Quiet quiet;      // controller 1
    } cases[] = {
        {"nothing linked", {}, Value::None, Value::None, Value::None, Quiet::NotRun},
        {"linked, no run",
         {[](auto& m) {
             m.setLinkedControllers({{1, "Z-1"}});
         }},
         Value::None,
         Value::None,
         Value::None,
         Quiet::NotRun},
        {"a run started, nothing came yet",
         {[](auto& m) {
             m.setLinkedControllers({{1, "Z-1"}, {2, "Z-2"}});
             m.runStarted({1, 2});
         }},
         Value::None,
         Value::None,
         Value::None,
         Quiet::None},
        {"streaming", {streaming}, Value::Live, Value::Live, Value::Live, Quiet::None},
        {"the operator's stop holds them",
         {streaming, [](auto& m) { m.runStopped(true); }},
         Value::Held,
         Value::Held,
         Value::Held,
         Quiet::Stopped},
        {"any other end leaves nothing",
         {streaming, [](auto& m) { m.runStopped(false); }},
         Value::None,
         Value::None,
         Value::None,
         Quiet::RunEnded},
        {"held, then a new run: nothing until its batches",
         {streaming, [](auto& m) { m.runStopped(true); }, [](auto& m) { m.runStarted({1}); }},
         Value::None,
         Value::None,
         Value::None,
         Quiet::None},
        {"held, then unlinked",
         {streaming, [](auto& m) { m.runStopped(true); },
          [](auto& m) {
              m.setLinkedControllers({{2, "Z-2"}});
          }},
         Value::None,
         Value::None,
         Value::Held,
         Quiet::Unlinked},
        {"a batch without position 2 is no stop of it",
         {streaming, [](auto& m) { m.noteBatch(1, bit(0) | bit(2)); }},
         Value::Live,
         Value::Live,
         Value::Live,
         Quiet::None},
        {"position 2 missing for the silence's time: it stopped",
         {streaming, [](auto& m) { m.noteChannelsSilent(1, bit(3)); }},
         Value::Live,
         Value::None,
         Value::Live,
         Quiet::None},
        {"position 2 stopped, then came again",
         {streaming, [](auto& m) { m.noteChannelsSilent(1, bit(3)); },
          [](auto& m) { m.noteBatch(1, bit(3)); }},
         Value::Live,
         Value::Live,
         Value::Live,
         Quiet::None},
        {"the operator's stop holds what came, not what stopped",
         {streaming, [](auto& m) { m.noteChannelsSilent(1, bit(3)); },
          [](auto& m) { m.runStopped(true); }},
         Value::Held,
         Value::None,
         Value::Held,
         Quiet::Stopped},
        {"a batch of no channel says nothing",
         {streaming, [](auto& m) { m.noteBatch(1, 0); }},
         Value::Live,
         Value::Live,
         Value::Live,
         Quiet::None},
        {"silent",
         {streaming, [](auto& m) { m.noteSilent(1); }},
         Value::None,
         Value::None,
         Value::Live,
         Quiet::Silent},
        {"silent, then its batches again",
         {streaming, [](auto& m) { m.noteSilent(1); }, [](auto& m) { m.noteBatch(1, kPositions); }},
         Value::Live,
         Value::Live,
         Value::Live,
         Quiet::None},
        {"unlinked during the run; what it still sends is not its value",
         {streaming,
          [](auto& m) {
              m.setLinkedControllers({{2, "Z-2"}});
          },
          [](auto& m) { m.noteBatch(1, kPositions); }},
         Value::None,
         Value::None,
         Value::Live,
         Quiet::Unlinked},
        {"linked again during the run: live with its next batch",
         {streaming,
          [](auto& m) {
              m.setLinkedControllers({{2, "Z-2"}});
          },
          [](auto& m) {
              m.setLinkedControllers({{1, "Z-1"}, {2, "Z-2"}});
          },
          [](auto& m) { m.noteBatch(1, kPositions); }},
         Value::Live,
         Value::Live,
         Value::Live,
         Quiet::None},
        {"a controller outside the run streams nothing of it",
         {[](auto& m) {
              m.setLinkedControllers({{1, "Z-1"}, {2, "Z-2"}});
              m.runStarted({2});
          },
          [](auto& m) { m.noteBatch(1, kPositions); }},
         Value::None,
         Value::None,
         Value::None,
         Quiet::NotRun},
        {"being set up again after a restart",
         {streaming, [](auto& m) { m.noteSettingUp(1); }},
         Value::None,
         Value::None,
         Value::Live,
         Quiet::None},
        {"set up again: what came meanwhile is not shown",
         {streaming, [](auto& m) { m.noteSettingUp(1); }, [](auto& m) { m.noteBatch(1, bit(2)); },
          [](auto& m) { m.noteSetUp(1); }},
         Value::None,
         Value::None,
         Value::Live,
         Quiet::None},
        {"set up again, then its batches",
         {streaming, [](auto& m) { m.noteSettingUp(1); }, [](auto& m) { m.noteSetUp(1); },
          [](auto& m) { m.noteBatch(1, kPositions); }},
         Value::Live,
         Value::Live,
         Value::Live,
         Quiet::None},
        {"two checks under way, one done: still being set up",
         {streaming, [](auto& m) { m.noteSettingUp(1); }, [](auto& m) { m.noteSettingUp(1); },
          [](auto& m) { m.noteSetUp(1); }, [](auto& m) { m.noteBatch(1, kPositions); }},
         Value::None,
         Value::None,
         Value::Live,
         Quiet::None},
        {"every check dropped: its batches show again",
         {streaming, [](auto& m) { m.noteSettingUp(1); }, [](auto& m) { m.noteSettingUp(1); },
          [](auto& m) { m.noteAllSetUp(); }, [](auto& m) { m.noteBatch(1, kPositions); }},
         Value::Live,
         Value::Live,
         Value::Live,
         Quiet::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerStateModel model;
        for (const auto& step : c.steps) {
            step(model);
        }
        EXPECT_EQ(model.value(1, 2), c.position1);
        EXPECT_EQ(model.value(1, 3), c.position2);
        EXPECT_EQ(model.value(2, 2), c.other);
        EXPECT_EQ(model.controller(1).quiet, c.quiet);
        // A channel that never came has no value, whatever else holds.
        EXPECT_EQ(model.value(1, 9), Value::None);
        EXPECT_EQ(model.value(1, -1), Value::None);
        EXPECT_EQ(model.value(1, ControllerStateModel::kChannels), Value::None);
    }
}

TEST(ControllerStateModel, ViewsHearOfEachChangeOnceAndOfNoRepeat) {
    ControllerStateModel model;
    QSignalSpy changed(&model, &ControllerStateModel::changed);
    QSignalSpy links(&model, &ControllerStateModel::linkChanged);
    streaming(model);
    const int afterStart = changed.count();
    EXPECT_GE(afterStart, 4);  // linked (2), run (2), first batches (2)
    // The same channels again: the common case says nothing.
    for (int i = 0; i < 5; ++i) {
        model.noteBatch(1, kPositions);
    }
    model.noteBatch(1, bit(2));
    EXPECT_EQ(changed.count(), afterStart);
    // Position 2 stops and comes again: one change and one signal each.
    QSignalSpy stopped(&model, &ControllerStateModel::channelsStopped);
    QSignalSpy back(&model, &ControllerStateModel::channelsBack);
    model.noteChannelsSilent(1, bit(3) | bit(9));  // channel 9 never came
    model.noteChannelsSilent(1, bit(3));
    ASSERT_EQ(changed.count(), afterStart + 1);
    EXPECT_EQ(changed.last().at(0).toInt(), 1);
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_EQ(stopped.last(), (QList<QVariant>{1, bit(3)}));
    model.noteBatch(1, kPositions);
    model.noteBatch(1, kPositions);
    EXPECT_EQ(changed.count(), afterStart + 2);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.last(), (QList<QVariant>{1, bit(3)}));

    // A link lost and found again, each once; a rename says changed, not linkChanged.
    links.clear();
    model.setLinkedControllers({{2, "Z-2"}});
    model.setLinkedControllers({{2, "Z-2"}});
    model.setLinkedControllers({{1, "Z-1"}, {2, "Z-2 renamed"}});
    ASSERT_EQ(links.count(), 2);
    EXPECT_EQ(links.at(0), (QList<QVariant>{1, false}));
    EXPECT_EQ(links.at(1), (QList<QVariant>{1, true}));
    EXPECT_EQ(model.name(2), QStringLiteral("Z-2 renamed"));
    // A controller never listed is named by its id; one that left keeps its name.
    EXPECT_EQ(model.name(7), QStringLiteral("7"));
    model.setLinkedControllers({{2, "Z-2 renamed"}});
    EXPECT_EQ(model.name(1), QStringLiteral("Z-1"));
    EXPECT_EQ(model.linkedControllers(), (QVector<int>{2}));
}

TEST(ControllerStateModel, FrameChecksAreJudgedAfreshWithEveryLink) {
    ControllerStateModel model;
    QSignalSpy judged(&model, &ControllerStateModel::frameCheckJudged);
    model.setLinkedControllers({{1, "Z-1"}});
    model.noteFrameCheck(1, Check::Unknown);
    EXPECT_EQ(judged.count(), 0);
    model.noteFrameCheck(1, Check::Unchecked);
    model.noteFrameCheck(1, Check::Unchecked);
    ASSERT_EQ(judged.count(), 1);
    EXPECT_EQ(judged.last().at(1).value<Check>(), Check::Unchecked);
    EXPECT_EQ(model.controller(1).check, Check::Unchecked);

    // Unlinked, the judgement goes; linked again, the same judgement is said again.
    model.setLinkedControllers({});
    EXPECT_EQ(model.controller(1).check, Check::Unknown);
    model.setLinkedControllers({{1, "Z-1"}});
    model.noteFrameCheck(1, Check::Unchecked);
    EXPECT_EQ(judged.count(), 2);
    model.noteFrameCheck(1, Check::Failing);
    ASSERT_EQ(judged.count(), 3);
    EXPECT_EQ(judged.last().at(1).value<Check>(), Check::Failing);
    // Frames that hold again after failing are said once; so is each failure that follows.
    model.noteFrameCheck(1, Check::Checked);
    model.noteFrameCheck(1, Check::Unknown);
    model.noteFrameCheck(1, Check::Checked);
    ASSERT_EQ(judged.count(), 4);
    EXPECT_EQ(judged.last().at(1).value<Check>(), Check::Checked);
    model.noteFrameCheck(1, Check::Failing);
    model.noteFrameCheck(1, Check::Checked);
    EXPECT_EQ(judged.count(), 6);
    EXPECT_EQ(model.controller(1).check, Check::Checked);
    // A controller checked from its link on says nothing of it.
    model.setLinkedControllers({{1, "Z-1"}, {2, "Z-2"}});
    model.noteFrameCheck(2, Check::Checked);
    EXPECT_EQ(judged.count(), 6);
}

// What a controller is asked to send decides what it can show: a channel the operator took out
// of the selection shows nothing and never counts as stopped; put back, it is live once it comes.
TEST(ControllerStateModel, TheOperatorsSelectionIsNoStop) {
    ControllerStateModel model;
    streaming(model);
    QSignalSpy stopped(&model, &ControllerStateModel::channelsStopped);
    model.noteSelection(1, bit(0) | bit(1) | bit(2));  // position 2 taken out
    EXPECT_EQ(model.value(1, 3), Value::None);
    EXPECT_EQ(model.value(1, 2), Value::Live);
    model.noteChannelsSilent(1, bit(3));
    EXPECT_EQ(stopped.count(), 0);
    // A batch read before the change still carries it: no value of it all the same.
    model.noteBatch(1, kPositions);
    EXPECT_EQ(model.value(1, 3), Value::None);
    model.noteSelection(1, kPositions);
    EXPECT_EQ(model.value(1, 3), Value::None) << "not live before it comes";
    model.noteBatch(1, kPositions);
    EXPECT_EQ(model.value(1, 3), Value::Live);
    // Held after the operator's stop, a channel taken out shows nothing either.
    model.runStopped(true);
    model.noteSelection(1, bit(0) | bit(1));
    EXPECT_EQ(model.value(1, 2), Value::None);
    EXPECT_EQ(model.value(1, 1), Value::Held);
}

}  // namespace
