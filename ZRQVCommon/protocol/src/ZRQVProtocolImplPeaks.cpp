// Peak detection and peak selection commands, pixel binning and the type of pixel data sent in
// pixel frames. (The ROI and pixel sub-sampling, which depend on the detector model, live with
// the pixel-window commands.)

#include <algorithm>

#include "KVCtrlCmd.h"
#include "ZRQVBlockCursor.h"
#include "ZRQVPayload.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdPeakSelectionMode = 0x0C60;
constexpr std::uint16_t kCmdPeakDetection = 0x0C61;
constexpr std::uint16_t kCmdExpectedPeakNum = 0x0C62;
constexpr std::uint16_t kCmdPeakSelectionIndex = 0x0C63;
constexpr std::uint16_t kCmdPeakSelectionWindow = 0x0C64;
constexpr std::uint16_t kCmdCurrentDetectedPeakNum = 0x0C65;
constexpr std::uint16_t kCmdPixelBinning = 0x0D31;
constexpr std::uint16_t kCmdPixelOutDataType = 0x0E10;

constexpr int kMaxListEntries = static_cast<int>(kZrqvPeakListCapacity);
constexpr int kFirstWindowPixel = 20;
constexpr int kLastPixel = 1023;
constexpr int kLinePixels = 1024;

bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// A one-byte enumeration reply: the first byte sign-extended, the fallback when nothing came.
std::int32_t firstSignedByte(const std::string& reply, std::int32_t fallback) {
    return reply.empty() ? fallback : readBigEndianSigned(reply, 0, 1);
}

std::string oneByte(std::int32_t value) {
    return encodeScaledInt(value, 1, 1);
}

ZRQV_PeakDetection decodePeakDetection(const std::string& reply) {
    ZRQVBlockCursor cursor(reply, 0);
    ZRQV_PeakDetection detection{};
    detection.heightThreshold = cursor.u16();
    detection.sharpnessThreshold = cursor.u16();
    detection.minPeakSpacing = cursor.u16();
    return detection;
}

// The controller's count byte is kept as it came (it may claim more than nine entries); every
// entry past the ninth lands in the last slot, so the cache is never written out of bounds.
std::size_t listSlot(std::size_t index) {
    return std::min(index, kZrqvPeakListCapacity - 1);
}

void decodeIndexList(const std::string& reply, ZRQV_DeviceConfig& config) {
    ZRQVBlockCursor cursor(reply, 0);
    config.peakSelectionIndexCount = cursor.unsignedByte();
    for (std::size_t i = 0; i < config.peakSelectionIndexCount; ++i) {
        config.peakSelectionIndex[listSlot(i)] = cursor.unsignedByte();
    }
}

void decodeWindowList(const std::string& reply, ZRQV_DeviceConfig& config) {
    ZRQVBlockCursor cursor(reply, 0);
    config.peakSelectionWindowCount = cursor.unsignedByte();
    for (std::size_t i = 0; i < config.peakSelectionWindowCount; ++i) {
        ZRQV_PeakSelectionWindow& window = config.peakSelectionWindow[listSlot(i)];
        window.startPixel = cursor.u16();
        window.endPixel = cursor.u16();
    }
}

