// Peak detection and peak selection commands, pixel binning and the type of pixel data sent in
// pixel frames. (The ROI and pixel sub-sampling, which depend on the detector model, live with
// the pixel-window commands.)

#include <algorithm>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Settings travel through runCommand as a command code, a read or write flag and a payload, and a
// handler works on the reply. Where a setting is cached, its getter decodes the reply into the
// device's configuration first and fills the caller's pointer from there, so both agree. Setters
// with numeric limits check them before anything is sent. Some setters then cache the value they
// were given, others what the controller's reply says. The last method sends nothing and works
// from the cached configuration alone.
constexpr int kMaxListEntries = static_cast<int>(kZrqvPeakListCapacity);
constexpr int kFirstWindowPixel = 20;
// Pixels are numbered from 0, so the last index is one less than the count in kLinePixels.
constexpr int kLastPixel = 1023;
constexpr int kLinePixels = 1024;

// Both bounds are included: with limits 1 and 9, the value 9 passes and 10 does not.
bool inRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// The reply holds three 16-bit fields in the order height, sharpness, spacing. SetPeakDetection
// writes its payload in the same order and decodes its reply here, so the two must change
// together.
ZRQV_PeakDetection decodePeakDetection(const std::string& reply) {
    ZRQVPayloadReader cursor(reply);
    ZRQV_PeakDetection detection{};
    detection.heightThreshold = cursor.u16();
    detection.sharpnessThreshold = cursor.u16();
    detection.minPeakSpacing = cursor.u16();
    return detection;
}

// The controller's count byte is kept as it came (it may claim more than nine entries); every
// entry past the ninth lands in the last slot, so the cache is never written out of bounds.
std::size_t listSlot(std::size_t index) {
    // Slots run from 0 to 8, so index 8 and index 11 both give slot 8.
    return std::min(index, kZrqvPeakListCapacity - 1);
}

// Serves as the inner step of GetPeakSelectionIndex and, passed directly, as the reply handler of
// SetPeakSelectionIndex, so a read and a write fill the cache in the same way.
void decodeIndexList(const std::string& reply, ZRQV_DeviceConfig& config) {
    ZRQVPayloadReader cursor(reply);
    config.peakSelectionIndexCount = cursor.unsignedByte();
    // Runs to the reported count, not to the capacity. With a count of 12, slots 0 to 7 hold the
    // first eight entries and slot 8 is overwritten until it holds the twelfth.
    for (std::size_t i = 0; i < config.peakSelectionIndexCount; ++i) {
        config.peakSelectionIndex[listSlot(i)] = cursor.unsignedByte();
    }
}

void decodeWindowList(const std::string& reply, ZRQV_DeviceConfig& config) {
    ZRQVPayloadReader cursor(reply);
    config.peakSelectionWindowCount = cursor.unsignedByte();
    for (std::size_t i = 0; i < config.peakSelectionWindowCount; ++i) {
        // The slot is bound once and then filled by two separate reads, which keeps the order on
        // the wire: start first, then end.
        ZRQV_PeakSelectionWindow& window = config.peakSelectionWindow[listSlot(i)];
        window.startPixel = cursor.u16();
        window.endPixel = cursor.u16();
    }
}

