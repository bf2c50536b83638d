/*
 * Drives a slider with a lower and an upper handle through its setters and through simulated mouse
 * events, then compares values, emitted signals and painted pixels. Setters clamp to the range
 * only, while mouse moves also keep the minimum distance between the handles. Mouse cases follow
 * the order press, drag, release, because the press decides what the later moves act on. Expected
 * numbers come from the widget's pixel geometry, so a change to handle width or margins shifts the
 * positions used here.
 */
#include "KVDoubleIndicatorSlider.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Takes the first argument of each recorded emission, in order, so a test can compare the whole
// sequence, repeats included.
QList<int> ints(const QSignalSpy& spy) {
    QList<int> values;
    for (const QList<QVariant>& call : spy) {
        values.append(call.at(0).toInt());
    }
    return values;
}

void press(QWidget* widget, Qt::MouseButton button, QPoint at) {
    QTest::mousePress(widget, button, Qt::NoModifier, at);
}

// QTest's move does not carry pressed buttons, and a drag needs them.
void drag(QWidget* widget, Qt::MouseButtons buttons, QPoint to) {
    // A move is caused by no button, hence NoButton, while the held ones go into the buttons
    // argument. The event is sent straight to the widget, so positions far outside it arrive as
    // well.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The release position should repeat the last drag position, so that the release itself adds no
// movement.
void release(QWidget* widget, Qt::MouseButton button, QPoint at) {
    QTest::mouseRelease(widget, button, Qt::NoModifier, at);
}

// The pixel-window slider of the application: 0 to 1023, at least 101 apart, 300 x 20 pixels.
// Travel = 300 - 22 - 2 = 276; lower 500 sits at 135, upper 900 at 254 (after the lower handle).
class RoiSlider : public ::testing::Test {
  protected:
    // The range has to come first: under the default 0 to 100 the setter would cut 900 down to
    // 100.
    void SetUp() override {
        slider.resize(300, 20);
        slider.setRange(0, 1023);
        slider.setMinimumDistance(101);
        slider.setUpperValue(900);
        slider.setLowerValue(500);
    }
    // 1 + int(276 * 500 / 1023) = 135. The upper handle adds the 11 pixels of the lower one: 1 +
    // 11 + int(276 * 900 / 1023) = 254.
    static constexpr int kLowerHandle = 135;
    static constexpr int kUpperHandle = 254;
    static constexpr int kMiddle = 10;

    KVDoubleIndicatorSlider slider;
};

}  // namespace

TEST(RangeSlider, DefaultsAndMinimumSize) {
    KVDoubleIndicatorSlider slider;
    EXPECT_EQ(slider.lowerValue(), 0);
    EXPECT_EQ(slider.upperValue(), 100);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 100);
    EXPECT_EQ(slider.minimumDistance(), 100);
    EXPECT_EQ(slider.handles(), 3);
    EXPECT_TRUE(slider.hasTracking());
    EXPECT_TRUE(slider.hasMouseTracking());
    // The hint is two handles of 11 pixels plus a margin of 1 at each end. It is the same for one
    // handle and for a vertical slider.
    EXPECT_EQ(slider.minimumSizeHint(), QSize(24, 11));
    const KVDoubleIndicatorSlider vertical(Qt::Vertical, 1);
    EXPECT_EQ(vertical.handles(), 1);
    EXPECT_EQ(vertical.minimumSizeHint(), QSize(24, 11));
}

TEST(RangeSlider, SettersClampToTheRangeAndAlwaysAnnounce) {
    KVDoubleIndicatorSlider slider;
    QSignalSpy lower(&slider, &KVDoubleIndicatorSlider::lowerValueChanged);
    QSignalSpy upper(&slider, &KVDoubleIndicatorSlider::upperValueChanged);
    // The requests 150 and -3 are announced as 100 and 0, the values after clamping. The second 5
    // is announced although nothing changes.
    slider.setLowerValue(150);
    slider.setLowerValue(5);
    slider.setLowerValue(5);
    slider.setLowerValue(-3);
    slider.setUpperValue(-50);
    EXPECT_EQ(ints(lower), (QList<int>{100, 5, 5, 0}));
    EXPECT_EQ(ints(upper), (QList<int>{0}));
    EXPECT_EQ(slider.upperValue(), 0) << "the minimum distance is the mouse's business only";
}

