#include "KVComboBox.h"
#include "KVDoubleSpinBox.h"
#include "KVSpinBox.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <thread>

namespace {

// Returns whether the widget kept the event for itself.
bool turnWheel(QWidget* widget) {
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
}

// A shown, active window with the entry under test and a second field to move the focus to.
template <typename Box>
class EntryWindow {
  public:
    EntryWindow() {
        auto* layout = new QVBoxLayout(&window);
        box = new Box;
        other = new QLineEdit;
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        activated = QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    Box* box = nullptr;
    QLineEdit* other = nullptr;
    bool activated = false;
};

// The same edit life for the integer and the floating-point box.
template <typename Box>
class SpinBoxEdit : public ::testing::Test {
  protected:
    using Value = std::conditional_t<std::is_same_v<Box, KVSpinBox>, int, double>;

    void SetUp() override {
        ASSERT_TRUE(ui.activated);
        // The window gives the box the focus when it is shown; each case starts outside it.
        ui.other->setFocus();
        ASSERT_FALSE(ui.box->hasFocus());
        ui.box->setRange(0, 1000);
        ui.box->setValue(10);
    }
    void focusBox() {
        ui.box->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(ui.box->hasFocus());
    }
    void focusOther() {
        ui.other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(ui.box->hasFocus());
    }
    void type(const char* digits) {
        ui.box->selectAll();
        QTest::keyClicks(ui.box, digits);
    }

    EntryWindow<Box> ui;
};

using SpinBoxTypes = ::testing::Types<KVSpinBox, KVDoubleSpinBox>;
TYPED_TEST_SUITE(SpinBoxEdit, SpinBoxTypes);

TYPED_TEST(SpinBoxEdit, ReturnCommitsEvenWithoutChangeButFocusOutOnlyWithChange) {
    auto* box = this->ui.box;
    QSignalSpy committed(box, &TypeParam::sigValueChanged);
    this->focusBox();
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.takeFirst().at(0).toDouble(), 10.0);

    this->focusOther();
    EXPECT_EQ(committed.count(), 0) << "unchanged value, focus-out is silent";

    this->focusBox();
    this->type("42");
    EXPECT_EQ(committed.count(), 0) << "typing alone announces nothing";
    this->focusOther();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_EQ(committed.takeFirst().at(0).toDouble(), 42.0);

    this->focusBox();
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(committed.count(), 1) << "the keypad Enter commits as Return does";
    EXPECT_EQ(committed.takeFirst().at(0).toDouble(), 42.0);
}

TYPED_TEST(SpinBoxEdit, ValuesSetFromCodeAreNeverAnnounced) {
    auto* box = this->ui.box;
    QSignalSpy committed(box, &TypeParam::sigValueChanged);
    box->setValue(20);
    emit box->sigSetValue(30);
    EXPECT_EQ(box->value(), 30);
    this->focusBox();
    this->focusOther();
    turnWheel(box);
    EXPECT_EQ(committed.count(), 0);
}

TYPED_TEST(SpinBoxEdit, WheelChangesNothingAndReachesTheParent) {
    auto* box = this->ui.box;
    this->focusBox();
    QSignalSpy changed(box, qOverload<typename TestFixture::Value>(&TypeParam::valueChanged));
    EXPECT_FALSE(turnWheel(box)) << "left to the page, which may scroll";
    EXPECT_EQ(box->value(), 10);
    EXPECT_EQ(changed.count(), 0);
}

TYPED_TEST(SpinBoxEdit, RejectedEditInsideTheHandlerReturnsToTheFocusInValue) {
    auto* box = this->ui.box;
    QSignalSpy changed(box, qOverload<typename TestFixture::Value>(&TypeParam::valueChanged));
    QList<double> announced;
    int emittedByUndo = -1;
    QObject::connect(box, &TypeParam::sigValueChanged, box, [&](auto value) {
        announced.append(value);
        const int before = changed.count();
        box->resetLastValue();  // the device refused the value
        emittedByUndo = changed.count() - before;
    });
    this->focusBox();
    this->type("77");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(announced, QList<double>{77});
    EXPECT_EQ(box->value(), 10);
    EXPECT_EQ(emittedByUndo, 0) << "the undo itself is silent";
    this->focusOther();
    EXPECT_EQ(announced.size(), 1) << "after the undo the focus-out has nothing to announce";
}

TYPED_TEST(SpinBoxEdit, UndoAfterASettledCommitKeepsThatCommit) {
    auto* box = this->ui.box;
    this->focusBox();
    this->type("55");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::qWait(KV_UNDO_SETTLE_MS + 100);
    EXPECT_EQ(box->lastValue(), 55);
    this->type("66");
    QTest::keyClick(box, Qt::Key_Return);
    box->resetLastValue();
    EXPECT_EQ(box->value(), 55) << "back to the settled commit, not to the focus-in value";
}

TYPED_TEST(SpinBoxEdit, UndoAfterTwoQuickCommitsReturnsToTheValueBeforeBoth) {
    // Each commit starts its own settle timer; an undo before the first one fires still goes
    // back to the focus-in value, even though the first commit was accepted.
    auto* box = this->ui.box;
    QSignalSpy committed(box, &TypeParam::sigValueChanged);
    this->focusBox();
    this->type("55");
    QTest::keyClick(box, Qt::Key_Return);
    this->type("66");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(committed.count(), 2);
    box->resetLastValue();
    EXPECT_EQ(box->value(), 10);
    QTest::qWait(KV_UNDO_SETTLE_MS + 100);
    EXPECT_EQ(box->lastValue(), 10) << "the settled value is the committed one, 10 after undo";
}

TYPED_TEST(SpinBoxEdit, SetValueFromAnotherThreadIsShownOnTheGuiThread) {
    auto* box = this->ui.box;
    QSignalSpy committed(box, &TypeParam::sigValueChanged);
    QThread* setter = nullptr;
    QObject::connect(
        box, qOverload<typename TestFixture::Value>(&TypeParam::valueChanged), box,
        [&setter] { setter = QThread::currentThread(); }, Qt::DirectConnection);
    std::thread worker([box] { emit box->sigSetValue(5); });
    worker.join();
    EXPECT_EQ(box->value(), 10) << "queued until the GUI thread runs its events";
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<double>(box->value()), 5.0, 3000);
    EXPECT_EQ(setter, qApp->thread());
    EXPECT_EQ(committed.count(), 0);
}

