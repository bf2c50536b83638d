// Analog output, manual I/O and LEDs, digital hold times, keys, NPN input and outputs,
// comparators and the encoder input.

#include <cmath>
#include <cstdint>

#include "ZRQVCommandCodes.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Analog map limits and comparator values travel in millionths as signed 32-bit numbers, so
// these are the values the wire can carry.
constexpr double kMillionths = 1e6;
// The lowest signed 32-bit integer, -2147483648, divided by a million; the highest, 2147483647,
// gives the limit below. A value beyond either has no four-byte form.
constexpr double kWireLowest = -2147.483648;
constexpr double kWireHighest = 2147.483647;
// The analog output needs a span of more than 0.15 mm, in millionths.
constexpr std::int64_t kMinimumAnalogSpan = 150000;
// Comparator hysteresis: whole millimetres up to 2147, below what the wire could carry.
constexpr double kHysteresisHighest = 2147.0;

// The 4-20 mA range travels as the byte 10 instead of its own code 4.
constexpr std::int32_t kCurrentRangeWireByte = 10;

// Both limits themselves count as inside. A NaN compares false on both sides and is therefore not
// reported here; analogSpanValid and the hysteresis test refuse it by their own comparisons.
bool outsideWire(double value) {
    return value < kWireLowest || value > kWireHighest;
}

// The span end - start in millionths must be above the minimum and fit a signed 32-bit number;
// a NaN in either end fails, and so does an end below the start.
bool analogSpanValid(double start, double end) {
    // The fraction is cut before the comparison, so a span of 0.1500004 counts as 150000
    // millionths and is refused like 0.15.
    const double span = std::trunc((end - start) * kMillionths);
    // Two ends can each fit the wire while their difference does not: -2000 and 2000 give
    // 4000000000, which is refused. The condition is written as a negated "inside" test because a
    // NaN fails both comparisons, and it must come before the cast below, which is undefined for a
    // NaN.
    if (!(span >= -2147483648.0 && span <= 2147483647.0)) {
        return false;
    }
    // The comparison is strict: 150000 fails and 150001 passes. A negative span fails here too,
    // which is how an end below the start is turned down.
    return static_cast<std::int64_t>(span) > kMinimumAnalogSpan;
}

// The record keeps two channels of hold times, NPN outputs and comparators. Reads of another
// channel are refused; writes of another channel go to the controller but are not cached.
bool isCachedChannel(std::int32_t channel) {
    // The cast folds the test for negative numbers into one comparison: -1 becomes 4294967295 and
    // fails just as 2 does. The handlers below rely on this before they index the two-entry arrays
    // of the record.
    return static_cast<std::uint32_t>(channel) <= 1;
}

// For example, 1.5 travels as 1500000 in four bytes. Callers test the value with outsideWire
// first, so that the scaled number fits.
std::string millionths(double value) {
    return encodeScaledDouble(value, 4, kMillionths);
}

// Layout of 0x0B30 from byte 1 (byte 0 echoes the index).
ZRQV_AnalogOutputSetting analogOutputFromReply(const std::string& reply) {
    ZRQV_AnalogOutputSetting setting{};
    setting.enable = static_cast<ZRQV_STATE>(signedByteAt(reply, 1));
    // The range is taken as a plain number first, because the wire byte 10 has to be turned back
    // into ZRQV_ANALOG_4_20MA before the cast. Any other byte keeps its value.
    const std::int32_t range = signedByteAt(reply, 2);
    setting.range = static_cast<ZRQV_ANALOG_OUT_RANGE>(
        range == kCurrentRangeWireByte ? ZRQV_ANALOG_4_20MA : range);
    setting.dataSource = signedByteAt(reply, 3);
    // The two map ends take bytes 4 to 7 and 8 to 11, which puts the invalid output at byte 12 and
    // makes a full reply 13 bytes long. A raw 1500000 reads as 1.5.
    setting.mapStart = i32At(reply, 4) / kMillionths;
    setting.mapEnd = i32At(reply, 8) / kMillionths;
    setting.invalidOutput = signedByteAt(reply, 12);
    return setting;
}

