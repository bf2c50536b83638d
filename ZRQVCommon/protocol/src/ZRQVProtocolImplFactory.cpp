// Identity and factory settings: version information and unique id writes, the analog output
// trimming, and what the SDK already knows about a device (serial number, firmware version and
// the sensor model and range derived from the serial number).
//
// Every factory write ends with the factory write guard; a controller refuses (status 3) a
// factory write whose guard does not match.

#include <algorithm>
#include <cstring>
#include <string>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVFactoryWriteGuard.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr int kBroadcastId = -1;
constexpr std::int32_t kInvalidUniqueId = -1;
// The factory commands trim analog output 0 only.
constexpr int kAnalogOutputIndex = 0;

// The 4-20 mA range travels as the byte 10, every other range as its own value.
std::string rangeByte(ZRQV_ANALOG_OUT_RANGE range) {
    return byteOf(range == ZRQV_ANALOG_4_20MA ? 10 : range);
}

bool isCachedRange(ZRQV_ANALOG_OUT_RANGE range) {
    return range >= 0 && static_cast<std::size_t>(range) < kZrqvAnalogRangeCount;
}

// Bytes 0 and 1 echo the index and the range.
KVAnalogCorrectionSetting readCorrection(const std::string& reply) {
    ZRQVPayloadReader reader(reply, 2);
    KVAnalogCorrectionSetting correction{};
    correction.gain = reader.u16();
    correction.offset = reader.u16();
    return correction;
}

// Byte 0 echoes the index. The enable byte is signed, as the all-parameters block reads it, so
// the cached field does not depend on which command touched it last.
KVAnalogManualSetting readManual(const std::string& reply) {
    ZRQVPayloadReader reader(reply, 1);
    KVAnalogManualSetting manual{};
    manual.enable = static_cast<ZRQV_STATE>(reader.signedByte());
    manual.outputCode = reader.u16();
    return manual;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c >= 'a' ? c - 'a' : c - 'A') + 10;
}

// Half the measuring range in millimetres of each sensor model; 0 for a model without one.
double sensorHalfRange(ZRQV_SENSOR_MODEL model) {
    switch (model) {
        case 33:
            return 5;
        case 34:
            return 15;
        case 35:
            return 40;
        case 36:
            return 100;
        case 37:
            return 250;
        case 38:
            return 650;
        case 39:
            return 50;
        case 40:
            return 500;
        case 41:
            return 1000;
        case 42:
            return 1;
        case 43:
            return 0.8;
        default:
            return 0;
    }
}

}  // namespace

