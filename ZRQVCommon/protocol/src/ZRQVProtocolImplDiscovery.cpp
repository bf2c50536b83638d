// Discovery and connection: which device id lives at which address, switching links on and
// off, and the firmware versions the SDK supports.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "KVClock.h"
#include "KVUdpSocket.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVDeviceReceiver.h"
#include "ZRQVPayload.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr int kConnectionWindowMs = 300;

// Branch-version and MAC address commands came with this firmware.
constexpr std::uint32_t kFirstFirmwareWithMacAddress = 0x00010213;  // 0.1.2.19

// An address key holds the first octet in its lowest byte (network byte order in memory).
int keyOfAddress(const ZRQV_IPAddr& address) {
    const std::uint32_t key =
        std::uint32_t{address.octets[0]} | (std::uint32_t{address.octets[1]} << 8) |
        (std::uint32_t{address.octets[2]} << 16) | (std::uint32_t{address.octets[3]} << 24);
    return static_cast<int>(key);
}

}  // namespace

void ZRQVProtocolImpl::BindLocalAddress(ZRQV_IPAddr local) {
    const std::string text = addressToText(keyOfAddress(local), true);
    const int key = static_cast<int>(m_udp->setLocalIp(text.c_str()));
    // The last octet is the highest byte of the key.
    setRoute(-1, key != 0 ? static_cast<int>(static_cast<std::uint32_t>(key) | 0xFF000000u) : -1);
}

ZRQV_ERRCODE ZRQVProtocolImpl::connectionRequestOne(int id, int windowMs) {
    CommandOptions options;
    options.windowMs = windowMs;
    // Discovery and connection talk to devices whose link is not on yet: only the route counts.
    options.idCheck = IdCheck::Known;
    return runCommand(id, zrqv::kCmdConnectionRequest, zrqv::kFlagRead, {}, {}, options);
}

void ZRQVProtocolImpl::removeUnconnectedDevice() {
    for (const int key : receiverKeys()) {
        if (key == -1) {
            continue;
        }
        const ReceiverPtr receiver = findReceiver(key);
        if (receiver && !receiver->connected.load()) {
            eraseReceiver(key);
        }
    }
}

void ZRQVProtocolImpl::judgeFramesAfresh(int addressKey) {
    if (const ReceiverPtr receiver = findReceiver(addressKey)) {
        receiver->judgeCrcAfresh();
    }
}

bool ZRQVProtocolImpl::linkedElsewhere(int id, int addressKey) {
    int routed = 0;
    if (!addressKeyOf(id, &routed) || routed == addressKey) {
        return false;
    }
    const ReceiverPtr receiver = findReceiver(routed);
    return receiver && receiver->connected.load() && receiver->deviceId() == id;
}

