#pragma once
// The SDK tests' and benchmarks' one door into the SDK object: routes, receivers, the raw
// blocks, the exchange without a command method around it, and the bounds on receivers of
// unknown addresses.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "KVUdpSocket.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVProtocolImpl.h"

class ZRQVProtocolImplTestAccess {
  public:
    using Options = ZRQVProtocolImpl::CommandOptions;
    using IdCheck = ZRQVProtocolImpl::IdCheck;

    // ---- routes and receivers ----
    // True once the receiver's worker waits for bytes: with nothing pushed it then leaves the
    // parser alone, and a test may feed it on its own thread.
    static bool receiverAsleep(const ZRQVDeviceReceiver& receiver) {
        return receiver.m_sleeping.load();
    }
    static void bindLocal(ZRQVProtocolImpl& sdk, const std::string& ip) {
        sdk.m_udp->setLocalIp(ip.c_str());
    }
    static void route(ZRQVProtocolImpl& sdk, int id, int key) { sdk.setRoute(id, key); }
    static std::optional<int> route(ZRQVProtocolImpl& sdk, int id) {
        int key = 0;
        return sdk.addressKeyOf(id, &key) ? std::optional<int>(key) : std::nullopt;
    }
    // The receiver of an address key, created when missing.
    static std::shared_ptr<ZRQVDeviceReceiver> receiver(ZRQVProtocolImpl& sdk, int key) {
        return sdk.receiverOf(key);
    }
    static std::shared_ptr<ZRQVDeviceReceiver> findReceiver(ZRQVProtocolImpl& sdk, int key) {
        return sdk.findReceiver(key);
    }
    // The receiver a device id is routed to, or null.
    static std::shared_ptr<ZRQVDeviceReceiver> deviceReceiver(ZRQVProtocolImpl& sdk, int id) {
        const std::optional<int> key = route(sdk, id);
        return key ? sdk.findReceiver(*key) : nullptr;
    }
    static std::size_t receiverCount(ZRQVProtocolImpl& sdk) {
        std::lock_guard guard(sdk.m_receiverMutex);
        return sdk.m_receivers.size();
    }
    static std::size_t threadCount(ZRQVProtocolImpl& sdk) { return sdk.m_threads.size(); }

    // ---- receivers of unknown addresses ----
    static int maxStrangerReceivers() { return ZRQVProtocolImpl::kMaxStrangerReceivers; }
    static std::int64_t refusedDatagrams(ZRQVProtocolImpl& sdk) {
        return sdk.m_refusedDatagrams.load();
    }
    static void setIdleReceiverMs(ZRQVProtocolImpl& sdk, int milliseconds) {
        sdk.m_idleReceiverMs.store(milliseconds);
    }
    // How long a receiver's byte ring keeps its streaming size after the stream.
    static void setKeepStreamRingMs(ZRQVDeviceReceiver& receiver, int milliseconds) {
        receiver.m_keepStreamRingMs.store(milliseconds);
    }
    // How long the UDP listener lets datagrams of dense traffic gather between rounds.
    static void setBatchLingerUs(ZRQVProtocolImpl& sdk, int microseconds) {
        sdk.m_batchLingerUs.store(microseconds);
    }
    // The worker has taken every byte pushed so far.
    static bool byteRingEmpty(ZRQVDeviceReceiver& receiver) {
        return receiver.m_bytes.emptySequential();
    }

    // ---- the exchange ----
    static ZRQV_ERRCODE checkDeviceIDValid(ZRQVProtocolImpl& sdk, int id) {
        return sdk.checkDeviceIDValid(id);
    }
    // One request to a known id (its link need not be on), through the command pattern.
    static ZRQV_ERRCODE cmdData(ZRQVProtocolImpl& sdk, int id, std::uint16_t cmd, std::uint8_t flag,
                                const std::string& payload, std::string& reply, int mode = 1,
                                int windowMs = 0) {
        zrqv::KVCtrlCmd request;
        request.deviceId = id;
        request.cmd = cmd;
        request.flag = flag;
        request.payload = payload;
        return sdk.withCommandLock(id, IdCheck::Known, [&](ZRQVProtocolImpl::CommandContext& c) {
            return sdk.cmdData(c, request, reply, static_cast<ZRQVProtocolImpl::EXTRA_INFO>(mode),
                               windowMs);
        });
    }
    static ZRQV_ERRCODE runCommand(
        ZRQVProtocolImpl& sdk, int id, std::uint16_t cmd, std::uint8_t flag, std::string payload,
        const std::function<void(const std::string&, ZRQV_DeviceConfig&)>& decode,
        Options options = Options{}) {
        return sdk.runCommand(id, cmd, flag, std::move(payload), decode, options);
    }

    // ---- the cache ----
    static ZRQV_DeviceConfig& config(ZRQVProtocolImpl& sdk, int id) { return sdk.configOf(id); }
    static bool hasConfig(ZRQVProtocolImpl& sdk, int id) {
        std::lock_guard guard(sdk.m_configMutex);
        return sdk.m_configs.count(id) != 0;
    }
    static std::string rawBlock(ZRQVProtocolImpl& sdk, int id) { return sdk.rawBlockOf(id); }
};
