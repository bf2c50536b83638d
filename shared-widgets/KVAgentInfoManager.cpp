/*
 * Keeps one process-wide publisher record, which load reads as a string list and fromStringList
 * assigns by position.
 */
#include "KVAgentInfoManager.h"

#include <algorithm>

#include "KVFileHelpers.h"

namespace kvc {

KVAgentInfoManager& KVAgentInfoManager::instance() {
    static KVAgentInfoManager manager;
    return manager;
}

QString KVAgentInfoManager::header() const {
    return QStringLiteral("PUBLISHER-INFO");
}

int KVAgentInfoManager::fromStringList(const QStringList& strings) {
    // value() yields an empty string past the end, so a list that is too short clears the field.
    name = strings.value(0);
    // A publisher that gives no version (empty or "NONE") keeps the application's own.
    const QString candidate = strings.value(1);
    if (!candidate.isEmpty() && candidate != QLatin1String("NONE")) {
        version = candidate;
    }
    notice = strings.value(2);
    // Counts the entries used: five strings give 3, one gives 1.
    return std::min(strings.size(), 3);
}

bool KVAgentInfoManager::load(const QString& path) {
    const QStringList strings = readStringList(path, header());
    // With nothing read, the earlier fields stay untouched.
    if (strings.isEmpty()) {
        return false;
    }
    fromStringList(strings);
    return true;
}

}  // namespace kvc
