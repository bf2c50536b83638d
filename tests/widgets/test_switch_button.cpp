/*
 * Tests the state, the sliding knob and the painting of SwitchButton. The knob rests at 0 when off
 * and at width minus height when on, and an animated move advances by a tenth of the width,
 * rounded down, per timer tick. The tests reach that timer as a child object of the button and
 * wait for it to stop before they read the final position. Where the slide itself is not of
 * interest, animation is switched off so that the knob arrives at once.
 */
#include "SwitchButton.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Records the knob position after every animation tick, until the timer stops.
class KnobTrace : public QObject {
  public:
    // Needs a button that already has its QTimer child. This object is the context of the
    // connection, so the recording ends when the trace is destroyed.
    explicit KnobTrace(SwitchButton* button) : button(button), timer(button->findChild<QTimer*>()) {
        // Connected after the button's own handler, so each entry is the position after a tick.
        connect(timer, &QTimer::timeout, this,
                [this] { positions.append(this->button->knobPosition()); });
    }
    bool waitUntilStopped() {
        // Runs the event loop while waiting, which is what lets the ticks arrive. Returns false if
        // the timer still runs after 5000 ms.
        return QTest::qWaitFor([this] { return !timer->isActive(); }, 5000);
    }
    SwitchButton* button;
    QTimer* timer;
    QList<int> positions;
};

// Counts paint events, to tell a repaint from none.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // False passes the event on, so the button still paints while it is being counted.
        return false;
    }
    int paints = 0;
};

}  // namespace

// SettersRepaintOnlyOnARealChange sets some of these defaults again and expects no repaint, so a
// changed default must be changed there too.
TEST(SwitchButton, StartsOffWithTheDocumentedLook) {
    SwitchButton button;
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.space(), 2);
    EXPECT_EQ(button.radius(), 5);
    EXPECT_FALSE(button.showText());
    EXPECT_FALSE(button.showCircle());
    EXPECT_TRUE(button.animation());
    EXPECT_EQ(button.bgColorOn(), QColor(0, 255, 0));
    EXPECT_EQ(button.bgColorOff(), QColor(111, 122, 126));
    EXPECT_EQ(button.sliderColorOn(), QColor(Qt::white));
    EXPECT_EQ(button.sliderColorOff(), QColor(Qt::white));
    EXPECT_EQ(button.textColor(), QColor(Qt::white));
    EXPECT_EQ(button.textOn(), QStringLiteral("开启"));
    EXPECT_EQ(button.textOff(), QStringLiteral("关闭"));
    EXPECT_EQ(button.knobPosition(), 0);
    EXPECT_EQ(button.findChild<QTimer*>()->interval(), 30);
}

TEST(SwitchButton, ClickTogglesAnnouncesAndSlidesInWholeSteps) {
    struct Case {
        int width;
        int step;
        // Knob positions tick by tick. At width 100 seven steps of 10 reach the target 70, and an
        // eighth tick stays there and ends the slide. At width 95 the target is 65: seven steps of
        // 9 give 63, the eighth overshoots to 72 and the ninth sets 65.
        QList<int> trace;
    };
    // The last moving tick may pass the end by less than a step; the next one lands on it.
    const Case cases[] = {
        {100, 10, {10, 20, 30, 40, 50, 60, 70, 70}},
        {95, 9, {9, 18, 27, 36, 45, 54, 63, 72, 65}},
    };
    for (const Case& c : cases) {
        SwitchButton button;
        button.resize(c.width, 30);
        button.show();
        QSignalSpy toggled(&button, &SwitchButton::stateChanged);
        // Created before the click, so that the first tick is recorded as well.
        KnobTrace trace(&button);
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_EQ(toggled.count(), 1);
        // takeFirst also empties the spy, so the count of 1 after the next click stands for that
        // click alone.
        EXPECT_TRUE(toggled.takeFirst().at(0).toBool());
        EXPECT_TRUE(button.isChecked()) << "the state changes before the knob arrives";
        EXPECT_EQ(button.step(), c.step);
        EXPECT_EQ(button.knobTarget(), c.width - 30);
        ASSERT_TRUE(trace.waitUntilStopped());
        EXPECT_EQ(trace.positions, c.trace) << c.width;

        trace.positions.clear();
        QTest::mouseClick(&button, Qt::RightButton);
        ASSERT_EQ(toggled.count(), 1) << "any button toggles";
        EXPECT_FALSE(toggled.takeFirst().at(0).toBool());
        ASSERT_TRUE(trace.waitUntilStopped());
        EXPECT_EQ(button.knobPosition(), 0);
        EXPECT_EQ(trace.positions.last(), 0);
    }
}

