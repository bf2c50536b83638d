#pragma once
// What the operator is told when a file for them could not be written whole: a warning box and
// one log-pane line per file that name the file, the system's reason and, for a file of rows,
// how many whole rows it keeps. Failures that come together (one full disk under several
// recordings) share one box: a failure joins the box still open over the same window, or waits
// a moment for the others of its cause before the box opens. The box does not block: a failure
// found while data streams must not stop the window's event loop.
//
// GUI thread only; a writer on another thread hands the report over with a queued call.

#include <QCoreApplication>
#include <QString>

class QWidget;

class KVFileWriteFailure {
    Q_DECLARE_TR_FUNCTIONS(KVFileWriteFailure)

  public:
    // No row count is named when rows is negative (a file that is not made of rows).
    static QString text(const QString& path, const QString& reason, qint64 rows);
    // The same for a recording, which also says that the file records no more.
    static QString recordingText(const QString& path, const QString& reason, qint64 rows);
    // Logs the text as a warning, with tag naming the controller the file belongs to (empty: the
    // current device), and adds it to the warning box over parent.
    static void report(QWidget* parent, const QString& text, const QString& tag = QString());
    // Adds the text to the warning box over parent, without a log line.
    static void showBox(QWidget* parent, const QString& text);
    // The text of a box holding these failures, one line each.
    static QString boxText(const QStringList& failures);
    // Why a file failed, for an errno value: a missing folder, a path part that is no folder, no
    // permission and a full disk in the interface language, any other the system's text.
    static QString reason(int error);
};
