/*
 * Declares overrides for all six lists, so no base class default reaches an interference number.
 */
#pragma once
// Interference thickness family "I": three controllers, then the probe 0x11.

#include "KVBetaSerialNumberInfo.h"

class KVInterferenceSensorInfo : public KVBetaSerialNumberInfo {
    // Gives tr() this class's own translation context; otherwise the inherited one would apply.
    Q_DECLARE_TR_FUNCTIONS(KVInterferenceSensorInfo)

  public:
    QList<ModelRow> modelList() const override;
    QList<OptionRow> lightSourceTypeList() const override;
    QList<OptionRow> lightSpotSizeList() const override;
    QList<OptionRow> outputTypeList() const override;
    QList<OptionRow> functionCode1List() const override;
    QList<OptionRow> functionCode2List() const override;
};
