#include "KVMessageSink.h"

#include <QObject>

#include <algorithm>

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

void KVMessageSink::logWithPrefix(QString text) {
    sink(prefix() + text);
}

void KVMessageSink::reportOperationResult(const QString& item, unsigned op) {
    // Looked up at call time so the line follows the translator installed at that moment.
    const QString words[] = {QObject::tr("读取"), QObject::tr("设置"), QString()};
    sink(prefix() + words[std::min(op, 2u)] + item + QObject::tr("成功"));
}
