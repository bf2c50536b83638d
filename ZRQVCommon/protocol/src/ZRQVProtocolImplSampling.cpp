// Sampling, exposure and light-source commands: how a controller acquires.
//
// Wire units: the auto-exposure target travels in tenths of a percent, exposure times in 1/40 µs
// and laser powers in tenths of a percent, each as an unsigned 16-bit value truncated toward
// zero.

#include <bit>
#include <cmath>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDataTypeLimits.h"
#include "ZRQVFactoryWriteGuard.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Both scales keep the largest accepted values inside 16 bits: 1000 µs becomes 1000 * 40 = 40000
// and 100 % becomes 100 * 10 = 1000, against a ceiling of 65535.
constexpr double kExposureTimeScale = 40.0;  // wire unit 1/40 µs
constexpr double kPercentScale = 10.0;       // wire unit 0.1 %

// Inclusive on both ends; a NaN is outside every range.
bool inRange(double value, double low, double high) {
    return value >= low && value <= high;
}

// A 16-bit reply value, 0 unless both bytes arrived.
std::uint16_t wordOrZero(const std::string& reply) {
    return ZRQVPayloadReader(reply).u16();
}

// The cursor moves on with each read, so the order of these statements is the wire layout and must
// match encodeExposure: the mode byte, then five 16-bit words. A word of 400 reads as 10 µs in a
// time field and as 40 % in a power field.
ZRQV_ExposureSetting decodeExposure(const std::string& reply) {
    ZRQVPayloadReader cursor(reply);
    ZRQV_ExposureSetting setting{};
    setting.mode = cursor.signedByte();
    setting.manualExposureTime = cursor.u16() / kExposureTimeScale;
    setting.autoExposureTimeUpper = cursor.u16() / kExposureTimeScale;
    setting.manualLaserPower = cursor.u16() / kPercentScale;
    setting.autoLaserPowerUpper = cursor.u16() / kPercentScale;
    setting.autoLaserPowerLower = cursor.u16() / kPercentScale;
    return setting;
}

// Builds 11 bytes: the mode, then five words of two bytes each. Digits finer than one wire step
// are lost here: a power of 33.37 % goes out as 333, which decodes to 33.3 %.
std::string encodeExposure(const ZRQV_ExposureSetting& setting) {
    return byteOf(setting.mode) +
           encodeScaledDouble(setting.manualExposureTime, 2, kExposureTimeScale) +
           encodeScaledDouble(setting.autoExposureTimeUpper, 2, kExposureTimeScale) +
           encodeScaledDouble(setting.manualLaserPower, 2, kPercentScale) +
           encodeScaledDouble(setting.autoLaserPowerUpper, 2, kPercentScale) +
           encodeScaledDouble(setting.autoLaserPowerLower, 2, kPercentScale);
}

// Fewer than two bytes carry no count; the single byte then is the mode (its own layout, not the
// general rule for short replies).
ZRQV_TimeDomainSampleSetting decodeTimeDomain(const std::string& reply) {
    ZRQV_TimeDomainSampleSetting setting{};
    if (reply.size() < 2) {
        setting.mode = firstSignedByte(reply, 0);
        return setting;
    }
    // From two bytes on, the count leads and the mode follows, the order in which
    // SetTimeDomainSampleSetting writes them. Reading the mode first would take it from the
    // count's first byte.
    ZRQVPayloadReader reader(reply);
    setting.subSampleNum = reader.u16();
    setting.mode = reader.signedByte();
    return setting;
}

}  // namespace

// Refreshes the cached interval from the controller and hands it on if the caller gave a pointer;
// with a null pointer the record is still updated. SetOutputDataSelection uses this read to find
// its limit.
ZRQV_ERRCODE ZRQVProtocolImpl::GetSamplingInterval(int id, ZRQV_SAMPLING_INTERVAL* interval) {
    return runCommand(id, zrqv::kCmdSamplingInterval, zrqv::kFlagRead, {},
                      [interval](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.samplingInterval =
                              static_cast<ZRQV_SAMPLING_INTERVAL>(firstSignedByte(reply, -1));
                          if (interval) {
                              *interval = config.samplingInterval;
                          }
                      });
}

