#pragma once
// A lookup between integers and names in both directions, such as time units and their factors.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

class TwoWayTable {
  public:
    // Later pairs replace earlier ones in each direction separately.
    explicit TwoWayTable(const QList<QPair<int, QByteArray>>& pairs);

    const QMap<int, QByteArray>& names() const { return m_names; }
    const QMap<QByteArray, int>& values() const { return m_values; }

  private:
    QMap<int, QByteArray> m_names;
    QMap<QByteArray, int> m_values;
};
