#include "FileLogger.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

FileLogger* FileLogger::instance() {
    static FileLogger* const logger = new FileLogger();
    return logger;
}

QString FileLogger::levelName(int type) {
    switch (type) {
        case QtDebugMsg:
            return QStringLiteral("Debug");
        case QtWarningMsg:
            return QStringLiteral("Warning");
        case QtCriticalMsg:
            return QStringLiteral("Critical");
        case QtFatalMsg:
            return QStringLiteral("Fatal");
        case QtInfoMsg:
            return QStringLiteral("Info");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

QString FileLogger::formatLine(int type, const QString& message) const {
    return QStringLiteral("%1[%2]-%3:")
               .arg(
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                   levelName(type), tag()) +
           message;
}

void FileLogger::write(QtMsgType type, const QMessageLogContext& /*context*/,
                       const QString& message) {
    if (static_cast<int>(type) < m_minLevel.load()) {
        return;
    }
    // Formatted before the lock, so a slow formatter never holds up the other writers.
    const QString line = formatLine(type, message);
    std::lock_guard lock(m_mutex);
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << line << '\n';
}

QString FileLogger::filePath() const {
    std::lock_guard lock(m_mutex);
    return m_filePath;
}

void FileLogger::setFilePath(const QString& path) {
    std::lock_guard lock(m_mutex);
    m_filePath = path;
}

QString FileLogger::tag() const {
    std::lock_guard lock(m_mutex);
    return m_tag;
}

void FileLogger::setTag(const QString& tag) {
    std::lock_guard lock(m_mutex);
    m_tag = tag;
}
