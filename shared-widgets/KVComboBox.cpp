#include "KVComboBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

KVComboBox::KVComboBox(QWidget* parent) : QComboBox(parent) {}

void KVComboBox::resetLastValue() {
    const bool wasBlocked = blockSignals(true);
    setCurrentIndex(m_lastIndex);
    blockSignals(wasBlocked);
}

void KVComboBox::rememberShownIndex() {
    m_lastIndex = currentIndex();
}

void KVComboBox::hidePopup() {
    rememberShownIndex();
    QComboBox::hidePopup();
}

void KVComboBox::mousePressEvent(QMouseEvent* event) {
    rememberShownIndex();
    QComboBox::mousePressEvent(event);
}

void KVComboBox::wheelEvent(QWheelEvent* event) {
    // As for the spin boxes: the page may scroll, the parameter stays.
    event->ignore();
}

void KVComboBox::keyPressEvent(QKeyEvent* event) {
    // The arrow keys step through the rows one by one, each step a write the controller may take
    // (Alt+Down would open the list the same way); both are swallowed.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        return;
    }
    // Home, End, the page keys and typed letters choose a row at once.
    rememberShownIndex();
    QComboBox::keyPressEvent(event);
}

void KVComboBox::inputMethodEvent(QInputMethodEvent* event) {
    // Text committed by an input method searches the rows like a typed letter.
    rememberShownIndex();
    QComboBox::inputMethodEvent(event);
}
