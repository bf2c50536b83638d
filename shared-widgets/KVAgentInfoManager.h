#pragma once
// The program's name, version text and legal notice for the window title and the about box. The
// application stores its own texts first; a publisher file may then replace them.

#include <QString>
#include <QStringList>

namespace kvc {

class KVAgentInfoManager {
  public:
    static KVAgentInfoManager& instance();
    virtual ~KVAgentInfoManager() = default;

    // The first string a publisher file must hold.
    virtual QString header() const;
    // Takes name, version and notice from the strings after the header; returns how many of
    // the three were present.
    virtual int fromStringList(const QStringList& strings);

    // Reads a publisher file (QDataStream strings); false, with nothing changed, when the file
    // is missing, foreign or holds nothing after its header.
    bool load(const QString& path);

    QString name;
    QString version;
    QString notice;

  protected:
    KVAgentInfoManager() = default;
};

}  // namespace kvc
