// SYNC port commands: termination, port mode, trigger source and counter, and the protocol
// settings of a host and its slave, with the fitting of the host's data to the sampling interval.

#include <bit>
#include <cstdint>

#include "ZRQVDataTypeLimits.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVReplyFields.h"

using namespace zrqvreply;

namespace {

constexpr std::uint16_t kSyncPortResistanceEnable = 0x0B10;
constexpr std::uint16_t kSyncPortMode = 0x0B11;
constexpr std::uint16_t kSyncTriggerSource = 0x0B12;
constexpr std::uint16_t kSyncTriggerCountSetting = 0x0B13;
constexpr std::uint16_t kSyncHostDataChoose = 0x0B14;
constexpr std::uint16_t kSyncHostSampleTick = 0x0B15;
constexpr std::uint16_t kSyncLocalSampleTick = 0x0B16;
constexpr std::uint16_t kResetSyncPortTriggerCounter = 0x0B17;
constexpr std::uint16_t kSyncSlaveDataChoose = 0x0C81;
constexpr std::uint16_t kSyncHostMeasureDataType = 0x0C82;

// An empty host-mask reply reads as every bit set.
constexpr std::uint8_t kEmptyHostMask = 0xFF;

// Ticks 1 to 4 travel as 0 to 3. The test is on the byte, so 0 wraps to 255 and is refused.
bool tickValid(std::uint8_t ticks) {
    return static_cast<std::uint8_t>(ticks - 1) <= 3;
}

// A tick byte comes back as tick - 1; an empty reply is tick 1.
std::uint8_t tickFromReply(const std::string& reply) {
    return static_cast<std::uint8_t>(unsignedByte(reply, 0) + 1);
}

ZRQV_SyncTriggerCountSetting triggerCountFromReply(const std::string& reply) {
    ZRQV_SyncTriggerCountSetting setting{};
    setting.downSampling = u16(reply, 0);
    setting.filterWidth = signedByte(reply, 2);
    setting.validLevel = signedByte(reply, 3);
    return setting;
}

// Keeps the lowest bits: drops the highest set bits while too many are set, then sets the
// lowest clear bits while too few are, so exactly limit bits leave.
std::uint8_t fitHostMask(std::uint8_t mask, int limit) {
    while (std::popcount(mask) > limit) {
        mask = static_cast<std::uint8_t>(mask & ~std::bit_floor(mask));
    }
    while (std::popcount(mask) < limit) {
        mask = static_cast<std::uint8_t>(mask | (~mask & (mask + 1)));
    }
    return mask;
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncPortResistanceEnable(int id, ZRQV_STATE* state) {
    return runCommand(id, kSyncPortResistanceEnable, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncPortResistanceEnable =
                              static_cast<ZRQV_STATE>(signedByte(reply, 0, -1));
                          if (state) {
                              *state = config.syncPortResistanceEnable;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncPortResistanceEnable(int id, ZRQV_STATE state) {
    return runCommand(id, kSyncPortResistanceEnable, zrqv::kFlagWrite, {byteOf(state)},
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          config.syncPortResistanceEnable = state;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncPortMode(int id, ZRQV_SYNC_PORT_MODE* mode) {
    return runCommand(id, kSyncPortMode, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncPortMode =
                              static_cast<ZRQV_SYNC_PORT_MODE>(signedByte(reply, 0, -1));
                          if (mode) {
                              *mode = config.syncPortMode;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncPortMode(int id, ZRQV_SYNC_PORT_MODE mode) {
    return runCommand(
        id, kSyncPortMode, zrqv::kFlagWrite, {byteOf(mode)},
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.syncPortMode = mode; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncTriggerSource(int id, ZRQV_SYNC_TRIG_SOURCE* source) {
    return runCommand(id, kSyncTriggerSource, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncTriggerSource =
                              static_cast<ZRQV_SYNC_TRIG_SOURCE>(signedByte(reply, 0, -1));
                          if (source) {
                              *source = config.syncTriggerSource;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncTriggerSource(int id, ZRQV_SYNC_TRIG_SOURCE source) {
    return runCommand(
        id, kSyncTriggerSource, zrqv::kFlagWrite, {byteOf(source)},
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.syncTriggerSource = source; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncTriggerCountSetting(int id,
                                                          ZRQV_SyncTriggerCountSetting* setting) {
    return runCommand(id, kSyncTriggerCountSetting, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncTriggerCountSetting = triggerCountFromReply(reply);
                          if (setting) {
                              *setting = config.syncTriggerCountSetting;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncTriggerCountSetting(int id,
                                                          ZRQV_SyncTriggerCountSetting setting) {
    std::string payload = u16Bytes(setting.downSampling);
    payload += byteOf(setting.filterWidth);
    payload += byteOf(setting.validLevel);
    return runCommand(id, kSyncTriggerCountSetting, zrqv::kFlagWrite, std::move(payload),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncTriggerCountSetting = triggerCountFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncHostDataChoose(int id, std::uint8_t* mask) {
    return runCommand(id, kSyncHostDataChoose, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncHostDataChoose = unsignedByte(reply, 0, kEmptyHostMask);
                          if (mask) {
                              *mask = config.syncHostDataChoose;
                          }
                      });
}

// Decided on the cached interval, before the device is looked at: an id without a cached
// configuration has interval 0 and thus the limit of the long intervals.
ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncHostDataChoose(int id, std::uint8_t mask) {
    const ZRQV_DeviceConfig copy = GetDeviceConfig(id);
    if (std::popcount(mask) > restrictSyncDataTypeNum(copy.samplingInterval)) {
        return TOO_MANY_SYNC_TYPES_OF_DATA;
    }
    return SetSyncHostDataChooseNoRestrict(id, mask);
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncHostDataChooseNoRestrict(int id, std::uint8_t mask) {
    return runCommand(
        id, kSyncHostDataChoose, zrqv::kFlagWrite, {static_cast<char>(mask)},
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.syncHostDataChoose = mask; });
}

// Sent even when the fitted mask equals the cached one, so the controller's own mask is fitted
// too, whatever the cache believed.
ZRQV_ERRCODE ZRQVProtocolImpl::RestrictSyncDataTypes(int id, ZRQV_SAMPLING_INTERVAL code) {
    const ZRQV_DeviceConfig copy = GetDeviceConfig(id);
    const std::uint8_t mask = fitHostMask(copy.syncHostDataChoose, restrictSyncDataTypeNum(code));
    return SetSyncHostDataChooseNoRestrict(id, mask);
}

// The controller takes this read with the write flag and an empty payload.
ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncHostSampleTick(int id, std::uint8_t* ticks) {
    return runCommand(id, kSyncHostSampleTick, zrqv::kFlagWrite, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncHostSampleTick = tickFromReply(reply);
                          if (ticks) {
                              *ticks = config.syncHostSampleTick;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncHostSampleTick(int id, std::uint8_t ticks) {
    if (!tickValid(ticks)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kSyncHostSampleTick, zrqv::kFlagWrite, {static_cast<char>(ticks - 1)},
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncHostSampleTick = tickFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncLocalSampleTick(int id, std::uint8_t* tick) {
    return runCommand(id, kSyncLocalSampleTick, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncLocalSampleTick = tickFromReply(reply);
                          if (tick) {
                              *tick = config.syncLocalSampleTick;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncLocalSampleTick(int id, std::uint8_t tick) {
    if (!tickValid(tick)) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kSyncLocalSampleTick, zrqv::kFlagWrite, {static_cast<char>(tick - 1)},
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncLocalSampleTick = tickFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::ResetSyncPortTriggerCounter(int id) {
    return runCommand(id, kResetSyncPortTriggerCounter, zrqv::kFlagWrite, {});
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncSlaveDataChoose(int id, ZRQV_SYNC_SLAVE_DATA_CHOOSE* choice) {
    return runCommand(id, kSyncSlaveDataChoose, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncSlaveDataChoose =
                              static_cast<ZRQV_SYNC_SLAVE_DATA_CHOOSE>(signedByte(reply, 0, -1));
                          if (choice) {
                              *choice = config.syncSlaveDataChoose;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncSlaveDataChoose(int id, ZRQV_SYNC_SLAVE_DATA_CHOOSE choice) {
    return runCommand(id, kSyncSlaveDataChoose, zrqv::kFlagWrite, {byteOf(choice)},
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          config.syncSlaveDataChoose = choice;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncHostMeasureDataType(int id,
                                                          ZRQV_SYNC_HOST_MEASURE_DATA_TYPE* type) {
    return runCommand(
        id, kSyncHostMeasureDataType, zrqv::kFlagRead, {},
        [&](const std::string& reply, ZRQV_DeviceConfig& config) {
            config.syncHostMeasureDataType =
                static_cast<ZRQV_SYNC_HOST_MEASURE_DATA_TYPE>(signedByte(reply, 0, -1));
            if (type) {
                *type = config.syncHostMeasureDataType;
            }
        });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncHostMeasureDataType(int id,
                                                          ZRQV_SYNC_HOST_MEASURE_DATA_TYPE type) {
    return runCommand(id, kSyncHostMeasureDataType, zrqv::kFlagWrite, {byteOf(type)},
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          config.syncHostMeasureDataType = type;
                      });
}
