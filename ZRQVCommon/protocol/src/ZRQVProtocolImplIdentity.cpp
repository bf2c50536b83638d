// Device identity and factory commands: version information, detector model.

#include <array>
#include <cstdint>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

// The detector-model read came with this firmware.
constexpr std::uint32_t kFirstFirmwareWithCMOSModel = 0x00010007;  // 0.1.0.7

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetDeviceVersionInfo(int id, ZRQV_DeviceVersionInfo* info) {
    return runCommand(id, zrqv::kCmdDeviceVersionInfo, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          readVersionInfo(reply, config.versionInfo);
                          if (info != nullptr) {
                              *info = config.versionInfo;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetCMOSModel(int id, ZRQV_CMOS_MODEL* model) {
    const ZRQV_ERRCODE valid = checkDeviceIDValid(id);
    if (valid != ZRQV_SUCCESS) {
        return valid;
    }
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return DEVICE_NOT_EXIST;
    }
    if (versionNumber(receiverOf(key)->firmwareVersion().data()) < kFirstFirmwareWithCMOSModel) {
        return FIRMWARE_NOT_SUPPORTED;
    }
    return runCommand(id, zrqv::kCmdCMOSModel, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.cmosModel = firstSignedByte(reply, -1);
                          if (model != nullptr) {
                              *model = config.cmosModel;
                          }
                      });
}
