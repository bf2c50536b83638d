/*
 * Fills both maps from one list, so either side can be looked up.
 */
#include "TwoWayTable.h"

TwoWayTable::TwoWayTable(const QList<QPair<int, QByteArray>>& pairs) {
    for (const auto& [value, name] : pairs) {
        m_names.insert(value, name);
        m_values.insert(name, value);
    }
}