TEST(SwitchButton, SetCheckedFromCodeIsSilent) {
    SwitchButton button;
    button.resize(100, 30);
    QSignalSpy toggled(&button, &SwitchButton::stateChanged);
    auto* timer = button.findChild<QTimer*>();
    button.setChecked(true);
    EXPECT_TRUE(button.isChecked());
    EXPECT_TRUE(timer->isActive()) << "the knob slides";
    // The button is never shown; the timer runs without a visible window.
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 5000));
    EXPECT_EQ(button.knobPosition(), 70);
    button.setChecked(true);
    EXPECT_FALSE(timer->isActive()) << "an equal state changes nothing";
    // Covers both calls: neither the real change nor the repeated one emits stateChanged.
    EXPECT_EQ(toggled.count(), 0);
}

TEST(SwitchButton, WithoutAnimationTheKnobJumps) {
    SwitchButton button;
    button.resize(100, 30);
    button.setAnimation(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Read right after the click without waiting, since no tick is needed to get there.
    EXPECT_EQ(button.knobPosition(), 70);
    EXPECT_FALSE(button.findChild<QTimer*>()->isActive());
    button.setChecked(false);
    EXPECT_EQ(button.knobPosition(), 0);
}

TEST(SwitchButton, ResizingPutsTheKnobAtTheNewEndAtOnce) {
    SwitchButton button;
    button.resize(100, 30);
    // Puts the knob at 70 without a slide. Animation is switched on again before the resize, so
    // that the test can tell whether the resize handling keeps the setting.
    button.setAnimation(false);
    button.setChecked(true);
    button.setAnimation(true);
    button.resize(160, 30);
    // Qt holds back the resize event of a hidden widget until it is shown, so the test delivers
    // one itself. The new end is 160 - 30 = 130.
    QResizeEvent resize(QSize(160, 30), QSize(100, 30));
    QCoreApplication::sendEvent(&button, &resize);
    EXPECT_EQ(button.knobPosition(), 130);
    EXPECT_TRUE(button.animation()) << "the animation setting is restored";
}

TEST(SwitchButton, NarrowSwitchStillArrives) {
    // Below 10 pixels the step is 0; the knob must land on the end instead of ticking forever.
    SwitchButton button;
    // The step is 8 / 10 = 0 in whole numbers, and the target is 8 - 4 = 4.
    button.resize(8, 4);
    auto* timer = button.findChild<QTimer*>();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.step(), 0);
    ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, 5000));
    EXPECT_EQ(button.knobPosition(), 4);
}

TEST(SwitchButton, SettersRepaintOnlyOnARealChange) {
    SwitchButton button;
    button.resize(100, 30);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    PaintCounter counter;
    button.installEventFilter(&counter);
    // Lets paints left over from showing the window happen first; the counter is then set to zero
    // so that they do not count.
    QCoreApplication::processEvents();
    counter.paints = 0;

    button.setBgColorOn(QColor(0, 255, 0));
    button.setTextOn(QStringLiteral("开启"));
    button.setSpace(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "same values, no repaint";

    button.setBgColorOff(QColor(10, 20, 30));
    // A repaint is delivered through the event loop, so the count is polled for up to 3000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 3000);
    EXPECT_EQ(button.bgColorOff(), QColor(10, 20, 30));
}

TEST(SwitchButton, PaintsTheTrackInTheColourOfItsState) {
    SwitchButton button;
    button.resize(100, 30);
    button.setAnimation(false);
    // Just inside the right end of the track: free of the knob and the caption when off.
    const QPoint probe(96, 15);
    // grab() renders the button without showing it. Off, the knob covers about x 0 to 30, so x 96
    // shows the track.
    EXPECT_EQ(button.grab().toImage().pixelColor(probe), QColor(111, 122, 126));
    button.setChecked(true);
    // When on, the knob covers the right end; the left end shows the track.
    EXPECT_EQ(button.grab().toImage().pixelColor(QPoint(3, 15)), QColor(0, 255, 0));
    // On, the knob starts at 70 and is 30 wide, so x 85 is its middle.
    EXPECT_EQ(button.grab().toImage().pixelColor(QPoint(85, 15)), QColor(Qt::white));
}
