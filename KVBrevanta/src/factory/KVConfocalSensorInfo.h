#pragma once
// Spectral confocal family "C": three controllers, then the probes 0x11..0x1F and 0x31..0x37.

#include "KVBetaSerialNumberInfo.h"

class KVConfocalSensorInfo : public KVBetaSerialNumberInfo {
    Q_DECLARE_TR_FUNCTIONS(KVConfocalSensorInfo)

  public:
    QList<ModelRow> modelList() const override;
    QList<OptionRow> lightSourceTypeList() const override;
    QList<OptionRow> lightSpotSizeList() const override;
    QList<OptionRow> outputTypeList() const override;
    QList<OptionRow> functionCode1List() const override;
    QList<OptionRow> functionCode2List() const override;
};
