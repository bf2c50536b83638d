/*
 * Tracks two values beside the displayed one: the committed value, which tells whether leaving the
 * field still has something to announce, and the last value, which an undo returns to. Gaining
 * focus sets both; a commit moves the first at once and the second after a delay.
 */
#include "KVSpinBox.h"

#include <QKeyEvent>
#include <QTimer>

KVSpinBox::KVSpinBox(QWidget* parent) : QSpinBox(parent) {
    // Automatic connection: queued when emitted from another thread.
    connect(this, &KVSpinBox::sigSetValue, this, &KVSpinBox::onSetValue);
}

void KVSpinBox::resetLastValue() {
    const bool wasBlocked = blockSignals(true);
    QSpinBox::setValue(m_lastValue);
    // Without this, the next focus-out would announce the undone value as an edit.
    m_committedValue = m_lastValue;
    blockSignals(wasBlocked);
}

QString KVSpinBox::rangeText() const {
    return QObject::tr("有效范围为[%1,%2]").arg(minimum()).arg(maximum());
}

void KVSpinBox::commitValue() {
    m_committedValue = value();
    emit sigValueChanged(m_committedValue);
    // The committed value is read when the timer fires: if 5 is changed to 8 and undone within the
    // delay, it is 5 again by then, and the undo point stays at 5.
    QTimer::singleShot(KV_UNDO_SETTLE_MS, this, [this] { m_lastValue = m_committedValue; });
}

void KVSpinBox::onSetValue(int value) {
    QSpinBox::setValue(value);
}

void KVSpinBox::wheelEvent(QWheelEvent* event) {
    // Scrolling a form must never change a device parameter; the page may scroll instead.
    event->ignore();
}

void KVSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commitValue();
    }
    QSpinBox::keyPressEvent(event);
}

void KVSpinBox::focusInEvent(QFocusEvent* event) {
    m_lastValue = value();
    m_committedValue = m_lastValue;
    QSpinBox::focusInEvent(event);
}

void KVSpinBox::focusOutEvent(QFocusEvent* event) {
    if (value() != m_committedValue) {
        commitValue();
    }
    QSpinBox::focusOutEvent(event);
}
