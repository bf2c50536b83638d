/*
 * Puts a trailing star on a button when a watched widget reports a change, and takes it off when
 * the button is clicked or the marks are cleared. The widget's object name picks the signal to
 * listen to, and a cast to the expected class confirms it. Observers made through
 * addWidgetStateObserver are held by a shared list, which keeps their connections alive.
 */
#include "KVWidgetStateObserver.h"

#include "SwitchButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Must stay one character long, because removeMark chops exactly one.
const QString kMark = QStringLiteral("*");

void removeMark(QAbstractButton* button) {
    if (button && button->text().endsWith(kMark)) {
        button->setText(button->text().chopped(1));
    }
}

}  // namespace

KVWidgetStateObserver::KVWidgetStateObserver(QAbstractButton* button,
                                             const QVector<QWidget*>& widgets)
    : m_button(button) {
    connect(button, &QAbstractButton::clicked, this, &KVWidgetStateObserver::resetReceiverWidget);
    for (QWidget* widget : widgets) {
        watch(widget);
    }
}

void KVWidgetStateObserver::watch(QWidget* widget) {
    // Pointers to destroyed widgets have turned null; dropping them keeps the list to live
    // widgets.
    m_watched.removeAll(nullptr);
    if (!widget || m_watched.contains(widget)) {
        return;
    }
    m_watched.append(widget);

    // The names lack the "m_" of the form convention, so "m_pSbx..." and "pSbx..." both match;
    // the first matching name decides even when the widget is of another class.
    const QString name = widget->objectName();
    // One slot without parameters serves all the signals below, since Qt lets a slot ignore the
    // arguments a signal carries.
    const auto mark = &KVWidgetStateObserver::widgetStateChanged;
    if (name.contains(QLatin1String("pDsbx"))) {
        if (auto* box = qobject_cast<QDoubleSpinBox*>(widget)) {
            connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, mark);
        }
    } else if (name.contains(QLatin1String("pSbx"))) {
        if (auto* box = qobject_cast<QSpinBox*>(widget)) {
            connect(box, qOverload<int>(&QSpinBox::valueChanged), this, mark);
        } else if (auto* real = qobject_cast<QDoubleSpinBox*>(widget)) {
            connect(real, qOverload<double>(&QDoubleSpinBox::valueChanged), this, mark);
        }
    } else if (name.contains(QLatin1String("pLedt"))) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            connect(edit, &QLineEdit::textChanged, this, mark);
        }
    } else if (name.contains(QLatin1String("pCbx"))) {
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, mark);
        }
    } else if (name.contains(QLatin1String("pKbx"))) {
        if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            connect(check, &QCheckBox::stateChanged, this, mark);
        }
    } else if (name.contains(QLatin1String("pSbtn"))) {
        if (auto* switchButton = qobject_cast<SwitchButton*>(widget)) {
            connect(switchButton, &SwitchButton::stateChanged, this, mark);
        }
    }
    // "pIPWdgt" and every other name: recorded, nothing connected. The address widget's own
    // octet fields are handed in separately under their "m_pLedt" names.
}

void KVWidgetStateObserver::resetReceiverWidget() {
    removeMark(m_button);
}

void KVWidgetStateObserver::widgetStateChanged() {
    // The test keeps repeated edits at one star: "Apply" becomes "Apply*" and stays so.
    if (m_button && !m_button->text().endsWith(kMark)) {
        m_button->setText(m_button->text() + kMark);
    }
}

void addWidgetStateObserver(QAbstractButton* button, const QVector<QWidget*>& widgets) {
    widgetStateObservers().append(std::make_shared<KVWidgetStateObserver>(button, widgets));
}

QList<std::shared_ptr<KVWidgetStateObserver>>& widgetStateObservers() {
    // Built on the first call and returned by reference, so that adding and clearing work on the
    // same list.
    static QList<std::shared_ptr<KVWidgetStateObserver>> observers;
    return observers;
}

void clearObserverMarks() {
    // Setting a new value from code fires the same change signals as typing does, so filling a
    // form leaves marks that have to be removed here without a click.
    for (const auto& observer : widgetStateObservers()) {
        observer->resetReceiverWidget();
    }
}
