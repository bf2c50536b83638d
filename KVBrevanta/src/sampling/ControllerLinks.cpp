#include "ControllerLinks.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ControllerStateModel.h"
#include "OutputSelectionWrites.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

namespace {

// The serial number a controller answered its last connection request with; its id when the SDK
// knows none (a strip button naming nothing would say nothing).
QString controllerName(int deviceId) {
    ZRQV_SerialNumber serial{};
    QString name;
    if (sdkInstance()->GetDeviceSerialNumber(deviceId, &serial) == ZRQV_SUCCESS) {
        // All 19 bytes may be used, with no terminating zero.
        name = QString::fromUtf8(serial.text,
                                 static_cast<int>(strnlen(serial.text, sizeof serial.text)));
    }
    return name.isEmpty() ? QString::number(deviceId) : name;
}

}  // namespace

ControllerLinks::ControllerLinks(ControllerStateModel& model, Hooks linkHooks)
    : stateModel(model), hooks(std::move(linkHooks)) {}

ControllerLinks::~ControllerLinks() {
    polledLinks.clear();
    publishLinks();
}

void ControllerLinks::setListedControllers(const QVector<int>& ids) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    searching = true;
    // A controller the search no longer found leaves the program: its link ends in the SDK too,
    // or the heartbeat, the checks and every call for it would go on to its address, which may
    // answer as another controller now. One the search heard answer only from another address
    // is found there, but its link, bound to its old address, ends too: the SDK sends the
    // link-off to where it answered.
    const QList<int> known = listedNames.keys();
    for (const int id : known) {
        if (!sdk->isConnected(id)) {
            continue;
        }
        if (!ids.contains(id)) {
            unlinking.insert(id, EndCause::Search);
        } else if (sdk->answeredElsewhere(id)) {
            unlinking.insert(id, EndCause::AnsweredElsewhere);
        } else {
            continue;
        }
        if (hooks.unlinking) {
            hooks.unlinking(id);
        }
        sdk->SetConnectionOff(id);
    }
    poll(std::nullopt);
    unlinking.clear();
    listed = ids;
    listedNames.clear();
    for (const int id : ids) {
        listedNames.insert(id, controllerName(id));
    }
    poll(std::nullopt);
    searching = false;
    if (!waitingEnded.isEmpty() || !waitingBegun.isEmpty()) {
        tellQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                tellQueued = false;
                tellChanges();
            },
            Qt::QueuedConnection);
    }
}

QString ControllerLinks::name(int deviceId) const {
    const auto it = listedNames.constFind(deviceId);
    return it != listedNames.constEnd() ? *it : stateModel.name(deviceId);
}

ZRQV_ERRCODE ControllerLinks::linkController(int deviceId) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const ZRQV_ERRCODE result = sdk->SetConnectionOn(deviceId);
    if (result == ZRQV_SUCCESS) {
        if (hooks.linked) {
            hooks.linked(deviceId);
        }
        // Its serial number, as it answered the link's request.
        if (listedNames.contains(deviceId)) {
            listedNames.insert(deviceId, controllerName(deviceId));
        }
        // The read refreshes the SDK's cached copy, which the write below starts from; written
        // even when the bit is set already, as the link always did. A selection another thread
        // writes meanwhile stays beside the time stamp.
        if (sdk->GetOutputDataSelection(deviceId, nullptr) == ZRQV_SUCCESS) {
            QThread::msleep(5);
            outputSelectionWrites().write(deviceId, [](std::uint16_t cached) {
                return static_cast<std::uint16_t>(cached | 0x0001);
            });
        }
    }
    poll(std::nullopt);
    return result;
}

ZRQV_ERRCODE ControllerLinks::unlinkController(int deviceId) {
    // What the checks would still do for it is the operator's to end: nothing of them follows
    // and nothing is said of them.
    if (hooks.unlinking) {
        hooks.unlinking(deviceId);
    }
    unlinking.insert(deviceId, EndCause::Operator);
    const ZRQV_ERRCODE result = sdkInstance()->SetConnectionOff(deviceId);
    poll(std::nullopt);
    unlinking.remove(deviceId);
    return result;
}

