#pragma once
// The data sub-windows of the measure page that listed devices' batches feed, in creation order.
// A batch goes to every sub-window whose source is its controller and one of its channels; a
// sub-window that is already gone is passed over. GUI thread only: the sub-windows are fed
// there.
//
// The manager also lays the sub-windows out in their MDI area. QMdiArea's own tiling widens the
// top-level window until every tile is as large as the largest sub-window minimum, which pushed
// the main window past the screen; this tiling stays inside the area's viewport and leaves the
// area to scroll where the sub-windows' minimums do not fit.

#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QRect>

#include <vector>

#include "ZRQVDataBatch.h"

class QMdiArea;
class QMdiSubWindow;
class ZRQVAcquisitionSession;
class ZRQVDataSubWindow;

class ZRQVDataSubWindowManager {
  public:
    ZRQVDataSubWindowManager() = default;
    // Ends the subscriptions: the session may outlive the manager.
    ~ZRQVDataSubWindowManager();
    ZRQVDataSubWindowManager(const ZRQVDataSubWindowManager&) = delete;
    ZRQVDataSubWindowManager& operator=(const ZRQVDataSubWindowManager&) = delete;

    // From now on the session's listed-device batches feed the sub-windows, and each new
    // listed-device run clears their curves.
    void subscribe(ZRQVAcquisitionSession& session);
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

    // The area's sub-windows in a grid over its whole viewport, in the area's creation order,
    // row by row; the last row's windows share the full width. As many columns as the viewport
    // has room for at the sub-windows' minimum width (at most the square root of the count,
    // rounded up); rows below their minimum height make the area scroll.
    void tile(QMdiArea* area);
    // True while the area's sub-windows are the ones the last tile() laid out, each still where
    // it put it: a resized area or a new sub-window then tiles again.
    bool isTiled(const QMdiArea* area) const;

  private:
    QList<QPointer<ZRQVDataSubWindow>> windows;
    QList<QPair<QPointer<QMdiSubWindow>, QRect>> tiledPlaces;
    std::vector<QMetaObject::Connection> subscriptions;
};