TEST(RangeSlider, BoundsSwapWhenTheyCross) {
    KVDoubleIndicatorSlider slider;
    QSignalSpy range(&slider, &KVDoubleIndicatorSlider::rangeChanged);
    // 200 lies above the maximum of 100, so the two change places and the range becomes 100 to
    // 200.
    slider.setMinimum(200);
    EXPECT_EQ(slider.minimum(), 100);
    EXPECT_EQ(slider.maximum(), 200);
    // 50 now lies below the minimum of 100, and the same swap gives 50 to 100.
    slider.setMaximum(50);
    EXPECT_EQ(slider.minimum(), 50);
    EXPECT_EQ(slider.maximum(), 100);
    slider.setMaximum(100);
    ASSERT_EQ(range.count(), 3) << "emitted even without a change";
    EXPECT_EQ(range.at(0), (QList<QVariant>{100, 200}));
    EXPECT_EQ(range.at(1), (QList<QVariant>{50, 100}));
    EXPECT_EQ(slider.lowerValue(), 0) << "values are not adjusted to a new range";
}

TEST(RangeSlider, UndoReturnsEachHandleAndASecondUndoSwapsBack) {
    KVDoubleIndicatorSlider slider;
    slider.setLowerValue(10);
    slider.setLowerValue(20);
    slider.setUpperValue(80);
    // Each handle remembers one earlier value: 10 for the lower, 100 for the upper. Undo exchanges
    // it with the current value, so a second call restores 20 and 80.
    slider.resetLastValue();
    EXPECT_EQ(slider.lowerValue(), 10);
    EXPECT_EQ(slider.upperValue(), 100);
    slider.resetLastValue();
    EXPECT_EQ(slider.lowerValue(), 20);
    EXPECT_EQ(slider.upperValue(), 80);
}

TEST_F(RoiSlider, LeftClicksStepTheNearestHandleBySpanOverTen) {
    struct Case {
        const char* where;
        int lowerBefore;
        int along;
        int across;
        int lowerAfter;
        int upperAfter;
    };
    // A step is int(1023 / 10) = 102, so 500 becomes 398 or 602 and 900 becomes 798 or 1002. From
    // 750 the step would reach 852, but the limit is 900 - 101 = 799. With the lower value at 500
    // the gap runs from 146 to 254, so its middle is near 200. Clicks on a handle or at the rim
    // across the slider do not step.
    const Case cases[] = {
        {"left of the lower handle", 500, 50, kMiddle, 398, 900},
        {"first half of the gap", 500, 160, kMiddle, 602, 900},
        {"first half, capped at upper - distance", 750, 220, kMiddle, 799, 900},
        {"second half of the gap", 500, 240, kMiddle, 500, 798},
        {"right of the upper handle", 500, 290, kMiddle, 500, 1002},
        {"on the upper handle", 500, kUpperHandle + 5, kMiddle, 500, 900},
        {"across 0", 500, 50, 0, 500, 900},
        {"across 1", 500, 50, 1, 500, 900},
        {"across C - 1", 500, 50, 19, 500, 900},
    };
    for (const Case& c : cases) {
        // Both values are set anew because the previous click moved one of them.
        slider.setUpperValue(900);
        slider.setLowerValue(c.lowerBefore);
        press(&slider, Qt::LeftButton, {c.along, c.across});
        release(&slider, Qt::LeftButton, {c.along, c.across});
        EXPECT_EQ(slider.lowerValue(), c.lowerAfter) << c.where;
        EXPECT_EQ(slider.upperValue(), c.upperAfter) << c.where;
    }
}

TEST_F(RoiSlider, DraggingTheLowerHandleStopsAtTheMinimumDistance) {
    QSignalSpy lower(&slider, &KVDoubleIndicatorSlider::lowerValueChanged);
    // The press lands 5 pixels inside the handle, so it grabs the handle instead of stepping it.
    press(&slider, Qt::LeftButton, {kLowerHandle + 5, kMiddle});
    drag(&slider, Qt::LeftButton, {kLowerHandle + 30, kMiddle});
    const int midway = slider.lowerValue();
    EXPECT_GT(midway, 500);
    EXPECT_LT(midway, 799);
    // The pointer is over the upper handle here, but the lower value stops at 900 - 101 = 799.
    drag(&slider, Qt::LeftButton, {kUpperHandle + 3, kMiddle});
    EXPECT_EQ(slider.lowerValue(), 799);
    drag(&slider, Qt::LeftButton, {1000, kMiddle});
    EXPECT_EQ(slider.lowerValue(), 799) << "a pointer far past the end stays at the limit";
    release(&slider, Qt::LeftButton, {1000, kMiddle});
    // Three moves and one release give four signals, even though the value no longer changes after
    // the second move.
    EXPECT_EQ(ints(lower), (QList<int>{midway, 799, 799, 799}))
        << "tracking announces each step, the release once more";
    EXPECT_EQ(slider.upperValue(), 900);
}

