#include "ControllerStateModel.h"

#include <algorithm>

ControllerStateModel::ControllerStateModel(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ControllerStateModel::FrameCheck>("ControllerStateModel::FrameCheck");
}

ControllerStateModel::Controller ControllerStateModel::controller(int deviceId) const {
    return controllers.value(deviceId);
}

ControllerStateModel::Value ControllerStateModel::value(int deviceId, int channel) const {
    if (channel < 0 || channel >= kChannels) {
        return Value::None;
    }
    const auto it = controllers.constFind(deviceId);
    if (it == controllers.constEnd()) {
        return Value::None;
    }
    const quint16 bit = static_cast<quint16>(1u << channel);
    if (it->settingUp > 0 || (it->selectedChannels & bit) == 0) {
        return Value::None;
    }
    if ((it->liveChannels & bit) != 0) {
        return Value::Live;
    }
    return (it->heldChannels & bit) != 0 ? Value::Held : Value::None;
}

bool ControllerStateModel::isLinked(int deviceId) const {
    const auto it = controllers.constFind(deviceId);
    return it != controllers.constEnd() && it->linked;
}

QString ControllerStateModel::name(int deviceId) const {
    const auto it = controllers.constFind(deviceId);
    return it == controllers.constEnd() || it->name.isEmpty() ? QString::number(deviceId)
                                                              : it->name;
}

