/*
 * Checks that KVWidgetStateObserver appends a star to a button's text when a watched widget
 * changes and takes it off again when the button is clicked. A table pairs widget classes and
 * object names with a user edit and the expected result, and one test drives every row through the
 * same sequence of two edits and two clicks. The remaining tests cover a widget handed in twice, a
 * caption that already ends in a star, and the shared list of observers after some buttons and
 * widgets have been destroyed.
 */
#include "KVComboBox.h"
#include "KVIPAddrWidget.h"
#include "KVSpinBox.h"
#include "KVWidgetStateObserver.h"
#include "SwitchButton.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// One table row. The object name matters as much as the class: the QLineEdit rows use the same
// edit, yet only the one named "m_pLedtName" is expected to mark the button.
struct WatchedKind {
    const char* name;
    // Returns a new widget without a parent; the caller takes ownership.
    std::function<QWidget*()> make;
    std::function<void(QWidget*)> edit;  // one edit as the user makes it
    // False means the edit must leave the button text as it was.
    bool marks;
};

template <typename T>
std::function<QWidget*()> make() {
    return [] { return new T; };
}

const std::vector<WatchedKind>& watchedKinds() {
    // Built on the first call and kept, so the returned reference stays valid until exit.
    static const std::vector<WatchedKind> kinds = {
        {"m_pDsbxGain", make<QDoubleSpinBox>(),
         [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->stepUp(); }, true},
        {"m_pSbxCount", make<KVSpinBox>(),
         [](QWidget* w) {
             w->setFocus();
             QTest::keyClick(w, Qt::Key_Up);
         },
         true},
        {"m_pSbxRatio", make<QDoubleSpinBox>(),
         [](QWidget* w) { static_cast<QDoubleSpinBox*>(w)->setValue(0.5); }, true},
        {"m_pLedtName", make<QLineEdit>(), [](QWidget* w) { QTest::keyClicks(w, "a"); }, true},
        {"m_pCbxMode", make<QComboBox>(),
         [](QWidget* w) {
             // On the empty box addItems selects index 0 and the next call moves it to 1. The
             // second edit appends two more items and leaves the index at 1, so it brings no
             // further index change.
             auto* combo = static_cast<QComboBox*>(w);
             combo->addItems({"a", "b"});
             combo->setCurrentIndex(1);
         },
         true},
        {"m_pKbxEnable", make<QCheckBox>(),
         [](QWidget* w) {
             // Two edits bring the check box back to unchecked, yet the mark is still expected: it
             // records that an edit happened, not that the value differs from the start.
             w->setFocus();
             QTest::keyClick(w, Qt::Key_Space);
         },
         true},
        {"m_pSbtnLaser", make<SwitchButton>(),
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }, true},
        // Watched by name but with no signal: never marks.
        {"m_pIPWdgtAddress", make<KVIPAddrWidget>(),
         [](QWidget* w) { static_cast<KVIPAddrWidget*>(w)->setText("10.1.2.3"); }, false},
        {"m_pFooBar", make<QLineEdit>(), [](QWidget* w) { QTest::keyClicks(w, "a"); }, false},
        // A combo box that carries a spin-box name is neither spin box: nothing is connected.
        {"m_pSbxSampleMode", make<KVComboBox>(),
         [](QWidget* w) {
             auto* combo = static_cast<QComboBox*>(w);
             combo->addItems({"a", "b"});
             combo->setCurrentIndex(1);
         },
         false},
    };
    return kinds;
}

}  // namespace

TEST(StateObserver, EachWatchedKindMarksOnceAndAClickUnmarks) {
    for (const WatchedKind& kind : watchedKinds()) {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("应用"), &window);
        button->move(0, 0);
        QWidget* widget = kind.make();
        // The window now owns the widget and deletes it at the end of the round.
        widget->setParent(&window);
        // Must be set before the observer is built, because the observer goes by the object name.
        widget->setObjectName(kind.name);
        // Starts below the button, which keeps Qt's default child height of 30, so the clicks on
        // the two cannot overlap.
        widget->setGeometry(0, 40, 150, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        KVWidgetStateObserver observer(button, {widget});
        kind.edit(widget);
        // A second edit on a marked button must not add another star: "应用*" stays as it is and
        // does not become "应用**".
        kind.edit(widget);
        EXPECT_EQ(button->text(), kind.marks ? QStringLiteral("应用*") : QStringLiteral("应用"))
            << kind.name;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->text(), QStringLiteral("应用")) << kind.name;
        // With no edit in between there is no star to remove; the click must not cut off the last
        // character of the caption instead.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(button->text(), QStringLiteral("应用")) << "an unmarked click: " << kind.name;
    }
}

