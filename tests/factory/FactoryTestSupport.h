#pragma once
// Answers the modal message boxes the factory dialogs open, with real mouse clicks, and keeps
// what they said.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QAbstractButton;
class QMessageBox;

class MessageBoxAnswerer : public QObject {
  public:
    // chooser picks the button to press; none: the box's first button (OK).
    explicit MessageBoxAnswerer(std::function<QAbstractButton*(QMessageBox*)> chooser = {});

    QStringList titles;
    QStringList texts;
    int count() const { return texts.size(); }
    // A chooser that presses the button with that text.
    static std::function<QAbstractButton*(QMessageBox*)> pressing(const QString& buttonText);

  private:
    void poll();
    std::function<QAbstractButton*(QMessageBox*)> m_chooser;
    QTimer m_timer;
};