QVector<int> ControllerStateModel::linkedControllers() const {
    QVector<int> ids;
    for (auto it = controllers.constBegin(); it != controllers.constEnd(); ++it) {
        if (it->linked) {
            ids.append(it.key());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void ControllerStateModel::setLinkedControllers(const QHash<int, QString>& linked) {
    // Those that leave first: a log line about a lost controller comes before one about a new one.
    const QList<int> known = controllers.keys();
    for (const int id : known) {
        Controller next = controllers.value(id);
        if (!next.linked || linked.contains(id)) {
            continue;
        }
        next.linked = false;
        next.liveChannels = 0;
        next.silentChannels = 0;
        next.heldChannels = 0;
        next.quiet = Quiet::Unlinked;
        // A new link is judged afresh, and said afresh.
        next.check = FrameCheck::Unknown;
        next.checksSaid = 0;
        update(id, next);
    }
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it) {
        Controller next = controllers.value(it.key());
        if (next.linked && next.name == it.value()) {
            continue;
        }
        if (!next.linked) {
            next.linked = true;
            next.check = FrameCheck::Unknown;
            // Linked anew, it has not streamed in the run that is on: a run keeps the controllers
            // it started with, switched on by its start.
            next.quiet = next.inRun ? Quiet::Silent : Quiet::NotRun;
        }
        next.name = it.value();
        update(it.key(), next);
    }
}

void ControllerStateModel::runStarted(const QVector<int>& deviceIds) {
    const QList<int> known = controllers.keys();
    for (const int id : known) {
        if (deviceIds.contains(id)) {
            continue;
        }
        Controller next = controllers.value(id);
        next.inRun = false;
        next.liveChannels = 0;
        next.silentChannels = 0;
        next.heldChannels = 0;
        if (next.linked) {
            next.quiet = Quiet::NotRun;
        }
        update(id, next);
    }
    for (const int id : deviceIds) {
        if (id == -1) {
            continue;
        }
        Controller next = controllers.value(id);
        next.inRun = true;
        next.liveChannels = 0;
        next.silentChannels = 0;
        next.heldChannels = 0;
        next.quiet = next.linked ? Quiet::None : Quiet::Unlinked;
        update(id, next);
    }
}

void ControllerStateModel::runStopped(bool byOperator) {
    const QList<int> known = controllers.keys();
    for (const int id : known) {
        Controller next = controllers.value(id);
        if (!next.inRun) {
            continue;
        }
        next.inRun = false;
        next.heldChannels = byOperator ? next.liveChannels : 0;
        next.liveChannels = 0;
        next.silentChannels = 0;
        if (next.linked) {
            next.quiet = byOperator ? Quiet::Stopped : Quiet::RunEnded;
        }
        update(id, next);
    }
}

void ControllerStateModel::noteBatch(int deviceId, quint16 batchChannels) {
    const auto it = controllers.constFind(deviceId);
    // What a controller sends outside its run, or after its link ended, is not its value now;
    // nor is a channel it was asked not to send any more (a batch read before the change).
    if (it == controllers.constEnd() || !it->linked || !it->inRun) {
        return;
    }
    const quint16 channels = static_cast<quint16>(batchChannels & it->selectedChannels);
    if (channels == 0) {
        return;
    }
    // The common case, channels that come already: nothing to say.
    if ((it->liveChannels & channels) == channels && it->quiet == Quiet::None) {
        return;
    }
    Controller next = *it;
    const quint16 back = static_cast<quint16>(next.silentChannels & channels);
    next.liveChannels |= channels;
    next.silentChannels &= static_cast<quint16>(~channels);
    next.quiet = Quiet::None;
    update(deviceId, next);
    if (back != 0) {
        emit channelsBack(deviceId, back);
    }
}

void ControllerStateModel::noteSilent(int deviceId) {
    const auto it = controllers.constFind(deviceId);
    if (it == controllers.constEnd() || !it->inRun || !it->linked) {
        return;
    }
    Controller next = *it;
    next.liveChannels = 0;
    next.quiet = Quiet::Silent;
    update(deviceId, next);
}

void ControllerStateModel::noteChannelsSilent(int deviceId, quint16 channels) {
    const auto it = controllers.constFind(deviceId);
    if (it == controllers.constEnd() || !it->inRun || !it->linked) {
        return;
    }
    // A channel the controller is no longer asked to send has not stopped: the operator took it.
    const quint16 stopped =
        static_cast<quint16>(it->liveChannels & channels & it->selectedChannels);
    if (stopped == 0) {
        return;
    }
    Controller next = *it;
    next.liveChannels &= static_cast<quint16>(~stopped);
    next.silentChannels |= stopped;
    update(deviceId, next);
    emit channelsStopped(deviceId, stopped);
}

void ControllerStateModel::noteRestarted(int deviceId) {
    controllers[deviceId].restarts += 1;
    emit restarted(deviceId);
}

void ControllerStateModel::noteSettingUp(int deviceId) {
    Controller next = controllers.value(deviceId);
    next.settingUp += 1;
    // What came before the check was measured with what the check may find gone.
    next.liveChannels = 0;
    update(deviceId, next);
}

void ControllerStateModel::noteSetUp(int deviceId) {
    const auto it = controllers.constFind(deviceId);
    if (it == controllers.constEnd() || it->settingUp == 0) {
        return;
    }
    Controller next = *it;
    next.settingUp -= 1;
    if (next.settingUp == 0) {
        // The batches shown meanwhile were measured before the set-up was confirmed: the values
        // shown are those that come from now on.
        next.liveChannels = 0;
    }
    update(deviceId, next);
}

void ControllerStateModel::noteAllSetUp() {
    const QList<int> known = controllers.keys();
    for (const int id : known) {
        Controller next = controllers.value(id);
        if (next.settingUp == 0) {
            continue;
        }
        next.settingUp = 0;
        next.liveChannels = 0;
        update(id, next);
    }
}

void ControllerStateModel::noteFrameCheck(int deviceId, FrameCheck check) {
    Controller& entry = controllers[deviceId];
    if (entry.check == check) {
        return;
    }
    entry.check = check;
    const auto bit = [](FrameCheck judged) {
        return static_cast<quint8>(1u << static_cast<unsigned>(judged));
    };
    switch (check) {
        case FrameCheck::Unknown:
            return;
        case FrameCheck::Unchecked:
            // Once per link: a search judges the frames again, and the same judgement is no news.
            if ((entry.checksSaid & bit(check)) != 0) {
                return;
            }
            entry.checksSaid |= bit(check);
            break;
        case FrameCheck::Failing:
            entry.checksSaid |= bit(check);
            break;
        case FrameCheck::Checked:
            // News only after the frames were said to fail: their check holds again.
            if ((entry.checksSaid & bit(FrameCheck::Failing)) == 0) {
                return;
            }
            entry.checksSaid &= static_cast<quint8>(~bit(FrameCheck::Failing));
            break;
    }
    emit frameCheckJudged(deviceId, check);
}

void ControllerStateModel::noteSelection(int deviceId, quint16 channels) {
    Controller next = controllers.value(deviceId);
    if (next.selectedChannels == channels) {
        return;
    }
    next.selectedChannels = channels;
    next.liveChannels &= channels;
    next.silentChannels &= channels;
    update(deviceId, next);
}

void ControllerStateModel::update(int deviceId, const Controller& next) {
    const Controller before = controllers.value(deviceId);
    controllers.insert(deviceId, next);
    const bool relinked = before.linked != next.linked;
    if (relinked || before.name != next.name || before.quiet != next.quiet ||
        before.liveChannels != next.liveChannels || before.heldChannels != next.heldChannels ||
        before.silentChannels != next.silentChannels || before.inRun != next.inRun ||
        before.selectedChannels != next.selectedChannels ||
        (before.settingUp > 0) != (next.settingUp > 0)) {
        emit changed(deviceId);
    }
    if (relinked) {
        emit linkChanged(deviceId, next.linked);
    }
}
