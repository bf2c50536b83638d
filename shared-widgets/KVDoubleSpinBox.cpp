#include "KVDoubleSpinBox.h"

#include "KVSpinBox.h"

#include <QKeyEvent>
#include <QTimer>

KVDoubleSpinBox::KVDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    // Automatic connection: queued when emitted from another thread.
    connect(this, &KVDoubleSpinBox::sigSetValue, this, &KVDoubleSpinBox::onSetValue);
}

void KVDoubleSpinBox::resetLastValue() {
    const bool wasBlocked = blockSignals(true);
    QDoubleSpinBox::setValue(m_lastValue);
    m_committedValue = m_lastValue;
    blockSignals(wasBlocked);
}

QString KVDoubleSpinBox::rangeText() const {
    return QObject::tr("有效范围为[%1,%2]").arg(minimum()).arg(maximum());
}

void KVDoubleSpinBox::commitValue() {
    m_committedValue = value();
    emit sigValueChanged(m_committedValue);
    QTimer::singleShot(KV_UNDO_SETTLE_MS, this, [this] { m_lastValue = m_committedValue; });
}

void KVDoubleSpinBox::onSetValue(double value) {
    QDoubleSpinBox::setValue(value);
}

void KVDoubleSpinBox::wheelEvent(QWheelEvent* event) {
    // Scrolling a form must never change a device parameter; the page may scroll instead.
    event->ignore();
}

void KVDoubleSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commitValue();
    }
    QDoubleSpinBox::keyPressEvent(event);
}

void KVDoubleSpinBox::focusInEvent(QFocusEvent* event) {
    m_lastValue = value();
    m_committedValue = m_lastValue;
    QDoubleSpinBox::focusInEvent(event);
}

void KVDoubleSpinBox::focusOutEvent(QFocusEvent* event) {
    // A NaN on either side compares unequal and so counts as a change.
    if (value() != m_committedValue) {
        commitValue();
    }
    QDoubleSpinBox::focusOutEvent(event);
}
