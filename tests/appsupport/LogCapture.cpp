/*
 * Records log lines by replacing process-wide hooks, the Qt message handler and the sinks of
 * KVMessageSink, for the lifetime of a LogCapture. The hooks append to global lists under one
 * mutex, and the readers return copies taken under the same lock. The hooks found at construction
 * wait in globals for the destructor, so a second capture begun before the first ends would
 * overwrite them.
 */
#include "LogCapture.h"

#include <QMutex>
#include <QString>

#include <functional>

#include "KVMessageSink.h"

namespace {

// The message handler is process-wide, so the capture is too.
QMutex g_logMutex;
QStringList g_paneLines;
QStringList g_fileLines;
QtMessageHandler g_previousHandler = nullptr;
std::function<void(const QString&)> g_previousSink;
std::function<void(const QString&, KVMessageSink::Level, const QString&)> g_previousTaggedSink;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const char* level = "Debug";
    switch (type) {
        case QtInfoMsg:
            level = "Info";
            break;
        case QtWarningMsg:
            level = "Warning";
            break;
        case QtCriticalMsg:
            level = "Critical";
            break;
        case QtFatalMsg:
            level = "Fatal";
            break;
        default:
            break;
    }
    {
        // The lock ends with this block, before the previous handler is called: the mutex is not
        // recursive, and a handler that logs a message itself would block on it.
        const QMutexLocker lock(&g_logMutex);
        g_fileLines.append(QStringLiteral("%1: %2").arg(QLatin1String(level), text));
    }
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, text);
    }
}

}  // namespace

LogCapture::LogCapture() {
    // The lists outlive each capture, so lines from an earlier one are dropped here.
    clear();
    g_previousSink = KVMessageSink::instance().sink;
    KVMessageSink::instance().sink = [](const QString& line) {
        const QMutexLocker lock(&g_logMutex);
        g_paneLines.append(line);
    };
    // Lines that name their controller reach the pane as any other line.
    g_previousTaggedSink = KVMessageSink::instance().taggedSink;
    KVMessageSink::instance().taggedSink = nullptr;
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
    KVMessageSink::instance().sink = g_previousSink;
    KVMessageSink::instance().taggedSink = g_previousTaggedSink;
}

QStringList LogCapture::paneLines() const {
    const QMutexLocker lock(&g_logMutex);
    return g_paneLines;
}

QStringList LogCapture::fileLines() const {
    const QMutexLocker lock(&g_logMutex);
    return g_fileLines;
}

void LogCapture::clear() {
    const QMutexLocker lock(&g_logMutex);
    g_paneLines.clear();
    g_fileLines.clear();
}
