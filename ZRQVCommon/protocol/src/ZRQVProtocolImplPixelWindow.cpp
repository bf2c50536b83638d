// Pixel-window commands: the pixel sub-sampling and the region of interest (ROI) of the detector
// line, both held within what the detector model can read at the sampling interval.

#include <algorithm>
#include <cstdint>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"

namespace {

// The two settings depend on each other: model, sampling interval and sub-sampling mode together
// give restrictPixelNum the largest ROI count allowed. Setters check against the cached
// configuration before they send, so the checks are only as current as that cache. A change of
// sub-sampling is written first and is then followed by RestrictROISetting, which shortens a
// cached ROI that no longer fits.
constexpr int kLinePixels = 1024;
constexpr int kLastStartPixel = 1023;
constexpr int kMinROIPixels = 100;

// Detector models that cannot read every pixel: sub-sampling must stay on and the ROI must
// start at the first pixel.
bool readsHalfPixelsOnly(ZRQV_CMOS_MODEL model) {
    return model == 1 || model == 2 || model == 4;
}

// Start, then count, each only when both of its bytes came.
ZRQV_ROISetting decodeROI(const std::string& reply) {
    ZRQVPayloadReader cursor(reply);
    ZRQV_ROISetting roi{};
    roi.startPixel = cursor.u16();
    roi.pixelCount = cursor.u16();
    return roi;
}

ZRQV_PIXEL_SUBSAMPLING decodeSubSampling(const std::string& reply) {
    // The fallback here is 0, which is a valid mode, and not the -1 used for other enums.
    return static_cast<ZRQV_PIXEL_SUBSAMPLING>(firstSignedByte(reply, 0));
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetPixelSubSamplingSetting(int id,
                                                          ZRQV_PixelSubSamplingSetting* setting) {
    return runCommand(id, zrqv::kCmdPixelSubSampling, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.pixelSubSamplingSetting[0].mode = decodeSubSampling(reply);
                          if (setting != nullptr) {
                              *setting = config.pixelSubSamplingSetting[0];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPixelSubSamplingSetting(int id,
                                                          ZRQV_PixelSubSamplingSetting setting) {
    const ZRQV_CMOS_MODEL model = GetDeviceConfig(id).cmosModel;
    // Mode 0 is refused for models 1, 2 and 4, and mode 1 for model 3. A model of 0 passes with
    // either mode.
    if ((setting.mode == 0 && readsHalfPixelsOnly(model)) || (setting.mode == 1 && model == 3)) {
        return HARDWARE_NOT_SUPPORTED;
    }
    const ZRQV_ERRCODE written =
        runCommand(id, zrqv::kCmdPixelSubSampling, zrqv::kFlagWrite, byteOf(setting.mode),
                   [](const std::string& reply, ZRQV_DeviceConfig& config) {
                       config.pixelSubSamplingSetting[0].mode = decodeSubSampling(reply);
                   });
    if (written != ZRQV_SUCCESS) {
        return written;
    }
    // Reached only once the new mode has been written, so an error from this step means the ROI
    // was not adjusted although the sub-sampling has already changed.
    return RestrictROISetting(id, GetDeviceConfig(id).samplingInterval, setting.mode);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetROISetting(int id, ZRQV_ROISetting* roi) {
    return runCommand(id, zrqv::kCmdROI, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.roiSetting[0] = decodeROI(reply);
                          if (roi != nullptr) {
                              *roi = config.roiSetting[0];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetROISetting(int id, ZRQV_ROISetting roi) {
    // An id without a cached record sees zeros here: model 0 at code 0, which sets no limit.
    const ZRQV_DeviceConfig config = GetDeviceConfig(id);
    if (readsHalfPixelsOnly(config.cmosModel) && roi.startPixel != 0) {
        return HARDWARE_NOT_SUPPORTED;
    }
    const int limit = restrictPixelNum(config.cmosModel, config.samplingInterval,
                                       config.pixelSubSamplingSetting[0].mode);
    // A limit of -1 refuses every count here, since a count that passes the minimum of 100 is
    // above it.
    if (roi.pixelCount < kMinROIPixels || roi.pixelCount > limit) {
        return OUT_OF_VALID_RANGE;
    }
    return SetROISettingNotCheck(id, roi);
}

// Skips the model and minimum-count checks but still keeps the ROI on the line: start 924 with 100
// pixels ends exactly at 1024 and passes, start 925 does not. RestrictROISetting relies on this to
// write counts below 100.
ZRQV_ERRCODE ZRQVProtocolImpl::SetROISettingNotCheck(int id, ZRQV_ROISetting roi) {
    if (roi.startPixel > kLastStartPixel || roi.startPixel + roi.pixelCount > kLinePixels) {
        return OUT_OF_VALID_RANGE;
    }
    std::string payload = u16Of(roi.startPixel);
    payload += u16Of(roi.pixelCount);
    return runCommand(id, zrqv::kCmdROI, zrqv::kFlagWrite, std::move(payload),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.roiSetting[0] = decodeROI(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::RestrictROISetting(int id, ZRQV_SAMPLING_INTERVAL interval,
                                                  ZRQV_PIXEL_SUBSAMPLING subSampling) {
    const ZRQV_DeviceConfig config = GetDeviceConfig(id);
    const ZRQV_ROISetting roi = config.roiSetting[0];
    const int limit = restrictPixelNum(config.cmosModel, interval, subSampling);
    // An ROI that already fits needs no command. That includes a cached count of 0, unless the
    // limit is -1.
    if (roi.pixelCount <= limit) {
        return ZRQV_SUCCESS;
    }
    // Must come before the shortening, where -1 cast to 16 bits would turn into 65535.
    if (limit == -1) {
        return OUT_OF_VALID_RANGE;
    }
    // The start stays where it is; only the count shrinks.
    ZRQV_ROISetting shortened = roi;
    // Start 24 with 1000 pixels and a limit of 512 becomes 512 pixels from 24. The second bound
    // takes over when fewer pixels than the limit remain after the start.
    shortened.pixelCount =
        static_cast<std::uint16_t>(std::min(limit, kLinePixels - roi.startPixel));
    return SetROISettingNotCheck(id, shortened);
}