TEST(StateObserver, AWidgetHandedInTwiceIsConnectedOnce) {
    QPushButton button(QStringLiteral("Apply"));
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("m_pLedtPort"));
    KVWidgetStateObserver observer(&button, {&edit, &edit});
    // Runs between the observer's first connection and any second one: a second connection
    // would put the mark back.
    QObject::connect(&edit, &QLineEdit::textChanged, &button,
                     [&button] { button.setText(button.text().remove(QLatin1Char('*'))); });
    observer.watch(&edit);
    // Slots run in the order they were connected: the observer makes "Apply*", then the lambda
    // strips it to "Apply". A connection added by the watch() call above would run last and leave
    // "Apply*".
    edit.setText(QStringLiteral("8002"));
    EXPECT_EQ(button.text(), QStringLiteral("Apply"));
}

TEST(StateObserver, ATextEndingInAStarCountsAsMarked) {
    QPushButton button(QStringLiteral("Go*"));
    QCheckBox check;
    check.setObjectName(QStringLiteral("pKbxOn"));  // names without "m_" match too
    KVWidgetStateObserver observer(&button, {&check});
    // The caption already ends in a star, so this change must not turn it into "Go**".
    check.setChecked(true);
    EXPECT_EQ(button.text(), QStringLiteral("Go*"));
    // Removes the star without a click, even though it was part of the original caption. The next
    // change then marks the button again.
    observer.resetReceiverWidget();
    EXPECT_EQ(button.text(), QStringLiteral("Go"));
    check.setChecked(false);
    EXPECT_EQ(button.text(), QStringLiteral("Go*"));
}

TEST(StateObserver, ClearingMarksSurvivesButtonsAndWidgetsThatAreGone) {
    // The registry keeps every observer until exit; buttons of closed dialogs die earlier.
    auto marked1 = std::make_unique<QPushButton>(QStringLiteral("A"));
    auto marked2 = std::make_unique<QPushButton>(QStringLiteral("B"));
    auto unmarked = std::make_unique<QPushButton>(QStringLiteral("C"));
    auto doomed = std::make_unique<QPushButton>(QStringLiteral("D"));
    QSpinBox box;
    box.setObjectName(QStringLiteral("m_pSbxValue"));
    auto edit = std::make_unique<QLineEdit>();
    edit->setObjectName(QStringLiteral("m_pLedtText"));

    // The list is shared by the whole process and may already hold entries, so sizes and indexes
    // are taken relative to this count.
    const qsizetype before = widgetStateObservers().size();
    addWidgetStateObserver(marked1.get(), {&box});
    addWidgetStateObserver(marked2.get(), {&box, edit.get()});
    // With no widgets to watch this button never gets a star, which shows later that clearing
    // leaves an unmarked caption alone.
    addWidgetStateObserver(unmarked.get(), {});
    addWidgetStateObserver(doomed.get(), {&box});
    EXPECT_EQ(widgetStateObservers().size(), before + 4);

    box.setValue(3);
    EXPECT_EQ(marked1->text(), QStringLiteral("A*"));
    EXPECT_EQ(marked2->text(), QStringLiteral("B*"));
    EXPECT_EQ(doomed->text(), QStringLiteral("D*"));

    doomed.reset();
    edit.reset();
    box.setValue(4);  // reaches the observer whose button is gone
    clearObserverMarks();
    EXPECT_EQ(marked1->text(), QStringLiteral("A"));
    EXPECT_EQ(marked2->text(), QStringLiteral("B"));
    EXPECT_EQ(unmarked->text(), QStringLiteral("C"));

    // A new widget, possibly at the address of the destroyed one, is watched afresh.
    QLineEdit replacement;
    replacement.setObjectName(QStringLiteral("m_pLedtText"));
    // Observers are appended in the order of the calls above, so before + 1 is the one for
    // marked2, whose line edit was destroyed.
    widgetStateObservers().at(before + 1)->watch(&replacement);
    replacement.setText(QStringLiteral("x"));
    EXPECT_EQ(marked2->text(), QStringLiteral("B*"));
    clearObserverMarks();
}