// Layout of 0x0C50 from byte 1 (byte 0 echoes the channel).
ZRQV_ComparerSetting comparerFromReply(const std::string& reply) {
    // The offsets mirror the payload built in SetComparerSetting: one byte for the source, then
    // four values of four bytes at 2, 6, 10 and 14, 18 bytes in all. Each limit is followed by its
    // own hysteresis, so a change of order has to be made in both places.
    ZRQV_ComparerSetting setting{};
    setting.dataSource = signedByteAt(reply, 1);
    setting.upperLimit = i32At(reply, 2) / kMillionths;
    setting.upperHysteresis = i32At(reply, 6) / kMillionths;
    setting.lowerLimit = i32At(reply, 10) / kMillionths;
    setting.lowerHysteresis = i32At(reply, 14) / kMillionths;
    return setting;
}

ZRQV_ComparerEnableControl comparerEnableFromReply(const std::string& reply) {
    // The values are given by position, enable mode first and polarity second, as
    // SetComparerEnable sends them; the order of the structure's members matters here.
    return {signedByteAt(reply, 1), signedByteAt(reply, 2)};
}

// This command carries no channel or index, so the fields start at byte 0 instead of byte 1. The
// two-byte edgePoints fills bytes 2 and 3, which moves the filter width to byte 4.
ZRQV_NPNTriggerSetting npnTriggerFromReply(const std::string& reply) {
    ZRQV_NPNTriggerSetting setting{};
    setting.mode = signedByteAt(reply, 0);
    setting.level = signedByteAt(reply, 1);
    setting.edgePoints = u16At(reply, 2);
    setting.filterWidth = signedByteAt(reply, 4);
    return setting;
}

// Byte 0 is the place of the channel, as in the request; the time follows in bytes 1 and 2.
std::uint16_t holdTimeFromReply(const std::string& reply) {
    return u16At(reply, 1);
}

// Skips byte 0, the place of the channel, as the hold time does.
ZRQV_NPN_OUTPUT_FUNC npnOutputFromReply(const std::string& reply) {
    return static_cast<ZRQV_NPN_OUTPUT_FUNC>(signedByteAt(reply, 1));
}

}  // namespace

// ---- Analog output ----

// The index is tested after the device: an unknown id reports -6 before a wrong index.
ZRQV_ERRCODE ZRQVProtocolImpl::GetAnalogOutputSetting(int id, int index,
                                                      ZRQV_AnalogOutputSetting* setting) {
    // The lock is taken directly instead of going through runCommand, because the index test has
    // to run after the device check and before anything is sent.
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        if (index != 0) {
            return OUT_OF_VALID_RANGE;
        }
        std::string reply;
        const ZRQV_ERRCODE result =
            exchange(context, zrqv::kCmdAnalogOutputSetting, zrqv::kFlagRead, byteOf(index), reply);
        // After a failed exchange both the cached record and the caller's structure keep what they
        // held.
        if (result == ZRQV_SUCCESS) {
            // The reply is decoded once into a local, so the record and the caller receive the
            // same values.
            const ZRQV_AnalogOutputSetting read = analogOutputFromReply(reply);
            updateConfig(context,
                         [&](ZRQV_DeviceConfig& config) { config.analogOutputSetting = read; });
            // A null pointer is allowed: the call then just refreshes the cached record.
            if (setting) {
                *setting = read;
            }
        }
        return result;
    });
}

// The map limits are tested before the device, so a bad map on an unknown id gives INVALID_ARG,
// while a wrong index is reported after the device check. The record is filled from the
// controller's answer, not from the argument.
ZRQV_ERRCODE ZRQVProtocolImpl::SetAnalogOutputSetting(int id, int index,
                                                      ZRQV_AnalogOutputSetting setting) {
    // Each end is tested by itself because the span test alone would not notice a shifted pair:
    // 3000 and 3001 have a valid span of 1, yet neither fits the wire.
    if (outsideWire(setting.mapStart) || outsideWire(setting.mapEnd)) {
        return INVALID_ARG;
    }
    // A NaN in either end gets past the wire test above and is refused here.
    if (!analogSpanValid(setting.mapStart, setting.mapEnd)) {
        return INVALID_ARG;
    }
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        if (index != 0) {
            return OUT_OF_VALID_RANGE;
        }
        // The reverse of the mapping in analogOutputFromReply; the two must stay in step, or a
        // 4-20 mA setting would read back as another range.
        const std::int32_t rangeByte =
            setting.range == ZRQV_ANALOG_4_20MA ? kCurrentRangeWireByte : setting.range;
        // Index, enable, range and source take bytes 0 to 3, the map ends bytes 4 to 11 and the
        // invalid output byte 12, the same 13-byte layout that analogOutputFromReply reads.
        std::string payload =
            byteOf(index) + byteOf(setting.enable) + byteOf(rangeByte) + byteOf(setting.dataSource);
        payload += millionths(setting.mapStart);
        payload += millionths(setting.mapEnd);
        payload += byteOf(setting.invalidOutput);
        std::string reply;
        const ZRQV_ERRCODE result = exchange(context, zrqv::kCmdAnalogOutputSetting,
                                             zrqv::kFlagWrite, std::move(payload), reply);
        if (result == ZRQV_SUCCESS) {
            // What the controller echoes goes into the record, so a value it rounded or adjusted
            // is cached in the form it really uses.
            const ZRQV_AnalogOutputSetting echoed = analogOutputFromReply(reply);
            updateConfig(context,
                         [&](ZRQV_DeviceConfig& config) { config.analogOutputSetting = echoed; });
        }
        return result;
    });
}

