// SYNC port commands: termination, port mode, trigger source and counter, and the protocol
// settings of a host and its slave, with the fitting of the host's data to the sampling interval.

#include <bit>
#include <cstdint>

#include "ZRQVCommandCodes.h"
#include "ZRQVDataTypeLimits.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

// An empty host-mask reply reads as every bit set.
constexpr std::uint8_t kEmptyHostMask = 0xFF;

// Ticks 1 to 4 travel as 0 to 3. The test is on the byte, so 0 wraps to 255 and is refused.
bool tickValid(std::uint8_t ticks) {
    // The subtraction is done in int, so the cast back to a byte is what makes 0 fail: 0 - 1
    // becomes 255, while without the cast it would stay -1 and pass. Ticks 1 and 4 give 0 and 3
    // and pass; 5 gives 4 and is refused.
    return static_cast<std::uint8_t>(ticks - 1) <= 3;
}

// A tick byte comes back as tick - 1; an empty reply is tick 1.
std::uint8_t tickFromReply(const std::string& reply) {
    // The result is not checked against the range 1 to 4 that the setters enforce: a reply byte of
    // 2 reads as tick 3, and 255 wraps to 0.
    return static_cast<std::uint8_t>(unsignedByteAt(reply, 0) + 1);
}

// Both the getter and the setter parse their reply here. The offsets must match the order in which
// SetSyncTriggerCountSetting builds its payload: a 16-bit value, then two single bytes.
ZRQV_SyncTriggerCountSetting triggerCountFromReply(const std::string& reply) {
    ZRQV_SyncTriggerCountSetting setting{};
    setting.downSampling = u16At(reply, 0);
    setting.filterWidth = signedByteAt(reply, 2);
    setting.validLevel = signedByteAt(reply, 3);
    return setting;
}

