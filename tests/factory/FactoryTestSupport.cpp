#include "FactoryTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

MessageBoxAnswerer::MessageBoxAnswerer(std::function<QAbstractButton*(QMessageBox*)> chooser)
    : m_chooser(std::move(chooser)) {
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    m_timer.start(20);
}

std::function<QAbstractButton*(QMessageBox*)> MessageBoxAnswerer::pressing(
    const QString& buttonText) {
    return [buttonText](QMessageBox* box) -> QAbstractButton* {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonText) {
                return button;
            }
        }
        return nullptr;
    };
}

void MessageBoxAnswerer::poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    titles.append(box->windowTitle());
    texts.append(box->text());
    QAbstractButton* button = m_chooser ? m_chooser(box) : nullptr;
    if (button == nullptr && !box->buttons().isEmpty()) {
        button = box->buttons().first();
    }
    if (button != nullptr) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}
