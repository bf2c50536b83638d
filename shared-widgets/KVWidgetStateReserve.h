#pragma once
// Remembers what the operator last entered in a dialog: one value text per registered widget,
// read from and put back into the widget by what its objectName says it is, kept in a file
// under "cfg/". This class reads and writes the text form: every value followed by the divider
// line, UTF-8 on both sides.
//
// A registered top-level window (no name rule applies to it) keeps its size, place and maximised
// state, once it has been shown or placed.
//
// A value's place in the file is its widget's place in the registration order and nothing else,
// so a dialog that reorders its widgets shifts the meaning of its stored values.

#include <QFile>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class KVWidgetStateReserve {
  public:
    KVWidgetStateReserve() = default;

    void setFilePath(const QString& path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }

    // Appends in order; duplicates are kept.
    void addWidgets(const QList<QWidget*>& widgets);
    QList<QWidget*> widgets() const;

    // The stored values of the store's file, in this class's form; empty when there is none.
    virtual QStringList readStates();

    // The value text of one widget; a widget of no known kind, or whose class does not match
    // its name, gives a null text.
    QString valueText(QWidget* widget) const;
    QStringList collectStates() const;
    // Puts one value back through the plain Qt setter, so the usual change signals fire.
    void applyState(QWidget* widget, const QString& text);
    // The first min(values, widgets) values go to the widgets at the same places.
    void applyStates(const QStringList& states);
    // readStates, then applyStates; false, with no widget touched, when nothing was read.
    bool restore();

    // None for an empty path or a file that does not open; writing first creates the folder.
    QSharedPointer<QFile> openFile(QIODevice::OpenMode mode) const;
    // Writes the text form. False without registered widgets (the file is left alone) or when
    // the file cannot be written; the old file is replaced only by a complete new one.
    bool save();

  protected:
    QList<QPointer<QWidget>> m_widgets;
    QString m_filePath;
};
