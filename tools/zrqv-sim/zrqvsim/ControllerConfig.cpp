/*
 * Turns a controller's configuration and its place on the simulator network into the record it
 * starts with. Identity and addresses are derived from network and position, so controllers at
 * different places get different ones, while explicit settings replace the derived serial number,
 * device id and interval.
 */
#include "zrqvsim/ControllerConfig.h"

#include <cstdio>

namespace zrqvsim {

ControllerRecord ControllerConfig::makeRecord(int network, int position) const {
    ControllerRecord record;
    const int id = resolvedDeviceId(position);
    const auto k = static_cast<std::uint8_t>(network);
    // Host 1 is the gateway, so position 0 becomes host 2.
    const auto n = static_cast<std::uint8_t>(position + 2);
    record.hardwareVersion = 0x00010002;
    record.softwareVersion = softwareVersion;
    if (serialNumber.empty()) {
        char text[32];
        // Id 1 gives Z212401 followed by 0000000001.
        std::snprintf(text, sizeof text, "Z212401%010d", id);
        record.setSerialText(text);
    } else {
        record.setSerialText(serialNumber);
    }
    record.uniqueId = 0x5A000000 + id;
    record.ipAddress = {127, 0, k, n};
    record.gateway = {127, 0, k, 1};
    // The 0x02 in the first byte marks a locally administered address.
    record.macAddress = {0x02, 0x5A, 0x52, 0x00, k, n};
    record.cmosModel = static_cast<std::uint8_t>(cmosModel);
    // Detector models 1, 2 and 4 cannot read every pixel: they run with sub-sampling on, and
    // models 2 and 4 at a longer interval.
    const bool halfPixels = cmosModel == 1 || cmosModel == 2 || cmosModel == 4;
    record.rois[0].subSampling = halfPixels ? 1 : 0;
    record.rois[1].subSampling = record.rois[0].subSampling;
    const int defaultInterval = (cmosModel == 2 || cmosModel == 4) ? 21 : 15;
    // A non-zero configured interval wins over the model's default.
    record.samplingInterval =
        static_cast<std::uint8_t>(samplingInterval != 0 ? samplingInterval : defaultInterval);
    record.outputMask = outputMask;
    return record;
}

}  // namespace zrqvsim
