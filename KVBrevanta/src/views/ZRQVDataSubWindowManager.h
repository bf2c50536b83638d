#pragma once
// The data sub-windows of the measure page that listed devices' batches feed, in creation order.
// A batch goes to every sub-window whose source is its controller and one of its channels; a
// sub-window that is already gone is passed over. GUI thread only: the sub-windows are fed
// there.

#include <QList>
#include <QPointer>

#include "ZRQVDataBatch.h"

class ZRQVDataSubWindow;

class ZRQVDataSubWindowManager {
  public:
    void add(ZRQVDataSubWindow* window);
    void remove(ZRQVDataSubWindow* window);
    bool contains(ZRQVDataSubWindow* window) const;
    bool isEmpty() const { return windows.isEmpty(); }
    // The sub-windows that still exist, in creation order.
    QList<ZRQVDataSubWindow*> list() const;

    // The batch's channel to each sub-window showing it (the values are shared, not copied).
    void feed(const ZRQVDataBatch& batch) const;
    // A new run: every sub-window's curve starts empty.
    void clearCurves() const;

  private:
    QList<QPointer<ZRQVDataSubWindow>> windows;
};
