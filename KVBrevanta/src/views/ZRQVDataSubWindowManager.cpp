#include "ZRQVDataSubWindowManager.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "ControllerStateModel.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVDataSubWindow.h"

ZRQVDataSubWindowManager::~ZRQVDataSubWindowManager() {
    for (const QMetaObject::Connection& connection : subscriptions) {
        QObject::disconnect(connection);
    }
    for (const QPointer<ZRQVDataSubWindow>& window : qAsConst(windows)) {
        if (window) {
            QObject::disconnect(window.data(), &ZRQVDataSubWindow::sourceChanged, window.data(),
                                nullptr);
        }
    }
}

void ZRQVDataSubWindowManager::subscribe(ZRQVAcquisitionSession& session) {
    model = &session.states();
    subscriptions.push_back(QObject::connect(&session, &ZRQVAcquisitionSession::deviceBatchReady,
                                             [this](const ZRQVDataBatch& batch) { feed(batch); }));
    subscriptions.push_back(
        QObject::connect(&session, &ZRQVAcquisitionSession::runStarting,
                         [this](ZRQVAcquisitionSession::RunMode mode) {
                             if (mode == ZRQVAcquisitionSession::RunMode::ListedDevices) {
                                 clearCurves();
                             }
                         }));
    subscriptions.push_back(QObject::connect(model.data(), &ControllerStateModel::changed,
                                             [this](int deviceId) { applyState(deviceId); }));
    for (const QPointer<ZRQVDataSubWindow>& window : qAsConst(windows)) {
        if (window) {
            applyState(window.data());
        }
    }
}

void ZRQVDataSubWindowManager::applyState(int deviceId) const {
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (window && window->dataSource().deviceId == deviceId) {
            applyState(window.data());
        }
    }
}

void ZRQVDataSubWindowManager::applyState(ZRQVDataSubWindow* window) const {
    const DataSelectNode source = window->dataSource();
    if (!model || source.deviceId == -1) {
        return;
    }
    window->setSourceState(model->value(source.deviceId, source.dataType),
                           model->isLinked(source.deviceId),
                           model->controller(source.deviceId).name);
}

void ZRQVDataSubWindowManager::add(ZRQVDataSubWindow* window) {
    windows.append(window);
    QObject::connect(window, &ZRQVDataSubWindow::sourceChanged, window,
                     [this, window] { applyState(window); });
    applyState(window);
}

void ZRQVDataSubWindowManager::remove(ZRQVDataSubWindow* window) {
    windows.removeAll(window);
    QObject::disconnect(window, &ZRQVDataSubWindow::sourceChanged, window, nullptr);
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

bool ZRQVDataSubWindowManager::showsController(int deviceId) const {
    return std::any_of(windows.begin(), windows.end(),
                       [deviceId](const QPointer<ZRQVDataSubWindow>& window) {
                           return window && window->dataSource().deviceId == deviceId;
                       });
}

void ZRQVDataSubWindowManager::feed(const ZRQVDataBatch& batch) const {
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
        // What a controller sends while the model holds it not live (unlinked, out of the run)
        // is not shown as its source's; a batch without the channel leaves the model's "no
        // value" in place.
        if (model && !model->isLive(source.deviceId, source.dataType)) {
            continue;
        }
        const QVector<double>& values = batch.column(source.dataType);
        if (values.isEmpty()) {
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