// How many cached entries a list getter hands out: no more than the caller has room for and
// never past the nine the cache holds, whatever count the controller reported.
int deliveredCount(int room, std::uint8_t cachedCount) {
    // Room for 5 with 12 reported gives 5, room for 20 with 12 reported gives 9, and a negative
    // room gives 0.
    return std::clamp(std::min(room, static_cast<int>(cachedCount)), 0, kMaxListEntries);
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakSelectionMode(int id, ZRQV_PEAK_SELECTION_MODE* mode) {
    return runCommand(id, zrqv::kCmdPeakSelectionMode, zrqv::kFlagRead, {},
                      [mode](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The fallback of -1 is cast to the enum as it is, so callers can meet a
                          // mode that is not a named value.
                          config.peakSelectionMode =
                              static_cast<ZRQV_PEAK_SELECTION_MODE>(firstSignedByte(reply, -1));
                          if (mode) {
                              *mode = config.peakSelectionMode;
                          }
                      });
}

// The handler ignores the reply and caches the mode that was asked for, unlike SetPeakDetection,
// which caches what the reply contains.
ZRQV_ERRCODE ZRQVProtocolImpl::SetPeakSelectionMode(int id, ZRQV_PEAK_SELECTION_MODE mode) {
    return runCommand(
        id, zrqv::kCmdPeakSelectionMode, zrqv::kFlagWrite, byteOf(mode),
        [mode](const std::string&, ZRQV_DeviceConfig& config) { config.peakSelectionMode = mode; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakDetection(int id, ZRQV_PeakDetection* detection) {
    return runCommand(id, zrqv::kCmdPeakDetection, zrqv::kFlagRead, {},
                      [detection](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.peakDetection = decodePeakDetection(reply);
                          if (detection) {
                              *detection = config.peakDetection;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPeakDetection(int id, ZRQV_PeakDetection detection) {
    // One field out of range refuses the whole setting, and neither the controller nor the cache
    // changes. The limits themselves are allowed: a spacing of 2 passes, 1 does not.
    if (!inRange(detection.heightThreshold, 100, 3000) ||
        !inRange(detection.sharpnessThreshold, 100, 5000) ||
        !inRange(detection.minPeakSpacing, 2, 500)) {
        return OUT_OF_VALID_RANGE;
    }
    const std::string payload = u16Of(detection.heightThreshold) +
                                u16Of(detection.sharpnessThreshold) +
                                u16Of(detection.minPeakSpacing);
    return runCommand(id, zrqv::kCmdPeakDetection, zrqv::kFlagWrite, payload,
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Taken from the reply rather than from the argument, so if the
                          // controller answers with other values, those are the ones cached.
                          config.peakDetection = decodePeakDetection(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetExpectedPeakNum(int id, int* number) {
    return runCommand(id, zrqv::kCmdExpectedPeakNum, zrqv::kFlagRead, {},
                      [number](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Read as an unsigned byte, so 0x80 counts as 128 rather than a negative
                          // number. An empty reply is marked with 0xFF, not with the -1 used for
                          // the modes.
                          config.expectedPeakNum =
                              reply.empty() ? 0xFF : static_cast<std::uint8_t>(reply[0]);
                          if (number) {
                              *number = config.expectedPeakNum;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetExpectedPeakNum(int id, int number) {
    // The upper limit is the capacity of the peak lists. It also means that the casts to a single
    // byte further down lose nothing.
    if (!inRange(number, 1, kMaxListEntries)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdExpectedPeakNum, zrqv::kFlagWrite, byteOf(number),
                      [number](const std::string&, ZRQV_DeviceConfig& config) {
                          config.expectedPeakNum = static_cast<std::uint8_t>(number);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakSelectionIndex(int id, int* indexes, int max, int* count) {
    // Set first, so the count reads 0 after any failure, the id check's included.
    if (count) {
        *count = 0;
    }
    return runCommand(id, zrqv::kCmdPeakSelectionIndex, zrqv::kFlagRead, {},
                      [=](const std::string& reply, ZRQV_DeviceConfig& config) {
                          decodeIndexList(reply, config);
                          // The clamped number bounds both sides of the copy: no more than max
                          // entries are written to the caller and no more than nine are read from
                          // the cache. It is reported even when indexes is null, but it is still
                          // limited by max, so a max of 0 reports 0.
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
    // The count is checked before the pointer, so a null list with a count of 0 returns
    // OUT_OF_VALID_RANGE, not INVALID_ARG.
    if (!inRange(count, 1, kMaxListEntries)) {
        return OUT_OF_VALID_RANGE;
    }
    if (!indexes) {
        return INVALID_ARG;
    }
    // The payload is a count byte followed by one byte per index: the list 2, 5 is sent as 2, 2,
    // 5. This is the layout decodeIndexList reads back.
    std::string payload = byteOf(count);
    for (int i = 0; i < count; ++i) {
        // Indexes count from 1, not from 0. A bad one ends the call before anything is sent, so a
        // list is never written in part. Order and duplicates are passed on as given.
        if (!inRange(indexes[i], 1, kMaxListEntries)) {
            return OUT_OF_VALID_RANGE;
        }
        payload += byteOf(indexes[i]);
    }
    return runCommand(id, zrqv::kCmdPeakSelectionIndex, zrqv::kFlagWrite, payload, decodeIndexList);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPeakSelectionWindow(int id, ZRQV_PeakSelectionWindow* windows,
                                                      int max, int* count) {
    // Set first, so the count reads 0 after any failure, the id check's included.
    if (count) {
        *count = 0;
    }
    return runCommand(id, zrqv::kCmdPeakSelectionWindow, zrqv::kFlagRead, {},
                      [=](const std::string& reply, ZRQV_DeviceConfig& config) {
                          decodeWindowList(reply, config);
                          // With three windows reported and room for two, the caller gets the
                          // first two while the cache keeps all three.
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
    std::string payload = byteOf(count);
    for (int i = 0; i < count; ++i) {
        const ZRQV_PeakSelectionWindow& window = windows[i];
        // The range is checked before the order, so a window from 600 to 10 returns
        // OUT_OF_VALID_RANGE, while one from 600 to 500 returns LOWER_GREATER_THAN_UPPER.
        if (!inRange(window.startPixel, kFirstWindowPixel, kLastPixel) ||
            !inRange(window.endPixel, kFirstWindowPixel, kLastPixel)) {
            return OUT_OF_VALID_RANGE;
        }
        // Equal ends are allowed and select a single pixel.
        if (window.startPixel > window.endPixel) {
            return LOWER_GREATER_THAN_UPPER;
        }
        // Each window adds four bytes after the count byte, so two windows make a payload of 9
        // bytes and nine make 37.
        payload += u16Of(window.startPixel) + u16Of(window.endPixel);
    }
    return runCommand(id, zrqv::kCmdPeakSelectionWindow, zrqv::kFlagWrite, payload,
                      decodeWindowList);
}

// The handler leaves its configuration parameter unnamed because this number is not cached; it
// goes to the caller only.
ZRQV_ERRCODE ZRQVProtocolImpl::GetCurrentDetectedPeakNum(int id, int* number) {
    return runCommand(id, zrqv::kCmdCurrentDetectedPeakNum, zrqv::kFlagRead, {},
                      [number](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (number) {
                              *number = firstSignedByte(reply, -1);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPixelBinningSetting(int id, ZRQV_PixelBinningSetting* setting) {
    return runCommand(id, zrqv::kCmdPixelBinning, zrqv::kFlagRead, {},
                      [setting](const std::string& reply, ZRQV_DeviceConfig&) {
                          // With a null pointer the command is still sent, and its reply is
                          // dropped.
                          if (!setting) {
                              return;
                          }
                          // The loop follows the size of the structure, not of the reply: missing
                          // bytes become 0xFF and surplus bytes are ignored.
                          for (std::size_t i = 0; i < sizeof setting->bytes; ++i) {
                              setting->bytes[i] =
                                  i < reply.size() ? static_cast<std::uint8_t>(reply[i]) : 0xFF;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPixelBinningSetting(int id, ZRQV_PixelBinningSetting setting) {
    // The length is given explicitly because the setting may contain zero bytes, at which a plain
    // C-string constructor would stop.
    const std::string payload(reinterpret_cast<const char*>(setting.bytes), sizeof setting.bytes);
    // No handler is passed, and the getter caches nothing either, so the current binning has to be
    // read from the controller.
    return runCommand(id, zrqv::kCmdPixelBinning, zrqv::kFlagWrite, payload);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetPixelOutDataType(int id, ZRQV_PIXEL_OUTDATA_TYPE* type) {
    return runCommand(id, zrqv::kCmdPixelOutDataType, zrqv::kFlagRead, {},
                      [type](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.pixelOutDataType =
                              static_cast<ZRQV_PIXEL_OUTDATA_TYPE>(firstSignedByte(reply, -1));
                          if (type) {
                              *type = config.pixelOutDataType;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetPixelOutDataType(int id, ZRQV_PIXEL_OUTDATA_TYPE type) {
    // As with the selection mode, the cache takes the requested type and not the reply.
    return runCommand(
        id, zrqv::kCmdPixelOutDataType, zrqv::kFlagWrite, byteOf(type),
        [type](const std::string&, ZRQV_DeviceConfig& config) { config.pixelOutDataType = type; });
}

int ZRQVProtocolImpl::getRestrictPixelNum(int id) {
    // Reads the cache only: the bound for an ROI count entry, also where the ROI starts late on
    // the line. Signed, so a combination the detector cannot run stays -1.
    const ZRQV_DeviceConfig config = GetDeviceConfig(id);
    const int limit = restrictPixelNum(config.cmosModel, config.samplingInterval,
                                       config.pixelSubSamplingSetting[0].mode);
    // With a limit of 500 and a start at 900, only 124 pixels remain on the line, so 124 is
    // returned; with a start at 0 the 500 stands.
    return std::min(limit, kLinePixels - static_cast<int>(config.roiSetting[0].startPixel));
}