TEST_F(RoiSlider, DraggingTheUpperHandleKeepsTheDistanceFromBelow) {
    press(&slider, Qt::LeftButton, {kUpperHandle + 5, kMiddle});
    drag(&slider, Qt::LeftButton, {kLowerHandle, kMiddle});
    // The limit is the lower value plus the distance: 500 + 101 = 601.
    EXPECT_EQ(slider.upperValue(), 601);
    drag(&slider, Qt::LeftButton, {-5000, kMiddle});
    EXPECT_EQ(slider.upperValue(), 601);
    // The same drag continues, so a handle held at its limit must still follow the pointer back
    // the other way.
    drag(&slider, Qt::LeftButton, {5000, kMiddle});
    EXPECT_EQ(slider.upperValue(), 1023) << "clamped to the maximum";
    release(&slider, Qt::LeftButton, {5000, kMiddle});
    EXPECT_EQ(slider.lowerValue(), 500);
}

TEST_F(RoiSlider, WithoutTrackingOnlyTheReleaseAnnounces) {
    slider.setTracking(false);
    QSignalSpy lower(&slider, &KVDoubleIndicatorSlider::lowerValueChanged);
    press(&slider, Qt::LeftButton, {kLowerHandle + 5, kMiddle});
    drag(&slider, Qt::LeftButton, {kLowerHandle + 20, kMiddle});
    drag(&slider, Qt::LeftButton, {kLowerHandle + 40, kMiddle});
    EXPECT_EQ(lower.count(), 0);
    // The value itself follows the drag without tracking; only the signal waits for the release.
    const int dropped = slider.lowerValue();
    EXPECT_GT(dropped, 500);
    release(&slider, Qt::LeftButton, {kLowerHandle + 40, kMiddle});
    EXPECT_EQ(ints(lower), QList<int>{dropped});
}

TEST_F(RoiSlider, UndoAfterAReleaseLeavesTheDraggedHandleInPlace) {
    // The release makes the dragged value its own "last" value, so the undo the application
    // calls on a refused window moves the other handle instead.
    slider.setUpperValue(950);
    // Setting 950 has just made 900 the upper handle's remembered value, which is what the undo
    // brings back.
    press(&slider, Qt::LeftButton, {kLowerHandle + 5, kMiddle});
    drag(&slider, Qt::LeftButton, {kLowerHandle + 40, kMiddle});
    release(&slider, Qt::LeftButton, {kLowerHandle + 40, kMiddle});
    const int dropped = slider.lowerValue();
    slider.resetLastValue();
    EXPECT_EQ(slider.lowerValue(), dropped);
    EXPECT_EQ(slider.upperValue(), 900);
}

TEST_F(RoiSlider, RightDragMovesTheWindowAsAWhole) {
    QSignalSpy lower(&slider, &KVDoubleIndicatorSlider::lowerValueChanged);
    QSignalSpy upper(&slider, &KVDoubleIndicatorSlider::upperValueChanged);
    press(&slider, Qt::RightButton, {200, kMiddle});
    // 27 pixels of 276 are int(1023 * 27 / 276) = 100 values.
    drag(&slider, Qt::RightButton, {227, kMiddle});
    // Both ends move by the same 100, so the width of 400 is kept as long as neither end meets the
    // range.
    EXPECT_EQ(slider.lowerValue(), 600);
    EXPECT_EQ(slider.upperValue(), 1000);
    // Another 27 pixels add another 100. The lower end reaches 700, while the upper would be 1100
    // and is cut to 1023, so the window shrinks to 323.
    drag(&slider, Qt::RightButton, {254, kMiddle});
    EXPECT_EQ(slider.lowerValue(), 700);
    EXPECT_EQ(slider.upperValue(), 1023) << "each end clamped on its own";
    release(&slider, Qt::RightButton, {254, kMiddle});
    // Unlike a left drag, a right drag announces nothing more on release.
    EXPECT_EQ(ints(lower), (QList<int>{600, 700}));
    EXPECT_EQ(ints(upper), (QList<int>{1000, 1023}));
}