// Keeps the lowest bits: drops the highest set bits while too many are set, then sets the
// lowest clear bits while too few are, so exactly limit bits leave.
std::uint8_t fitHostMask(std::uint8_t mask, int limit) {
    // The limit must lie between 0 and 8, because each loop ends only once the bit count reaches
    // it and a byte has no other counts to offer. With limit 2, 0xB6 loses 0x80, 0x20 and 0x10 in
    // turn and leaves as 0x06.
    while (std::popcount(mask) > limit) {
        mask = static_cast<std::uint8_t>(mask & ~std::bit_floor(mask));
    }
    // Adding 1 carries through the run of set low bits into the lowest clear bit, and the AND with
    // the inverse isolates that bit. For mask 0x05 and limit 3, 0x06 & ~0x05 gives 0x02, so the
    // mask becomes 0x07.
    while (std::popcount(mask) < limit) {
        mask = static_cast<std::uint8_t>(mask | (~mask & (mask + 1)));
    }
    return mask;
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncPortResistanceEnable(int id, ZRQV_STATE* state) {
    // The handler captures the caller's pointer and the parameters by reference, so it may only
    // run before runCommand returns. The same holds for the other handlers here that capture by
    // reference.
    return runCommand(id, zrqv::kCmdSyncPortResistanceEnable, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The fallback of -1 keeps an empty reply apart from a reported 0.
                          config.syncPortResistanceEnable =
                              static_cast<ZRQV_STATE>(signedByteAt(reply, 0, -1));
                          // A null pointer is allowed: the call then only refreshes the cached
                          // configuration.
                          if (state) {
                              *state = config.syncPortResistanceEnable;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncPortResistanceEnable(int id, ZRQV_STATE state) {
    return runCommand(id, zrqv::kCmdSyncPortResistanceEnable, zrqv::kFlagWrite, byteOf(state),
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          // The cache takes the value that was sent and the reply is ignored,
                          // unlike the trigger count and tick setters, which store what the reply
                          // reports.
                          config.syncPortResistanceEnable = state;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncPortMode(int id, ZRQV_SYNC_PORT_MODE* mode) {
    return runCommand(id, zrqv::kCmdSyncPortMode, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The cast does not check the range, so a byte that matches no
                          // enumerator is cached and handed out as it came.
                          config.syncPortMode =
                              static_cast<ZRQV_SYNC_PORT_MODE>(signedByteAt(reply, 0, -1));
                          if (mode) {
                              *mode = config.syncPortMode;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncPortMode(int id, ZRQV_SYNC_PORT_MODE mode) {
    return runCommand(
        id, zrqv::kCmdSyncPortMode, zrqv::kFlagWrite, byteOf(mode),
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.syncPortMode = mode; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncTriggerSource(int id, ZRQV_SYNC_TRIG_SOURCE* source) {
    return runCommand(id, zrqv::kCmdSyncTriggerSource, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncTriggerSource =
                              static_cast<ZRQV_SYNC_TRIG_SOURCE>(signedByteAt(reply, 0, -1));
                          if (source) {
                              *source = config.syncTriggerSource;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncTriggerSource(int id, ZRQV_SYNC_TRIG_SOURCE source) {
    return runCommand(
        id, zrqv::kCmdSyncTriggerSource, zrqv::kFlagWrite, byteOf(source),
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.syncTriggerSource = source; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncTriggerCountSetting(int id,
                                                          ZRQV_SyncTriggerCountSetting* setting) {
    return runCommand(id, zrqv::kCmdSyncTriggerCountSetting, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncTriggerCountSetting = triggerCountFromReply(reply);
                          if (setting) {
                              *setting = config.syncTriggerCountSetting;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncTriggerCountSetting(int id,
                                                          ZRQV_SyncTriggerCountSetting setting) {
    std::string payload = u16Of(setting.downSampling);
    payload += byteOf(setting.filterWidth);
    payload += byteOf(setting.validLevel);
    // The handler captures nothing and caches the setting parsed from the reply, so a reply that
    // differs from the request decides what later readers of the configuration see.
    return runCommand(id, zrqv::kCmdSyncTriggerCountSetting, zrqv::kFlagWrite, std::move(payload),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncTriggerCountSetting = triggerCountFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncHostDataChoose(int id, std::uint8_t* mask) {
    return runCommand(id, zrqv::kCmdSyncHostDataChoose, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // An empty reply is cached as 0xFF and so counts as eight chosen types.
                          // A later RestrictSyncDataTypes with a limit of 2 would cut that to
                          // 0x03.
                          config.syncHostDataChoose = unsignedByteAt(reply, 0, kEmptyHostMask);
                          if (mask) {
                              *mask = config.syncHostDataChoose;
                          }
                      });
}

// Decided on the cached interval, before the device is looked at: an id without a cached
// configuration has interval 0 and thus the limit of the long intervals.
ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncHostDataChoose(int id, std::uint8_t mask) {
    const ZRQV_DeviceConfig copy = GetDeviceConfig(id);
    // Only the number of set bits matters, not which ones: 0x07 and 0x70 both need a limit of at
    // least 3. A refused mask is not sent and the cached one stays.
    if (std::popcount(mask) > restrictSyncDataTypeNum(copy.samplingInterval)) {
        return TOO_MANY_SYNC_TYPES_OF_DATA;
    }
    return SetSyncHostDataChooseNoRestrict(id, mask);
}

// Sends the mask without checking its bit count, so callers must have made it fit:
// SetSyncHostDataChoose tests it first, RestrictSyncDataTypes fits it.
ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncHostDataChooseNoRestrict(int id, std::uint8_t mask) {
    return runCommand(
        id, zrqv::kCmdSyncHostDataChoose, zrqv::kFlagWrite, {static_cast<char>(mask)},
        [&](const std::string&, ZRQV_DeviceConfig& config) { config.syncHostDataChoose = mask; });
}

// Sent even when the fitted mask equals the cached one, so the controller's own mask is fitted
// too, whatever the cache believed.
ZRQV_ERRCODE ZRQVProtocolImpl::RestrictSyncDataTypes(int id, ZRQV_SAMPLING_INTERVAL code) {
    const ZRQV_DeviceConfig copy = GetDeviceConfig(id);
    // The limit comes from the interval passed in, not from the cached one; only the mask is taken
    // from the cache. A cached 0x0D becomes 0x05 under a limit of 2 and 0x0F under a limit of 4,
    // so types can be added as well as dropped.
    const std::uint8_t mask = fitHostMask(copy.syncHostDataChoose, restrictSyncDataTypeNum(code));
    // SetSyncHostDataChoose would test the mask against the cached interval, which may differ from
    // code, and could refuse a mask that was just fitted.
    return SetSyncHostDataChooseNoRestrict(id, mask);
}

// The controller takes this read with the write flag and an empty payload.
ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncHostSampleTick(int id, std::uint8_t* ticks) {
    return runCommand(id, zrqv::kCmdSyncHostSampleTick, zrqv::kFlagWrite, {},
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
    // Tick 1 travels as one zero byte, not as an empty payload. The difference matters because the
    // same command and flag with an empty payload is the read in GetSyncHostSampleTick.
    return runCommand(id, zrqv::kCmdSyncHostSampleTick, zrqv::kFlagWrite,
                      {static_cast<char>(ticks - 1)},
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The cached tick is the one the reply reports; after an empty reply it
                          // is 1, whatever was sent.
                          config.syncHostSampleTick = tickFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncLocalSampleTick(int id, std::uint8_t* tick) {
    // Unlike the host tick, this one is read with the read flag, so the two getters cannot share
    // their flag.
    return runCommand(id, zrqv::kCmdSyncLocalSampleTick, zrqv::kFlagRead, {},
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
    return runCommand(id, zrqv::kCmdSyncLocalSampleTick, zrqv::kFlagWrite,
                      {static_cast<char>(tick - 1)},
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.syncLocalSampleTick = tickFromReply(reply);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::ResetSyncPortTriggerCounter(int id) {
    // No reply handler is passed, so this method itself changes nothing in the cached
    // configuration.
    return runCommand(id, zrqv::kCmdResetSyncPortTriggerCounter, zrqv::kFlagWrite, {});
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncSlaveDataChoose(int id, ZRQV_SYNC_SLAVE_DATA_CHOOSE* choice) {
    return runCommand(id, zrqv::kCmdSyncSlaveDataChoose, zrqv::kFlagRead, {},
                      [&](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The byte is read as signed, so a reply of 0xFF gives the same -1 as an
                          // empty reply.
                          config.syncSlaveDataChoose =
                              static_cast<ZRQV_SYNC_SLAVE_DATA_CHOOSE>(signedByteAt(reply, 0, -1));
                          if (choice) {
                              *choice = config.syncSlaveDataChoose;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncSlaveDataChoose(int id, ZRQV_SYNC_SLAVE_DATA_CHOOSE choice) {
    return runCommand(id, zrqv::kCmdSyncSlaveDataChoose, zrqv::kFlagWrite, byteOf(choice),
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          config.syncSlaveDataChoose = choice;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSyncHostMeasureDataType(int id,
                                                          ZRQV_SYNC_HOST_MEASURE_DATA_TYPE* type) {
    return runCommand(
        id, zrqv::kCmdSyncHostMeasureDataType, zrqv::kFlagRead, {},
        [&](const std::string& reply, ZRQV_DeviceConfig& config) {
            config.syncHostMeasureDataType =
                static_cast<ZRQV_SYNC_HOST_MEASURE_DATA_TYPE>(signedByteAt(reply, 0, -1));
            if (type) {
                *type = config.syncHostMeasureDataType;
            }
        });
}

// The type is sent as given: no limit from the cached interval is applied, in contrast to the host
// data mask.
ZRQV_ERRCODE ZRQVProtocolImpl::SetSyncHostMeasureDataType(int id,
                                                          ZRQV_SYNC_HOST_MEASURE_DATA_TYPE type) {
    return runCommand(id, zrqv::kCmdSyncHostMeasureDataType, zrqv::kFlagWrite, byteOf(type),
                      [&](const std::string&, ZRQV_DeviceConfig& config) {
                          config.syncHostMeasureDataType = type;
                      });
}
