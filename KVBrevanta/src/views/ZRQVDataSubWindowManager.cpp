#include "ZRQVDataSubWindowManager.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

#include "ControllerStateModel.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVDataSubWindow.h"

class ZRQVDataSubWindowManager::RowScroll : public QObject {
  public:
    RowScroll(const ZRQVDataSubWindowManager& manager, QMdiArea* area)
        : manager(manager), area(area), bar(area->verticalScrollBar()) {
        // QAbstractScrollArea hands every vertical wheel turn over its viewport to this bar,
        // also one over a sub-window that does not take it itself.
        bar->installEventFilter(this);
        QObject::connect(bar, &QAbstractSlider::actionTriggered, this,
                         [this](int action) { onAction(action); });
    }

    bool watches(const QMdiArea* other) const { return area == other; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar && event->type() == QEvent::Wheel) {
            return onWheel(static_cast<QWheelEvent*>(event));
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // The stop the given number of rows away from value (down when positive): counted from the
    // last stop at or above value going down, from the first at or below it going up, so a bar
    // left between two stops (by a drag) lands on the next one either way.
    static int stopAfter(const QVector<int>& stops, int value, int rows) {
        const int last = static_cast<int>(stops.size()) - 1;
        int from = 0;
        if (rows > 0) {
            from = static_cast<int>(std::upper_bound(stops.begin(), stops.end(), value) -
                                    stops.begin()) -
                   1;
        } else {
            from = static_cast<int>(std::lower_bound(stops.begin(), stops.end(), value) -
                                    stops.begin());
        }
        return stops[std::clamp(from + rows, 0, last)];
    }

    // Arrows, keys and the trough: the bar has moved its slider by its own step and not yet
    // taken the value, which may be set in its place here.
    void onAction(int action) {
        if (!bar || bar->isSliderDown()) {
            return;  // a drag goes where the hand takes it
        }
        const QVector<int> stops = manager.rowStops(area);
        if (stops.isEmpty()) {
            return;
        }
        const int page = manager.tiledGrid.pageRows;
        int rows = 0;
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                rows = 1;
                break;
            case QAbstractSlider::SliderSingleStepSub:
                rows = -1;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                rows = page;
                break;
            case QAbstractSlider::SliderPageStepSub:
                rows = -page;
                break;
            default:
                return;
        }
        bar->setSliderPosition(stopAfter(stops, bar->value(), rows));
    }

    // A notch (120 eighths of a degree) is one row, with Ctrl or Shift one page, as the bar
    // itself pages then. Finer wheels add up to a notch. The turn's sense is the bar's own.
    bool onWheel(QWheelEvent* wheel) {
        const QVector<int> stops = manager.rowStops(area);
        int delta = wheel->angleDelta().y();
        if (stops.isEmpty() || delta == 0) {
            turned = 0;
            return false;
        }
        if (wheel->inverted()) {
            delta = -delta;
        }
        if (turned != 0 && (turned > 0) != (delta > 0)) {
            turned = 0;
        }
        turned += delta;
        constexpr int kNotch = 120;
        const int notches = turned / kNotch;
        turned -= notches * kNotch;
        if (notches == 0) {
            wheel->accept();
            return true;
        }
        const bool pages = (wheel->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
        // Turned away from the operator (positive), the view goes up.
        const int rows = -notches * (pages ? manager.tiledGrid.pageRows : 1);
        const int target = stopAfter(stops, bar->value(), rows);
        if (target == bar->value()) {
            turned = 0;
            return false;  // at the end: the turn goes on to whoever else takes it
        }
        bar->setValue(target);
        wheel->accept();
        return true;
    }

    const ZRQVDataSubWindowManager& manager;
    QPointer<QMdiArea> area;
    QPointer<QScrollBar> bar;
    int turned = 0;  // eighths of a degree short of a notch, in the last turn's sense
};

ZRQVDataSubWindowManager::ZRQVDataSubWindowManager() = default;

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
    QScrollBar* vertical = area->verticalScrollBar();
    QScrollBar* horizontal = area->horizontalScrollBar();
    // The area counts its scroll range from where the sub-windows lie and where the bars stand:
    // tiles laid out under a scrolled bar would leave the range reaching into empty space on one
    // side and short of the last row on the other.
    vertical->setValue(0);
    horizontal->setValue(0);
    // The viewport without scroll bars.
    const QRect viewport = area->viewport()->rect();
    const QSize room(viewport.width() + (vertical->isVisible() ? vertical->width() : 0),
                     viewport.height() + (horizontal->isVisible() ? horizontal->height() : 0));
    const QSize bars(vertical->sizeHint().width(), horizontal->sizeHint().height());
    const TileGrid grid = tileGrid(count, least, room, bars);

