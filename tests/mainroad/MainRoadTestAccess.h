/*
 * Static helpers that reach a device's receiver in two steps, from device id to address key and
 * from key to receiver, and read its raw block and configuration state from the SDK object passed
 * in.
 */
#pragma once
// The main-road tests' door into the SDK object: routes, receivers, the raw blocks and whether
// a configuration entry exists.

#include <memory>
#include <optional>
#include <string>

#include "KVSpinLock.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVProtocolImpl.h"

class ZRQVProtocolImplTestAccess {
  public:
    static std::optional<int> route(ZRQVProtocolImpl& sdk, int id) {
        int key = 0;
        return sdk.addressKeyOf(id, &key) ? std::optional<int>(key) : std::nullopt;
    }
    static std::shared_ptr<ZRQVDeviceReceiver> findReceiver(ZRQVProtocolImpl& sdk, int key) {
        return sdk.findReceiver(key);
    }
    // An id without a route gives null, the same result as a key for which no receiver is found.
    static std::shared_ptr<ZRQVDeviceReceiver> deviceReceiver(ZRQVProtocolImpl& sdk, int id) {
        const std::optional<int> key = route(sdk, id);
        return key ? sdk.findReceiver(*key) : nullptr;
    }
    static std::string rawBlock(ZRQVProtocolImpl& sdk, int id) { return sdk.rawBlockOf(id); }
    static bool hasConfig(ZRQVProtocolImpl& sdk, int id) {
        SpinLockGuard guard(sdk.m_configLock);
        return sdk.m_configs.count(id) != 0;
    }
};
