// Device identity and factory commands: version information, detector model.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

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

// Carries the state kept under the old id over to the new one: the receiver's name, the route to
// its address, the cached configuration and the raw block. The three maps have a mutex each, taken
// in turn and not nested. The early return for an unchanged id matters, because the erase below
// would otherwise remove the route that had just been written.
void ZRQVProtocolImpl::followNewDeviceId(CommandContext& context, int newId) {
    const int oldId = context.id;
    if (newId == oldId) {
        return;
    }
    // Frames naming another id cannot rename a linked receiver; this one may, because the
    // controller confirmed the new id it was told to take.
    context.receiver.renameAs(newId);
    {
        std::lock_guard guard(m_idMutex);
        m_ids[newId] = context.addressKey;
        const auto old = m_ids.find(oldId);
        // The old route goes only while it still leads to this address; if another device has
        // taken the old id meanwhile, its route stays.
        if (old != m_ids.end() && old->second == context.addressKey) {
            m_ids.erase(old);
        }
    }
    {
        std::lock_guard guard(m_configMutex);
        ZRQV_DeviceConfig& config = m_configs[newId];
        config = context.config;
    }
    std::lock_guard guard(m_rawBlockMutex);
    const auto block = m_rawBlocks.find(oldId);
    if (block != m_rawBlocks.end()) {
        // Copied out before the new key is inserted, since an insertion that rehashes a map would
        // invalidate the iterator.
        std::string copy = block->second;
        m_rawBlocks[newId] = std::move(copy);
    }
}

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
