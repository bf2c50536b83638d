// The cached configuration record and the whole-configuration read.

#include <optional>
#include <string>

#include "KVCtrlCmd.h"
#include "KVSpinLock.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdAllParameters = 0x0010;

}  // namespace

ZRQVProtocolImpl::ZRQV_DeviceConfig ZRQVProtocolImpl::GetDeviceConfig(int id) {
    // The record is written field by field by the device's commands while they hold its command
    // lock; holding it here too keeps a copy from catching one of them half-way.
    ReceiverPtr receiver;
    int key = 0;
    if (addressKeyOf(id, &key)) {
        receiver = findReceiver(key);
    }
    std::optional<SpinLockGuard> commandGuard;
    if (receiver) {
        commandGuard.emplace(receiver->commandLock());
    }
    ZRQV_DeviceConfig copy{};
    SpinLockGuard guard(m_configLock);
    const auto it = m_configs.find(id);
    if (it != m_configs.end()) {
        copy = it->second;
    }
    return copy;
}

std::string ZRQVProtocolImpl::rawBlockOf(int id) {
    SpinLockGuard guard(m_rawBlockLock);
    const auto it = m_rawBlocks.find(id);
    return it == m_rawBlocks.end() ? std::string() : it->second;
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetAllDeviceParam(int id) {
    const ZRQV_ERRCODE read = withCommandLock(id, IdCheck::Connected, [&](CommandContext& context) {
        std::string block;
        const ZRQV_ERRCODE result =
            exchange(context, kCmdAllParameters, zrqv::kFlagRead, {}, block);
        if (result != ZRQV_SUCCESS) {
            return result;
        }
        {
            SpinLockGuard guard(m_rawBlockLock);
            m_rawBlocks[id] = block;
        }
        // A block shorter than the full layout is not an error: what it lacks reads as 0.
        transBytes2Config(block, context.config);
        return ZRQV_SUCCESS;
    });
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    // The block's sub-sampling, ROI and interval are read again through their own commands.
    ZRQV_ERRCODE result = GetPixelSubSamplingSetting(id, nullptr);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    result = GetROISetting(id, nullptr);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    return GetSamplingInterval(id, nullptr);
}
