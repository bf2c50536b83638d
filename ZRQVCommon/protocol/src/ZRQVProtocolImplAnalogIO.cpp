// Analog output, manual I/O and LEDs, digital hold times, keys, NPN input and outputs,
// comparators and the encoder input.

#include <cmath>
#include <cstdint>

#include "ZRQVPayload.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVReplyFields.h"

using namespace zrqvreply;

namespace {

constexpr std::uint16_t kEncoderFilterWidth = 0x0B20;
constexpr std::uint16_t kEncoderSetting = 0x0B21;
constexpr std::uint16_t kEncoderCounterEnable = 0x0B22;
constexpr std::uint16_t kEncoderPosition = 0x0B23;
constexpr std::uint16_t kTriggerSetting = 0x0B24;
constexpr std::uint16_t kZPhasePosition = 0x0B25;
constexpr std::uint16_t kAnalogOutputSetting = 0x0B30;
constexpr std::uint16_t kIOLEDManualSetting = 0x0B3D;
constexpr std::uint16_t kDigitalHoldTime = 0x0B41;
constexpr std::uint16_t kKeyFuncSetting = 0x0B50;
constexpr std::uint16_t kNPNInputFunc = 0x0B61;
constexpr std::uint16_t kNPNTriggerSetting = 0x0B62;
constexpr std::uint16_t kNPNTriggerEventCountMode = 0x0B63;
constexpr std::uint16_t kNPNOutputFunc = 0x0B64;
constexpr std::uint16_t kComparerSetting = 0x0C50;
constexpr std::uint16_t kComparerEnable = 0x0C51;

// Analog map limits and comparator values travel in millionths as signed 32-bit numbers, so
// these are the values the wire can carry.
constexpr double kMillionths = 1e6;
constexpr double kWireLowest = -2147.483648;
constexpr double kWireHighest = 2147.483647;
// The analog output needs a span of more than 0.15 mm, in millionths.
constexpr std::int64_t kMinimumAnalogSpan = 150000;
// Comparator hysteresis: whole millimetres up to 2147, below what the wire could carry.
constexpr double kHysteresisHighest = 2147.0;

// The 4-20 mA range travels as the byte 10 instead of its own code 4.
constexpr std::int32_t kCurrentRangeWireByte = 10;

bool outsideWire(double value) {
    return value < kWireLowest || value > kWireHighest;
}

// The span end - start in millionths must be above the minimum and fit a signed 32-bit number;
// a NaN in either end fails, and so does an end below the start.
bool analogSpanValid(double start, double end) {
    const double span = std::trunc((end - start) * kMillionths);
    if (!(span >= -2147483648.0 && span <= 2147483647.0)) {
        return false;
    }
    return static_cast<std::int64_t>(span) > kMinimumAnalogSpan;
}

// The record keeps two channels of hold times, NPN outputs and comparators. Reads of another
// channel are refused; writes of another channel go to the controller but are not cached.
bool isCachedChannel(std::int32_t channel) {
    return static_cast<std::uint32_t>(channel) <= 1;
}

std::string millionths(double value) {
    return encodeScaledDouble(value, 4, kMillionths);
}

// Layout of 0x0B30 from byte 1 (byte 0 echoes the index).
ZRQV_AnalogOutputSetting analogOutputFromReply(const std::string& reply) {
    ZRQV_AnalogOutputSetting setting{};
    setting.enable = static_cast<ZRQV_STATE>(signedByte(reply, 1));
    const std::int32_t range = signedByte(reply, 2);
    setting.range = static_cast<ZRQV_ANALOG_OUT_RANGE>(
        range == kCurrentRangeWireByte ? ZRQV_ANALOG_4_20MA : range);
    setting.dataSource = signedByte(reply, 3);
    setting.mapStart = i32(reply, 4) / kMillionths;
    setting.mapEnd = i32(reply, 8) / kMillionths;
    setting.invalidOutput = signedByte(reply, 12);
    return setting;
}

// Layout of 0x0C50 from byte 1 (byte 0 echoes the channel).
ZRQV_ComparerSetting comparerFromReply(const std::string& reply) {
    ZRQV_ComparerSetting setting{};
    setting.dataSource = signedByte(reply, 1);
    setting.upperLimit = i32(reply, 2) / kMillionths;
    setting.upperHysteresis = i32(reply, 6) / kMillionths;
    setting.lowerLimit = i32(reply, 10) / kMillionths;
    setting.lowerHysteresis = i32(reply, 14) / kMillionths;
    return setting;
}

ZRQV_ComparerEnableControl comparerEnableFromReply(const std::string& reply) {
    return {signedByte(reply, 1), signedByte(reply, 2)};
}

ZRQV_NPNTriggerSetting npnTriggerFromReply(const std::string& reply) {
    ZRQV_NPNTriggerSetting setting{};
    setting.mode = signedByte(reply, 0);
    setting.level = signedByte(reply, 1);
    setting.edgePoints = u16(reply, 2);
    setting.filterWidth = signedByte(reply, 4);
    return setting;
}

std::uint16_t holdTimeFromReply(const std::string& reply) {
    return u16(reply, 1);
}

ZRQV_NPN_OUTPUT_FUNC npnOutputFromReply(const std::string& reply) {
    return static_cast<ZRQV_NPN_OUTPUT_FUNC>(signedByte(reply, 1));
}

}  // namespace

