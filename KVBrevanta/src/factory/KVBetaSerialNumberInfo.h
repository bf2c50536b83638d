#pragma once
// Option tables of the serial-number composer, one provider per sensor family. The base class
// offers nothing but the single function-code-2 row every family shares; each list is built anew
// on every call.

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

class KVBetaSerialNumberInfo {
    Q_DECLARE_TR_FUNCTIONS(KVBetaSerialNumberInfo)

  public:
    using ModelRow = QPair<QString, int>;       // display text, model code
    using OptionRow = QPair<QString, QString>;  // display text, one-letter code

    virtual ~KVBetaSerialNumberInfo() = default;
    virtual QList<ModelRow> modelList() const;
    virtual QList<OptionRow> lightSourceTypeList() const;
    virtual QList<OptionRow> lightSpotSizeList() const;
    virtual QList<OptionRow> outputTypeList() const;
    virtual QList<OptionRow> functionCode1List() const;
    virtual QList<OptionRow> functionCode2List() const;
};