// ---- Manual I/O and LEDs ----

// This read goes out with the write flag and an empty payload, as the controller knows it.
ZRQV_ERRCODE ZRQVProtocolImpl::GetIOLEDManualSetting(int id, ZRQV_IOLEDManualSetting* setting) {
    // The handler leaves its configuration argument unnamed: manual I/O state is not cached, and
    // with a null pointer the reply is dropped.
    return runCommand(id, zrqv::kCmdIOLEDManualSetting, zrqv::kFlagWrite, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (setting) {
                              setting->manualControl =
                                  static_cast<ZRQV_STATE>(signedByteAt(reply, 0));
                              // The bit fields are read unsigned, so a set top bit gives 128 and
                              // not -128.
                              setting->ledBits = unsignedByteAt(reply, 1);
                              setting->npnOutputBits = unsignedByteAt(reply, 2);
                          }
                      });
}

// Uses the same command and the same flag as the read above; the three payload bytes are what
// tells the two apart, so they must not be left out.
ZRQV_ERRCODE ZRQVProtocolImpl::SetIOLEDManualSetting(int id, ZRQV_IOLEDManualSetting setting) {
    return runCommand(
        id, zrqv::kCmdIOLEDManualSetting, zrqv::kFlagWrite,
        byteOf(setting.manualControl) + byteOf(setting.ledBits) + byteOf(setting.npnOutputBits));
}

// ---- Digital hold times ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetDigitalHoldTime(int id, ZRQV_DIGITAL_CHANNEL channel,
                                                  std::uint16_t* milliseconds) {
    // The channel is refused before the device is looked at, so an unknown id with channel 2
    // reports OUT_OF_VALID_RANGE and nothing is sent.
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdDigitalHoldTime, zrqv::kFlagRead, byteOf(channel),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The channel was tested above, so it is a valid index here. The record
                          // is written first and the caller gets its copy from it.
                          config.digitalHoldTime[channel] = holdTimeFromReply(reply);
                          if (milliseconds) {
                              *milliseconds = config.digitalHoldTime[channel];
                          }
                      });
}

// Unlike the read, this accepts a channel outside the record and leaves the decision about it to
// the controller.
ZRQV_ERRCODE ZRQVProtocolImpl::SetDigitalHoldTime(int id, ZRQV_DIGITAL_CHANNEL channel,
                                                  std::uint16_t milliseconds) {
    std::string payload = byteOf(channel);
    payload += u16Of(milliseconds);
    return runCommand(id, zrqv::kCmdDigitalHoldTime, zrqv::kFlagWrite, std::move(payload),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Without this test, channel 2 would write past the end of the two
                          // cached hold times.
                          if (isCachedChannel(channel)) {
                              config.digitalHoldTime[channel] = holdTimeFromReply(reply);
                          }
                      });
}

// ---- Keys ----

// The controller answers this read for the key it keeps; the index does not travel.
ZRQV_ERRCODE ZRQVProtocolImpl::GetKeyFuncSetting(int id, int /*index*/,
                                                 ZRQV_KeyFuncSetting* setting) {
    return runCommand(id, zrqv::kCmdKeyFuncSetting, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          // Nothing of the keys goes into the record, so this reply reaches the
                          // caller alone. Its two bytes start at 0, with no index in front.
                          if (setting) {
                              setting->first = unsignedByteAt(reply, 0);
                              setting->second = unsignedByteAt(reply, 1);
                          }
                      });
}

