/*
 * Hands lines of text to the installed handlers, adding the prefix or wording an operation code
 * first. Handlers run on the calling thread; the lock covers the prefix alone.
 */
#include "KVMessageSink.h"

#include <QObject>

KVMessageSink& KVMessageSink::instance() {
    static KVMessageSink sinkInstance;
    return sinkInstance;
}

void KVMessageSink::setPrefix(const QString& prefix) {
    const std::lock_guard lock(m_prefixLock);
    m_prefix = prefix;
}

QString KVMessageSink::prefix() const {
    const std::lock_guard lock(m_prefixLock);
    return m_prefix;
}

void KVMessageSink::log(QString text) {
    sink(text);
}

void KVMessageSink::log(const QString& text, Level level, const QString& tag) {
    if (taggedSink) {
        taggedSink(text, level, tag);
    } else {
        // Without a tagged handler, level and tag are dropped and just the text gets through.
        sink(text);
    }
}

void KVMessageSink::logWithPrefix(QString text) {
    // prefix() returns a copy and releases the lock before the handler runs, so the handler may
    // use the prefix itself.
    sink(prefix() + text);
}

void KVMessageSink::reportOperationResult(const QString& item, unsigned op) {
    sink(prefix() + operationResultText(item, op));
}

QString KVMessageSink::operationResultText(const QString& item, unsigned op) {
    // Looked up at call time so the line follows the translator installed at that moment.
    switch (op) {
        case 0:
            return QObject::tr("读取%1成功").arg(item);
        case 1:
            return QObject::tr("设置%1成功").arg(item);
        default:
            return QObject::tr("%1成功").arg(item);
    }
}
