#pragma once
// The data sub-windows of the measure page that listed devices' batches feed, in creation order.
// A batch goes to every sub-window whose source is its controller and one of its channels; a
// sub-window that is already gone is passed over. GUI thread only: the sub-windows are fed
// there.
//
// Whether a source's controller is still there: once told how to look (watchLinks), the manager
// looks every kLinkCheckMs at the controllers linked and listed now, tells each sub-window
// whether its controller is among them, feeds none whose controller is not, and reports each
// controller that left them while a sub-window showed it. A controller that stays linked but
// stops streaming during a run is named by the session (samplesStopped), and one whose batches
// come without a sub-window's channel no longer streams it: such sub-windows show no value until
// their samples come again.
//
// The manager also lays the sub-windows out in their MDI area. QMdiArea's own tiling widens the
// top-level window until every tile is as large as the largest sub-window minimum, which pushed
// the main window past the screen; this tiling stays inside the area's viewport and leaves the
// area to scroll where the sub-windows' minimums do not fit.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

#include "ZRQVDataBatch.h"

class QMdiArea;
class QMdiSubWindow;
class ZRQVAcquisitionSession;
class ZRQVDataSubWindow;

class ZRQVDataSubWindowManager {
  public:
    // A controller that leaves the linked ones is noticed within this much.
    static constexpr int kLinkCheckMs = 250;
    // The controllers linked and listed now, with the names they are listed under.
    using LinkedDevices = QHash<int, QString>;

    ZRQVDataSubWindowManager() = default;
    // Ends the subscriptions: the session may outlive the manager.
    ~ZRQVDataSubWindowManager();
    ZRQVDataSubWindowManager(const ZRQVDataSubWindowManager&) = delete;
    ZRQVDataSubWindowManager& operator=(const ZRQVDataSubWindowManager&) = delete;

    // From now on the session's listed-device batches feed the sub-windows, each new
    // listed-device run clears their curves, and a controller whose samples stopped leaves its
    // sub-windows without a value.
    void subscribe(ZRQVAcquisitionSession& session);
    // From now on linkedDevices tells which controllers are there (asked now and every
    // kLinkCheckMs); sourceUnlinked hears of each controller that left them while a sub-window
    // showed it, with the name it had.
    void watchLinks(std::function<LinkedDevices()> linkedDevices,
                    std::function<void(int deviceId, const QString& name)> sourceUnlinked);
    // Looks at the linked controllers now.
    void checkLinks();
    void add(ZRQVDataSubWindow* window);
    void remove(ZRQVDataSubWindow* window);
    bool contains(ZRQVDataSubWindow* window) const;
    bool isEmpty() const { return windows.isEmpty(); }
    // The sub-windows that still exist, in creation order.
    QList<ZRQVDataSubWindow*> list() const;

    // The batch's channel to each sub-window showing it (the values are shared, not copied); a
    // batch without that channel leaves the sub-window without a value.
    void feed(const ZRQVDataBatch& batch) const;
    // A new run: every sub-window's curve starts empty.
    void clearCurves() const;
    // The controller's samples stopped coming: its sub-windows show no value.
    void showDataStopped(int deviceId) const;

    // The area's sub-windows in a grid over its whole viewport, in the area's creation order,
    // row by row; the last row's windows share the full width. Where the sub-windows fit at their
    // minimum size, all of them are on the screen: as square a grid as the width allows (at most
    // the square root of the count, rounded up, columns), else another grid that fits. Where not,
    // the area scrolls, from its start: as many columns as fit beside the vertical bar, rows as
    // tall as a whole number of them fills the viewport.
    void tile(QMdiArea* area);
    // True while the area's sub-windows are the ones the last tile() laid out, each still where
    // it put it: a resized area or a new sub-window then tiles again.
    bool isTiled(const QMdiArea* area) const;

  private:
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

    // Tells the sub-window whether its source's controller is linked.
    void applyLink(ZRQVDataSubWindow* window) const;

    QList<QPointer<ZRQVDataSubWindow>> windows;
    std::function<LinkedDevices()> linkedDevices;
    std::function<void(int, const QString&)> sourceUnlinked;
    // As looked at last; none until links are watched (every sub-window is fed then).
    std::optional<LinkedDevices> linked;
    QTimer linkTimer;
    QList<QPair<QPointer<QMdiSubWindow>, QRect>> tiledPlaces;
    std::vector<QMetaObject::Connection> subscriptions;
};
