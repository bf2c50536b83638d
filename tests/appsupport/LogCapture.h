#pragma once
// What the program logs from construction on: the log-pane lines (through KVMessageSink) and the
// log-file lines (Qt messages, as "Info: text", "Warning: text"); the messages still go on to the
// handler that was installed before. One capture at a time.

#include <QStringList>

class LogCapture {
  public:
    LogCapture();
    // The sink and the message handler from before are back.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList paneLines() const;
    QStringList fileLines() const;
    void clear();
};
