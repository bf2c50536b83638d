/*
 * Polls for the active modal widget and hands it to a callback until the callback accepts it or
 * the ticks run out. The file dialog answer is one such callback, and it shares a string with its
 * owner to report the proposed name.
 */
#include "ModalAnswer.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kPollMs = 10;

}  // namespace

bool answerFileDialog(QFileDialog* dialog, const QString& path, QString* proposed) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name == nullptr) {
        return false;
    }
    if (proposed != nullptr) {
        *proposed = name->text();
    }
    if (path.isEmpty()) {
        dialog->reject();
        return true;
    }
    // The proposed name has to go first, or the typed path would be mixed with it.
    name->clear();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    return true;
}

ModalAnswerBase::ModalAnswerBase(std::function<bool(QWidget*)> act, int timeoutMs, Repeat repeat)
    : m_act(std::move(act)), m_timer(std::make_unique<QTimer>()), m_repeat(repeat) {
    // The limit is counted in ticks, not clock time: 30000 ms gives 3000 polls, and ticks that
    // come late stretch it.
    m_ticksLeft = timeoutMs / kPollMs;
    m_timer->setInterval(kPollMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { poll(); });
    m_timer->start();
}

ModalAnswerBase::~ModalAnswerBase() = default;

void ModalAnswerBase::poll() {
    // The countdown also ends a Repeat::Every answer; the tick that takes it below zero stops the
    // timer without looking for a widget.
    if ((m_answered && m_repeat == Repeat::Once) || --m_ticksLeft < 0) {
        m_timer->stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    if (m_act(modal)) {
        m_answered = true;
        if (m_repeat == Repeat::Once) {
            m_timer->stop();
        }
    }
}

FileDialogAnswer::FileDialogAnswer(const QString& path, int timeoutMs)
    : FileDialogAnswer(path, timeoutMs, std::make_shared<QString>()) {}

// The callback goes to the base class before m_proposed exists, so the string is created
// beforehand and both hold a share of it.
FileDialogAnswer::FileDialogAnswer(const QString& path, int timeoutMs,
                                   std::shared_ptr<QString> proposed)
    : ModalAnswerBase(
          [path, proposed](QWidget* widget) {
              auto* dialog = qobject_cast<QFileDialog*>(widget);
              return dialog != nullptr && answerFileDialog(dialog, path, proposed.get());
          },
          timeoutMs),
      m_proposed(std::move(proposed)) {}