TEST(RangeSlider, ATrackWithoutLengthIgnoresDrags) {
    // At its own minimum size the travel is 0, and below it negative: no position maps to a
    // value, so a drag must change nothing (and divide by nothing).
    for (const int width : {24, 20, 5, 0}) {
        // Travel is the width minus 24, so the four widths give 0, -4, -19 and -24.
        KVDoubleIndicatorSlider slider;
        slider.resize(width, 11);
        QSignalSpy lower(&slider, &KVDoubleIndicatorSlider::lowerValueChanged);
        QSignalSpy upper(&slider, &KVDoubleIndicatorSlider::upperValueChanged);
        press(&slider, Qt::LeftButton, {5, 5});
        drag(&slider, Qt::LeftButton, {15, 5});
        drag(&slider, Qt::LeftButton, {-300, 5});
        release(&slider, Qt::LeftButton, {-300, 5});
        press(&slider, Qt::RightButton, {12, 5});
        drag(&slider, Qt::RightButton, {40, 5});
        release(&slider, Qt::RightButton, {40, 5});
        EXPECT_EQ(slider.lowerValue(), 0) << width;
        EXPECT_EQ(slider.upperValue(), 100) << width;
        // At width 0 there may be no picture to grab, so a null result counts as a failure only
        // for the wider sliders.
        EXPECT_FALSE(slider.grab().isNull() && width > 0);
    }
}

TEST(RangeSlider, AnEmptySpanPaintsAndTakesClicks) {
    KVDoubleIndicatorSlider slider;
    slider.resize(200, 20);
    slider.setRange(40, 40);
    // setRange leaves the old values 0 and 100 in place, so both are moved to 40 by hand.
    slider.setLowerValue(40);
    slider.setUpperValue(40);
    EXPECT_FALSE(slider.grab().isNull());
    // With a span of 0 the click step is 0 too, and converting a value to a position must not
    // divide by the span.
    press(&slider, Qt::LeftButton, {150, 10});
    drag(&slider, Qt::LeftButton, {180, 10});
    release(&slider, Qt::LeftButton, {180, 10});
    EXPECT_EQ(slider.lowerValue(), 40);
    EXPECT_EQ(slider.upperValue(), 40);
}

TEST(RangeSlider, SingleHandleSlidersStepTowardsTheOtherEnd) {
    struct Case {
        int handles;
        int along;
        int lowerAfter;
        int upperAfter;
    };
    // 200 x 20, range 0..100, lower 20, upper 80, distance 10. One handle: travel 187.
    const Case cases[] = {
        {1, 100, 30, 80},  // lower only: a click right of it steps it up
        {2, 100, 20, 70},  // upper only: a click left of it steps it down
    };
    // A step is 100 / 10 = 10, so 20 becomes 30 or 80 becomes 70. The other value has no handle
    // but still exists and must stay as it was.
    for (const Case& c : cases) {
        KVDoubleIndicatorSlider slider(Qt::Horizontal, c.handles);
        slider.resize(200, 20);
        slider.setMinimumDistance(10);
        slider.setLowerValue(20);
        slider.setUpperValue(80);
        press(&slider, Qt::LeftButton, {c.along, 10});
        release(&slider, Qt::LeftButton, {c.along, 10});
        EXPECT_EQ(slider.lowerValue(), c.lowerAfter) << c.handles;
        EXPECT_EQ(slider.upperValue(), c.upperAfter) << c.handles;
    }
}

TEST(RangeSlider, VerticalSliderUsesTheYCoordinate) {
    KVDoubleIndicatorSlider slider(Qt::Vertical, 3);
    slider.resize(20, 300);
    slider.setRange(0, 1023);
    slider.setMinimumDistance(101);
    slider.setUpperValue(900);
    slider.setLowerValue(500);
    // y = 50 lies above the lower handle, which starts at 135 from the top, so the value steps
    // down by 102 to 398. Small values are therefore at the top, and x only has to stay off the
    // rims.
    press(&slider, Qt::LeftButton, {10, 50});
    release(&slider, Qt::LeftButton, {10, 50});
    EXPECT_EQ(slider.lowerValue(), 398);
}

TEST(RangeSlider, DisabledSliderPaintsTheSpanGray) {
    KVDoubleIndicatorSlider slider;
    slider.resize(200, 20);
    slider.setLowerValue(20);
    slider.setUpperValue(80);
    // Midway between the handles, on the groove's centre line.
    const QPoint spanProbe(100, 10);
    // The lower handle ends near 47 and the upper starts near 152, so x = 100 shows the span and
    // neither handle.
    EXPECT_EQ(slider.grab().toImage().pixelColor(spanProbe), QColor(30, 144, 255));
    slider.setEnabled(false);
    EXPECT_EQ(slider.grab().toImage().pixelColor(spanProbe), QColor(Qt::darkGray));
    // Enabling again must bring the blue back, so the gray may not overwrite a stored colour.
    slider.setEnabled(true);
    EXPECT_EQ(slider.grab().toImage().pixelColor(spanProbe), QColor(30, 144, 255));
}
