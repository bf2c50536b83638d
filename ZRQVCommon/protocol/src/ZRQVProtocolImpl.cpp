// Construction, destruction and the device registry of the SDK object.

#include "ZRQVProtocolImpl.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "KVSerialPortSet.h"
#include "KVUdpSocket.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVLogger.h"

namespace {

constexpr const char* kFirmwareCheckMarker = "zqrv-fm-check.txt";
constexpr int kDefaultRemotePort = 8001;
constexpr int kDefaultLocalPort = 8002;

// The marker file switches the firmware check off when its text reads as the number 0 (atoi
// rules: text without leading digits is 0). A missing, empty or unreadable file changes nothing.
void readFirmwareCheckMarker(std::atomic<bool>& firmwareCheck) {
    std::ifstream file(kFirmwareCheckMarker, std::ios::binary);
    if (!file) {
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (file.bad() || text.empty()) {
        return;
    }
    firmwareCheck.store(std::atoi(text.c_str()) != 0);
}

}  // namespace

ZRQVProtocolImpl::ZRQVProtocolImpl()
    : m_udp(std::make_unique<KVUdpSocket>()), m_serial(std::make_unique<KVSerialPortSet>()) {
    {
        std::lock_guard guard(m_idMutex);
        m_ids[-1] = -1;  // the broadcast route, 255.255.255.255
    }
    m_udp->setRemotePort(kDefaultRemotePort);
    m_udp->setLocalPort(kDefaultLocalPort);
    m_firmwareCheck.store(true);
    readFirmwareCheckMarker(m_firmwareCheck);
    // Once per process: replacing the sink while another instance prints is not safe.
    ZRQVLogger::useStandardOutputOnce();
}

ZRQVProtocolImpl::~ZRQVProtocolImpl() {
    if (m_portOpen.load()) {
        CloseConnectionPort();
    }
    std::unordered_map<int, ReceiverPtr> receivers;
    {
        std::lock_guard guard(m_receiverMutex);
        receivers.swap(m_receivers);
    }
    // Each receiver joins its worker as the map goes out of scope.
}

bool ZRQVProtocolImpl::containsDevice(int id) {
    std::lock_guard guard(m_idMutex);
    return m_ids.count(id) != 0;
}

void ZRQVProtocolImpl::setFirmwareCheckState(bool on) {
    m_firmwareCheck.store(on);
}

ZRQV_CONNECTIONTYPE ZRQVProtocolImpl::getConnectionType() const {
    return static_cast<ZRQV_CONNECTIONTYPE>(m_connectionType.load());
}

ZRQV_ERRCODE ZRQVProtocolImpl::setConnectionType(ZRQV_CONNECTIONTYPE type) {
    m_connectionType.store(type);
    return ZRQV_SUCCESS;
}

std::atomic<bool>& ZRQVProtocolImpl::printData(int id) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return m_unknownDevicePrint;
    }
    return receiverOf(key)->printFlag();
}

// ---------------------------------------------------------------------------------------------
// Registry

ZRQV_ERRCODE ZRQVProtocolImpl::checkDeviceIDValid(int id) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return DEVICE_NOT_EXIST;
    }
    return receiverOf(key)->connected.load() ? ZRQV_SUCCESS : DEVICE_NOT_CONNECTED;
}

bool ZRQVProtocolImpl::addressKeyOf(int id, int* addressKey) {
    std::lock_guard guard(m_idMutex);
    const auto it = m_ids.find(id);
    if (it == m_ids.end()) {
        return false;
    }
    *addressKey = it->second;
    return true;
}

void ZRQVProtocolImpl::setRoute(int id, int addressKey) {
    std::lock_guard guard(m_idMutex);
    m_ids[id] = addressKey;
}

ZRQVProtocolImpl::ReceiverPtr ZRQVProtocolImpl::receiverOf(int addressKey) {
    std::lock_guard guard(m_receiverMutex);
    ReceiverPtr& slot = m_receivers[addressKey];
    if (!slot) {
        slot = std::make_shared<ZRQVDeviceReceiver>();
    }
    return slot;
}

ZRQVProtocolImpl::ReceiverPtr ZRQVProtocolImpl::findReceiver(int addressKey) {
    std::lock_guard guard(m_receiverMutex);
    const auto it = m_receivers.find(addressKey);
    return it == m_receivers.end() ? nullptr : it->second;
}

void ZRQVProtocolImpl::eraseReceiver(int addressKey) {
    ReceiverPtr erased;
    {
        std::lock_guard guard(m_receiverMutex);
        const auto it = m_receivers.find(addressKey);
        if (it == m_receivers.end()) {
            return;
        }
        erased = std::move(it->second);
        m_receivers.erase(it);
    }
    // Released outside the lock: when this was the last user, the worker is joined here.
}

std::vector<int> ZRQVProtocolImpl::receiverKeys() {
    std::lock_guard guard(m_receiverMutex);
    std::vector<int> keys;
    keys.reserve(m_receivers.size());
    for (const auto& entry : m_receivers) {
        keys.push_back(entry.first);
    }
    return keys;
}

std::vector<int> ZRQVProtocolImpl::deviceIds() {
    std::lock_guard guard(m_idMutex);
    std::vector<int> ids;
    ids.reserve(m_ids.size());
    for (const auto& entry : m_ids) {
        ids.push_back(entry.first);
    }
    return ids;
}

ZRQVProtocolImpl::ZRQV_DeviceConfig& ZRQVProtocolImpl::configOf(int id) {
    std::lock_guard guard(m_configMutex);
    // Node-based map: the reference survives later insertions.
    return m_configs.try_emplace(id).first->second;  // value-initialised: all zero
}
