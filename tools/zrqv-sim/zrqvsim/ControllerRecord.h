#pragma once
// The parameters one simulated controller holds. Values are kept in the form they travel in
// (scaled integers, wire bytes), because that is all a controller knows: every read, every echo
// and the all-parameters block are served from this record, so they always agree.
//
// This record is the controller's own and deliberately shares nothing with the SDK's cached
// configuration: the block is built from it independently, so a fault in the SDK's block parser
// shows up as a difference.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zrqvsim {

struct AnalogOutput {
    std::uint8_t enable = 0;
    std::uint8_t rangeByte = 1;  // wire form: 0..3, or 10 for the 4-20 mA range
    std::uint8_t dataSource = 0;
    std::int32_t mapStart = -650000000;  // x 1e6
    std::int32_t mapEnd = 650000000;
    std::uint8_t invalidOutput = 0;
};

struct AnalogManual {
    std::uint8_t enable = 0;
    std::uint16_t code = 0;
};

struct AnalogCorrection {
    std::uint16_t gain = 65535;
    std::uint16_t offset = 32767;
};

struct MapEntry {
    std::int32_t slope = 0x00100000;  // x 2^20
    std::int32_t offset = 0;          // x 1e6
};

struct StatisticEntry {
    std::uint8_t dataSource = 0;
    std::uint8_t type = 0;
    std::uint8_t softwareEnable = 0;
    std::uint8_t reset = 0;
};

struct ComparatorEntry {
    std::uint8_t dataSource = 0;
    std::int32_t upper = 0;  // all four x 1e6
    std::int32_t upperHysteresis = 0;
    std::int32_t lower = 0;
    std::int32_t lowerHysteresis = 0;
    std::uint8_t enableMode = 2;
    std::uint8_t polarity = 0;
};

struct PeakWindow {
    std::uint16_t start = 20;
    std::uint16_t end = 1000;
};

struct RoiEntry {
    std::uint16_t start = 0;
    std::uint16_t count = 1024;
    std::uint8_t subSampling = 0;
};

struct ControllerRecord {
    // Identity (factory values).
    std::int32_t hardwareVersion = 1;
    std::array<std::uint8_t, 4> softwareVersion{1, 1, 2, 13};
    std::array<std::uint8_t, 4> fpgaVersion{1, 0, 0, 1};
    std::array<char, 19> serialNumber{};  // zero-filled behind the text
    std::int32_t uniqueId = 0;
    std::uint8_t cmosModel = 0;
    std::uint8_t analogChipModel = 1;
    std::uint8_t branchVersion = 1;

    // Communication.
    std::array<std::uint8_t, 4> ipAddress{127, 0, 0, 2};
    std::array<std::uint8_t, 4> subnetMask{255, 255, 255, 0};
    std::array<std::uint8_t, 4> gateway{127, 0, 0, 1};
    std::uint8_t baudRate = 4;
    std::uint8_t modbusAddress = 1;
    std::uint8_t rs485Termination = 0;
    std::array<std::uint8_t, 6> macAddress{0x02, 0x5A, 0x52, 0x00, 0x00, 0x01};
    std::uint8_t macSource = 0;

    // Sampling and exposure.
    std::uint8_t samplingInterval = 15;
    std::uint16_t outputMask = 0x0006;
    std::uint8_t triggerMethod = 0;
    std::uint8_t lightSource = 1;
    std::uint16_t autoExposureTarget = 800;  // x 10
    std::uint8_t exposureMode = 1;
    std::uint16_t manualExposure = 40000;    // x 40
    std::uint16_t autoExposureUpper = 1120;  // x 40
    std::uint16_t manualLaserPower = 1000;   // x 10
    std::uint16_t laserPowerUpper = 1000;    // x 10
    std::uint16_t laserPowerLower = 5;       // x 10
    std::uint8_t laserDecay = 0;
    std::uint16_t saturationThreshold = 3000;
    std::uint16_t timeDomainCount = 1;
    std::uint8_t timeDomainMode = 0;

    // Peaks and pixel window.
    std::uint8_t peakSelectionMode = 2;
    std::uint16_t peakHeight = 100;
    std::uint16_t peakSharpness = 200;
    std::uint16_t peakSpacing = 5;
    std::uint8_t expectedPeaks = 1;
    std::vector<std::uint8_t> peakIndexes{1, 2};
    std::vector<PeakWindow> peakWindows{PeakWindow{}, PeakWindow{}};
    std::array<RoiEntry, 2> rois{};
    std::array<std::uint8_t, 2> pixelBinning{0, 0};
    std::uint8_t pixelOutType = 0;

    // Signal processing.
    std::uint8_t installMode = 0;
    std::array<MapEntry, 3> maps{};
    std::int32_t temperatureCompensation = 0;
    std::array<std::uint8_t, 4> filter{0, 0, 0, 3};
    std::uint8_t invalidMaskWire = 2;  // the controller keeps NOT mask AND 7 (mask 5)
    std::uint16_t holdPoints = 100;
    std::array<StatisticEntry, 2> statistics{};
    std::uint8_t mathSign1 = 0;
    std::uint8_t mathSign2 = 0;
    std::array<std::array<std::uint8_t, 6>, 2> mathChannels{};
    std::array<std::uint8_t, 3> zeroing{0, 0, 0};  // last ClearZero state per map data source
    std::array<std::uint8_t, 2> calibrationTableSelection{0, 0};
    std::array<std::uint8_t, 2> refractiveTableSelection{0, 0};
    std::uint8_t sampleNumberMode = 0;
    std::int16_t warningWord = 0;

    // Analog output, digital I/O, comparators.
    AnalogOutput analogOutput{};
    AnalogManual analogManual{};
    std::array<AnalogCorrection, 5> analogCorrections{};  // per range 0..4
    std::array<std::uint8_t, 3> ioLedManual{0, 0, 0};
    std::array<std::uint16_t, 2> holdTimes{1, 1};
    std::array<ComparatorEntry, 2> comparators{};
    std::uint8_t npnInputFunction = 0;
    std::uint8_t npnTriggerMode = 0;
    std::uint8_t npnTriggerLevel = 0;
    std::uint16_t npnEdgePoints = 1;
    std::uint8_t npnFilterWidth = 0;
    std::uint8_t npnEventCountMode = 0;
    std::array<std::uint8_t, 2> npnOutputFunctions{0, 0};

    // SYNC port.
    std::uint8_t syncTermination = 0;
    std::uint8_t syncPortMode = 0;
    std::uint8_t syncTriggerSource = 0;
    std::uint16_t syncDownSampling = 1;
    std::uint8_t syncFilterWidth = 0;
    std::uint8_t syncValidLevel = 1;
    std::uint8_t syncHostMask = 1;
    std::uint8_t syncHostTickMinus1 = 0;
    std::uint8_t syncLocalTickMinus1 = 0;
    std::uint8_t syncSlaveChoice = 0;
    std::uint8_t syncHostMeasureType = 0;

    // The serial number as text (up to its first NUL).
    std::string serialText() const;
    void setSerialText(const std::string& text);
    // The firmware version the SDK derives: 0 followed by the last three software bytes.
    std::uint32_t firmwareNumber() const;
};

}  // namespace zrqvsim
