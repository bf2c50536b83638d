#include "ZRQVDataSubWindowManager.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <cmath>
#include <optional>
#include <utility>

#include "ZRQVAcquisitionSession.h"
#include "ZRQVDataSubWindow.h"

ZRQVDataSubWindowManager::~ZRQVDataSubWindowManager() {
    for (const QMetaObject::Connection& connection : subscriptions) {
        QObject::disconnect(connection);
    }
}

void ZRQVDataSubWindowManager::subscribe(ZRQVAcquisitionSession& session) {
    subscriptions.push_back(QObject::connect(&session, &ZRQVAcquisitionSession::deviceBatchReady,
                                             [this](const ZRQVDataBatch& batch) { feed(batch); }));
    subscriptions.push_back(QObject::connect(&session, &ZRQVAcquisitionSession::samplesStopped,
                                             [this](int deviceId) { showDataStopped(deviceId); }));
    subscriptions.push_back(
        QObject::connect(&session, &ZRQVAcquisitionSession::runStarting,
                         [this](ZRQVAcquisitionSession::RunMode mode) {
                             if (mode == ZRQVAcquisitionSession::RunMode::ListedDevices) {
                                 clearCurves();
                             }
                         }));
}

void ZRQVDataSubWindowManager::watchLinks(
    std::function<LinkedDevices()> devices,
    std::function<void(int deviceId, const QString& name)> unlinked) {
    linkedDevices = std::move(devices);
    sourceUnlinked = std::move(unlinked);
    linkTimer.setInterval(kLinkCheckMs);
    QObject::disconnect(&linkTimer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(&linkTimer, &QTimer::timeout, [this] { checkLinks(); });
    linkTimer.start();
    checkLinks();
}

void ZRQVDataSubWindowManager::checkLinks() {
    if (!linkedDevices) {
        return;
    }
    const LinkedDevices now = linkedDevices();
    const std::optional<LinkedDevices> before = std::exchange(linked, now);
    QList<int> left;
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (!window) {
            continue;
        }
        applyLink(window.data());
        const int deviceId = window->dataSource().deviceId;
        if (before && before->contains(deviceId) && !now.contains(deviceId) &&
            !left.contains(deviceId)) {
            left.append(deviceId);
        }
    }
    if (sourceUnlinked) {
        for (const int deviceId : qAsConst(left)) {
            sourceUnlinked(deviceId, before->value(deviceId));
        }
    }
}

void ZRQVDataSubWindowManager::applyLink(ZRQVDataSubWindow* window) const {
    const int deviceId = window->dataSource().deviceId;
    if (!linked || deviceId == -1) {
        return;
    }
    const auto entry = linked->constFind(deviceId);
    if (entry != linked->constEnd()) {
        window->setSourceLinked(true, entry.value());
    } else {
        window->setSourceLinked(false);
    }
}

void ZRQVDataSubWindowManager::add(ZRQVDataSubWindow* window) {
    windows.append(window);
    applyLink(window);
}

void ZRQVDataSubWindowManager::remove(ZRQVDataSubWindow* window) {
    windows.removeAll(window);
}

bool ZRQVDataSubWindowManager::contains(ZRQVDataSubWindow* window) const {
    return windows.contains(window);
}

QList<ZRQVDataSubWindow*> ZRQVDataSubWindowManager::list() const {
    QList<ZRQVDataSubWindow*> alive;
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (window) {
            alive.append(window.data());
        }
    }
    return alive;
}

void ZRQVDataSubWindowManager::feed(const ZRQVDataBatch& batch) const {
    // A batch of no rows says nothing about any channel; one with rows and an empty column says
    // that its controller no longer streams that channel.
    if (batch.rowCount() == 0) {
        return;
    }
    std::optional<KVTimeAxisTicker::BatchTimes> times;  // read once, for the first window
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (!window) {
            continue;
        }
        const DataSelectNode source = window->dataSource();
        if (source.deviceId != batch.deviceId || source.dataType < 0 ||
            source.dataType >= ZRQVDataBatch::kChannels) {
            continue;
        }
        // What a controller no longer linked still sends is not shown as its source's.
        if (linked && !linked->contains(source.deviceId)) {
            continue;
        }
        const QVector<double>& values = batch.column(source.dataType);
        if (values.isEmpty()) {
            window->showDataStopped();
            continue;
        }
        if (!times) {
            times = KVTimeAxisTicker::timesOf(batch);
        }
        window->onReceiveData(values, *times);
    }
}

void ZRQVDataSubWindowManager::clearCurves() const {
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (window) {
            window->clearCurves();
        }
    }
}

void ZRQVDataSubWindowManager::showDataStopped(int deviceId) const {
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (window && window->dataSource().deviceId == deviceId) {
            window->showDataStopped();
        }
    }
}

void ZRQVDataSubWindowManager::tile(QMdiArea* area) {
    tiledPlaces.clear();
    QList<QMdiSubWindow*> frames;
    for (QMdiSubWindow* frame : area->subWindowList(QMdiArea::CreationOrder)) {
        if (frame->isVisible() && !frame->isMinimized()) {
            frames.append(frame);
        }
    }
    const int count = static_cast<int>(frames.size());
    if (count == 0) {
        return;
    }
    QSize least(0, 0);
    for (QMdiSubWindow* frame : qAsConst(frames)) {
        if (frame->isMaximized()) {
            frame->showNormal();
        }
        least = least.expandedTo(frame->minimumSizeHint()).expandedTo(frame->minimumSize());
    }
    // The viewport without scroll bars, less the ones the tiles will need: tiles narrower or
    // lower than a sub-window's minimum would make it overlap its neighbour.
    QScrollBar* vertical = area->verticalScrollBar();
    QScrollBar* horizontal = area->horizontalScrollBar();
    const QRect viewport = area->viewport()->rect();
    int width = viewport.width() + (vertical->isVisible() ? vertical->width() : 0);
    int height = viewport.height() + (horizontal->isVisible() ? horizontal->height() : 0);
    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    while (columns > 1 && width / columns < least.width()) {
        --columns;
    }
    const int rows = (count + columns - 1) / columns;
    if (height / rows < least.height()) {
        width -= vertical->sizeHint().width();
        height = rows * least.height();
    }
    if (width / columns < least.width()) {
        height -= horizontal->sizeHint().height();
        width = columns * least.width();
    }

    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        // The last row may hold fewer windows: they share the whole width.
        const int inRow = row == rows - 1 ? count - row * columns : columns;
        const int column = i % columns;
        const int left = width * column / inRow;
        const int right = width * (column + 1) / inRow;
        const int top = height * row / rows;
        const int bottom = height * (row + 1) / rows;
        const QRect place(left, top, right - left, bottom - top);
        frames[i]->setGeometry(place);
        tiledPlaces.append(qMakePair(QPointer<QMdiSubWindow>(frames[i]), frames[i]->geometry()));
    }
}

bool ZRQVDataSubWindowManager::isTiled(const QMdiArea* area) const {
    const QList<QMdiSubWindow*> frames = area->subWindowList();
    if (tiledPlaces.isEmpty() || frames.size() != tiledPlaces.size()) {
        return false;
    }
    for (const QPair<QPointer<QMdiSubWindow>, QRect>& entry : tiledPlaces) {
        const QMdiSubWindow* frame = entry.first.data();
        if (frame == nullptr || !frames.contains(entry.first.data()) ||
            frame->geometry() != entry.second) {
            return false;
        }
    }
    return true;
}
