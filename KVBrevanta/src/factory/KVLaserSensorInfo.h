#pragma once
// Laser triangulation family "P": the controller, then the probes 0x21..0x2B and 0x31..0x33.
// Function code 2 is the base class's single row.

#include "KVBetaSerialNumberInfo.h"

class KVLaserSensorInfo : public KVBetaSerialNumberInfo {
    Q_DECLARE_TR_FUNCTIONS(KVLaserSensorInfo)

  public:
    QList<ModelRow> modelList() const override;
    QList<OptionRow> lightSourceTypeList() const override;
    QList<OptionRow> lightSpotSizeList() const override;
    QList<OptionRow> outputTypeList() const override;
    QList<OptionRow> functionCode1List() const override;
};
