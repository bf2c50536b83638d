#pragma once
// The program's log file. Every Qt message of every thread arrives here through messageHandler
// and becomes one line "<time>[<level>]-<tag>:<message>", appended in UTF-8 with "\n". Each line
// opens, appends to and closes the file under the mutex, so lines of different threads never
// interleave and no handle stays open between lines.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <mutex>

class FileLogger {
  public:
    // Created on first use, never destroyed: destructors of statics may still log at exit.
    static FileLogger* instance();

    // Drops a message whose type number lies below minLevel(); otherwise appends its line to
    // filePath(). A file that cannot be opened loses the line silently. The context is unused.
    void write(QtMsgType type, const QMessageLogContext& context, const QString& message);

    // The log line of a message written at the current local time with the current tag.
    QString formatLine(int type, const QString& message) const;

    // "Debug", "Warning", "Critical", "Fatal", "Info" for the Qt type numbers 0 to 4, else
    // "UNKNOWN".
    static QString levelName(int type);

    int minLevel() const { return m_minLevel.load(); }
    void setMinLevel(int level) { m_minLevel.store(level); }
    QString filePath() const;
    void setFilePath(const QString& path);
    // Written between the hyphen and the colon of every line: empty until a device becomes
    // current, then that device's panel text followed by "-". Any thread may set or read it.
    QString tag() const;
    void setTag(const QString& tag);

    // Sends message as a Qt message of the given type (QtInfoMsg or QtWarningMsg) whose log
    // line carries tag in place of the current device's: a line about one controller (its
    // recording, say) names that controller whichever device is current. The message takes the
    // path of every other message, through the installed handler, on this thread.
    static void logTagged(QtMsgType type, const QString& tag, const QString& message);

  private:
    FileLogger() = default;

    std::atomic<int> m_minLevel{1};
    QString m_filePath;
    mutable std::mutex m_mutex;
    QString m_tag;
};
