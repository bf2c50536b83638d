/*
 * Stands in for an operator while a slot is blocked inside a modal dialog. A 10 ms timer keeps
 * firing in the dialog's nested event loop, and poll looks at the active modal window: a message
 * box is recorded and answered, while the driven dialog gets its next queued step or, with none
 * left, is rejected. Two helpers connect a controller with repeated attempts and click a check box
 * on its indicator.
 */
#include "PairingTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "AppSimulatorSession.h"

int connectController(AppSimulatorSession& session, std::size_t index) {
    constexpr int kAttempts = 5;
    int result = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = session.connect(index);
        if (result == 0) {
            break;
        }
    }
    return result;
}

void clickCheckBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

ModalOperator::ModalOperator() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalOperator::poll);
    m_timer.start();
}

ModalOperator::~ModalOperator() {
    m_timer.stop();
}

void ModalOperator::driveDialog(QDialog* dialog, std::deque<std::function<void()>> steps) {
    m_dialog = dialog;
    m_steps = std::move(steps);
}

QStringList ModalOperator::boxTexts() const {
    QStringList texts;
    for (const SeenBox& box : boxes) {
        texts.append(box.text);
    }
    return texts;
}

void ModalOperator::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (!box->isVisible()) {
            return;
        }
        // Recorded before the click, which closes the box and may destroy it.
        boxes.append({box->windowTitle(), box->text(), box->parentWidget() != nullptr});
        if (beforeAnswer) {
            beforeAnswer(box);
        }
        QAbstractButton* button = box->defaultButton();
        if (button == nullptr) {
            button = box->buttons().value(0);
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    // While a step waits in a box of its own, m_stepRunning keeps the next step from starting on
    // top of it, even when the dialog is active again for a moment.
    if (m_dialog.isNull() || modal != m_dialog || !m_dialog->isVisible() || m_stepRunning) {
        return;
    }
    if (m_steps.empty()) {
        m_dialog->reject();
        return;
    }
    std::function<void()> step = std::move(m_steps.front());
    m_steps.pop_front();
    // From a timer of its own: a step that opens a box must leave this poll free to answer it.
    QTimer::singleShot(0, this, [this, step] {
        m_stepRunning = true;
        step();
        m_stepRunning = false;
    });
}
