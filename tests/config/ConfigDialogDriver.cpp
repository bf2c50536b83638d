/*
 * Drives dialog widgets with simulated mouse and key events, so that tests go through the same
 * input handling as an operator. The actions end by running the event loop briefly, which lets the
 * resulting signals and updates arrive before the test looks at the outcome. Both spin box
 * variants share one typing routine.
 */
#include "ConfigDialogDriver.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <algorithm>

#include "AppTestSupport.h"
#include "SwitchButton.h"

// ---- operator actions --------------------------------------------------------------------

namespace operatorActions {

namespace {

void typeInto(QWidget* widget, const QString& text, bool pressReturn) {
    focusAsOperator(widget);
    // Selects the old content so that the new text replaces it and is not added to it.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    QTest::keyClicks(widget, text);
    if (pressReturn) {
        QTest::keyClick(widget, Qt::Key_Return);
    } else {
        // Leaving the field commits a changed value.
        widget->window()->setFocus(Qt::TabFocusReason);
        widget->clearFocus();
    }
    processEventsFor(5);
}

}  // namespace

void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    processEventsFor(5);
}

void toggle(SwitchButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    processEventsFor(5);
}

void toggle(QCheckBox* box) {
    // Without a position the click would land in the middle of the widget, which in a wide check
    // box can lie outside the area that reacts. Eight pixels from the left aims at the indicator.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    processEventsFor(5);
}

void commit(QSpinBox* box, const QString& text, bool pressReturn) {
    typeInto(box, text, pressReturn);
}

void commit(QDoubleSpinBox* box, const QString& text, bool pressReturn) {
    typeInto(box, text, pressReturn);
}

void typeAddress(QWidget* addressWidget, const QString& dotted) {
    QList<QLineEdit*> edits = addressWidget->findChildren<QLineEdit*>();
    // Fields are matched to the address parts by object name, so the names must sort in reading
    // order. Surplus fields or parts are left out.
    std::sort(edits.begin(), edits.end(),
              [](QLineEdit* a, QLineEdit* b) { return a->objectName() < b->objectName(); });
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < edits.size() && i < parts.size(); ++i) {
        focusAsOperator(edits[i]);
        edits[i]->selectAll();
        QTest::keyClick(edits[i], Qt::Key_Delete);
        QTest::keyClicks(edits[i], parts[i]);
    }
    processEventsFor(5);
}

}  // namespace operatorActions