// How many cached entries a list getter hands out: no more than the caller has room for and
// never past the nine the cache holds, whatever count the controller reported.
int deliveredCount(int room, std::uint8_t cachedCount) {
    return std::clamp(std::min(room, static_cast<int>(cachedCount)), 0, kMaxListEntries);
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakSelectionMode(int id, ZRQV_PEAK_SELECTION_MODE* mode) {
    return runCommand(id, kCmdPeakSelectionMode, zrqv::kFlagRead, {},
                      [mode](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.peakSelectionMode =
                              static_cast<ZRQV_PEAK_SELECTION_MODE>(firstSignedByte(reply, -1));
                          if (mode) {
                              *mode = config.peakSelectionMode;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPeakSelectionMode(int id, ZRQV_PEAK_SELECTION_MODE mode) {
    return runCommand(
        id, kCmdPeakSelectionMode, zrqv::kFlagWrite, oneByte(mode),
        [mode](const std::string&, ZRQV_DeviceConfig& config) { config.peakSelectionMode = mode; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakDetection(int id, ZRQV_PeakDetection* detection) {
    return runCommand(id, kCmdPeakDetection, zrqv::kFlagRead, {},
                      [detection](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.peakDetection = decodePeakDetection(reply);
                          if (detection) {
                              *detection = config.peakDetection;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPeakDetection(int id, ZRQV_PeakDetection detection) {
    if (!inRange(detection.heightThreshold, 100, 3000) ||
        !inRange(detection.sharpnessThreshold, 100, 5000) ||
        !inRange(detection.minPeakSpacing, 2, 500)) {
        return OUT_OF_VALID_RANGE;
    }
    const std::string payload = encodeScaledInt(detection.heightThreshold, 2, 1) +
                                encodeScaledInt(detection.sharpnessThreshold, 2, 1) +
                                encodeScaledInt(detection.minPeakSpacing, 2, 1);
    return runCommand(id, kCmdPeakDetection, zrqv::kFlagWrite, payload,
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.peakDetection = decodePeakDetection(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetExpectedPeakNum(int id, int* number) {
    return runCommand(id, kCmdExpectedPeakNum, zrqv::kFlagRead, {},
                      [number](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.expectedPeakNum =
                              reply.empty() ? 0xFF : static_cast<std::uint8_t>(reply[0]);
                          if (number) {
                              *number = config.expectedPeakNum;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetExpectedPeakNum(int id, int number) {
    if (!inRange(number, 1, kMaxListEntries)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kCmdExpectedPeakNum, zrqv::kFlagWrite, oneByte(number),
                      [number](const std::string&, ZRQV_DeviceConfig& config) {
                          config.expectedPeakNum = static_cast<std::uint8_t>(number);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakSelectionIndex(int id, int* indexes, int max, int* count) {
    // Set first, so the count reads 0 after any failure, the id check's included.
    if (count) {
        *count = 0;
    }
    return runCommand(id, kCmdPeakSelectionIndex, zrqv::kFlagRead, {},
                      [=](const std::string& reply, ZRQV_DeviceConfig& config) {
                          decodeIndexList(reply, config);
                          const int n = deliveredCount(max, config.peakSelectionIndexCount);
                          if (count) {
                              *count = n;
                          }
                          if (indexes) {
                              std::copy_n(config.peakSelectionIndex, n, indexes);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPeakSelectionIndex(int id, const int* indexes, int count) {
    if (!inRange(count, 1, kMaxListEntries)) {
        return OUT_OF_VALID_RANGE;
    }
    if (!indexes) {
        return INVALID_ARG;
    }
    std::string payload = oneByte(count);
    for (int i = 0; i < count; ++i) {
        if (!inRange(indexes[i], 1, kMaxListEntries)) {
            return OUT_OF_VALID_RANGE;
        }
        payload += oneByte(indexes[i]);
    }
    return runCommand(id, kCmdPeakSelectionIndex, zrqv::kFlagWrite, payload, decodeIndexList);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakSelectionWindow(int id, ZRQV_PeakSelectionWindow* windows,
                                                      int max, int* count) {
    // Set first, so the count reads 0 after any failure, the id check's included.
    if (count) {
        *count = 0;
    }
    return runCommand(id, kCmdPeakSelectionWindow, zrqv::kFlagRead, {},
                      [=](const std::string& reply, ZRQV_DeviceConfig& config) {
                          decodeWindowList(reply, config);
                          const int n = deliveredCount(max, config.peakSelectionWindowCount);
                          if (count) {
                              *count = n;
                          }
                          if (windows) {
                              std::copy_n(config.peakSelectionWindow, n, windows);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPeakSelectionWindow(int id,
                                                      const ZRQV_PeakSelectionWindow* windows,
                                                      int count) {
    if (!inRange(count, 1, kMaxListEntries)) {
        return OUT_OF_VALID_RANGE;
    }
    if (!windows) {
        return INVALID_ARG;
    }
    std::string payload = oneByte(count);
    for (int i = 0; i < count; ++i) {
        const ZRQV_PeakSelectionWindow& window = windows[i];
        if (!inRange(window.startPixel, kFirstWindowPixel, kLastPixel) ||
            !inRange(window.endPixel, kFirstWindowPixel, kLastPixel)) {
            return OUT_OF_VALID_RANGE;
        }
        if (window.startPixel > window.endPixel) {
            return LOWER_GREATER_THAN_UPPER;
        }
        payload +=
            encodeScaledInt(window.startPixel, 2, 1) + encodeScaledInt(window.endPixel, 2, 1);
    }
    return runCommand(id, kCmdPeakSelectionWindow, zrqv::kFlagWrite, payload, decodeWindowList);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetCurrentDetectedPeakNum(int id, int* number) {
    return runCommand(id, kCmdCurrentDetectedPeakNum, zrqv::kFlagRead, {},
                      [number](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (number) {
                              *number = firstSignedByte(reply, -1);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPixelBinningSetting(int id, ZRQV_PixelBinningSetting* setting) {
    return runCommand(id, kCmdPixelBinning, zrqv::kFlagRead, {},
                      [setting](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (!setting) {
                              return;
                          }
                          for (std::size_t i = 0; i < sizeof setting->bytes; ++i) {
                              setting->bytes[i] =
                                  i < reply.size() ? static_cast<std::uint8_t>(reply[i]) : 0xFF;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPixelBinningSetting(int id, ZRQV_PixelBinningSetting setting) {
    const std::string payload(reinterpret_cast<const char*>(setting.bytes), sizeof setting.bytes);
    return runCommand(id, kCmdPixelBinning, zrqv::kFlagWrite, payload);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPixelOutDataType(int id, ZRQV_PIXEL_OUTDATA_TYPE* type) {
    return runCommand(id, kCmdPixelOutDataType, zrqv::kFlagRead, {},
                      [type](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.pixelOutDataType =
                              static_cast<ZRQV_PIXEL_OUTDATA_TYPE>(firstSignedByte(reply, -1));
                          if (type) {
                              *type = config.pixelOutDataType;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPixelOutDataType(int id, ZRQV_PIXEL_OUTDATA_TYPE type) {
    return runCommand(
        id, kCmdPixelOutDataType, zrqv::kFlagWrite, oneByte(type),
        [type](const std::string&, ZRQV_DeviceConfig& config) { config.pixelOutDataType = type; });
}

int ZRQVProtocolImpl::getRestrictPixelNum(int id) {
    // Reads the cache only: the bound for an ROI count entry, also where the ROI starts late on
    // the line. Signed, so a combination the detector cannot run stays -1.
    const ZRQV_DeviceConfig config = GetDeviceConfig(id);
    const int limit = restrictPixelNum(config.cmosModel, config.samplingInterval,
                                       config.pixelSubSamplingSetting[0].mode);
    return std::min(limit, kLinePixels - static_cast<int>(config.roiSetting[0].startPixel));
}
