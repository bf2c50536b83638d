#pragma once
// What the pairing and selection dialog tests need besides the shared window-test support: an
// operator who answers the modal dialogs that open while a slot runs (and drives a modal dialog
// the test opens with exec), and the lines that reach the log pane and the log file.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <functional>
#include <ostream>

#include "LogCapture.h"

class AppSimulatorSession;
class QCheckBox;
class QDialog;
class QMessageBox;

// Connects the session's controller; a busy machine may let the first identity query go
// unanswered within its window, so it is asked again a few times. The SDK's result.
int connectController(AppSimulatorSession& session, std::size_t index);

// Clicks the box on its indicator: a check box stretched by its layout reacts only to clicks on
// its indicator and text.
void clickCheckBox(QCheckBox* box);

// One message box the operator saw.
struct SeenBox {
    QString title;
    QString text;
    bool hasParent = false;
};

// Answers every message box with its default button and records it. For a dialog the test opens
// modal (exec), the queued steps run one by one, each once the dialog is the active modal
// window again (so a step may open boxes of its own); a dialog left open after the last step is
// rejected, so a test never hangs.
class ModalOperator : public QObject {
  public:
    ModalOperator();
    ~ModalOperator() override;

    void driveDialog(QDialog* dialog, std::deque<std::function<void()>> steps);

    QList<SeenBox> boxes;
    QStringList boxTexts() const;
    // Called with each box before it is answered, e.g. to take its picture.
    std::function<void(QMessageBox*)> beforeAnswer;

  private:
    void poll();

    QTimer m_timer;
    QPointer<QDialog> m_dialog;
    std::deque<std::function<void()>> m_steps;
    bool m_stepRunning = false;
};

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
