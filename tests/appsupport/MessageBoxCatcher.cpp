/*
 * Scans the top-level widgets on each timer tick, appends every visible message box to one list
 * and closes it in the same pass. The destructor runs a last scan for boxes that opened since the
 * last tick.
 */
#include "MessageBoxCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

MessageBoxCatcher::MessageBoxCatcher(int pollMs) : m_timer(std::make_unique<QTimer>()) {
    m_timer->setInterval(pollMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { closeBoxes(); });
    m_timer->start();
}

MessageBoxCatcher::~MessageBoxCatcher() {
    closeBoxes();
}

QStringList MessageBoxCatcher::texts() const {
    QStringList texts;
    for (const Box& box : m_boxes) {
        texts << box.text;
    }
    return texts;
}

QStringList MessageBoxCatcher::take() {
    const QStringList taken = texts();
    m_boxes.clear();
    return taken;
}

void MessageBoxCatcher::closeBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) {
            continue;
        }
        // Recorded first, so the entry keeps the texts as shown whatever the inspector or the
        // click does next.
        m_boxes.append({box->windowTitle(), box->text(), box->parentWidget() != nullptr});
        if (m_inspector) {
            m_inspector(box);
        }
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            QTest::mouseClick(ok, Qt::LeftButton);
        }
        // Still visible here means there was no OK button or its click did not close the box.
        if (box->isVisible()) {
            box->done(QMessageBox::Ok);
        }
    }
}
