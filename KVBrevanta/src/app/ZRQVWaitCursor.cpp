/*
 * Pushes Qt's application-wide override cursor on construction and pops it on destruction.
 */
#include "ZRQVWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

ZRQVWaitCursor::ZRQVWaitCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

ZRQVWaitCursor::~ZRQVWaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}
