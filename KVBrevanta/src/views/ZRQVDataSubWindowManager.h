#pragma once
// The data sub-windows of the measure page that listed devices' batches feed, in creation order.
// A batch goes to every sub-window whose source is its controller and one of its channels; a
// sub-window that is already gone is passed over. GUI thread only: the sub-windows are fed
// there.
//
// What a sub-window shows of its source is what the controller-state model says of the
// source's controller and channel: once subscribed, the manager passes the model's judgement on to
// every sub-window whenever it changes (or the sub-window's source does), and feeds a sub-window
// only the batches of a channel the model holds live. A controller that is unlinked, fell silent,
// no longer streams the channel, or whose run ended for any cause but the operator's stop leaves
// its sub-windows showing "NoData" and the no-data note; the operator's stop holds their values.
//
// The manager also lays the sub-windows out in their MDI area. QMdiArea's own tiling widens the
// top-level window until every tile is as large as the largest sub-window minimum, which pushed
// the main window past the screen; this tiling stays inside the area's viewport and leaves the
// area to scroll where the sub-windows' minimums do not fit. While the tiles stand, the vertical
// bar's arrows, keys and the mouse wheel move by whole rows (QMdiArea sets the bar's step to a
// twentieth of its contents, a wheel notch three of those, and both leave rows cut at the edges).

#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>

#include <memory>
#include <vector>

#include "ZRQVDataBatch.h"

class ControllerStateModel;
class QMdiArea;
class QMdiSubWindow;
class ZRQVAcquisitionSession;
class ZRQVDataSubWindow;

class ZRQVDataSubWindowManager {
  public:
    ZRQVDataSubWindowManager();
    // Ends the subscriptions: the session may outlive the manager.
    ~ZRQVDataSubWindowManager();
    ZRQVDataSubWindowManager(const ZRQVDataSubWindowManager&) = delete;
    ZRQVDataSubWindowManager& operator=(const ZRQVDataSubWindowManager&) = delete;

    // From now on the session's listed-device batches feed the sub-windows, each new
    // listed-device run clears their curves, and the session's controller-state model decides
    // what each sub-window shows of its source.
    void subscribe(ZRQVAcquisitionSession& session);
    void add(ZRQVDataSubWindow* window);
    void remove(ZRQVDataSubWindow* window);
    bool contains(ZRQVDataSubWindow* window) const;
    bool isEmpty() const { return windows.isEmpty(); }
    // The sub-windows that still exist, in creation order.
    QList<ZRQVDataSubWindow*> list() const;

    // The batch's channel to each sub-window showing it (the values are shared, not copied),
    // while the model holds that channel of the controller live.
    void feed(const ZRQVDataBatch& batch) const;
    // A new run: every sub-window's curve starts empty.
    void clearCurves() const;
    // Whether a sub-window shows one of the controller's channels.
    bool showsController(int deviceId) const;

    // The area's sub-windows in a grid over its whole viewport, in the area's creation order,
    // row by row; the last row's windows share the full width. Where the sub-windows fit at their
    // minimum size, all of them are on the screen: as square a grid as the width allows (at most
    // the square root of the count, rounded up, columns), else another grid that fits. Where not,
    // the area scrolls, from its start: as many columns as fit beside the vertical bar, rows as
    // tall as a whole number of them fills the viewport; a step of the vertical bar (arrow, key,
    // wheel notch) is then one row, a page as many rows as the viewport holds.
    void tile(QMdiArea* area);
    // True while the area's sub-windows are the ones the last tile() laid out, each still where
    // it put it in the area's contents (scrolled or not): a resized area or a new sub-window then
    // tiles again.
    bool isTiled(const QMdiArea* area) const;

  private:
    // Tells the sub-window what the model says of its source.
    void applyState(ZRQVDataSubWindow* window) const;
    void applyState(int deviceId) const;

    // Where tile() puts the rows: rows over width x rows * pageHeight / pageRows, pageRows of
    // them in the viewport at a time.
    struct TileGrid {
        int columns = 1;
        int rows = 1;
        int width = 0;
        int pageHeight = 0;
        int pageRows = 1;
        int top(int row) const { return pageHeight * row / pageRows; }
    };
    // The grid for count sub-windows of at least the size least in a viewport of the size room
    // without scroll bars, bars being the width of the vertical and the height of the horizontal
    // bar.
    static TileGrid tileGrid(int count, QSize least, QSize room, QSize bars);

    // Moves the vertical bar of the tiled area by whole rows; an event filter on that bar, which
    // every wheel turn over the area reaches.
    class RowScroll;
    // Where the vertical bar of the tiled area stands at the row boundaries: the scroll values
    // that show whole rows, ascending; empty while it does not scroll by rows (the area not
    // tiled as the last tile() left it, or all of its rows in view).
    QVector<int> rowStops(const QMdiArea* area) const;

    QList<QPointer<ZRQVDataSubWindow>> windows;
    // The session's model; none before subscribe (every sub-window is fed then).
    QPointer<ControllerStateModel> model;
    // The sub-windows of the last tile() with their places, in the area's contents (at the
    // bars' start), and the rows it made.
    QList<QPair<QPointer<QMdiSubWindow>, QRect>> tiledPlaces;
    TileGrid tiledGrid;
    std::unique_ptr<RowScroll> rowScroll;
    std::vector<QMetaObject::Connection> subscriptions;
};