ZRQV_ERRCODE ControllerLinks::controllerTookNewId(int deviceId, int newId) {
    if (newId == deviceId) {
        return ZRQV_SUCCESS;
    }
    // A listed controller that answered to newId before lost its route to this one: its link
    // ends by the same act.
    const int ids[] = {deviceId, newId};
    for (const int id : ids) {
        if (hooks.unlinking) {
            hooks.unlinking(id);
        }
        unlinking.insert(id, EndCause::Operator);
    }
    const ZRQV_ERRCODE result = sdkInstance()->SetConnectionOff(newId);
    poll(std::nullopt);
    for (const int id : ids) {
        unlinking.remove(id);
    }
    return result;
}

void ControllerLinks::pollLinks() {
    poll(std::nullopt);
}

void ControllerLinks::portClosed() {
    poll(EndCause::Port);
}

void ControllerLinks::poll(std::optional<EndCause> cause) {
    ZRQVProtocolImpl* sdk = sdkInstance();
    QHash<int, QString> linked;
    for (auto it = listedNames.constBegin(); it != listedNames.constEnd(); ++it) {
        if (sdk->isConnected(it.key())) {
            linked.insert(it.key(), it.value());
        }
    }
    // What each linked controller is asked to send, as the SDK's cache holds it: the program's
    // selection writes tell it at once, a read of the whole configuration after a restart here.
    // Known before its link is said to begin.
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it) {
        stateModel.noteSelection(it.key(), sdk->GetDeviceConfig(it.key()).outputDataSelection);
    }
    if (linked != polledLinks) {
        noteLinks(linked, cause);
    }
}

void ControllerLinks::noteLinks(const QHash<int, QString>& linked, std::optional<EndCause> cause) {
    QVector<int> ended;
    QVector<int> begun;
    for (auto it = polledLinks.constBegin(); it != polledLinks.constEnd(); ++it) {
        if (!linked.contains(it.key())) {
            ended.append(it.key());
        }
    }
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it) {
        if (!polledLinks.contains(it.key())) {
            begun.append(it.key());
        }
    }
    std::sort(ended.begin(), ended.end());
    std::sort(begun.begin(), begun.end());
    polledLinks = linked;
    const bool heartbeat = sdkInstance()->GetHeartCheckSwitch();
    for (const int id : qAsConst(ended)) {
        // Nothing but the heartbeat ends a link that neither this class nor the port ended.
        const EndCause why = unlinking.contains(id) ? unlinking.value(id)
                             : cause                ? *cause
                             : heartbeat            ? EndCause::Heartbeat
                                                    : EndCause::Unknown;
        endCauses.insert(id, why);
        if (hooks.ended) {
            hooks.ended(id);
        }
    }
    for (const int id : qAsConst(begun)) {
        endCauses.remove(id);
    }
    publishLinks();
    stateModel.setLinkedControllers(linked);
    // A new name of a linked controller is no change of its link.
    if (ended.isEmpty() && begun.isEmpty()) {
        return;
    }
    waitingEnded += ended;
    waitingBegun += begun;
    tellChanges();
}

void ControllerLinks::tellChanges() {
    if (searching || tellQueued || (waitingEnded.isEmpty() && waitingBegun.isEmpty())) {
        return;
    }
    QVector<int> ended;
    QVector<int> begun;
    ended.swap(waitingEnded);
    begun.swap(waitingBegun);
    std::sort(ended.begin(), ended.end());
    std::sort(begun.begin(), begun.end());
    emit linksChanged(ended, begun);
}

void ControllerLinks::publishLinks() {
    ZRQVDeviceGroup* group = currentDevice();
    QVector<int> ids = polledLinks.keys().toVector();
    std::sort(ids.begin(), ids.end());
    group->deviceIds = ids;
    group->names.clear();
    for (const int id : qAsConst(ids)) {
        group->names.push_back(DeviceName{id, polledLinks.value(id)});
    }
}

int ControllerLinks::currentController() const {
    return currentDevice()->currentDeviceId.load();
}

void ControllerLinks::setCurrentController(int deviceId) {
    currentDevice()->currentDeviceId.store(deviceId);
}

int ControllerLinks::lowestLinkedController() const {
    const QVector<int>& ids = currentDevice()->deviceIds;
    return ids.isEmpty() ? -1 : ids.first();
}

int ControllerLinks::nextCurrentController() const {
    const int current = currentController();
    return current != -1 && polledLinks.contains(current) ? current : lowestLinkedController();
}