// Tests the new interval against the cached record, writes it, then calls RestrictSyncDataTypes
// and RestrictROISetting with it. ZRQV_SUCCESS comes back only when the write and both follow-ups
// succeeded.
ZRQV_ERRCODE ZRQVProtocolImpl::SetSamplingInterval(int id, ZRQV_SAMPLING_INTERVAL interval) {
    // The refusals below read a copy taken without the command lock and come before the id
    // check, so a refused interval sends nothing; an unknown id sees zeros here and fails later.
    const ZRQV_DeviceConfig current = GetDeviceConfig(id);
    // Each set bit of the mask is one selected output type. A cached mask of 0x000B has three bits
    // set, so an interval that allows two types is refused and one that allows three passes.
    if (std::popcount(current.outputDataSelection) > restrictDataTypeNum(interval)) {
        return TOO_MANY_TYPES_OF_DATA;
    }
    // Entry 0 alone supplies the mode. The same copy goes to RestrictROISetting at the end, so the
    // pixel check and that last step work from one value even if the record changes in between.
    const ZRQV_PIXEL_SUBSAMPLING subSampling = current.pixelSubSamplingSetting[0].mode;
    // A result of -1 marks a combination of sensor model, interval and subsampling that has no
    // pixel limit to offer; any other result lets the write go ahead.
    if (restrictPixelNum(current.cmosModel, interval, subSampling) == -1) {
        return HARDWARE_NOT_SUPPORTED;
    }
    // The reply is ignored here: the record takes the requested interval itself, not an echo from
    // the controller.
    const ZRQV_ERRCODE written =
        runCommand(id, zrqv::kCmdSamplingInterval, zrqv::kFlagWrite, byteOf(interval),
                   [interval](const std::string&, ZRQV_DeviceConfig& config) {
                       config.samplingInterval = interval;
                   });
    if (written != ZRQV_SUCCESS) {
        return written;
    }
    // Each follow-up takes the command lock by itself: the interval stays written (and cached)
    // when one of them fails, and that step's code is what the caller sees.
    const ZRQV_ERRCODE sync = RestrictSyncDataTypes(id, interval);
    if (sync != ZRQV_SUCCESS) {
        return sync;
    }
    return RestrictROISetting(id, interval, subSampling);
}