void ZRQVProtocolImpl::readVersionInfo(const std::string& reply, ZRQV_DeviceVersionInfo& info) {
    // Read like the block it is a part of.
    ZRQVPayloadReader reader(reply, 0, ZRQVPayloadReader::Rule::SkipShortField);
    readVersionLayout(reader, info);
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetDeviceVersionInfo(int id, ZRQV_DeviceVersionInfo info) {
    std::string payload = i32Of(info.hardwareVersion);
    payload.append(reinterpret_cast<const char*>(info.softwareVersion),
                   sizeof info.softwareVersion);
    payload.append(reinterpret_cast<const char*>(info.fpgaVersion), sizeof info.fpgaVersion);
    payload.append(info.serialNumber, sizeof info.serialNumber);
    payload += factoryWriteGuard();
    return runCommand(id, zrqv::kCmdDeviceVersionInfo, zrqv::kFlagWrite, std::move(payload),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          readVersionInfo(reply, config.versionInfo);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetDeviceUniqueID(std::int32_t* uniqueId) {
    // Addressed to the broadcast route: only the controller behind it can answer.
    return runCommand(kBroadcastId, zrqv::kCmdUniqueId, zrqv::kFlagRead, {},
                      [uniqueId](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (uniqueId != nullptr) {
                              *uniqueId = ZRQVPayloadReader(reply).i32();
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetDeviceUniqueID(int id, std::int32_t uniqueId) {
    if (uniqueId == kInvalidUniqueId) {
        return INVALID_ARG;
    }
    return withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        std::string reply;
        const ZRQV_ERRCODE result = exchange(context, zrqv::kCmdUniqueId, zrqv::kFlagWrite,
                                             i32Of(uniqueId) + factoryWriteGuard(), reply);
        if (result == ZRQV_SUCCESS) {
            followNewDeviceId(context, uniqueId);
        }
        return result;
    });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetAnalogCorrection(int id, int index, ZRQV_ANALOG_OUT_RANGE range,
                                                   KVAnalogCorrectionSetting* correction) {
    if (index != kAnalogOutputIndex) {
        return OUT_OF_VALID_RANGE;
    }
    // A range the cache has no entry for is still asked for; its reply is not kept.
    return runCommand(id, zrqv::kCmdAnalogCorrection, zrqv::kFlagRead,
                      byteOf(index) + rangeByte(range),
                      [range, correction](const std::string& reply, ZRQV_DeviceConfig& config) {
                          if (!isCachedRange(range)) {
                              return;
                          }
                          config.analogCorrection[range] = readCorrection(reply);
                          if (correction != nullptr) {
                              *correction = config.analogCorrection[range];
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetAnalogCorrection(int id, int index, ZRQV_ANALOG_OUT_RANGE range,
                                                   KVAnalogCorrectionSetting correction) {
    if (index != kAnalogOutputIndex) {
        return OUT_OF_VALID_RANGE;
    }
    std::string payload = byteOf(index) + rangeByte(range) + u16Of(correction.gain) +
                          u16Of(correction.offset) + factoryWriteGuard();
    return runCommand(id, zrqv::kCmdAnalogCorrection, zrqv::kFlagWrite, std::move(payload),
                      [range](const std::string& reply, ZRQV_DeviceConfig& config) {
                          if (isCachedRange(range)) {
                              config.analogCorrection[range] = readCorrection(reply);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetAnalogManualSetting(int id, int index,
                                                      KVAnalogManualSetting* manual) {
    if (index != kAnalogOutputIndex) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdAnalogManual, zrqv::kFlagRead, byteOf(index),
                      [manual](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.analogManualSetting = readManual(reply);
                          if (manual != nullptr) {
                              *manual = config.analogManualSetting;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetAnalogManualSetting(int id, int index,
                                                      KVAnalogManualSetting manual) {
    // Any index is sent; only output 0 has a place in the cache.
    std::string payload =
        byteOf(index) + byteOf(manual.enable) + u16Of(manual.outputCode) + factoryWriteGuard();
    return runCommand(id, zrqv::kCmdAnalogManual, zrqv::kFlagWrite, std::move(payload),
                      [index](const std::string& reply, ZRQV_DeviceConfig& config) {
                          if (index == kAnalogOutputIndex) {
                              config.analogManualSetting = readManual(reply);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetDeviceSerialNumber(int id, ZRQV_SerialNumber* serialNumber) {
    // Known is enough: the text is what the device said when it last answered a connection
    // request, whether or not its link is on now.
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return DEVICE_NOT_EXIST;
    }
    if (serialNumber != nullptr) {
        const ReceiverPtr receiver = findReceiver(key);
        const std::string text = receiver ? receiver->serialNumber() : std::string();
        std::memset(serialNumber->text, 0, sizeof serialNumber->text);
        text.copy(serialNumber->text, std::min(text.size(), sizeof serialNumber->text));
    }
    return ZRQV_SUCCESS;
}

ZRQV_VersionDetail ZRQVProtocolImpl::GetFirmwareVersion(int id) {
    ZRQV_VersionDetail version{};
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return version;
    }
    if (const ReceiverPtr receiver = findReceiver(key)) {
        const std::array<std::uint8_t, 4> recorded = receiver->firmwareVersion();
        std::copy(recorded.begin(), recorded.end(), version.version);
    }
    return version;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetDeviceSensorModel(int id, ZRQV_SENSOR_MODEL* model) {
    ZRQV_SerialNumber serialNumber;
    const ZRQV_ERRCODE result = GetDeviceSerialNumber(id, &serialNumber);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    // Characters 1 and 2 carry the model as two hexadecimal digits.
    const char high = serialNumber.text[1];
    const char low = serialNumber.text[2];
    if (!isHexDigit(high) || !isHexDigit(low)) {
        return CMD_FAILED;
    }
    if (model != nullptr) {
        *model = hexValue(high) * 16 + hexValue(low);
    }
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetDeviceSensorRange(int id, ZRQV_MeasureRange* range) {
    if (range != nullptr) {
        *range = ZRQV_MeasureRange{0, 0};
    }
    ZRQV_SENSOR_MODEL model = 0;
    const ZRQV_ERRCODE result = GetDeviceSensorModel(id, &model);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    const double halfRange = sensorHalfRange(model);
    if (range != nullptr && halfRange > 0) {
        *range = ZRQV_MeasureRange{-halfRange, halfRange};
    }
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetDeviceInfo(std::vector<std::int32_t>&, std::int32_t) {
    return ZRQV_SUCCESS;
}
