// The connection port: opening and closing the transport, the listener threads that feed the
// receivers, and the heartbeat that keeps connected controllers alive and notices lost ones.
//
// Threads while the port is open: one UDP listener, or one listener per serial port, then one
// heartbeat thread, in that order in the thread list. Shutdown order: clear the listening flag,
// wake the heartbeat's sleep and the blocked UDP reader, join the threads in list order, and
// only then close the transport, so no listener ever reads a descriptor that was closed (or
// reused) under it. Receivers and their workers outlive the port; the SDK object ends them.

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "KVClock.h"
#include "KVSerialPortSet.h"
#include "KVUdpSocket.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVLogger.h"
#include "ZRQVPayload.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVUtilities.h"

namespace {

constexpr int kMinPort = 1024;
constexpr int kMaxPort = 65535;
constexpr int kReadBufferSize = 2048;
constexpr auto kHeartbeatPeriod = std::chrono::milliseconds(100);
constexpr std::int64_t kLateHeartbeatMs = 2400;
constexpr int kResetRounds = 3;
constexpr int kCloseOutputOffRounds = 2;
constexpr const char* kReceiveTimeoutNote = "rtolog.txt";
constexpr const char* kSendTimeoutNote = "stolog.txt";
// Traffic is dense (the UDP listener lets datagrams gather between rounds) with at least
// kDenseDatagrams within the last window (2000 datagrams a second).
constexpr auto kTrafficWindow = std::chrono::milliseconds(10);
constexpr int kDenseDatagrams = 20;
// Full batches the UDP listener takes in one round before it wakes the workers.
constexpr int kBatchesPerRound = 4;
// How often the UDP listener looks for receivers of addresses gone quiet.
constexpr int kSweepPeriodMs = 1000;
// At most one note a second about datagrams from addresses beyond the receiver limit.
constexpr std::int64_t kRefusalNotePeriodMs = 1000;

int threadId() {
    return static_cast<int>(gettid());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Open and close

ZRQV_ERRCODE ZRQVProtocolImpl::OpenConnectionEthernet(int localPort) {
    if (localPort < kMinPort || localPort > kMaxPort || isPortOpen()) {
        return CMD_FAILED;
    }
    m_connectionType.store(ZRQV_CONNECTION_ETHERNET);
    m_udp->setLocalPort(localPort);
    return openConnectionPort();
}

ZRQV_ERRCODE ZRQVProtocolImpl::OpenConnectionUSB(int* ports, int count, int baudRate) {
    if (isPortOpen()) {
        return CMD_FAILED;
    }
    setUSBPorts(ports, count);
    setCurBaudRate(baudRate);
    m_connectionType.store(ZRQV_CONNECTION_USB);
    return openConnectionPort();
}

ZRQV_ERRCODE ZRQVProtocolImpl::openConnectionPort() {
    std::lock_guard lock(m_portMutex);
    // A second open would start a second set of listeners feeding the same single-producer
    // rings.
    if (m_portOpen.load()) {
        return CMD_FAILED;
    }
    const int type = m_connectionType.load();
    bool opened = true;
    switch (type) {
        case ZRQV_CONNECTION_USB:
        case ZRQV_CONNECTION_SERIAL:
            opened = m_serial->openAll();
            break;
        case ZRQV_CONNECTION_ETHERNET:
            // The listener blocks in its reads until a datagram comes or the port closes.
            opened = m_udp->open(m_udp->localPort()) && m_udp->setNonBlocking(false);
            if (!opened) {
                m_udp->close();
            } else if (m_udp->receiveBufferSize() < KVUdpSocket::kWantedReceiveBuffer) {
                // Once per process: the limit is the machine's, not this socket's.
                static std::atomic<bool> noteShown{false};
                if (!noteShown.exchange(true)) {
                    ZRQVLogger::instance().print(
                        "UDP receive buffer is %d bytes, less than the %d asked for; raise "
                        "net.core.rmem_max to avoid losing datagrams in bursts\n",
                        m_udp->receiveBufferSize(), KVUdpSocket::kWantedReceiveBuffer);
                }
            }
            break;
        default:
            break;
    }
    if (!opened) {
        return CMD_FAILED;
    }
    m_openConnectionType.store(type);
    m_portOpen.store(true);
    if (!startListenThread()) {
        stopListenThread();
        closeTransport(type);
        m_portOpen.store(false);
        return CMD_FAILED;
    }
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::CloseConnectionPort() {
    std::lock_guard lock(m_portMutex);
    if (!m_portOpen.load()) {
        return ZRQV_SUCCESS;
    }
    switchOffAtClose();
    stopListenThread();
    const bool closed = closeTransport(m_openConnectionType.load());
    // No link survives its port: a later command reports -9 rather than time out.
    std::vector<ReceiverPtr> receivers;
    {
        std::lock_guard guard(m_receiverMutex);
        for (const auto& entry : m_receivers) {
            receivers.push_back(entry.second);
        }
    }
    for (const ReceiverPtr& receiver : receivers) {
        receiver->connected.store(false);
        receiver->acquiring.store(false);
    }
    if (!closed) {
        return CMD_FAILED;
    }
    m_portOpen.store(false);
    return ZRQV_SUCCESS;
}

bool ZRQVProtocolImpl::closeTransport(int type) {
    switch (type) {
        case ZRQV_CONNECTION_USB:
        case ZRQV_CONNECTION_SERIAL:
            return m_serial->closeAll();
        case ZRQV_CONNECTION_ETHERNET:
            return m_udp->close();
        default:
            return true;
    }
}

// ---------------------------------------------------------------------------------------------
// Threads

bool ZRQVProtocolImpl::isListen() const {
    return m_listening.load();
}

bool ZRQVProtocolImpl::startListenThread() {
    m_listening.store(true);
    try {
        switch (m_openConnectionType.load()) {
            case ZRQV_CONNECTION_USB:
            case ZRQV_CONNECTION_SERIAL:
                for (const int port : m_serial->portNumbers()) {
                    m_threads.emplace_back(&ZRQVProtocolImpl::listenSerialLoop, this, port);
                }
                break;
            case ZRQV_CONNECTION_ETHERNET:
                m_threads.emplace_back(&ZRQVProtocolImpl::listenUdpLoop, this);
                break;
            default:
                break;
        }
        m_threads.emplace_back(&ZRQVProtocolImpl::checkHeartBeatLoop, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ZRQVProtocolImpl::stopListenThread() {
    m_listening.store(false);
    { std::lock_guard lock(m_sleepMutex); }
    m_sleepCondition.notify_all();
    if (m_openConnectionType.load() == ZRQV_CONNECTION_ETHERNET) {
        m_udp->shutdown();  // a reader blocked in recvfrom returns at once
    }
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
}

void ZRQVProtocolImpl::listenUdpLoop() {
    pthread_setname_np(pthread_self(), "zrqv-listener");
    ZRQVLogger::instance().print("Thread %d Start Listening\n", threadId());
    // The wait for a datagram ends now and then, so that receivers of addresses gone quiet are
    // retired while nothing arrives too.
    m_udp->setReceiveTimeout(kSweepPeriodMs);
    KVUdpSocket::Batch batch;
    std::vector<ReceiverPtr> fed;
    std::int64_t nextSweep = steadyMilliseconds() + kSweepPeriodMs;
    auto windowStart = std::chrono::steady_clock::now();
    int windowCount = 0;
    bool dense = false;
    const auto replyAwaited = [this] {
        std::lock_guard guard(m_receiverMutex);
        return std::any_of(m_receivers.begin(), m_receivers.end(),
                           [](const auto& entry) { return entry.second->isReplyAwaited(); });
    };
    while (m_listening.load(std::memory_order_relaxed)) {
        int count = m_udp->receiveBatch(batch);
        const auto roundStart = std::chrono::steady_clock::now();
        // A round takes what the socket holds, a full batch at a time, before any worker is
        // woken: a worker woken after the first batch has mostly gone back to sleep by the time
        // the next is appended, and a wake-up costs both threads more than the parse of a batch.
        // A backlog is taken in bounded rounds, so that the workers start on it.
        int taken = 0;
        bool backlog = false;
        for (int batches = 1;; ++batches) {
            for (int i = 0; i < count; ++i) {
                const ReceiverPtr receiver = admitSender(batch.sender(i));
                if (!receiver) {
                    continue;
                }
                receiver->appendBytes(batch.data(i), static_cast<std::size_t>(batch.length(i)),
                                      true);
                if (std::find(fed.begin(), fed.end(), receiver) == fed.end()) {
                    fed.push_back(receiver);
                }
            }
            taken += count;
            if (count < KVUdpSocket::Batch::kCapacity) {
                break;
            }
            if (batches == kBatchesPerRound) {
                backlog = true;
                break;
            }
            count = m_udp->receiveBatch(batch, false);
        }
        // One wake per receiver and round, and only for a worker that sleeps.
        for (const ReceiverPtr& receiver : fed) {
            receiver->wakeWorker();
        }
        fed.clear();
        const std::int64_t now = steadyMilliseconds();
        if (now >= nextSweep) {
            retireIdleReceivers(now);
            nextSweep = now + kSweepPeriodMs;
        }
        // Dense traffic (streams): what arrives meanwhile waits in the socket's buffer and comes
        // in the next round, so it costs a wake-up of this thread and of each worker once a
        // linger instead of once a datagram. The linger counts from the start of the round, so
        // that it bounds how long a datagram waits in the socket. Sparse traffic (replies,
        // heartbeats, one slow stream) finds this thread waiting and is handled at once.
        windowCount += taken;
        const auto moment = std::chrono::steady_clock::now();
        if (moment - windowStart >= kTrafficWindow) {
            dense = windowCount >= kDenseDatagrams;
            windowCount = 0;
            windowStart = moment;
        }
        // A backlog is taken on at once. So is what comes while a command waits for its reply:
        // the reply is not held up behind the stream.
        const int lingerUs = m_batchLingerUs.load(std::memory_order_relaxed);
        if (lingerUs > 0 && taken > 0 && !backlog && dense && !replyAwaited()) {
            std::this_thread::sleep_until(roundStart + std::chrono::microseconds(lingerUs));
        }
    }
    ZRQVLogger::instance().print("Thread %d Exit Listen\n", threadId());
}

ZRQVProtocolImpl::ReceiverPtr ZRQVProtocolImpl::admitSender(int addressKey) {
    std::int64_t refused = 0;
    {
        std::lock_guard guard(m_receiverMutex);
        const auto it = m_receivers.find(addressKey);
        if (it != m_receivers.end()) {
            return it->second;
        }
        // Any host may send to this port: addresses that are not connected devices get a
        // receiver (and its thread) only up to a limit.
        int strangers = 0;
        for (const auto& [key, receiver] : m_receivers) {
            if (key != -1 && !receiver->connected.load(std::memory_order_relaxed)) {
                ++strangers;
            }
        }
        if (strangers < kMaxStrangerReceivers) {
            return m_receivers.emplace(addressKey, std::make_shared<ZRQVDeviceReceiver>())
                .first->second;
        }
        refused = m_refusedDatagrams.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    const std::int64_t now = steadyMilliseconds();
    if (now - m_lastRefusalNoteMs >= kRefusalNotePeriodMs) {
        m_lastRefusalNoteMs = now;
        const std::string address = addressToText(addressKey, true);
        ZRQVLogger::instance().print(
            "datagram from %s dropped: %d addresses that are not connected devices are being "
            "received already (%lld dropped so far)\n",
            address.c_str(), kMaxStrangerReceivers, static_cast<long long>(refused));
    }
    return nullptr;
}

void ZRQVProtocolImpl::retireIdleReceivers(std::int64_t nowMs) {
    std::vector<int> routed;
    {
        std::lock_guard guard(m_idMutex);
        for (const auto& entry : m_ids) {
            routed.push_back(entry.second);
        }
    }
    const int idleMs = m_idleReceiverMs.load(std::memory_order_relaxed);
    std::vector<ReceiverPtr> retired;
    {
        std::lock_guard guard(m_receiverMutex);
        for (auto it = m_receivers.begin(); it != m_receivers.end();) {
            ZRQVDeviceReceiver& receiver = *it->second;
            const ZRQVDeviceReceiver::IoTimes times = receiver.ioTimes();
            const bool idle = nowMs - std::max(times.lastSendMs, times.lastReceiveMs) > idleMs;
            // Devices, routes the SDK keeps (discovered devices, the broadcast route) and a
            // receiver inside an exchange stay.
            const bool keep = !idle || receiver.connected.load() || receiver.acquiring.load() ||
                              std::find(routed.begin(), routed.end(), it->first) != routed.end();
            std::unique_lock commandGuard(receiver.commandMutex(), std::defer_lock);
            if (keep || !commandGuard.try_lock()) {
                ++it;
                continue;
            }
            commandGuard.unlock();
            retired.push_back(std::move(it->second));
            it = m_receivers.erase(it);
        }
    }
    // Released outside the lock: each worker is joined here.
}

void ZRQVProtocolImpl::listenSerialLoop(int portNumber) {
    pthread_setname_np(pthread_self(), "zrqv-listener");
    ZRQVLogger::instance().print("Thread %d Start Listening\n", threadId());
    if (!m_listening.load()) {
        return;
    }
    char buffer[kReadBufferSize];
    for (;;) {
        // An idle port returns 0 after about a millisecond, which paces this loop.
        const int length = m_serial->readPort(buffer, sizeof buffer, portNumber);
        if (length > 0) {
            receiverOf(portNumber)->pushBytes(buffer, static_cast<std::size_t>(length));
        } else if (length < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!m_listening.load(std::memory_order_relaxed)) {
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Heartbeat

void ZRQVProtocolImpl::checkHeartBeatLoop() {
    pthread_setname_np(pthread_self(), "zrqv-heartbeat");
    // Decided once per opening of the port.
    if (!m_heartbeatSwitch.load()) {
        return;
    }
    while (m_listening.load()) {
        checkHeartBeat();
        std::unique_lock lock(m_sleepMutex);
        m_sleepCondition.wait_until(lock, std::chrono::steady_clock::now() + kHeartbeatPeriod,
                                    [this] { return !m_listening.load(); });
    }
}

void ZRQVProtocolImpl::checkHeartBeat() {
    std::vector<std::pair<int, ReceiverPtr>> receivers;
    {
        std::lock_guard guard(m_receiverMutex);
        receivers.reserve(m_receivers.size());
        for (const auto& entry : m_receivers) {
            if (entry.first != -1) {
                receivers.emplace_back(entry);
            }
        }
    }
    for (const auto& [key, receiver] : receivers) {
        if (!receiver->connected.load()) {
            continue;
        }
        // A device inside an exchange is skipped: waiting for its lock would stall every other
        // device's heartbeat for up to the exchange's window, and its silence during, say, a
        // flash store is not a lost link. Its own reply window watches it meanwhile.
        std::unique_lock commandGuard(receiver->commandMutex(), std::try_to_lock);
        if (!commandGuard.owns_lock()) {
            continue;
        }
        const std::int64_t now = steadyMilliseconds();
        const ZRQVDeviceReceiver::IoTimes times = receiver->ioTimes();
        const int id = receiver->deviceId();
        char line[128];
        if (receiver->isReceiveTimedOut(now)) {
            receiver->connected.store(false);
            receiver->acquiring.store(false);
            std::snprintf(line, sizeof line, "device %d receive time out: %d\n", id,
                          static_cast<int>(now - times.lastReceiveMs));
            writeTextFile(line, kReceiveTimeoutNote, "");
            ZRQVLogger::instance().print("%s", line);
        } else if (receiver->isHeartbeatDue(now)) {
            if (now - times.lastSendMs > kLateHeartbeatMs) {
                std::snprintf(line, sizeof line, "device %d send time out: %d\n", id,
                              static_cast<int>(now - times.lastSendMs));
                writeTextFile(line, kSendTimeoutNote, "");
                ZRQVLogger::instance().print("%s", line);
            }
            // The heartbeat caches nothing: it gets a record of its own rather than creating
            // an entry in the configuration map.
            ZRQV_DeviceConfig unused{};
            CommandContext context{id, key, *receiver, unused};
            sendHeartBeatMsg(context);
        }
    }
}

ZRQV_ERRCODE ZRQVProtocolImpl::sendHeartBeatMsg(CommandContext& context) {
    // The device's link may have gone off since the check looked at it.
    if (!context.receiver.connected.load()) {
        return DEVICE_NOT_CONNECTED;
    }
    std::string reply;
    return exchange(context, zrqv::kCmdHeartbeat, zrqv::kFlagWrite, {}, reply, NO_WAIT_SILENT);
}

void ZRQVProtocolImpl::tryResetDevice(int id) {
    if (m_heartbeatSwitch.load()) {
        return;
    }
    tellQuietly(id, [this, id] {
        for (int round = 0; round < kResetRounds; ++round) {
            SetDataOutputOffNotCheckID(id);
            if (SetConnectionOffNotCheckID(id) == ZRQV_SUCCESS) {
                break;
            }
        }
    });
}

void ZRQVProtocolImpl::switchOffAtClose() {
    std::vector<int> ids;
    {
        std::lock_guard guard(m_outputOnMutex);
        ids.assign(m_outputOn.begin(), m_outputOn.end());
        m_outputOn.clear();
    }
    const bool heartbeat = m_heartbeatSwitch.load();
    if (!heartbeat) {
        // Devices that get no heartbeats would keep their links and streams for ever: all of
        // them are reset, which switches their outputs off as well.
        for (const int id : deviceIds()) {
            if (id != -1 && std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    }
    const auto switchOff = [this, heartbeat](int id) {
        if (heartbeat) {
            switchOutputOffAtClose(id);
        } else {
            tryResetDevice(id);
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(ids.size());
    for (const int id : ids) {
        try {
            workers.emplace_back(switchOff, id);
        } catch (const std::system_error&) {
            switchOff(id);  // no thread to spare: this device is told in turn
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void ZRQVProtocolImpl::switchOutputOffAtClose(int id) {
    tellQuietly(id, [this, id] {
        // A second try covers a lost datagram; a controller that answers neither is gone.
        for (int round = 0; round < kCloseOutputOffRounds; ++round) {
            if (SetDataOutputOffNotCheckID(id) == ZRQV_SUCCESS) {
                break;
            }
        }
    });
}

void ZRQVProtocolImpl::tellQuietly(int id, const std::function<void()>& tell) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return;
    }
    const ReceiverPtr receiver = receiverOf(key);
    const bool printing = receiver->isPrinting();
    receiver->setPrinting(false);
    tell();
    receiver->setPrinting(printing);
}

void ZRQVProtocolImpl::noteOutputOn(int id, bool on) {
    std::lock_guard guard(m_outputOnMutex);
    if (on) {
        m_outputOn.insert(id);
    } else {
        m_outputOn.erase(id);
    }
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetConnectionOffNotCheckID(int id) {
    return withCommandLock(id, IdCheck::Known, [&](CommandContext& context) {
        std::string reply;
        const ZRQV_ERRCODE result =
            exchange(context, zrqv::kCmdLinkOff, zrqv::kFlagWrite, {}, reply);
        context.receiver.connected.store(false);
        context.receiver.acquiring.store(false);
        return result;
    });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetDataOutputOffNotCheckID(int id) {
    return withCommandLock(id, IdCheck::Known, [&](CommandContext& context) {
        std::string reply;
        const ZRQV_ERRCODE result = exchange(context, zrqv::kCmdDataOutputOff, zrqv::kFlagRead, {},
                                             reply, WAIT_RESPONSE, kDataOutputOffWindowMs);
        context.receiver.acquiring.store(false);
        if (result == ZRQV_SUCCESS) {
            noteOutputOn(id, false);
        }
        return result;
    });
}

// ---------------------------------------------------------------------------------------------
// Port settings

bool ZRQVProtocolImpl::isPortOpen() const {
    return m_portOpen.load();
}

int ZRQVProtocolImpl::GetEthernetPort() const {
    return m_udp->localPort();
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEthernetPort(int port) {
    return m_udp->setLocalPort(port) ? ZRQV_SUCCESS : CMD_FAILED;
}

void ZRQVProtocolImpl::SetRemotePort(int port) {
    m_udp->setRemotePort(port);
}

bool ZRQVProtocolImpl::GetHeartCheckSwitch() const {
    return m_heartbeatSwitch.load();
}

void ZRQVProtocolImpl::SetHeartCheckSwitch(bool on) {
    m_heartbeatSwitch.store(on);
}

ZRQV_ERRCODE ZRQVProtocolImpl::setUSBPorts(const int* ports, int count) {
    std::vector<int> numbers;
    if (ports != nullptr && count > 0) {
        numbers.assign(ports, ports + count);
    }
    m_serial->setPorts(numbers);
    return ZRQV_SUCCESS;
}

void ZRQVProtocolImpl::getUSBPorts(int* ports, int* count) const {
    if (count == nullptr) {
        return;
    }
    const std::vector<int> numbers = m_serial->portNumbers();
    int written = 0;
    if (ports != nullptr) {
        const int room = std::max(0, *count);
        for (; written < room && written < static_cast<int>(numbers.size()); ++written) {
            ports[written] = numbers[static_cast<std::size_t>(written)];
        }
    }
    *count = written;
}

ZRQV_ERRCODE ZRQVProtocolImpl::setCurBaudRate(int baudRate) {
    m_serial->setBaudRate(baudRate);
    return ZRQV_SUCCESS;
}