// The trigger method has no place in the record, so the answer reaches the caller through the
// pointer alone, and every call asks the controller again.
ZRQV_ERRCODE ZRQVProtocolImpl::GetTriggerMethod(int id, ZRQV_TRIG_METHOD* method) {
    return runCommand(id, zrqv::kCmdTriggerMethod, zrqv::kFlagRead, {},
                      [method](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (method) {
                              *method = firstSignedByte(reply, -1);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetTriggerMethod(int id, ZRQV_TRIG_METHOD method) {
    return runCommand(id, zrqv::kCmdTriggerMethod, zrqv::kFlagWrite, byteOf(method));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetLightSourceState(int id, ZRQV_STATE* state) {
    return runCommand(id, zrqv::kCmdLightSource, zrqv::kFlagRead, {},
                      [state](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.lightSourceState =
                              static_cast<ZRQV_STATE>(firstSignedByte(reply, -1));
                          if (state) {
                              *state = config.lightSourceState;
                          }
                      });
}

// Caches the state that was asked for without looking at the reply; GetLightSourceState replaces
// it with what the controller reports.
ZRQV_ERRCODE ZRQVProtocolImpl::SetLightSourceState(int id, ZRQV_STATE state) {
    return runCommand(id, zrqv::kCmdLightSource, zrqv::kFlagWrite, byteOf(state),
                      [state](const std::string&, ZRQV_DeviceConfig& config) {
                          config.lightSourceState = state;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetAutoExposureTarget(int id, double* percent) {
    return runCommand(id, zrqv::kCmdAutoExposureTarget, zrqv::kFlagRead, {},
                      [percent](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Turns tenths back into percent: a word of 505 is cached as 50.5. A
                          // reply shorter than two bytes is cached as 0, which lies outside the
                          // range the setter accepts.
                          config.autoExposureTarget = wordOrZero(reply) / kPercentScale;
                          if (percent) {
                              *percent = config.autoExposureTarget;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetAutoExposureTarget(int id, double percent) {
    // Tested before anything is sent, so a bad target gives OUT_OF_VALID_RANGE even for an unknown
    // id. Both limits are accepted; on the wire they are 200 and 900.
    if (!inRange(percent, 20.0, 90.0)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdAutoExposureTarget, zrqv::kFlagWrite,
                      encodeScaledDouble(percent, 2, kPercentScale),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // Caching the reply instead of the argument keeps the record in wire
                          // steps: 55.55 is sent as 555, and an echo of 555 is stored as 55.5.
                          config.autoExposureTarget = wordOrZero(reply) / kPercentScale;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetExposureSetting(int id, ZRQV_ExposureSetting* setting) {
    return runCommand(id, zrqv::kCmdExposure, zrqv::kFlagRead, {},
                      [setting](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.exposureSetting = decodeExposure(reply);
                          if (setting) {
                              *setting = config.exposureSetting;
                          }
                      });
}

// Mode 0 takes the manual branch and any other value the automatic one. The setting is passed by
// value, so the fields overwritten below change only this copy, not the caller's.
ZRQV_ERRCODE ZRQVProtocolImpl::SetExposureSetting(int id, ZRQV_ExposureSetting setting) {
    // The fields of the mode not chosen travel as fixed values, whatever the caller left in them.
    if (setting.mode == 0) {
        // The lower limit is still several wire steps: 0.1 µs travels as 4, and 1000 µs as 40000.
        if (!inRange(setting.manualExposureTime, 0.1, 1000.0)) {
            return OUT_OF_VALID_RANGE;
        }
        setting.autoExposureTimeUpper = 1000.0;
        setting.autoLaserPowerLower = 0.5;
        setting.autoLaserPowerUpper = 100.0;
    } else {
        if (!inRange(setting.autoExposureTimeUpper, 0.1, 1000.0) ||
            !inRange(setting.autoLaserPowerLower, 0.5, 100.0) ||
            !inRange(setting.autoLaserPowerUpper, 0.5, 100.0)) {
            return OUT_OF_VALID_RANGE;
        }
        // Comes after the range tests, so a bound that is out of range is reported as such first.
        // Equal bounds pass: 30 % for both is a valid pair.
        if (setting.autoLaserPowerLower > setting.autoLaserPowerUpper) {
            return LOWER_GREATER_THAN_UPPER;
        }
        setting.manualExposureTime = 1000.0;
        setting.manualLaserPower = 100.0;
    }
    // The payload must be built after the branches above, because it carries the fixed values they
    // put in. In mode 0 the automatic fields thus go out as 40000 for the time, 1000 for the upper
    // power and 5 for the lower.
    return runCommand(id, zrqv::kCmdExposure, zrqv::kFlagWrite, encodeExposure(setting),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.exposureSetting = decodeExposure(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetLaserDecayState(int id, ZRQV_STATE* state) {
    return runCommand(id, zrqv::kCmdLaserDecay, zrqv::kFlagRead, {},
                      [state](const std::string& reply, ZRQV_DeviceConfig&) {
                          // Nothing is cached for this switch. The fallback is 0 here, whereas the
                          // light-source read uses -1.
                          if (state) {
                              *state = static_cast<ZRQV_STATE>(firstSignedByte(reply, 0));
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetLaserDecayState(int id, ZRQV_STATE state) {
    return runCommand(id, zrqv::kCmdLaserDecay, zrqv::kFlagWrite, byteOf(state));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSaturateThresh(int id, std::uint16_t* threshold) {
    return runCommand(id, zrqv::kCmdSaturateThresh, zrqv::kFlagRead, {},
                      [threshold](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The threshold is a raw word without a scale, unlike the times and
                          // powers in this group.
                          config.saturateThresh = wordOrZero(reply);
                          if (threshold) {
                              *threshold = config.saturateThresh;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSaturateThresh(int id, std::uint16_t threshold) {
    // A factory write: the controller takes it only with the guard behind the value.
    return runCommand(id, zrqv::kCmdSaturateThresh, zrqv::kFlagWrite,
                      u16Of(threshold) + factoryWriteGuard(),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The record follows the controller's answer, so a reply without two
                          // bytes leaves 0 in it, not the value that was sent.
                          config.saturateThresh = wordOrZero(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetTimeDomainSampleSetting(int id,
                                                          ZRQV_TimeDomainSampleSetting* setting) {
    return runCommand(id, zrqv::kCmdTimeDomainSample, zrqv::kFlagRead, {},
                      [setting](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.timeDomainSampleSetting = decodeTimeDomain(reply);
                          if (setting) {
                              *setting = config.timeDomainSampleSetting;
                          }
                      });
}

// Sends three bytes, the count before the mode. The answer goes through decodeTimeDomain like a
// read, so a one-byte reply caches that byte as the mode and sets the count to 0.
ZRQV_ERRCODE ZRQVProtocolImpl::SetTimeDomainSampleSetting(int id,
                                                          ZRQV_TimeDomainSampleSetting setting) {
    return runCommand(id, zrqv::kCmdTimeDomainSample, zrqv::kFlagWrite,
                      u16Of(setting.subSampleNum) + byteOf(setting.mode),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.timeDomainSampleSetting = decodeTimeDomain(reply);
                      });
}
