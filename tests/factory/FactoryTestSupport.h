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

// Reading what the report writer produced, independently of it.
class QByteArray;
class QDomDocument;
// One part of a zip package; empty when the package or the part is missing.
QByteArray readZipPart(const QString& packagePath, const QString& partName);
// The part names of a zip package.
QStringList zipPartNames(const QString& packagePath);
// The text a bookmark holds in a word-processing document (w:t texts between its start and end,
// a w:br read as "\n"); null when the bookmark is missing.
QString bookmarkText(const QDomDocument& document, const QString& name);
// The text of a PDF as pdftotext gives it (layout kept); empty when it fails.
QString pdfText(const QString& pdfPath);

// Answers the next file dialog: types text into its file name field and presses Return, or,
// with an empty text, presses Escape.
class FileDialogAnswerer : public QObject {
  public:
    explicit FileDialogAnswerer(const QString& text);
    int answered = 0;

  private:
    void poll();
    QString m_text;
    QTimer m_timer;
};
