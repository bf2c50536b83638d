#include "ZRQVDataSubWindowManager.h"

#include "ZRQVDataSubWindow.h"

void ZRQVDataSubWindowManager::add(ZRQVDataSubWindow* window) {
    windows.append(window);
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
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (!window) {
            continue;
        }
        const DataSelectNode source = window->dataSource();
        if (source.deviceId != batch.deviceId || source.dataType < 0 ||
            source.dataType >= ZRQVDataBatch::kChannels) {
            continue;
        }
        window->onReceiveData(batch.column(source.dataType), batch.node);
    }
}

void ZRQVDataSubWindowManager::clearCurves() const {
    for (const QPointer<ZRQVDataSubWindow>& window : windows) {
        if (window) {
            window->clearCurves();
        }
    }
}
