/*
 * Gives the 16-bit numbers that tell one controller command from another, as compile-time
 * constants with no code or state of their own. The high byte splits them into groups, 0x00, 0x09,
 * 0x0A, 0x0B, 0x0C, 0x0D and 0x0E, and within a group they stand in rising order, so a number used
 * twice would show up as a neighbour. The values are shared with the controller, so renumbering
 * one here alone breaks that command. Being inline constexpr, they can be included in several
 * source files without a second definition and can serve as case labels, where a duplicate value
 * does not compile.
 */
#pragma once
// Every controller command code, each named once. 0x0E02 and 0x0E11 travel both ways: the
// request that starts the stream (or asks for a spectrum frame) and every measurement frame
// (or pixel packet) the controller sends for it carry the same code.

#include <cstdint>

namespace zrqv {

// Zero is a real code here, so a zero-initialised code variable reads as this command and cannot
// stand for "no command".
inline constexpr std::uint16_t kCmdDeviceVersionInfo = 0x0000;
inline constexpr std::uint16_t kCmdUniqueId = 0x0002;
inline constexpr std::uint16_t kCmdCMOSModel = 0x0003;
inline constexpr std::uint16_t kCmdAllParameters = 0x0010;

// The six codes of this group are consecutive, but their numeric order is only a listing order:
// nothing here makes a caller send them in that sequence.
inline constexpr std::uint16_t kCmdUpgradeMode = 0x0901;
inline constexpr std::uint16_t kCmdStartUpgrade = 0x0902;
inline constexpr std::uint16_t kCmdContentChunk = 0x0903;
inline constexpr std::uint16_t kCmdFinishUpgrade = 0x0904;
inline constexpr std::uint16_t kCmdReadBackChunk = 0x0905;
inline constexpr std::uint16_t kCmdExecute = 0x0906;

// The numbers have gaps, for example from 0x0A04 to 0x0A10 and from there to 0x0A18, so a loop
// from the first code to the last would also produce values that are not listed.
inline constexpr std::uint16_t kCmdConnectionRequest = 0x0A01;
inline constexpr std::uint16_t kCmdLinkOn = 0x0A02;
inline constexpr std::uint16_t kCmdLinkOff = 0x0A03;
inline constexpr std::uint16_t kCmdHeartbeat = 0x0A04;
inline constexpr std::uint16_t kCmdEthernetParam = 0x0A10;
inline constexpr std::uint16_t kCmdSerialBaudRate = 0x0A18;
inline constexpr std::uint16_t kCmdModbusSlaveAddr = 0x0A19;
inline constexpr std::uint16_t kCmdRS485Resistance = 0x0A1A;
inline constexpr std::uint16_t kCmdMacAddress = 0x0A1B;
inline constexpr std::uint16_t kCmdMacAddressSource = 0x0A1C;
inline constexpr std::uint16_t kCmdBranchVersion = 0x0A1D;

// The low byte alone does not identify a command: 0x10 is used here as 0x0B10 and again as 0x0A10,
// 0x0C10, 0x0D10 and 0x0E10. Compare all 16 bits.
inline constexpr std::uint16_t kCmdSyncPortResistanceEnable = 0x0B10;
inline constexpr std::uint16_t kCmdSyncPortMode = 0x0B11;
inline constexpr std::uint16_t kCmdSyncTriggerSource = 0x0B12;
inline constexpr std::uint16_t kCmdSyncTriggerCountSetting = 0x0B13;
inline constexpr std::uint16_t kCmdSyncHostDataChoose = 0x0B14;
inline constexpr std::uint16_t kCmdSyncHostSampleTick = 0x0B15;
inline constexpr std::uint16_t kCmdSyncLocalSampleTick = 0x0B16;
inline constexpr std::uint16_t kCmdResetSyncPortTriggerCounter = 0x0B17;
inline constexpr std::uint16_t kCmdEncoderFilterWidth = 0x0B20;
inline constexpr std::uint16_t kCmdEncoderSetting = 0x0B21;
inline constexpr std::uint16_t kCmdEncoderCounterEnable = 0x0B22;
inline constexpr std::uint16_t kCmdEncoderPosition = 0x0B23;
inline constexpr std::uint16_t kCmdTriggerSetting = 0x0B24;
inline constexpr std::uint16_t kCmdZPhasePosition = 0x0B25;
inline constexpr std::uint16_t kCmdAnalogOutputSetting = 0x0B30;
inline constexpr std::uint16_t kCmdAnalogOutputChipModel = 0x0B3C;
inline constexpr std::uint16_t kCmdIOLEDManualSetting = 0x0B3D;
inline constexpr std::uint16_t kCmdAnalogCorrection = 0x0B3E;
inline constexpr std::uint16_t kCmdAnalogManual = 0x0B3F;
inline constexpr std::uint16_t kCmdDigitalHoldTime = 0x0B41;
inline constexpr std::uint16_t kCmdKeyFuncSetting = 0x0B50;
inline constexpr std::uint16_t kCmdNPNInputFunc = 0x0B61;
inline constexpr std::uint16_t kCmdNPNTriggerSetting = 0x0B62;
inline constexpr std::uint16_t kCmdNPNTriggerEventCountMode = 0x0B63;
inline constexpr std::uint16_t kCmdNPNOutputFunc = 0x0B64;

// The group with the widest spread, low bytes 0x00 to 0x82. A table indexed by the low byte would
// need 131 entries for it, most of them empty.
inline constexpr std::uint16_t kCmdMapSetting = 0x0C00;
inline constexpr std::uint16_t kCmdClearZero = 0x0C01;
inline constexpr std::uint16_t kCmdTemperatureCompensation = 0x0C02;
inline constexpr std::uint16_t kCmdDarkCalibration = 0x0C03;
inline constexpr std::uint16_t kCmdCalibrationTableSelection = 0x0C10;
inline constexpr std::uint16_t kCmdCalibrationTable = 0x0C11;
inline constexpr std::uint16_t kCmdRefractiveTableSelection = 0x0C12;
inline constexpr std::uint16_t kCmdRefractiveEntry = 0x0C13;
inline constexpr std::uint16_t kCmdInstallMode = 0x0C14;
inline constexpr std::uint16_t kCmdDarkTable = 0x0C1C;
inline constexpr std::uint16_t kCmdSpectrumMultiplier = 0x0C1D;
inline constexpr std::uint16_t kCmdPASEntry = 0x0C1E;
inline constexpr std::uint16_t kCmdSpectrometerTable = 0x0C1F;
inline constexpr std::uint16_t kCmdFilterSetting = 0x0C20;
inline constexpr std::uint16_t kCmdInvalidDataHold = 0x0C30;
inline constexpr std::uint16_t kCmdStatisticSetting = 0x0C40;
inline constexpr std::uint16_t kCmdStatisticSoftwareEnable = 0x0C41;
inline constexpr std::uint16_t kCmdComparerSetting = 0x0C50;
inline constexpr std::uint16_t kCmdComparerEnable = 0x0C51;
inline constexpr std::uint16_t kCmdPeakSelectionMode = 0x0C60;
inline constexpr std::uint16_t kCmdPeakDetection = 0x0C61;
inline constexpr std::uint16_t kCmdExpectedPeakNum = 0x0C62;
inline constexpr std::uint16_t kCmdPeakSelectionIndex = 0x0C63;
inline constexpr std::uint16_t kCmdPeakSelectionWindow = 0x0C64;
inline constexpr std::uint16_t kCmdCurrentDetectedPeakNum = 0x0C65;
inline constexpr std::uint16_t kCmdTimeDomainSample = 0x0C70;
// The code alone does not settle the payload layout, so whoever builds or reads such a payload
// must know which of the two forms it has before taking its first byte as a channel.
inline constexpr std::uint16_t kCmdMath =
    0x0C80;  // signs without a channel byte, channel records with one
inline constexpr std::uint16_t kCmdSyncSlaveDataChoose = 0x0C81;
inline constexpr std::uint16_t kCmdSyncHostMeasureDataType = 0x0C82;

// These values are hexadecimal: 0x0D24 is 3364 in decimal, which matters when comparing them with
// a log that prints decimal codes.
inline constexpr std::uint16_t kCmdSamplingInterval = 0x0D00;
inline constexpr std::uint16_t kCmdTriggerMethod = 0x0D10;
inline constexpr std::uint16_t kCmdLightSource = 0x0D20;
inline constexpr std::uint16_t kCmdAutoExposureTarget = 0x0D22;
inline constexpr std::uint16_t kCmdExposure = 0x0D23;
inline constexpr std::uint16_t kCmdLaserDecay = 0x0D24;
inline constexpr std::uint16_t kCmdROI = 0x0D30;
inline constexpr std::uint16_t kCmdPixelBinning = 0x0D31;
inline constexpr std::uint16_t kCmdPixelSubSampling = 0x0D32;
inline constexpr std::uint16_t kCmdSaturateThresh = 0x0D3F;
inline constexpr std::uint16_t kCmdResetTimeStamp = 0x0D40;
inline constexpr std::uint16_t kCmdSampleNumMode = 0x0D41;
inline constexpr std::uint16_t kCmdResetSamplingNumber = 0x0D42;

inline constexpr std::uint16_t kCmdOutputDataSelection = 0x0E00;
inline constexpr std::uint16_t kCmdSingleMeasurement = 0x0E01;
// A received 0x0E02 is not by its code alone an answer to the request, since stream data bears it
// too. Stopping has its own code, 0x0E03.
inline constexpr std::uint16_t kCmdDataOutputOn = 0x0E02;
inline constexpr std::uint16_t kCmdDataOutputOff = 0x0E03;
inline constexpr std::uint16_t kCmdPixelOutDataType = 0x0E10;
// As with 0x0E02, matching on the code alone cannot separate a reply to the request from the data
// that follows it.
inline constexpr std::uint16_t kCmdPixelFrame = 0x0E11;
inline constexpr std::uint16_t kCmdWarningInfo = 0x0E20;

}  // namespace zrqv
