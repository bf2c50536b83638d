#include "KVComboBox.h"
#include "KVDoubleSpinBox.h"
#include "KVSpinBox.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <thread>
#include <vector>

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

// The ways an operator chooses a row, each leaving the list closed.
enum class Way { Mouse, ListByKeys, End, Home, PageDown, PageUp, Letter };

const char* wayName(Way way) {
    switch (way) {
        case Way::Mouse:
            return "mouse";
        case Way::ListByKeys:
            return "list opened and chosen with the keys";
        case Way::End:
            return "End";
        case Way::Home:
            return "Home";
        case Way::PageDown:
            return "PageDown";
        case Way::PageUp:
            return "PageUp";
        case Way::Letter:
            return "letter";
    }
    return "";
}

// A box of five rows whose choices a slot takes or refuses as the program's pages do: the undo
// runs inside the change signal, with the box's signals blocked.
class ComboBoxChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(ui.activated);
        ui.box->addItems({"alpha", "beta", "gamma", "delta", "epsilon"});
        QObject::connect(ui.box, qOverload<int>(&QComboBox::currentIndexChanged), ui.box,
                         [this](int row) {
                             chosen.push_back(row);
                             if (refuse) {
                                 const QSignalBlocker blocker(ui.box);
                                 ui.box->resetLastValue();
                             }
                         });
    }

    // Shows a row from code, as a page loading a controller's value does: no signal.
    void load(int row) {
        const QSignalBlocker blocker(ui.box);
        ui.box->setCurrentIndex(row);
    }
    void openList(bool withMouse) {
        if (withMouse) {
            QTest::mouseClick(ui.box, Qt::LeftButton);
        } else {
            QTest::keyClick(ui.box, Qt::Key_Space);
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return ui.box->view()->isVisible(); }, 15000));
    }
    void closeList() {
        QTest::keyClick(ui.box->view(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !ui.box->view()->isVisible(); }, 15000));
    }
    // The box takes the focus by Tab from the other field.
    void tabIn() {
        ui.other->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(ui.other, Qt::Key_Tab);
        ASSERT_TRUE(ui.box->hasFocus());
    }
    // Chooses the row a way leads to from the shown one (target only matters for the lists).
    void choose(Way way, int target) {
        QAbstractItemView* view = ui.box->view();
        switch (way) {
            case Way::Mouse: {
                ASSERT_NO_FATAL_FAILURE(openList(true));
                // A release right after the opening press belongs to that press and is ignored
                // by the list, so the click on the row is repeated until the list takes it.
                const QPoint at = view->visualRect(ui.box->model()->index(target, 0)).center();
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                        return !view->isVisible();
                    },
                    15000));
                break;
            }
            case Way::ListByKeys:
                ASSERT_NO_FATAL_FAILURE(openList(false));
                // Inside the open list the arrow keys move the highlight; Return chooses.
                for (int step = 0; step < ui.box->count() && view->currentIndex().row() != target;
                     ++step) {
                    QTest::keyClick(
                        view, view->currentIndex().row() < target ? Qt::Key_Down : Qt::Key_Up);
                }
                ASSERT_EQ(view->currentIndex().row(), target);
                QTest::keyClick(view, Qt::Key_Return);
                ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 15000));
                break;
            case Way::End:
                QTest::keyClick(ui.box, Qt::Key_End);
                break;
            case Way::Home:
                QTest::keyClick(ui.box, Qt::Key_Home);
                break;
            case Way::PageDown:
                QTest::keyClick(ui.box, Qt::Key_PageDown);
                break;
            case Way::PageUp:
                QTest::keyClick(ui.box, Qt::Key_PageUp);
                break;
            case Way::Letter:
                // Letters typed within the search interval add up to one word; this one stands
                // alone.
                QTest::qWait(QApplication::keyboardInputInterval() + 100);
                QTest::keyClick(ui.box, ui.box->itemText(target).at(0).toLatin1());
                break;
        }
    }

    EntryWindow<KVComboBox> ui;
    std::vector<int> chosen;
    bool refuse = true;
};

TEST_F(ComboBoxChoice, ARefusedChoiceReturnsToTheRowShownBeforeItHoweverItWasMade) {
    struct Case {
        Way way;
        bool focusByClick;
        int target;  // the row the way leads to from row 2
    };
    const Case cases[] = {
        {Way::Mouse, false, 4}, {Way::ListByKeys, false, 0}, {Way::ListByKeys, true, 3},
        {Way::End, false, 4},   {Way::End, true, 4},         {Way::Home, false, 0},
        {Way::Home, true, 0},   {Way::PageDown, false, 3},   {Way::PageDown, true, 3},
        {Way::PageUp, true, 1}, {Way::Letter, false, 3},     {Way::Letter, true, 0},
    };
    // Never chosen: an undo stays on row 0, the row a new box shows.
    ui.box->resetLastValue();
    EXPECT_EQ(ui.box->currentIndex(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << wayName(c.way) << ", focus by " << (c.focusByClick ? "click" : "Tab"));
        // An earlier press of the box on another row (the click that gives it the focus, or one
        // before Tab), then the page loads row 2 without a signal.
        load(1);
        ASSERT_NO_FATAL_FAILURE(openList(true));
        ASSERT_NO_FATAL_FAILURE(closeList());
        if (!c.focusByClick) {
            ASSERT_NO_FATAL_FAILURE(tabIn());
        }
        ASSERT_TRUE(ui.box->hasFocus());
        load(2);
        chosen.clear();
        ASSERT_NO_FATAL_FAILURE(choose(c.way, c.target));
        EXPECT_EQ(chosen, std::vector<int>{c.target}) << "one choice reached the program";
        EXPECT_EQ(ui.box->currentIndex(), 2);
        EXPECT_FALSE(ui.box->view()->isVisible());
    }
}

TEST_F(ComboBoxChoice, EachRefusalFollowsTheChoicesTakenBeforeIt) {
    struct Step {
        Way way;
        int target;
        bool refused;
        int shown;  // the row the box shows afterwards
    };
    const Step steps[] = {
        {Way::End, 4, false, 4},        {Way::Home, 0, true, 4},   {Way::Letter, 1, false, 1},
        {Way::PageDown, 2, true, 1},    {Way::Mouse, 3, false, 3}, {Way::Letter, 4, true, 3},
        {Way::ListByKeys, 0, false, 0}, {Way::End, 4, true, 0},    {Way::PageDown, 1, false, 1},
        {Way::Mouse, 2, true, 1},
    };
    ASSERT_NO_FATAL_FAILURE(tabIn());
    load(2);
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << wayName(s.way) << " to row " << s.target);
        refuse = s.refused;
        chosen.clear();
        ASSERT_NO_FATAL_FAILURE(choose(s.way, s.target));
        EXPECT_EQ(chosen, std::vector<int>{s.target});
        EXPECT_EQ(ui.box->currentIndex(), s.shown);
    }
    // The swallowed arrow keys leave the remembered row alone, so a later undo still returns to
    // the row shown before the last choice.
    QTest::keyClick(ui.box, Qt::Key_Down);
    QTest::keyClick(ui.box, Qt::Key_Up);
    const QSignalBlocker blocker(ui.box);
    ui.box->resetLastValue();
    EXPECT_EQ(ui.box->currentIndex(), 1);
}

}  // namespace
