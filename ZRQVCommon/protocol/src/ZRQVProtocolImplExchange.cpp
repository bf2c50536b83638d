// The command exchange: route a request to its address, dump it, send it, wait for the reply
// with the same command code, and the command pattern every command method is built from.

#include <cstdio>

#include "KVClock.h"
#include "KVSerialPortSet.h"
#include "KVUdpSocket.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVLogger.h"
#include "ZRQVPayload.h"
#include "ZRQVProtocolImpl.h"

// Requests enter at runCommand, or at a lock helper given its own body, and pass through exchange,
// cmdData and cmdSender down to writeData, which picks the transport. The receiver's command mutex
// is held along that whole path, so commands to one controller run one after another, and the
// reply is collected from the receiver, not from the send call. A status other than ZRQV_SUCCESS
// goes back up unchanged. runCommand touches the cached configuration only after a success, under
// a separate mutex.
int ZRQVProtocolImpl::activeConnectionType() const {
    // An open port keeps the transport it was opened with, whatever setConnectionType says.
    return m_portOpen.load() ? m_openConnectionType.load() : m_connectionType.load();
}

int ZRQVProtocolImpl::writeData(const char* data, int length, int addressKey) {
    switch (activeConnectionType()) {
        case ZRQV_CONNECTION_USB:
        case ZRQV_CONNECTION_SERIAL:
            return m_serial->write(data, length, addressKey);
        case ZRQV_CONNECTION_ETHERNET:
            // The key's bits are kept but read as unsigned, so -1 becomes 0xFFFFFFFF.
            return m_udp->sendTo(data, length, static_cast<std::uint32_t>(addressKey));
        default:
            return 0;
    }
}

// addressKey must not be null: it is set to -1 first, so an unknown connection type returns 0 with
// no stale sender left in it.
int ZRQVProtocolImpl::readData(char* buffer, int length, int* addressKey) {
    *addressKey = -1;
    switch (activeConnectionType()) {
        case ZRQV_CONNECTION_USB:
        case ZRQV_CONNECTION_SERIAL:
            return m_serial->readAny(buffer, length, addressKey);
        case ZRQV_CONNECTION_ETHERNET:
            return m_udp->receiveFrom(buffer, length, addressKey);
        default:
            return 0;
    }
}

ZRQV_ERRCODE ZRQVProtocolImpl::cmdSender(CommandContext& context, const zrqv::KVCtrlCmd& request,
                                         zrqv::KVCtrlCmd& reply, EXTRA_INFO mode, int windowMs) {
    const std::string frame = zrqv::ctrlCmd2Str(request);
    if (printCommands.load(std::memory_order_relaxed) && mode != NO_WAIT_SILENT) {
        ZRQVLogger& logger = ZRQVLogger::instance();
        const std::string address = addressToText(context.addressKey, true);
        std::lock_guard guard(printLock);
        logger.print("Command Sent to %s is: ", address.c_str());
        for (const char byte : frame) {
            // The cast stops sign extension: where char is signed, byte 0xA5 would otherwise print
            // as FFFFFFA5.
            logger.print("%02X ", static_cast<unsigned char>(byte));
        }
        logger.print("\n");
    }
    ZRQVDeviceReceiver& receiver = context.receiver;
    // Marked before the write, so a reply that arrives before writeData returns already finds its
    // command awaited.
    receiver.markCommandSent(request.cmd);
    // The count written is not checked: a frame that did not go out ends as a time-out.
    writeData(frame.data(), static_cast<int>(frame.size()), context.addressKey);
    if (mode == NO_WAIT || mode == NO_WAIT_SILENT) {
        // Nobody will collect a reply here, so the mark set above is withdrawn. SHOULD_NOT_RESP is
        // not a success, which makes cmdData and runCommand skip decoding.
        receiver.clearWaiting();
        return SHOULD_NOT_RESP;
    }
    if (!waitResponse(receiver, request, windowMs, reply)) {
        return TIMEOUT;
    }
    return ZRQV_SUCCESS;
}

bool ZRQVProtocolImpl::waitResponse(ZRQVDeviceReceiver& receiver, const zrqv::KVCtrlCmd& request,
                                    int windowMs, zrqv::KVCtrlCmd& reply) {
    const std::int64_t start = steadyMilliseconds();
    // Zero or a negative window selects the configured timeout. The wait ends at an absolute time:
    // start 10000 with window 500 gives 10500.
    const int window = windowMs > 0 ? windowMs : m_responseTimeout.load();
    return receiver.takeReply(request.cmd, start + window, reply);
}

