#pragma once
// Drives the configuration dialog the way an operator does (mouse clicks, typed values, Return)
// and records what the operator gets back: every message box and file dialog that opens while a
// slot runs (answered automatically), the log-pane lines and the log-file lines.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QSpinBox;
class QWidget;
class SwitchButton;

// One message box or file dialog the operator saw.
struct SeenDialog {
    QString kind;      // "box" or "file"
    QString title;     // window title
    QString text;      // box text; file dialogs: the answer given
    QString proposed;  // file dialogs: the file name the dialog proposed
    bool hasParent = false;
};

// Answers modal dialogs while a slot runs. Message boxes get the button whose text is queued
// (the default button when the queue is empty); file dialogs get the queued path (an empty path
// cancels). holdMs keeps each box open that long before it is answered, as an operator would.
class ModalAnswerer : public QObject {
  public:
    ModalAnswerer();
    ~ModalAnswerer() override;

    void queueButton(const QString& buttonText) { m_buttons.append(buttonText); }
    void queueFile(const QString& path) { m_files.append(path); }
    void setHoldMs(int milliseconds) { m_holdMs = milliseconds; }

    QList<SeenDialog> seen;
    QStringList boxTexts() const;

  private:
    void poll();

    QTimer m_timer;
    QStringList m_buttons;
    QStringList m_files;
    int m_holdMs = 0;
    QPointer<QDialog> m_current;
    qint64 m_firstSeenMs = 0;
};

// Lines written to the log pane (through KVMessageSink) and to the log file (Qt messages).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList paneLines() const;
    // "Info: text", "Warning: text", ...
    QStringList fileLines() const;
    void clear();
};

// Operator actions; each waits for the events it causes and returns when the slot has run.
namespace operatorActions {
void click(QWidget* widget);
void chooseRow(QComboBox* combo, int row);
void toggle(SwitchButton* button);
void toggle(QCheckBox* box);
// Focus, select all, type, then Return (or leave the field with Tab when pressReturn is false).
void commit(QSpinBox* box, const QString& text, bool pressReturn = true);
void commit(QDoubleSpinBox* box, const QString& text, bool pressReturn = true);
// Types the dotted address into the four octet fields of an address widget (empty parts leave
// their field empty).
void typeAddress(QWidget* addressWidget, const QString& dotted);
}  // namespace operatorActions