ZRQV_ERRCODE ZRQVProtocolImpl::SearchForDevice(int* ids, int maxCount, int* count) {
    removeUnconnectedDevice();
    // Only linked receivers are left, and a linked controller may have restarted with other
    // firmware: checked against a CRC it no longer sends, its answer would be dropped.
    for (const int key : receiverKeys()) {
        judgeFramesAfresh(key);
    }
    // Every controller answers from its own address into its own receiver; the waiter watches
    // the broadcast route, which gets no reply, so this always lasts the whole window.
    const std::int64_t asked = steadyMilliseconds();
    connectionRequestOne(-1, kDiscoveryWindowMs);
    // Only the receivers that replied since this request went out are found. Others may carry a
    // name too: an unlinked receiver is named by any frame, so a controller streaming from
    // elsewhere (left on by a program that ended) names one, and a receiver whose link is kept
    // through the search keeps the name of a controller that may have gone. Listing those gave an
    // id twice, and the extra entry pushed an answering controller out of a full list.
    return listDevices(asked, ids, maxCount, count);
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetAddrFromDeviceTable(int* ids, int maxCount, int* count) {
    return listDevices(std::numeric_limits<std::int64_t>::min(), ids, maxCount, count);
}

ZRQV_ERRCODE ZRQVProtocolImpl::listDevices(std::int64_t answeredSinceMs, int* ids, int maxCount,
                                           int* count) {
    std::vector<int> found;
    for (const int key : receiverKeys()) {
        if (key == -1) {
            continue;
        }
        const ReceiverPtr receiver = findReceiver(key);
        if (!receiver || receiver->answeredMs() < answeredSinceMs) {
            continue;
        }
        const int id = receiver->deviceId();
        if (id == -1 || linkedElsewhere(id, key)) {
            continue;
        }
        found.push_back(id);
        setRoute(id, key);
        // A device this object has connected keeps its link and its stream: resetting it would
        // cut off whoever is reading it. Only strangers are reset.
        if (!receiver->connected.load()) {
            tryResetDevice(id);
        }
    }
    // A linked controller that answered only from another address is found there; its link
    // keeps its route until it ends.
    if (answeredSinceMs != std::numeric_limits<std::int64_t>::min()) {
        noteAnsweredElsewhere(answeredSinceMs);
        std::lock_guard guard(m_elsewhereMutex);
        for (const auto& [id, key] : m_answeredElsewhere) {
            if (std::find(found.begin(), found.end(), id) == found.end()) {
                found.push_back(id);
            }
        }
    }
    std::sort(found.begin(), found.end());
    const int n = std::clamp(static_cast<int>(found.size()), 0, std::max(0, maxCount));
    if (ids != nullptr) {
        std::copy_n(found.begin(), n, ids);
    }
    if (count != nullptr) {
        *count = n;
    }
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::QueryIDFromDevice(const ZRQV_IPAddr* addresses, int n, int* ids) {
    removeUnconnectedDevice();
    if (addresses == nullptr || n <= 0) {
        return ZRQV_SUCCESS;
    }
    std::vector<int> keys;
    keys.reserve(static_cast<std::size_t>(n));
    const std::int64_t asked = steadyMilliseconds();
    for (int i = 0; i < n; ++i) {
        const int key = keyOfAddress(addresses[i]);
        keys.push_back(key);
        judgeFramesAfresh(key);
        // Id -1 is what a controller answers whatever its own id. The request goes to this one
        // address and the reply is awaited there, so the broadcast route is never re-pointed
        // and a search running meanwhile keeps it. The wait ends as soon as the address answers.
        withCommandLockAt(-1, key, [&](CommandContext& context) {
            std::string reply;
            return exchange(context, zrqv::kCmdConnectionRequest, zrqv::kFlagRead, {}, reply,
                            WAIT_RESPONSE, kDiscoveryWindowMs);
        });
    }

    if (ids != nullptr) {
        std::fill_n(ids, n, -1);
    }
    for (int i = 0; i < n; ++i) {
        const int key = keys[static_cast<std::size_t>(i)];
        const ReceiverPtr receiver = findReceiver(key);
        if (!receiver) {
            continue;
        }
        const int id = receiver->deviceId();
        if (id == -1) {
            eraseReceiver(key);
            continue;
        }
        // An address that did not answer has no controller now, whatever its frames named.
        if (receiver->answeredMs() < asked) {
            continue;
        }
        if (linkedElsewhere(id, key)) {
            continue;
        }
        if (ids != nullptr) {
            ids[i] = id;
        }
        setRoute(id, key);
    }
    noteAnsweredElsewhere(asked);
    if (ids != nullptr) {
        std::lock_guard guard(m_elsewhereMutex);
        for (const auto& [id, key] : m_answeredElsewhere) {
            const auto at = std::find(keys.begin(), keys.end(), key);
            if (at != keys.end()) {
                ids[at - keys.begin()] = id;
            }
        }
    }
    return ZRQV_SUCCESS;
}

void ZRQVProtocolImpl::noteAnsweredElsewhere(std::int64_t answeredSinceMs) {
    std::unordered_map<int, int> elsewhere;
    const std::vector<int> keys = receiverKeys();
    for (const int key : keys) {
        const ReceiverPtr linked = key == -1 ? nullptr : findReceiver(key);
        // Only a link whose own controller did not answer at its address.
        if (!linked || !linked->connected.load() || linked->answeredMs() >= answeredSinceMs) {
            continue;
        }
        const int id = linked->deviceId();
        int routed = 0;
        if (!addressKeyOf(id, &routed) || routed != key) {
            continue;
        }
        for (const int other : keys) {
            const ReceiverPtr there = other == -1 || other == key ? nullptr : findReceiver(other);
            if (!there) {
                continue;
            }
            bool answered = false;
            if (there->connected.load()) {
                // Linked to another controller, which did not answer there either.
                const ZRQVDeviceReceiver::ForeignAnswer foreign = there->foreignAnswer();
                answered = foreign.id == id && foreign.ms >= answeredSinceMs &&
                           there->answeredMs() < answeredSinceMs;
            } else {
                answered = there->deviceId() == id && there->answeredMs() >= answeredSinceMs;
            }
            if (answered) {
                elsewhere[id] = other;
                break;
            }
        }
    }
    std::lock_guard guard(m_elsewhereMutex);
    m_answeredElsewhere = std::move(elsewhere);
}

bool ZRQVProtocolImpl::answeredElsewhere(int id) {
    std::lock_guard guard(m_elsewhereMutex);
    return m_answeredElsewhere.count(id) != 0;
}

void ZRQVProtocolImpl::moveUnlinkedToWhereTheyAnswered() {
    std::lock_guard guard(m_elsewhereMutex);
    for (auto it = m_answeredElsewhere.begin(); it != m_answeredElsewhere.end();) {
        const auto [id, key] = *it;
        int routed = 0;
        const ReceiverPtr old = addressKeyOf(id, &routed) ? findReceiver(routed) : nullptr;
        const ReceiverPtr target = findReceiver(key);
        if (!target) {
            it = m_answeredElsewhere.erase(it);
            continue;
        }
        // Its own link still holds, or the address is still linked to the controller that
        // answered from there before (two controllers that exchanged addresses).
        if ((old && old->connected.load() && old->deviceId() == id) || target->connected.load()) {
            ++it;
            continue;
        }
        target->adoptForeign(id);
        setRoute(id, key);
        it = m_answeredElsewhere.erase(it);
    }
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetConnectionOn(int id) {
    if (!containsDevice(id)) {
        return DEVICE_NOT_EXIST;
    }
    int key = 0;
    if (addressKeyOf(id, &key)) {
        judgeFramesAfresh(key);
    }
    // Asks the device to name itself again (serial number); the result does not matter.
    connectionRequestOne(id, kConnectionWindowMs);
    const ZRQV_ERRCODE linked = withCommandLock(id, IdCheck::Known, [&](CommandContext& context) {
        context.receiver.setFirmwareVersion({0, 0, 0, 0});
        const std::string heartbeat(1, m_heartbeatSwitch.load() ? '\x01' : '\x00');
        std::string reply;
        const ZRQV_ERRCODE result =
            exchange(context, zrqv::kCmdLinkOn, zrqv::kFlagWrite, heartbeat, reply);
        if (result == ZRQV_SUCCESS) {
            // Named by the id it was switched on under, whatever frames from its address say.
            context.receiver.linkAs(id);
        }
        return result;
    });
    if (linked != ZRQV_SUCCESS) {
        return linked;
    }
    GetAllDeviceParam(id);
    const ZRQV_ERRCODE firmware = checkFirmwareVersion(id);
    if (firmware != ZRQV_SUCCESS) {
        if (addressKeyOf(id, &key)) {
            const ReceiverPtr receiver = receiverOf(key);
            receiver->connected.store(false);
            receiver->acquiring.store(false);
        }
        return firmware;
    }
    GetCMOSModel(id, nullptr);
    GetAnalogOutputChipModel(id, nullptr);
    extraParamSetting(id);
    return ZRQV_SUCCESS;
}

ZRQV_ERRCODE ZRQVProtocolImpl::checkFirmwareVersion(int id) {
    ZRQV_DeviceVersionInfo info{};
    const ZRQV_ERRCODE read = GetDeviceVersionInfo(id, &info);
    // A version that could not be read stays 0.0.0.0 and is not taken as supported: the
    // commands that depend on the version (detector model, MAC address) would silently refuse.
    std::array<std::uint8_t, 4> version{0, 0, 0, 0};
    if (read == ZRQV_SUCCESS) {
        // The first software-version byte is not part of the firmware version.
        version = {0, info.softwareVersion[1], info.softwareVersion[2], info.softwareVersion[3]};
    }
    int key = 0;
    if (addressKeyOf(id, &key)) {
        receiverOf(key)->setFirmwareVersion(version);
    }
    if (!m_firmwareCheck.load()) {
        return ZRQV_SUCCESS;
    }
    // A read that failed says why (a time-out is a time-out); only a version that was read can
    // be unsupported.
    if (read != ZRQV_SUCCESS) {
        return read;
    }
    const std::uint32_t v = versionNumber(version.data());
    if (v >= versionNumber(m_lowestFirmware.data()) &&
        v <= versionNumber(m_highestFirmware.data())) {
        return ZRQV_SUCCESS;
    }
    // A newer build of the newest supported version (same first three bytes) is supported.
    const bool newerBuild = m_highestFirmware[0] == 0 && m_highestFirmware[1] == version[1] &&
                            m_highestFirmware[2] == version[2];
    return newerBuild ? ZRQV_SUCCESS : FIRMWARE_NOT_SUPPORTED;
}

ZRQV_ERRCODE ZRQVProtocolImpl::extraParamSetting(int id) {
    ZRQV_PixelSubSamplingSetting subSampling{};
    ZRQV_ERRCODE result = GetPixelSubSamplingSetting(id, &subSampling);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    result = SetPixelSubSamplingSetting(id, subSampling);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    ZRQV_ROISetting roi{};
    result = GetROISetting(id, &roi);
    if (result != ZRQV_SUCCESS) {
        return result;
    }
    return SetROISetting(id, roi);
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetConnectionOff(int id) {
    const ZRQV_ERRCODE valid = checkDeviceIDValid(id);
    if (valid != ZRQV_SUCCESS) {
        return valid;
    }
    int at = 0;
    {
        std::lock_guard guard(m_elsewhereMutex);
        const auto it = m_answeredElsewhere.find(id);
        if (it == m_answeredElsewhere.end()) {
            at = -1;
        } else {
            at = it->second;
        }
    }
    if (at == -1) {
        return SetConnectionOffNotCheckID(id);
    }
    // The controller is where it answered the search: the link-off goes there under its id,
    // and the link's own receiver, whose address answers as someone else, lets the link go.
    const ZRQV_ERRCODE result = withCommandLockAt(id, at, [&](CommandContext& context) {
        std::string reply;
        return exchange(context, zrqv::kCmdLinkOff, zrqv::kFlagWrite, {}, reply);
    });
    int routed = 0;
    if (addressKeyOf(id, &routed)) {
        withCommandLock(id, IdCheck::Known, [](CommandContext& context) {
            context.receiver.connected.store(false);
            context.receiver.acquiring.store(false);
            return ZRQV_SUCCESS;
        });
    }
    moveUnlinkedToWhereTheyAnswered();
    return result;
}

bool ZRQVProtocolImpl::isConnected(int id) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return false;
    }
    const ReceiverPtr receiver = findReceiver(key);
    return receiver && receiver->connected.load();
}

bool ZRQVProtocolImpl::addDeviceManually(int id, int addressKey, bool connected) {
    setRoute(id, addressKey);
    const ReceiverPtr receiver = receiverOf(addressKey);
    if (connected) {
        receiver->linkAs(id);
    } else {
        receiver->connected.store(false);
        receiver->acquiring.store(false);
    }
    return true;
}

bool ZRQVProtocolImpl::versionSupportBranchVersion(int id) {
    int key = 0;
    if (!addressKeyOf(id, &key)) {
        return false;
    }
    const ReceiverPtr receiver = findReceiver(key);
    return receiver &&
           versionNumber(receiver->firmwareVersion().data()) >= kFirstFirmwareWithMacAddress;
}

bool ZRQVProtocolImpl::versionSupportMacAddrSetting(int id) {
    return versionSupportBranchVersion(id);
}
