#include "KVComboBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

KVComboBox::KVComboBox(QWidget* parent) : QComboBox(parent) {}

void KVComboBox::resetLastValue() {
    const bool wasBlocked = blockSignals(true);
    setCurrentIndex(m_lastIndex);
    blockSignals(wasBlocked);
}

void KVComboBox::mousePressEvent(QMouseEvent* event) {
    m_lastIndex = currentIndex();
    QComboBox::mousePressEvent(event);
}

void KVComboBox::wheelEvent(QWheelEvent* event) {
    // As for the spin boxes: the page may scroll, the parameter stays.
    event->ignore();
}

void KVComboBox::keyPressEvent(QKeyEvent* event) {
    // Arrow keys would change the index without a mouse press to remember the old one, and
    // Alt+Down would open the list the same way; both are swallowed.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        return;
    }
    QComboBox::keyPressEvent(event);
}
