/*
 * Writes the record as one flat run of bytes through a single writer. Fields carry no tags, so a
 * reader finds each one by the order and width of those before it, and moving or resizing one
 * shifts all that follow. Repeated groups mostly start with a count byte taken from their
 * container.
 */
#include "zrqvsim/ParameterBlock.h"

#include "zrqvsim/ByteWriter.h"

namespace zrqvsim {

std::string ParameterBlock::build(const ControllerRecord& r) {
    ByteWriter w(256);
    // Two leading bytes whose meaning the controller keeps to itself.
    w.u8(0).u8(0);
    w.i32(r.hardwareVersion).octets(r.softwareVersion).octets(r.fpgaVersion);
    // The array itself is passed, not serialText(), whose length varies with the text and would
    // shift the later fields.
    w.octets(r.serialNumber);
    w.i32(r.uniqueId);
    w.u8(r.installMode);
    w.octets(r.ipAddress).octets(r.subnetMask).octets(r.gateway);
    w.u8(r.baudRate);
    w.u16(r.outputMask);

    // One analog output group.
    w.u8(1);
    w.u8(r.analogOutput.enable).u8(r.analogOutput.rangeByte).u8(r.analogOutput.dataSource);
    w.i32(r.analogOutput.mapStart).i32(r.analogOutput.mapEnd);
    // Of the manual settings only the enable switch is written; analogManual.code is not in the
    // block.
    w.u8(r.analogOutput.invalidOutput).u8(r.analogManual.enable);
    // The block lists each range's correction offset first, the reverse of the correction
    // command's order.
    w.u8(static_cast<unsigned>(r.analogCorrections.size()));
    for (const auto& correction : r.analogCorrections) {
        w.u16(correction.offset).u16(correction.gain);
    }

    w.u16(r.timeDomainCount).u8(r.timeDomainMode);
    w.u8(r.syncTermination).u8(r.syncPortMode);
    w.u16(r.syncDownSampling).u8(r.syncFilterWidth).u8(r.syncValidLevel);
    w.u8(r.syncHostMask).u8(r.syncHostTickMinus1).u8(r.syncLocalTickMinus1);
    w.u8(static_cast<unsigned>(r.holdTimes.size()));
    for (auto hold : r.holdTimes) {
        w.u16(hold);
    }
    w.u8(0);  // reserved
    // Only maps 0 and 2 are written, each slope before offset; maps[1] is left out. The default
    // slope 0x00100000 stands for 1.0 at its 2^20 scale.
    w.i32(r.maps[0].slope).i32(r.maps[0].offset).i32(r.maps[2].slope).i32(r.maps[2].offset);
    w.i32(r.temperatureCompensation);
    w.octets(r.filter);
    // Written as stored, without inverting again: mask 5 (101) is held as 2 (010).
    w.u8(r.invalidMaskWire).u16(r.holdPoints);

    w.u8(static_cast<unsigned>(r.statistics.size()));
    for (const auto& statistic : r.statistics) {
        // The channel's reset value is not written, so a group has three fields here against four
        // in the record.
        w.u8(statistic.dataSource).u8(statistic.type).u8(statistic.softwareEnable);
    }
    w.u8(static_cast<unsigned>(r.comparators.size()));
    for (const auto& comparator : r.comparators) {
        w.u8(comparator.dataSource);
        w.i32(comparator.upper).i32(comparator.upperHysteresis);
        w.i32(comparator.lower).i32(comparator.lowerHysteresis);
        w.u8(comparator.enableMode).u8(comparator.polarity);
    }

    w.u8(r.peakSelectionMode);
    w.u16(r.peakHeight).u16(r.peakSharpness).u16(r.peakSpacing);
    w.u8(r.expectedPeaks);
    // Indexes and windows are vectors of their own lengths, so each gets its own count. An empty
    // one leaves just a 0, and more than 255 entries would not fit the count byte.
    w.u8(static_cast<unsigned>(r.peakIndexes.size())).octets(r.peakIndexes);
    w.u8(static_cast<unsigned>(r.peakWindows.size()));
    for (const auto& window : r.peakWindows) {
        w.u16(window.start).u16(window.end);
    }

    w.u8(r.samplingInterval).u8(r.lightSource).u16(r.autoExposureTarget);
    w.u8(r.exposureMode);
    // Scaled values go out unchanged: the default manual exposure is written as 40000, which is
    // 1000 at its factor of 40.
    w.u16(r.manualExposure).u16(r.autoExposureUpper);
    w.u16(r.manualLaserPower).u16(r.laserPowerUpper).u16(r.laserPowerLower);

    w.u8(static_cast<unsigned>(r.rois.size()));
    for (const auto& roi : r.rois) {
        w.u16(roi.start).u16(roi.count).u8(roi.subSampling);
    }

    w.u8(r.pixelOutType).u16(r.saturationThreshold).u8(r.modbusAddress);
    w.u8(r.npnInputFunction).u8(r.npnTriggerMode).u8(r.npnTriggerLevel);
    w.u16(r.npnEdgePoints).u8(r.npnFilterWidth);
    w.u8(r.npnEventCountMode).u8(r.npnOutputFunctions[0]).u8(r.npnOutputFunctions[1]);
    w.u8(r.syncTriggerSource).u8(r.rs485Termination);
    w.u8(r.syncHostMeasureType).u8(r.syncSlaveChoice);
    // The block ends with the two signs; mathChannels is not part of it.
    w.u8(r.mathSign1).u8(r.mathSign2);
    return w.take();
}

}  // namespace zrqvsim
