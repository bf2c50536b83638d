#pragma once
// Answers to the modal dialogs a slot opens while the test waits for it: each answer watches the
// active modal widget from a timer (which the dialog's own event loop runs) and acts on it as an
// operator would.
//
//   FileDialogAnswer file(path);                   // the next file dialog gets path
//   ModalAnswer<QMessageBox> yes([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
//   QMetaObject::invokeMethod(window, "onSave");
//   ASSERT_TRUE(file.answered());
//
// ModalAnswerer (ModalAnswerer.h) answers every dialog of a longer run from queues. Message boxes
// that only need closing: MessageBoxCatcher.h.

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QTimer;
class QWidget;

// Answers a file dialog: types path into its name field and presses Return; an empty path
// cancels it. proposed, when given, gets the name the dialog proposed. False when the dialog
// has no name field.
bool answerFileDialog(QFileDialog* dialog, const QString& path, QString* proposed = nullptr);

// Runs act on the visible active modal widget until act took it (returned true): once, or, with
// Every, on each modal widget for as long as the answer lives. Gives up after timeoutMs.
class ModalAnswerBase {
  public:
    enum class Repeat { Once, Every };
    ModalAnswerBase(std::function<bool(QWidget*)> act, int timeoutMs, Repeat repeat = Repeat::Once);
    ~ModalAnswerBase();
    ModalAnswerBase(const ModalAnswerBase&) = delete;
    ModalAnswerBase& operator=(const ModalAnswerBase&) = delete;
    // act took a widget.
    bool answered() const { return m_answered; }

  private:
    void poll();
    std::function<bool(QWidget*)> m_act;
    std::unique_ptr<QTimer> m_timer;
    int m_ticksLeft = 0;
    Repeat m_repeat;
    bool m_answered = false;
};

// Runs act once on the first visible modal widget of type T.
template <typename T>
class ModalAnswer : public ModalAnswerBase {
  public:
    explicit ModalAnswer(std::function<void(T*)> act, int timeoutMs = 30000)
        : ModalAnswerBase(
              [act](QWidget* widget) {
                  T* typed = qobject_cast<T*>(widget);
                  if (typed == nullptr) {
                      return false;
                  }
                  act(typed);
                  return true;
              },
              timeoutMs) {}
};

// Answers the next file dialog with path (answerFileDialog).
class FileDialogAnswer : public ModalAnswerBase {
  public:
    explicit FileDialogAnswer(const QString& path, int timeoutMs = 30000);
    // The name the dialog proposed before it was answered.
    QString proposed() const { return *m_proposed; }

  private:
    FileDialogAnswer(const QString& path, int timeoutMs, std::shared_ptr<QString> proposed);
    std::shared_ptr<QString> m_proposed;
};
