/*
 * Receives each active modal dialog from the polling base, lets it stay open for the hold time,
 * then answers it by kind and logs it in seen. Button texts and file paths come from two separate
 * queues, each used up in order by its own kind of dialog.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <limits>

// The largest int as timeout gives about 214 million polls of 10 ms, over 24 days, so the answerer
// does not give up during a run.
ModalAnswerer::ModalAnswerer()
    : m_answers([this](QWidget* modal) { return answer(modal); }, std::numeric_limits<int>::max(),
                ModalAnswerBase::Repeat::Every) {}

QStringList ModalAnswerer::boxTexts() const {
    QStringList texts;
    for (const SeenDialog& dialog : seen) {
        if (dialog.kind == QLatin1String("box")) {
            texts.append(dialog.text);
        }
    }
    return texts;
}

bool ModalAnswerer::answer(QWidget* modal) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr) {
        return false;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A dialog not seen on the previous poll starts its own hold: with 500 ms, one first seen at
    // 1000 is answered by the first poll at 1500 or later.
    if (dialog != m_current) {
        m_current = dialog;
        m_firstSeenMs = now;
    }
    if (now - m_firstSeenMs < m_holdMs) {
        return false;
    }
    // Forgotten before the answer, so the same dialog object shown again gets a full hold of its
    // own.
    m_current = nullptr;

    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        seen.append({QStringLiteral("box"), box->windowTitle(), box->text(), QString(),
                     box->parentWidget() != nullptr});
        const QString wanted = m_buttons.isEmpty() ? QString() : m_buttons.takeFirst();
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : box->buttons()) {
            if (!wanted.isEmpty() && candidate->text() == wanted) {
                button = candidate;
            }
        }
        if (button == nullptr) {
            // A queued text that matches no button is used up all the same, and the box gets its
            // default button or else its first.
            button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        const QString path = m_files.isEmpty() ? QString() : m_files.takeFirst();
        SeenDialog answered{QStringLiteral("file"), files->windowTitle(), path, QString(),
                            files->parentWidget() != nullptr};
        // Answered before it is logged, because this call fills in the proposed name.
        answerFileDialog(files, path, &answered.proposed);
        seen.append(answered);
        return true;
    }
    seen.append({QStringLiteral("other"), dialog->windowTitle(), QString(), QString(),
                 dialog->parentWidget() != nullptr});
    dialog->reject();
    return true;
}
