// Signal processing and output-data commands: zeroing, dark calibration, maps, temperature
// compensation, filter, invalid-data hold, statistics, MATH, install mode, table selection,
// output-data selection, warning word, time stamp and sample number.

#include <bit>
#include <chrono>
#include <cmath>
#include <thread>

#include "ZRQVCommandCodes.h"
#include "ZRQVDataTypeLimits.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Zeroing is switched off and on again with this pause in between, so the controller takes a
// fresh reference value.
constexpr auto kResetZeroPause = std::chrono::milliseconds(50);

// Map slopes travel as fixed point with 20 fractional bits, offsets in millionths.
constexpr double kSlopeScale = 1048576.0;
// Both map values fit a signed 32-bit field at their limits: an offset of 1000 becomes 1000000000
// and a slope of 2 becomes 2097152, below the maximum of 2147483647.
constexpr double kOffsetScale = 1e6;

// The record keeps one map per measured quantity and two statistic channels; a reply for any
// other would have no place in it.
bool isMapSource(ZRQV_MAP_DATA_SRC src) {
    // The cast to unsigned lets one comparison cover both ends: a negative value such as -1 turns
    // into 4294967295 and fails. The value is used as an array index later, so this test has to
    // come first.
    return static_cast<std::uint32_t>(src) <= ZRQV_MAP_THICKNESS;
}

// Works like isMapSource: negative values wrap to large ones and fail the same comparison. It
// guards the index into statisticSetting.
bool isStatisticChannel(ZRQV_STATISTIC_CHANNEL ch) {
    return static_cast<std::uint32_t>(ch) <= ZRQV_STATISTIC_CHANNEL_2;
}

// Inclusive range test that a NaN fails.
bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

// Starts at byte 1, since byte 0 has the place of the source, as in the payload SetMapSetting
// builds. The slope fills bytes 1 to 4 and the offset bytes 5 to 8: raw values 1572864 and
// -2500000 give 1.5 and -2.5.
ZRQV_MapSetting mapFromReply(const std::string& reply) {
    return {i32At(reply, 1) / kSlopeScale, i32At(reply, 5) / kOffsetScale};
}

// The four fields sit in bytes 1 to 4, where SetFilterSetting also writes them behind the index
// byte.
ZRQV_FilterSetting filterFromReply(const std::string& reply) {
    return {signedByteAt(reply, 1), signedByteAt(reply, 2), signedByteAt(reply, 3),
            signedByteAt(reply, 4)};
}

// The controller keeps the invalid-data mask complemented; an empty reply thus reads as mask 7.
ZRQV_InvalidDataHoldSetting invalidDataHoldFromReply(const std::string& reply) {
    ZRQV_InvalidDataHoldSetting setting{};
    // Inverting promotes the byte to int and sets its high bits, so the & 7 is needed to keep the
    // three mask bits. A wire byte of 5 (binary 101) reads as mask 2 (binary 010).
    setting.mask = static_cast<std::uint8_t>(~unsignedByteAt(reply, 0) & 7);
    // The count needs bytes 1 and 2 together. A reply of one or two bytes still yields a mask,
    // with 0 hold points.
    setting.holdPoints = hasBytes(reply, 1, 2) ? u16At(reply, 1) : 0;
    return setting;
}

// Byte 0 belongs to the channel, so the data source and the type follow at 1 and 2.
ZRQV_StatisticSetting statisticFromReply(const std::string& reply) {
    return {signedByteAt(reply, 1), signedByteAt(reply, 2)};
}

// No selector leads this reply, so the two signs start at byte 0, unlike the map, filter and
// statistic replies.
ZRQV_MathSetting mathFromReply(const std::string& reply) {
    return {signedByteAt(reply, 0), signedByteAt(reply, 1)};
}

}  // namespace

// The source and the state travel as one byte each. Nothing about zeroing is kept in the record,
// so there is no callback.
ZRQV_ERRCODE ZRQVProtocolImpl::ClearZero(int id, ZRQV_MAP_DATA_SRC src, ZRQV_STATE state) {
    return runCommand(id, zrqv::kCmdClearZero, zrqv::kFlagWrite, byteOf(src) + byteOf(state));
}