TEST(SpinBoxText, RangeTextAndTipUseTheCurrentRange) {
    KVSpinBox box;
    box.setRange(1, 65535);
    EXPECT_EQ(box.rangeText(), QStringLiteral("有效范围为[1,65535]"));
    EXPECT_EQ(box.rangeTip(), box.rangeText());
    box.setCaption(QStringLiteral("端口"));
    EXPECT_EQ(box.caption(), QStringLiteral("端口"));
    EXPECT_EQ(box.rangeTip(), QStringLiteral("端口有效范围为[1,65535]"));

    KVDoubleSpinBox real;
    real.setRange(0.5, 2.25);
    EXPECT_EQ(real.rangeText(), QStringLiteral("有效范围为[0.5,2.25]"));
    real.setCaption(QStringLiteral("X"));
    EXPECT_EQ(real.rangeTip(), QStringLiteral("X有效范围为[0.5,2.25]"));
}

TEST(SpinBoxText, ResetClampsToTheCurrentRangeAndDecimals) {
    KVDoubleSpinBox box;
    box.setRange(0, 100);
    box.setDecimals(1);
    box.setValue(3.25);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &in);
    box.setValue(50);
    box.setMaximum(2);
    box.resetLastValue();
    EXPECT_DOUBLE_EQ(box.value(), 2.0);
}

class ComboBoxEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ui.activated);
        ui.box->addItems({"a", "b", "c", "d"});
        ui.box->setFocus();
    }
    EntryWindow<KVComboBox> ui;
};

TEST_F(ComboBoxEdit, ArrowKeysAndWheelChangeNothing) {
    ui.box->setCurrentIndex(1);
    QSignalSpy changed(ui.box, qOverload<int>(&QComboBox::currentIndexChanged));
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Key k : {Key{Qt::Key_Up, Qt::NoModifier}, Key{Qt::Key_Down, Qt::NoModifier},
                        Key{Qt::Key_Down, Qt::AltModifier}, Key{Qt::Key_Up, Qt::AltModifier}}) {
        QTest::keyClick(ui.box, k.key, k.modifiers);
        EXPECT_EQ(ui.box->currentIndex(), 1) << k.key;
        EXPECT_FALSE(ui.box->view()->isVisible()) << "no list opened by " << k.key;
    }
    EXPECT_FALSE(turnWheel(ui.box));
    EXPECT_EQ(ui.box->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 0);
    QTest::keyClick(ui.box, Qt::Key_End);
    EXPECT_EQ(ui.box->currentIndex(), 3) << "other keys still work";
}

TEST_F(ComboBoxEdit, UndoReturnsToTheIndexOfTheLastMousePress) {
    ui.box->resetLastValue();
    EXPECT_EQ(ui.box->currentIndex(), 0) << "never pressed: index 0";

    ui.box->setCurrentIndex(1);
    QTest::mouseClick(ui.box, Qt::LeftButton);
    ASSERT_TRUE(ui.box->view()->isVisible());
    ui.box->hidePopup();
    ui.box->setCurrentIndex(3);  // the item the user picked from the list
    QSignalSpy changed(ui.box, qOverload<int>(&QComboBox::currentIndexChanged));
    ui.box->resetLastValue();
    EXPECT_EQ(ui.box->currentIndex(), 1);
    EXPECT_EQ(changed.count(), 0);

    QTest::keyClick(ui.box, Qt::Key_End);
    ui.box->resetLastValue();
    EXPECT_EQ(ui.box->currentIndex(), 1) << "a keyboard change is not remembered";
}

}  // namespace