// ---- Analog output ----

// The index is tested after the device: an unknown id reports -6 before a wrong index.
ZRQV_ERRCODE ZRQVProtocolImpl::GetAnalogOutputSetting(int id, int index,
                                                      ZRQV_AnalogOutputSetting* setting) {
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        if (index != 0) {
            return OUT_OF_VALID_RANGE;
        }
        std::string reply;
        const ZRQV_ERRCODE result =
            exchange(context, kAnalogOutputSetting, zrqv::kFlagRead, {byteOf(index)}, reply);
        if (result == ZRQV_SUCCESS) {
            const ZRQV_AnalogOutputSetting read = analogOutputFromReply(reply);
            updateConfig(context,
                         [&](ZRQV_DeviceConfig& config) { config.analogOutputSetting = read; });
            if (setting) {
                *setting = read;
            }
        }
        return result;
    });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetAnalogOutputSetting(int id, int index,
                                                      ZRQV_AnalogOutputSetting setting) {
    if (outsideWire(setting.mapStart) || outsideWire(setting.mapEnd)) {
        return INVALID_ARG;
    }
    if (!analogSpanValid(setting.mapStart, setting.mapEnd)) {
        return INVALID_ARG;
    }
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        if (index != 0) {
            return OUT_OF_VALID_RANGE;
        }
        const std::int32_t rangeByte =
            setting.range == ZRQV_ANALOG_4_20MA ? kCurrentRangeWireByte : setting.range;
        std::string payload{byteOf(index), byteOf(setting.enable), byteOf(rangeByte),
                            byteOf(setting.dataSource)};
        payload += millionths(setting.mapStart);
        payload += millionths(setting.mapEnd);
        payload += byteOf(setting.invalidOutput);
        std::string reply;
        const ZRQV_ERRCODE result =
            exchange(context, kAnalogOutputSetting, zrqv::kFlagWrite, std::move(payload), reply);
        if (result == ZRQV_SUCCESS) {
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
    return runCommand(id, kIOLEDManualSetting, zrqv::kFlagWrite, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (setting) {
                              setting->manualControl =
                                  static_cast<ZRQV_STATE>(signedByte(reply, 0));
                              setting->ledBits = unsignedByte(reply, 1);
                              setting->npnOutputBits = unsignedByte(reply, 2);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetIOLEDManualSetting(int id, ZRQV_IOLEDManualSetting setting) {
    return runCommand(
        id, kIOLEDManualSetting, zrqv::kFlagWrite,
        {byteOf(setting.manualControl), byteOf(setting.ledBits), byteOf(setting.npnOutputBits)});
}

// ---- Digital hold times ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetDigitalHoldTime(int id, ZRQV_DIGITAL_CHANNEL channel,
                                                  std::uint16_t* milliseconds) {
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kDigitalHoldTime, zrqv::kFlagRead, {byteOf(channel)},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.digitalHoldTime[channel] = holdTimeFromReply(reply);
                          if (milliseconds) {
                              *milliseconds = config.digitalHoldTime[channel];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetDigitalHoldTime(int id, ZRQV_DIGITAL_CHANNEL channel,
                                                  std::uint16_t milliseconds) {
    std::string payload(1, byteOf(channel));
    payload += u16Bytes(milliseconds);
    return runCommand(id, kDigitalHoldTime, zrqv::kFlagWrite, std::move(payload),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          if (isCachedChannel(channel)) {
                              config.digitalHoldTime[channel] = holdTimeFromReply(reply);
                          }
                      });
}

// ---- Keys ----

// The controller answers this read for the key it keeps; the index does not travel.
ZRQV_ERRCODE ZRQVProtocolImpl::GetKeyFuncSetting(int id, int /*index*/,
                                                 ZRQV_KeyFuncSetting* setting) {
    return runCommand(id, kKeyFuncSetting, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (setting) {
                              setting->first = unsignedByte(reply, 0);
                              setting->second = unsignedByte(reply, 1);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetKeyFuncSetting(int id, int index, ZRQV_KeyFuncSetting setting) {
    return runCommand(id, kKeyFuncSetting, zrqv::kFlagWrite,
                      {byteOf(index), byteOf(setting.first), byteOf(setting.second)});
}

// ---- NPN input ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNInputFunc(int id, ZRQV_NPN_INPUT_FUNC* function) {
    return runCommand(id, kNPNInputFunc, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.npnInputFunc =
                              static_cast<ZRQV_NPN_INPUT_FUNC>(signedByte(reply, 0, -1));
                          if (function) {
                              *function = config.npnInputFunc;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNInputFunc(int id, ZRQV_NPN_INPUT_FUNC function) {
    return runCommand(
        id, kNPNInputFunc, zrqv::kFlagWrite, {byteOf(function)},
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.npnInputFunc = function; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNTriggerSetting(int id, ZRQV_NPNTriggerSetting* setting) {
    return runCommand(id, kNPNTriggerSetting, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.npnTriggerSetting = npnTriggerFromReply(reply);
                          if (setting) {
                              *setting = config.npnTriggerSetting;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNTriggerSetting(int id, ZRQV_NPNTriggerSetting setting) {
    std::string payload{byteOf(setting.mode), byteOf(setting.level)};
    payload += u16Bytes(setting.edgePoints);
    payload += byteOf(setting.filterWidth);
    return runCommand(id, kNPNTriggerSetting, zrqv::kFlagWrite, std::move(payload),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.npnTriggerSetting = npnTriggerFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNTriggerEventCountMode(int id, ZRQV_STATE* mode) {
    return runCommand(id, kNPNTriggerEventCountMode, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.npnTriggerEventCountMode =
                              static_cast<ZRQV_STATE>(signedByte(reply, 0, -1));
                          if (mode) {
                              *mode = config.npnTriggerEventCountMode;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNTriggerEventCountMode(int id, ZRQV_STATE mode) {
    return runCommand(id, kNPNTriggerEventCountMode, zrqv::kFlagWrite, {byteOf(mode)},
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          config.npnTriggerEventCountMode = mode;
                      });
}

// ---- NPN outputs ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetNPNOutputFunc(int id, ZRQV_NPN_CHANNEL channel,
                                                ZRQV_NPN_OUTPUT_FUNC* function) {
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kNPNOutputFunc, zrqv::kFlagRead, {byteOf(channel)},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.npnOutputFunc[channel] = npnOutputFromReply(reply);
                          if (function) {
                              *function = config.npnOutputFunc[channel];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetNPNOutputFunc(int id, ZRQV_NPN_CHANNEL channel,
                                                ZRQV_NPN_OUTPUT_FUNC function) {
    return runCommand(id, kNPNOutputFunc, zrqv::kFlagWrite, {byteOf(channel), byteOf(function)},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          if (isCachedChannel(channel)) {
                              config.npnOutputFunc[channel] = npnOutputFromReply(reply);
                          }
                      });
}

// ---- Comparators ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetComparerSetting(int id, ZRQV_COMPARER_CHANNEL channel,
                                                  ZRQV_ComparerSetting* setting) {
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kComparerSetting, zrqv::kFlagRead, {byteOf(channel)},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.comparerSetting[channel] = comparerFromReply(reply);
                          if (setting) {
                              *setting = config.comparerSetting[channel];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetComparerSetting(int id, ZRQV_COMPARER_CHANNEL channel,
                                                  ZRQV_ComparerSetting setting) {
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    if (outsideWire(setting.upperLimit) || outsideWire(setting.upperHysteresis) ||
        outsideWire(setting.lowerLimit) || outsideWire(setting.lowerHysteresis)) {
        return INVALID_ARG;
    }
    if (setting.lowerLimit > setting.upperLimit) {
        return LOWER_GREATER_THAN_UPPER;
    }
    const auto hysteresisValid = [](double value) {
        return value >= 0.0 && value <= kHysteresisHighest;  // a NaN fails
    };
    if (!hysteresisValid(setting.upperHysteresis) || !hysteresisValid(setting.lowerHysteresis)) {
        return OUT_OF_VALID_RANGE;
    }
    std::string payload{byteOf(channel), byteOf(setting.dataSource)};
    payload += millionths(setting.upperLimit);
    payload += millionths(setting.upperHysteresis);
    payload += millionths(setting.lowerLimit);
    payload += millionths(setting.lowerHysteresis);
    return runCommand(id, kComparerSetting, zrqv::kFlagWrite, std::move(payload),
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.comparerSetting[channel] = comparerFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetComparerEnable(int id, ZRQV_COMPARER_CHANNEL channel,
                                                 ZRQV_ComparerEnableControl* control) {
    if (!isCachedChannel(channel)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kComparerEnable, zrqv::kFlagRead, {byteOf(channel)},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.comparerEnable[channel] = comparerEnableFromReply(reply);
                          if (control) {
                              *control = config.comparerEnable[channel];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetComparerEnable(int id, ZRQV_COMPARER_CHANNEL channel,
                                                 ZRQV_ComparerEnableControl control) {
    return runCommand(id, kComparerEnable, zrqv::kFlagWrite,
                      {byteOf(channel), byteOf(control.enableMode), byteOf(control.polarity)},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          if (isCachedChannel(channel)) {
                              config.comparerEnable[channel] = comparerEnableFromReply(reply);
                          }
                      });
}

// ---- Encoder input (nothing of it is cached) ----

ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderFilterWidth(int id, int encoder,
                                                     ZRQV_ENCODER_FILTER_WIDTH* width) {
    return runCommand(id, kEncoderFilterWidth, zrqv::kFlagRead, {byteOf(encoder)},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (width) {
                              *width = signedByte(reply, 0, -1);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderFilterWidth(int id, int encoder,
                                                     ZRQV_ENCODER_FILTER_WIDTH width) {
    return runCommand(id, kEncoderFilterWidth, zrqv::kFlagWrite, {byteOf(encoder), byteOf(width)});
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderSetting(int id, ZRQV_EncoderSetting* setting) {
    return runCommand(
        id, kEncoderSetting, zrqv::kFlagRead, {},
        [&](const std::string& reply, ZRQV_DeviceConfig&) {
            if (setting) {
                *setting = {signedByte(reply, 0), signedByte(reply, 1), signedByte(reply, 2)};
            }
        });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderSetting(int id, ZRQV_EncoderSetting setting) {
    return runCommand(id, kEncoderSetting, zrqv::kFlagWrite,
                      {byteOf(setting.first), byteOf(setting.second), byteOf(setting.third)});
}

// Unlike the other one-byte reads, an empty reply reads as off here, not as -1.
ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderCounterEnable(int id, int encoder, ZRQV_STATE* state) {
    return runCommand(id, kEncoderCounterEnable, zrqv::kFlagRead, {byteOf(encoder)},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (state) {
                              *state = static_cast<ZRQV_STATE>(signedByte(reply, 0));
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderCounterEnable(int id, int encoder, ZRQV_STATE state) {
    return runCommand(id, kEncoderCounterEnable, zrqv::kFlagWrite,
                      {byteOf(encoder), byteOf(state)});
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetEncoderPosition(int id, int encoder, std::int32_t* position) {
    return runCommand(id, kEncoderPosition, zrqv::kFlagRead, {byteOf(encoder)},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (position) {
                              *position = i32(reply, 0);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEncoderPosition(int id, int encoder, std::int32_t position) {
    return runCommand(id, kEncoderPosition, zrqv::kFlagWrite, byteOf(encoder) + i32Bytes(position));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetTriggerSetting(int id, int index, ZRQV_TriggerSetting* setting) {
    return runCommand(id, kTriggerSetting, zrqv::kFlagRead, {byteOf(index)},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (setting) {
                              *setting = {signedByte(reply, 0), signedByte(reply, 1),
                                          signedByte(reply, 2), u16(reply, 3)};
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetTriggerSetting(int id, int index, ZRQV_TriggerSetting setting) {
    std::string payload{byteOf(index), byteOf(setting.first), byteOf(setting.second),
                        byteOf(setting.third)};
    payload += u16Bytes(static_cast<std::uint32_t>(setting.fourth));
    return runCommand(id, kTriggerSetting, zrqv::kFlagWrite, std::move(payload));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetZPhasePosition(int id, int encoder, std::int32_t* position) {
    return runCommand(id, kZPhasePosition, zrqv::kFlagRead, {byteOf(encoder)},
                      [&](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (position) {
                              *position = i32(reply, 0);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetZPhasePosition(int id, int encoder, std::int32_t position) {
    return runCommand(id, kZPhasePosition, zrqv::kFlagWrite, byteOf(encoder) + i32Bytes(position));
}