// Runs two separate ClearZero commands and blocks the calling thread for at least 50 ms between
// them. If switching off fails, it returns at once without the pause or the second write. If
// switching on fails, the off command has already gone out, and the caller gets the second error.
ZRQV_ERRCODE ZRQVProtocolImpl::ResetZero(int id, ZRQV_MAP_DATA_SRC src) {
    const ZRQV_ERRCODE off = ClearZero(id, src, ZRQV_STATE_OFF);
    if (off != ZRQV_SUCCESS) {
        return off;
    }
    std::this_thread::sleep_for(kResetZeroPause);
    return ClearZero(id, src, ZRQV_STATE_ON);
}

// Needs neither payload nor callback, hence the two empty arguments; only the waiting window
// differs from the default options.
ZRQV_ERRCODE ZRQVProtocolImpl::DarkCalibration(int id) {
    CommandOptions options;
    options.windowMs = kLongCommandWindowMs;
    return runCommand(id, zrqv::kCmdDarkCalibration, zrqv::kFlagWrite, {}, {}, options);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetMapSetting(int id, ZRQV_MAP_DATA_SRC src,
                                             ZRQV_MapSetting* setting) {
    // Has to precede the command: the callback uses the source as an index into mapSetting, and a
    // refused source sends nothing.
    if (!isMapSource(src)) {
        return OUT_OF_VALID_RANGE;
    }
    // The callback holds references to this function's parameters, so it may run only while
    // runCommand has not yet returned. Keeping it for later would leave those references dangling.
    return runCommand(id, zrqv::kCmdMapSetting, zrqv::kFlagRead, byteOf(src),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.mapSetting[src] = mapFromReply(reply);
                          if (setting) {
                              *setting = config.mapSetting[src];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetMapSetting(int id, ZRQV_MAP_DATA_SRC src,
                                             ZRQV_MapSetting setting) {
    if (!isMapSource(src)) {
        return OUT_OF_VALID_RANGE;
    }
    // The limit applies to the size of the slope, so a mirrored map is allowed: -1.5 passes, while
    // 0.2, -0.2 and 0 are refused. A NaN stays NaN through fabs and fails too.
    if (!within(std::fabs(setting.slope), 0.5, 2.0)) {
        return OUT_OF_VALID_RANGE;
    }
    if (!within(setting.offset, -1000.0, 1000.0)) {
        return OUT_OF_VALID_RANGE;
    }
    // The payload is nine bytes, the source and then two 4-byte numbers. A slope of 1.5 goes out
    // as 1572864 and an offset of 2.5 as 2500000, the scales mapFromReply divides by.
    std::string payload = byteOf(src);
    payload += encodeScaledDouble(setting.slope, 4, kSlopeScale);
    payload += encodeScaledDouble(setting.offset, 4, kOffsetScale);
    return runCommand(id, zrqv::kCmdMapSetting, zrqv::kFlagWrite, std::move(payload),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Stores the map as the controller answered it, so the cached slope and
                          // offset are in wire steps and may differ slightly from the arguments.
                          config.mapSetting[src] = mapFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetTemperatureCompensation(int id, double* value) {
    return runCommand(id, zrqv::kCmdTemperatureCompensation, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The whole number from the wire is used without a scale, to match the
                          // factor of 1.0 in the setter.
                          config.temperatureCompensation = i32At(reply, 0);
                          if (value) {
                              *value = config.temperatureCompensation;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetTemperatureCompensation(int id, double value) {
    // The range is tested before the fraction is dropped, so 5.4 is refused although it would be
    // cut to 5. A value of 2.75 passes and is sent as 2.
    if (!within(value, -5.0, 5.0)) {
        return OUT_OF_VALID_RANGE;
    }
    // Whole units on the wire: the fraction is cut off, so the cache only ever holds whole values.
    return runCommand(id, zrqv::kCmdTemperatureCompensation, zrqv::kFlagWrite,
                      encodeScaledDouble(value, 4, 1.0),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.temperatureCompensation = i32At(reply, 0);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetFilterSetting(int id, int index, ZRQV_FilterSetting* setting) {
    // The record holds a single filter setting, so 0 is the one index accepted. It is still sent,
    // as the first payload byte.
    if (index != 0) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdFilterSetting, zrqv::kFlagRead, byteOf(index),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.filterSetting = filterFromReply(reply);
                          if (setting) {
                              *setting = config.filterSetting;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetFilterSetting(int id, int index, ZRQV_FilterSetting setting) {
    if (index != 0) {
        return OUT_OF_VALID_RANGE;
    }
    // Five bytes in the order filterFromReply expects them back: the index, then the four fields
    // at 1 to 4. Changing the order here means changing it there as well.
    return runCommand(id, zrqv::kCmdFilterSetting, zrqv::kFlagWrite,
                      byteOf(index) + byteOf(setting.medianWidth) +
                          byteOf(setting.frequencyFilter) + byteOf(setting.cutOff) +
                          byteOf(setting.movingAverageWidth),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.filterSetting = filterFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetInvalidDataHoldSetting(int id,
                                                         ZRQV_InvalidDataHoldSetting* setting) {
    return runCommand(id, zrqv::kCmdInvalidDataHold, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Replaces the whole cached setting, the mask already inverted back, so
                          // users of the record see the same mask sense as callers of the setter.
                          config.invalidDataHoldSetting = invalidDataHoldFromReply(reply);
                          if (setting) {
                              *setting = config.invalidDataHoldSetting;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetInvalidDataHoldSetting(int id,
                                                         ZRQV_InvalidDataHoldSetting setting) {
    // Only the low three bits survive: a mask of 5 is sent as 2, and 13 is sent as 2 as well
    // because its bit 3 is dropped. Decoding the 2 gives 5 again.
    std::string payload(1, static_cast<char>(~setting.mask & 7));
    payload += u16Of(setting.holdPoints);
    return runCommand(id, zrqv::kCmdInvalidDataHold, zrqv::kFlagWrite, std::move(payload),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.invalidDataHoldSetting = invalidDataHoldFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetStatisticSetting(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                   ZRQV_StatisticSetting* setting) {
    // The channel picks the entry of statisticSetting in the callback, so it must be in range
    // before the command starts.
    if (!isStatisticChannel(ch)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdStatisticSetting, zrqv::kFlagRead, byteOf(ch),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.statisticSetting[ch] = statisticFromReply(reply);
                          if (setting) {
                              *setting = config.statisticSetting[ch];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetStatisticSetting(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                   ZRQV_StatisticSetting setting) {
    if (!isStatisticChannel(ch)) {
        return OUT_OF_VALID_RANGE;
    }
    // The channel byte goes first, which puts the source and the type at bytes 1 and 2, where
    // statisticFromReply looks for them in the answer.
    return runCommand(id, zrqv::kCmdStatisticSetting, zrqv::kFlagWrite,
                      byteOf(ch) + byteOf(setting.dataSource) + byteOf(setting.statisticType),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.statisticSetting[ch] = statisticFromReply(reply);
                      });
}

// The software enable and reset are not cached: the record's copy of the enable comes from the
// all-parameters block only.
ZRQV_ERRCODE ZRQVProtocolImpl::GetStatisticSoftwareEnableReset(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                               ZRQV_STATE* enable,
                                                               ZRQV_STATE* reset) {
    return runCommand(id, zrqv::kCmdStatisticSoftwareEnable, zrqv::kFlagRead, byteOf(ch),
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          // Each pointer is optional by itself, which lets the single-switch
                          // functions ask for one value and pass null for the other.
                          if (enable) {
                              *enable = static_cast<ZRQV_STATE>(signedByteAt(reply, 1));
                          }
                          if (reset) {
                              *reset = static_cast<ZRQV_STATE>(signedByteAt(reply, 2));
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetStatisticSoftwareEnable(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                          ZRQV_STATE* enable) {
    return GetStatisticSoftwareEnableReset(id, ch, enable, nullptr);
}

// Always sends both switches. To change one without touching the other, use
// SetStatisticSoftwareEnable or SetStatisticSoftwareReset, which read the pair first.
ZRQV_ERRCODE ZRQVProtocolImpl::SetStatisticSoftwareEnableReset(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                               ZRQV_STATE enable,
                                                               ZRQV_STATE reset) {
    return runCommand(id, zrqv::kCmdStatisticSoftwareEnable, zrqv::kFlagWrite,
                      byteOf(ch) + byteOf(enable) + byteOf(reset));
}

// The enable and the reset share one write, so each setter writes back the other switch as it
// was just read. Another command may come between the read and the write.
ZRQV_ERRCODE ZRQVProtocolImpl::SetStatisticSoftwareEnable(int id, ZRQV_STATISTIC_CHANNEL ch,
                                                          ZRQV_STATE enable) {
    ZRQV_STATE reset = ZRQV_STATE_OFF;
    const ZRQV_ERRCODE read = GetStatisticSoftwareEnableReset(id, ch, nullptr, &reset);
    // A failed read ends here, so the OFF that reset starts with is not written to the controller
    // in place of its real state.
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    // The reset goes back exactly as read: if the controller still reports it as on, this write
    // sends on again together with the new enable.
    return SetStatisticSoftwareEnableReset(id, ch, enable, reset);
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetStatisticSoftwareReset(int id, ZRQV_STATISTIC_CHANNEL ch) {
    ZRQV_STATE enable = ZRQV_STATE_OFF;
    const ZRQV_ERRCODE read = GetStatisticSoftwareEnableReset(id, ch, &enable, nullptr);
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    // With the enable read as on, the write carries the channel, on, on. There is no later write
    // here that turns the reset switch off again.
    return SetStatisticSoftwareEnableReset(id, ch, enable, ZRQV_STATE_ON);
}

// Shares its command code with GetMathChannelSetting. The payload tells the two reads apart: empty
// here, one channel byte there.
ZRQV_ERRCODE ZRQVProtocolImpl::GetMathSetting(int id, ZRQV_MathSetting* setting) {
    return runCommand(id, zrqv::kCmdMath, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.mathSetting = mathFromReply(reply);
                          if (setting) {
                              *setting = config.mathSetting;
                          }
                      });
}

// Two payload bytes make this the write of the signs; SetMathChannelSetting uses the same command
// code with seven.
ZRQV_ERRCODE ZRQVProtocolImpl::SetMathSetting(int id, ZRQV_MathSetting setting) {
    return runCommand(id, zrqv::kCmdMath, zrqv::kFlagWrite,
                      byteOf(setting.sign1) + byteOf(setting.sign2),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.mathSetting = mathFromReply(reply);
                      });
}

// The channel reply carries the two records only, without an echo of the channel.
ZRQV_ERRCODE ZRQVProtocolImpl::GetMathChannelSetting(int id, int channel,
                                                     ZRQV_MathDataSetting* first,
                                                     ZRQV_MathDataSetting* second) {
    return runCommand(id, zrqv::kCmdMath, zrqv::kFlagRead, byteOf(channel),
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          // Takes three consecutive bytes from the given offset, with -1 for a
                          // missing one. A four-byte reply therefore fills the first record and
                          // gives the second its first value followed by -1 and -1.
                          const auto record = [&](std::size_t offset) {
                              return ZRQV_MathDataSetting{signedByteAt(reply, offset, -1),
                                                          signedByteAt(reply, offset + 1, -1),
                                                          signedByteAt(reply, offset + 2, -1)};
                          };
                          if (first) {
                              *first = record(0);
                          }
                          if (second) {
                              *second = record(3);
                          }
                      });
}

// The channel leads the payload, so the records start at bytes 1 and 4 here but at 0 and 3 in the
// reply GetMathChannelSetting reads. The two layouts must not be merged. Nothing is cached.
ZRQV_ERRCODE ZRQVProtocolImpl::SetMathChannelSetting(int id, int channel,
                                                     ZRQV_MathDataSetting first,
                                                     ZRQV_MathDataSetting second) {
    return runCommand(id, zrqv::kCmdMath, zrqv::kFlagWrite,
                      byteOf(channel) + byteOf(first.value1) + byteOf(first.value2) +
                          byteOf(first.value3) + byteOf(second.value1) + byteOf(second.value2) +
                          byteOf(second.value3));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetInstallMode(int id, ZRQV_INSTALL_MODE* mode) {
    return runCommand(id, zrqv::kCmdInstallMode, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The fallback of -1 keeps an empty reply from being cached as mode 0.
                          config.installMode =
                              static_cast<ZRQV_INSTALL_MODE>(signedByteAt(reply, 0, -1));
                          if (mode) {
                              *mode = config.installMode;
                          }
                      });
}

// Caches the requested mode without decoding the reply, as SetSamplingInterval does for the
// interval.
ZRQV_ERRCODE ZRQVProtocolImpl::SetInstallMode(int id, ZRQV_INSTALL_MODE mode) {
    return runCommand(
        id, zrqv::kCmdInstallMode, zrqv::kFlagWrite, byteOf(mode),
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.installMode = mode; });
}

// Sends both indices as one byte each and keeps no copy in the record, so a caller that needs them
// later has to remember them.
ZRQV_ERRCODE ZRQVProtocolImpl::SelectCalibrationTableIdx(int id, int first, int second) {
    return runCommand(id, zrqv::kCmdCalibrationTableSelection, zrqv::kFlagWrite,
                      byteOf(first) + byteOf(second));
}

// Has the same two-byte payload as SelectCalibrationTableIdx; the command code alone decides which
// tables are meant.
ZRQV_ERRCODE ZRQVProtocolImpl::SelectRefractiveTableIdx(int id, int first, int second) {
    return runCommand(id, zrqv::kCmdRefractiveTableSelection, zrqv::kFlagWrite,
                      byteOf(first) + byteOf(second));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetOutputDataSelection(int id, std::uint16_t* mask) {
    return runCommand(id, zrqv::kCmdOutputDataSelection, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // This copy is what SetSamplingInterval counts when it tests a new
                          // interval, so reading here also brings that test up to date.
                          config.outputDataSelection = u16At(reply, 0);
                          if (mask) {
                              *mask = config.outputDataSelection;
                          }
                      });
}

// The limit depends on the interval the controller runs at now, so the interval is read from the
// controller first (which also refreshes its cached copy). Its error, the id check's included,
// comes before the limit's.
ZRQV_ERRCODE ZRQVProtocolImpl::SetOutputDataSelection(int id, std::uint16_t mask) {
    // Only a starting value; the read below replaces it before the limit is looked up.
    ZRQV_SAMPLING_INTERVAL code = ZRQV_SAMPLING_INTERVAL_32US;
    const ZRQV_ERRCODE read = GetSamplingInterval(id, &code);
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    // Mirrors the test in SetSamplingInterval: there a new interval meets the cached mask, here a
    // new mask meets the interval just read. With a limit of two types, 0x0007 (three bits) is
    // refused and 0x0005 (two bits) passes. An equal count is allowed.
    if (std::popcount(mask) > restrictDataTypeNum(code)) {
        return TOO_MANY_TYPES_OF_DATA;
    }
    // A separate command from the interval read, so the limit holds for the interval as it was at
    // that read.
    return runCommand(id, zrqv::kCmdOutputDataSelection, zrqv::kFlagWrite, u16Of(mask),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.outputDataSelection = u16At(reply, 0);
                      });
}

// The warning word is the second 16-bit half of the reply.
ZRQV_ERRCODE ZRQVProtocolImpl::GetWarningInfo(int id, std::int16_t* warning) {
    return runCommand(id, zrqv::kCmdWarningInfo, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          // All four bytes must be there before the second half is read. A shorter
                          // reply gives 0, so a warning word of 0 does not prove that the
                          // controller sent one.
                          if (warning) {
                              *warning = hasBytes(reply, 0, 4) ? i16At(reply, 2) : 0;
                          }
                      });
}

// The command code says everything: there is no payload, and no cached value depends on the
// answer.
ZRQV_ERRCODE ZRQVProtocolImpl::ResetTimeStamp(int id) {
    return runCommand(id, zrqv::kCmdResetTimeStamp, zrqv::kFlagWrite, {});
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSampleNumMode(int id, ZRQV_STATE* mode) {
    return runCommand(id, zrqv::kCmdSampleNumMode, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          // A missing byte gives -1 here, so the caller can tell it from a
                          // reported 0. The mode is not cached.
                          if (mode) {
                              *mode = static_cast<ZRQV_STATE>(signedByteAt(reply, 0, -1));
                          }
                      });
}

// Without a callback the new mode is not remembered; GetSampleNumMode asks the controller each
// time.
ZRQV_ERRCODE ZRQVProtocolImpl::SetSampleNumMode(int id, ZRQV_STATE mode) {
    return runCommand(id, zrqv::kCmdSampleNumMode, zrqv::kFlagWrite, byteOf(mode));
}

ZRQV_ERRCODE ZRQVProtocolImpl::ResetSamplingNumber(int id) {
    return runCommand(id, zrqv::kCmdResetSamplingNumber, zrqv::kFlagWrite, {});
}
