#include "FileLogger.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// "yyyy-MM-dd hh:mm:ss.zzz" of the current local time. QDateTime's local time calls tzset()
// every time, and glibc's tzset() frees and copies the zone's name on each call while TZ is
// unset: lines written by several threads at once would do so together. The zone is read once
// here; localtime_r reads it afterwards and never changes it.
QString localTimeText() {
    static const bool zoneRead = [] {
        ::tzset();
        return true;
    }();
    (void)zoneRead;
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto millis = duration_cast<milliseconds>(now - seconds).count();
    const std::time_t whole = system_clock::to_time_t(seconds);
    std::tm local{};
    if (::localtime_r(&whole, &local) == nullptr) {
        return QString();
    }
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return QString::fromLatin1(text);
}

// The tag of the message this thread is sending through logTagged; null otherwise. The handler
// runs on the sending thread, so it sees the tag meant for its message only.
thread_local const QString* t_tagOverride = nullptr;

}  // namespace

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
    const QString lineTag = t_tagOverride != nullptr ? *t_tagOverride : tag();
    return QStringLiteral("%1[%2]-%3:").arg(localTimeText(), levelName(type), lineTag) + message;
}

void FileLogger::logTagged(QtMsgType type, const QString& tag, const QString& message) {
    const QString* const outer = t_tagOverride;
    t_tagOverride = &tag;
    QMessageLogger logger;
    if (type == QtWarningMsg) {
        logger.warning().noquote() << message;
    } else {
        logger.info().noquote() << message;
    }
    t_tagOverride = outer;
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
