#pragma once
// The one distinctive controller record of the tests: (almost) every parameter differs from its
// default and from its neighbours, so a field read from the wrong place of a block, written back
// to the wrong command or mixed up with another shows. A test that needs a variant (values a
// particular setter refuses or must see) changes the fields it names after this.

#include <cstddef>
#include <cstdint>

#include "zrqvsim/ControllerRecord.h"

namespace sdktest {

inline void makeDistinctive(zrqvsim::ControllerRecord& r) {
    r.hardwareVersion = 0x01020304;
    r.softwareVersion = {9, 1, 2, 13};
    r.fpgaVersion = {2, 3, 4, 5};
    r.setSerialText("Z2B2401ABCDEFGHIJKL");  // all 19 characters used
    r.uniqueId = 0x12345678;
    r.installMode = 1;
    r.baudRate = 3;
    r.outputMask = 0x2005;
    r.analogOutput = {1, 10, 2, -650000000, 123456789, 1};
    r.analogManual = {1, 777};
    for (std::size_t i = 0; i < r.analogCorrections.size(); ++i) {
        r.analogCorrections[i] = {static_cast<std::uint16_t>(60000 + i),
                                  static_cast<std::uint16_t>(30000 + i)};
    }
    r.timeDomainCount = 7;
    r.timeDomainMode = 2;
    r.syncTermination = 1;
    r.syncPortMode = 2;
    r.syncDownSampling = 3;
    r.syncFilterWidth = 4;
    r.syncValidLevel = 0;
    r.syncHostMask = 5;
    r.syncHostTickMinus1 = 2;
    r.syncLocalTickMinus1 = 3;
    r.holdTimes = {10, 20};
    r.maps[0] = {0x00180000, 2500000};
    r.maps[1] = {0x00140000, 500000};
    r.maps[2] = {-0x00080000, -1000000};
    r.temperatureCompensation = -3;
    r.filter = {1, 2, 3, 4};
    r.invalidMaskWire = 2;
    r.holdPoints = 300;
    r.statistics[0] = {1, 2, 1, 0};
    r.statistics[1] = {2, 1, 0, 0};
    r.comparators[0] = {3, 1500000, 100000, -1500000, 200000, 3, 1};
    r.comparators[1] = {4, 2500000, 300000, -2500000, 400000, 1, 0};
    r.peakSelectionMode = 1;
    r.peakHeight = 500;
    r.peakSharpness = 600;
    r.peakSpacing = 7;
    r.expectedPeaks = 3;
    r.peakIndexes = {1, 2, 3};
    r.peakWindows = {{20, 500}, {510, 1000}};
    r.samplingInterval = 17;
    r.lightSource = 1;
    r.autoExposureTarget = 650;
    r.exposureMode = 1;
    r.manualExposure = 20000;
    r.autoExposureUpper = 1120;
    r.manualLaserPower = 900;
    r.laserPowerUpper = 950;
    r.laserPowerLower = 15;
    r.rois[1] = {100, 800, 1};
    r.pixelOutType = 2;
    r.saturationThreshold = 3333;
    r.modbusAddress = 7;
    r.npnInputFunction = 2;
    r.npnTriggerMode = 1;
    r.npnTriggerLevel = 1;
    r.npnEdgePoints = 9;
    r.npnFilterWidth = 3;
    r.npnEventCountMode = 1;
    r.npnOutputFunctions = {1, 0};
    r.syncTriggerSource = 2;
    r.rs485Termination = 1;
    r.syncHostMeasureType = 1;
    r.syncSlaveChoice = 1;
    r.mathSign1 = 1;
    r.mathSign2 = 0;
    r.cmosModel = 3;
    r.analogChipModel = 2;
}

inline zrqvsim::ControllerRecord distinctiveRecord() {
    zrqvsim::ControllerRecord record;
    makeDistinctive(record);
    return record;
}

}  // namespace sdktest