ZRQV_ERRCODE ZRQVProtocolImpl::cmdData(CommandContext& context, const zrqv::KVCtrlCmd& request,
                                       std::string& replyPayload, EXTRA_INFO mode, int windowMs) {
    zrqv::KVCtrlCmd reply;
    const ZRQV_ERRCODE sent = cmdSender(context, request, reply, mode, windowMs);
    if (sent != ZRQV_SUCCESS) {
        return sent;
    }
    // An answer that arrived can still be a refusal; its flag carries the controller's status.
    // replyPayload is filled only when both checks pass.
    const ZRQV_ERRCODE status = zrqv::parseOptCode(reply.flag);
    if (status != ZRQV_SUCCESS) {
        return status;
    }
    replyPayload = std::move(reply.payload);
    return ZRQV_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Command pattern

ZRQV_ERRCODE ZRQVProtocolImpl::withCommandLock(int id, IdCheck idCheck, const CommandBody& body) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return DEVICE_NOT_EXIST;
    }
    const ReceiverPtr receiver = receiverOf(key);
    // This first check refuses an unlinked controller at once, without queueing behind a running
    // command.
    if (idCheck == IdCheck::Connected && !receiver->connected.load()) {
        return DEVICE_NOT_CONNECTED;
    }
    std::lock_guard commandGuard(receiver->commandMutex());
    // Asked again under the lock: a link-off that held it while this call waited has ended the
    // link, and a request of a linked controller must not follow it out.
    if (idCheck == IdCheck::Connected && !receiver->connected.load()) {
        return DEVICE_NOT_CONNECTED;
    }
    CommandContext context{id, key, *receiver, configOf(id)};
    return body(context);
}

// The caller supplies the address, so neither the id lookup nor the connected check is made here.
ZRQV_ERRCODE ZRQVProtocolImpl::withCommandLockAt(int id, int addressKey, const CommandBody& body) {
    const ReceiverPtr receiver = receiverOf(addressKey);
    std::lock_guard commandGuard(receiver->commandMutex());
    CommandContext context{id, addressKey, *receiver, configOf(id)};
    return body(context);
}

void ZRQVProtocolImpl::updateConfig(CommandContext& context,
                                    const std::function<void(ZRQV_DeviceConfig&)>& change) {
    // Taken inside the command mutex and held only for the change, never across an exchange; keep
    // that order when adding locks.
    std::lock_guard guard(m_configMutex);
    change(context.config);
}

ZRQV_ERRCODE ZRQVProtocolImpl::exchange(CommandContext& context, std::uint16_t code,
                                        std::uint8_t flag, std::string payload,
                                        std::string& replyPayload, EXTRA_INFO mode, int windowMs) {
    zrqv::KVCtrlCmd request;
    request.deviceId = context.id;
    request.cmd = code;
    request.flag = flag;
    request.payload = std::move(payload);
    return cmdData(context, request, replyPayload, mode, windowMs);
}

ZRQV_ERRCODE ZRQVProtocolImpl::runCommand(int id, std::uint16_t code, std::uint8_t flag,
                                          std::string payload, const ReplyDecoder& decode) {
    return runCommand(id, code, flag, std::move(payload), decode, CommandOptions{});
}

ZRQV_ERRCODE ZRQVProtocolImpl::runCommand(int id, std::uint16_t code, std::uint8_t flag,
                                          std::string payload, const ReplyDecoder& decode,
                                          const CommandOptions& options) {
    // The body moves the captured payload out, so it must run only once, as withCommandLock does.
    return withCommandLock(id, options.idCheck, [&](CommandContext& context) {
        std::string reply;
        const ZRQV_ERRCODE result = exchange(context, code, flag, std::move(payload), reply,
                                             options.mode, options.windowMs);
        // An empty decoder is allowed: the reply is then dropped and only the status is returned.
        if (result == ZRQV_SUCCESS && decode) {
            updateConfig(context, [&](ZRQV_DeviceConfig& config) { decode(reply, config); });
        }
        return result;
    });
}