// Here the index does travel, as byte 0, so each setting sits one byte later in the request than
// in the reply of the read.
ZRQV_ERRCODE ZRQVProtocolImpl::SetKeyFuncSetting(int id, int index, ZRQV_KeyFuncSetting setting) {
    return runCommand(id, zrqv::kCmdKeyFuncSetting, zrqv::kFlagWrite,
                      byteOf(index) + byteOf(setting.first) + byteOf(setting.second));
}

// ---- NPN input ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNInputFunc(int id, ZRQV_NPN_INPUT_FUNC* function) {
    return runCommand(id, zrqv::kCmdNPNInputFunc, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The -1 stands for an empty reply. It goes into the record as well as
                          // to the caller, so an answer without data is not mistaken for function
                          // 0.
                          config.npnInputFunc =
                              static_cast<ZRQV_NPN_INPUT_FUNC>(signedByteAt(reply, 0, -1));
                          if (function) {
                              *function = config.npnInputFunc;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNInputFunc(int id, ZRQV_NPN_INPUT_FUNC function) {
    // The reply's content is ignored and the requested function is cached, unlike the trigger
    // setting below, which caches what the controller echoes.
    return runCommand(
        id, zrqv::kCmdNPNInputFunc, zrqv::kFlagWrite, byteOf(function),
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.npnInputFunc = function; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNTriggerSetting(int id, ZRQV_NPNTriggerSetting* setting) {
    return runCommand(id, zrqv::kCmdNPNTriggerSetting, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Decoded straight into the record, then copied out, so a null pointer
                          // still refreshes the cache.
                          config.npnTriggerSetting = npnTriggerFromReply(reply);
                          if (setting) {
                              *setting = config.npnTriggerSetting;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNTriggerSetting(int id, ZRQV_NPNTriggerSetting setting) {
    // Five bytes in the order npnTriggerFromReply expects: mode, level, two bytes of edge points,
    // filter width.
    std::string payload = byteOf(setting.mode) + byteOf(setting.level);
    payload += u16Of(setting.edgePoints);
    payload += byteOf(setting.filterWidth);
    return runCommand(id, zrqv::kCmdNPNTriggerSetting, zrqv::kFlagWrite, std::move(payload),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The answer to a write has the layout of the answer to a read, so the
                          // same decoder serves both.
                          config.npnTriggerSetting = npnTriggerFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNTriggerEventCountMode(int id, ZRQV_STATE* mode) {
    return runCommand(id, zrqv::kCmdNPNTriggerEventCountMode, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // An empty reply is recorded as -1, which differs from both off and on.
                          config.npnTriggerEventCountMode =
                              static_cast<ZRQV_STATE>(signedByteAt(reply, 0, -1));
                          if (mode) {
                              *mode = config.npnTriggerEventCountMode;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNTriggerEventCountMode(int id, ZRQV_STATE mode) {
    return runCommand(id, zrqv::kCmdNPNTriggerEventCountMode, zrqv::kFlagWrite, byteOf(mode),
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          // The requested mode is cached as given; the reply is not decoded.
                          config.npnTriggerEventCountMode = mode;
                      });
}

// ---- NPN outputs ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNOutputFunc(int id, ZRQV_NPN_CHANNEL channel,
                                                ZRQV_NPN_OUTPUT_FUNC* function) {
    // The read would store its result under this channel, so one without a place in the record is
    // refused before anything is sent.
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdNPNOutputFunc, zrqv::kFlagRead, byteOf(channel),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The function is decoded from byte 1; byte 0 belongs to the channel.
                          config.npnOutputFunc[channel] = npnOutputFromReply(reply);
                          if (function) {
                              *function = config.npnOutputFunc[channel];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNOutputFunc(int id, ZRQV_NPN_CHANNEL channel,
                                                ZRQV_NPN_OUTPUT_FUNC function) {
    return runCommand(id, zrqv::kCmdNPNOutputFunc, zrqv::kFlagWrite,
                      byteOf(channel) + byteOf(function),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // A channel other than 0 or 1 has been sent by now but has no entry to
                          // update, so its reply is dropped.
                          if (isCachedChannel(channel)) {
                              config.npnOutputFunc[channel] = npnOutputFromReply(reply);
                          }
                      });
}

// ---- Comparators ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetComparerSetting(int id, ZRQV_COMPARER_CHANNEL channel,
                                                  ZRQV_ComparerSetting* setting) {
    // Tested ahead of the device check, as in the other channel reads; the handler then uses the
    // channel as an index without another test.
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdComparerSetting, zrqv::kFlagRead, byteOf(channel),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.comparerSetting[channel] = comparerFromReply(reply);
                          if (setting) {
                              *setting = config.comparerSetting[channel];
                          }
                      });
}

// The checks run in a fixed order, and the first that fails decides the code: channel, wire range,
// order of the limits, hysteresis. They all come before the device check, so a refused setting
// sends nothing.
ZRQV_ERRCODE ZRQVProtocolImpl::SetComparerSetting(int id, ZRQV_COMPARER_CHANNEL channel,
                                                  ZRQV_ComparerSetting setting) {
    // The other channel writes in this file pass an unknown channel on to the controller; this one
    // refuses it, which is why its handler can index the record without a test.
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    // This comes before the comparison of the limits, so an upper limit of 3000 with a lower limit
    // of 4000 gives INVALID_ARG and not LOWER_GREATER_THAN_UPPER.
    if (outsideWire(setting.upperLimit) || outsideWire(setting.upperHysteresis) ||
        outsideWire(setting.lowerLimit) || outsideWire(setting.lowerHysteresis)) {
        return INVALID_ARG;
    }
    // Equal limits are accepted.
    if (setting.lowerLimit > setting.upperLimit) {
        return LOWER_GREATER_THAN_UPPER;
    }
    // Narrower than the wire test: -1 and 2147.3 would both fit four bytes but are refused here,
    // with OUT_OF_VALID_RANGE instead of INVALID_ARG.
    const auto hysteresisValid = [](double value) {
        return value >= 0.0 && value <= kHysteresisHighest;  // a NaN fails
    };
    if (!hysteresisValid(setting.upperHysteresis) || !hysteresisValid(setting.lowerHysteresis)) {
        return OUT_OF_VALID_RANGE;
    }
    // Two single bytes and four scaled values make 18 bytes. The order, each limit followed by its
    // hysteresis, must match comparerFromReply, which decodes the echo.
    std::string payload = byteOf(channel) + byteOf(setting.dataSource);
    payload += millionths(setting.upperLimit);
    payload += millionths(setting.upperHysteresis);
    payload += millionths(setting.lowerLimit);
    payload += millionths(setting.lowerHysteresis);
    return runCommand(id, zrqv::kCmdComparerSetting, zrqv::kFlagWrite, std::move(payload),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The cached limits come from the echoed millionths, so they can differ
                          // from the argument in digits beyond the sixth decimal.
                          config.comparerSetting[channel] = comparerFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetComparerEnable(int id, ZRQV_COMPARER_CHANNEL channel,
                                                 ZRQV_ComparerEnableControl* control) {
    // Keeps the array index in the handler within the two cached comparators.
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdComparerEnable, zrqv::kFlagRead, byteOf(channel),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.comparerEnable[channel] = comparerEnableFromReply(reply);
                          if (control) {
                              *control = config.comparerEnable[channel];
                          }
                      });
}

// Mode and polarity travel together, so a caller who wants to change one has to supply the current
// value of the other.
ZRQV_ERRCODE ZRQVProtocolImpl::SetComparerEnable(int id, ZRQV_COMPARER_CHANNEL channel,
                                                 ZRQV_ComparerEnableControl control) {
    return runCommand(id, zrqv::kCmdComparerEnable, zrqv::kFlagWrite,
                      byteOf(channel) + byteOf(control.enableMode) + byteOf(control.polarity),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Another channel's echo has no entry in the record and is ignored.
                          if (isCachedChannel(channel)) {
                              config.comparerEnable[channel] = comparerEnableFromReply(reply);
                          }
                      });
}

// ---- Encoder input (nothing of it is cached) ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderFilterWidth(int id, int encoder,
                                                     ZRQV_ENCODER_FILTER_WIDTH* width) {
    // The encoder number goes out as one byte without a range test here. The reply holds the width
    // at byte 0, with no echo of the encoder before it, and an empty one gives -1.
    return runCommand(id, zrqv::kCmdEncoderFilterWidth, zrqv::kFlagRead, byteOf(encoder),
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (width) {
                              *width = signedByteAt(reply, 0, -1);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderFilterWidth(int id, int encoder,
                                                     ZRQV_ENCODER_FILTER_WIDTH width) {
    return runCommand(id, zrqv::kCmdEncoderFilterWidth, zrqv::kFlagWrite,
                      byteOf(encoder) + byteOf(width));
}

// The request has no payload, so no encoder is chosen; the three bytes of the reply are handed
// over by position, in the order SetEncoderSetting sends them.
ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderSetting(int id, ZRQV_EncoderSetting* setting) {
    return runCommand(
        id, zrqv::kCmdEncoderSetting, zrqv::kFlagRead, {},
        [&](const std::string& reply, ZRQV_DeviceConfig&) {
            if (setting) {
                *setting = {signedByteAt(reply, 0), signedByteAt(reply, 1), signedByteAt(reply, 2)};
            }
        });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderSetting(int id, ZRQV_EncoderSetting setting) {
    return runCommand(id, zrqv::kCmdEncoderSetting, zrqv::kFlagWrite,
                      byteOf(setting.first) + byteOf(setting.second) + byteOf(setting.third));
}

// Unlike the other one-byte reads, an empty reply reads as off here, not as -1.
ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderCounterEnable(int id, int encoder, ZRQV_STATE* state) {
    return runCommand(id, zrqv::kCmdEncoderCounterEnable, zrqv::kFlagRead, byteOf(encoder),
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (state) {
                              *state = static_cast<ZRQV_STATE>(signedByteAt(reply, 0));
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderCounterEnable(int id, int encoder, ZRQV_STATE state) {
    return runCommand(id, zrqv::kCmdEncoderCounterEnable, zrqv::kFlagWrite,
                      byteOf(encoder) + byteOf(state));
}

// The position is a signed 32-bit number from byte 0 of the reply, so it can be negative.
ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderPosition(int id, int encoder, std::int32_t* position) {
    return runCommand(id, zrqv::kCmdEncoderPosition, zrqv::kFlagRead, byteOf(encoder),
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (position) {
                              *position = i32At(reply, 0);
                          }
                      });
}

// One byte for the encoder and four for the position; the value is sent unscaled.
ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderPosition(int id, int encoder, std::int32_t position) {
    return runCommand(id, zrqv::kCmdEncoderPosition, zrqv::kFlagWrite,
                      byteOf(encoder) + i32Of(position));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetTriggerSetting(int id, int index, ZRQV_TriggerSetting* setting) {
    return runCommand(id, zrqv::kCmdTriggerSetting, zrqv::kFlagRead, byteOf(index),
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          // Although the request names an index, the reply is read from byte 0 on:
                          // three single bytes, then an unsigned 16-bit value in bytes 3 and 4.
                          if (setting) {
                              *setting = {signedByteAt(reply, 0), signedByteAt(reply, 1),
                                          signedByteAt(reply, 2), u16At(reply, 3)};
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetTriggerSetting(int id, int index, ZRQV_TriggerSetting setting) {
    // The index goes in front, so the 16-bit value starts at byte 4 here and at byte 3 in the
    // reply of the read.
    std::string payload =
        byteOf(index) + byteOf(setting.first) + byteOf(setting.second) + byteOf(setting.third);
    payload += u16Of(static_cast<std::uint32_t>(setting.fourth));
    return runCommand(id, zrqv::kCmdTriggerSetting, zrqv::kFlagWrite, std::move(payload));
}

// Has the same request and reply form as GetEncoderPosition; the command code alone separates the
// two positions.
ZRQV_ERRCODE ZRQVProtocolImpl::GetZPhasePosition(int id, int encoder, std::int32_t* position) {
    return runCommand(id, zrqv::kCmdZPhasePosition, zrqv::kFlagRead, byteOf(encoder),
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (position) {
                              *position = i32At(reply, 0);
                          }
                      });
}

// Five bytes, like SetEncoderPosition, and likewise nothing is cached.
ZRQV_ERRCODE ZRQVProtocolImpl::SetZPhasePosition(int id, int encoder, std::int32_t position) {
    return runCommand(id, zrqv::kCmdZPhasePosition, zrqv::kFlagWrite,
                      byteOf(encoder) + i32Of(position));
}