    for (int i = 0; i < count; ++i) {
        const int row = i / grid.columns;
        // The last row may hold fewer windows: they share the whole width.
        const int inRow = row == grid.rows - 1 ? count - row * grid.columns : grid.columns;
        const int column = i % grid.columns;
        const int left = grid.width * column / inRow;
        const int right = grid.width * (column + 1) / inRow;
        const int top = grid.top(row);
        const int bottom = grid.top(row + 1);
        frames[i]->setGeometry(QRect(left, top, right - left, bottom - top));
        tiledPlaces.append(qMakePair(QPointer<QMdiSubWindow>(frames[i]), frames[i]->geometry()));
    }
    tiledGrid = grid;
    if (!rowScroll || !rowScroll->watches(area)) {
        rowScroll = std::make_unique<RowScroll>(*this, area);
    }
}

ZRQVDataSubWindowManager::TileGrid ZRQVDataSubWindowManager::tileGrid(int count, QSize least,
                                                                      QSize room, QSize bars) {
    const auto rowsOf = [count](int columns) { return (count + columns - 1) / columns; };
    const auto widthFits = [&](int columns, int width) { return width / columns >= least.width(); };
    const auto fits = [&](int columns) {
        return widthFits(columns, room.width()) &&
               room.height() / rowsOf(columns) >= least.height();
    };
    const auto whole = [&](int columns) {
        return TileGrid{columns, rowsOf(columns), room.width(), room.height(), rowsOf(columns)};
    };
    // As square a grid as the width allows; else, where that leaves rows below their minimum,
    // any grid that keeps every sub-window whole on the screen, the widest tiles first.
    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    while (columns > 1 && !widthFits(columns, room.width())) {
        --columns;
    }
    if (fits(columns)) {
        return whole(columns);
    }
    for (int more = columns + 1; more <= count; ++more) {
        if (fits(more)) {
            return whole(more);
        }
    }
    // Not all of them fit: the area scrolls, downwards where the columns fit beside the vertical
    // bar. The rows are as tall as a whole number of them fills the viewport, so none is cut at
    // either end of the scroll.
    TileGrid grid;
    grid.width = room.width() - bars.width();
    grid.columns = columns;
    while (grid.columns > 1 && !widthFits(grid.columns, grid.width)) {
        --grid.columns;
    }
    int shownHeight = room.height();
    if (!widthFits(grid.columns, grid.width)) {
        grid.width = least.width();
        shownHeight -= bars.height();
    }
    grid.rows = rowsOf(grid.columns);
    grid.pageHeight = std::max(shownHeight, least.height());
    grid.pageRows = std::max(1, std::min(grid.rows, grid.pageHeight / least.height()));
    return grid;
}

bool ZRQVDataSubWindowManager::isTiled(const QMdiArea* area) const {
    const QList<QMdiSubWindow*> frames = area->subWindowList();
    if (tiledPlaces.isEmpty() || frames.size() != tiledPlaces.size()) {
        return false;
    }
    // The area scrolls by moving its sub-windows: their places in its contents are where they
    // are now plus how far the bars stand from their start.
    const QPoint scrolled(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    for (const QPair<QPointer<QMdiSubWindow>, QRect>& entry : tiledPlaces) {
        const QMdiSubWindow* frame = entry.first.data();
        if (frame == nullptr || !frames.contains(entry.first.data()) ||
            frame->geometry().translated(scrolled) != entry.second) {
            return false;
        }
    }
    return true;
}

QVector<int> ZRQVDataSubWindowManager::rowStops(const QMdiArea* area) const {
    const QScrollBar* bar = area->verticalScrollBar();
    if (bar->maximum() <= 0 || tiledGrid.rows <= tiledGrid.pageRows || !isTiled(area)) {
        return {};
    }
    // The last stop is the bar's end, where the last row's bottom meets the viewport's: the
    // tiles fill the viewport exactly, unless even one row is taller than it.
    QVector<int> stops;
    for (int row = 0; row < tiledGrid.rows && tiledGrid.top(row) < bar->maximum(); ++row) {
        stops.append(tiledGrid.top(row));
    }
    stops.append(bar->maximum());
    return stops;
}
