#pragma once
// Answers every modal dialog that opens while it lives, for a test that runs slots one after
// another: message boxes get the button whose text is queued (the default button when the queue
// is empty); file dialogs get the queued path (an empty path cancels, answerFileDialog); anything
// else is rejected so the test cannot hang on it. holdMs keeps each dialog open that long before
// it is answered, as an operator would. What was answered is kept in seen.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ModalAnswer.h"

class QDialog;

// One message box or file dialog the operator saw.
struct SeenDialog {
    QString kind;      // "box", "file" or "other"
    QString title;     // window title
    QString text;      // box text; file dialogs: the answer given
    QString proposed;  // file dialogs: the file name the dialog proposed
    bool hasParent = false;
};

class ModalAnswerer {
  public:
    ModalAnswerer();

    void queueButton(const QString& buttonText) { m_buttons.append(buttonText); }
    void queueFile(const QString& path) { m_files.append(path); }
    void setHoldMs(int milliseconds) { m_holdMs = milliseconds; }

    QList<SeenDialog> seen;
    QStringList boxTexts() const;

  private:
    bool answer(QWidget* modal);

    QStringList m_buttons;
    QStringList m_files;
    int m_holdMs = 0;
    QPointer<QDialog> m_current;
    qint64 m_firstSeenMs = 0;
    // Last: it calls answer(), which uses the members above.
    ModalAnswerBase m_answers;
};
