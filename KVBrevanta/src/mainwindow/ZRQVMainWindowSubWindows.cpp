// The data sub-windows of the measure page: creation, indices, sources kept across runs.
//
// Each open sub-window owns an index 1..8; the slot of an index outlives its windows and keeps
// the source the last window with that index showed, for the next window with it and for the
// next run. The list, the indices and the slots live on the GUI thread, which alone feeds the
// sub-windows.

#include <QDebug>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>

#include "KVPrecisionDlg.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"
#include "ui_ZRQVMainWindow.h"

namespace {

// Bounds the index pool, the slots and the restore and save loops alike, so the settings hold the
// groups window1 to window8.
constexpr int kMaxSubWindows = 8;
const QString kSourceSettingsName = QStringLiteral("cfg/dataSubWindowSource.ini");

// The range check comes first because a slot without a source carries channel -1, which must not
// reach the shift. With a mask of 0x000C, bits 2 and 3 are set: channel 3 tests 0x0008 and gives
// true, channel 4 tests 0x0010 and gives false.
bool outputsChannel(int deviceId, int channel) {
    if (channel < 0 || channel > 15) {
        return false;
    }
    const quint16 mask = sdkInstance()->GetDeviceConfig(deviceId).outputDataSelection;
    return (mask & (1u << channel)) != 0;
}

// Calls back once the events of the moment are done after its watched widget was resized: the
// tiled sub-windows follow the area's size, once per burst of resizes.
class ResizeFollower : public QObject {
  public:
    // The watched widget is the parent, so the follower dies with it, and a call still queued on
    // the timer is dropped because the follower is the timer's context object.
    ResizeFollower(QWidget* watched, std::function<void()> follow)
        : QObject(watched), follow(std::move(follow)) {
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && !queued) {
            queued = true;
            QTimer::singleShot(0, this, [this] {
                // Cleared before the call, so that a resize caused by follow() itself can queue
                // one more pass.
                queued = false;
                follow();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> follow;
    bool queued = false;
};

}  // namespace

// The order in which pickSubWindowSource tries the channels of a controller. Each channel from 0
// to 13 appears once; sample number (1) and timestamp (0) come last, so they are chosen only when
// nothing else is left.
const QVector<int> ZRQVMainWindow::preferredSubWindowChannels = {2,  3, 4, 8,  9, 10, 11,
                                                                 13, 5, 6, 12, 7, 1,  0};

// Puts an empty slot under each index, so it has to run before restoreSubWindowSources: afterwards
// it would wipe the sources just loaded.
void ZRQVMainWindow::initSubWindowSlots() {
    subWindowIndexPool.clear();
    subWindowSlots.clear();
    for (int index = 1; index <= kMaxSubWindows; ++index) {
        subWindowIndexPool.push_back(index);
        // std::greater turns the heap upside down, with the smallest free index at the front. If 3
        // and 5 are free, the next sub-window gets 3. Each push or pop on the pool must use the
        // same comparison.
        std::push_heap(subWindowIndexPool.begin(), subWindowIndexPool.end(), std::greater<int>());
        subWindowSlots.insert(index, SubWindowSlot{});
    }
}

void ZRQVMainWindow::onNewSubWindow() {
    QMdiArea* area = ui->m_pMdiAreaMeasure;
    if (area->subWindowList().size() >= kMaxSubWindows) {
        return;
    }
    if (area->viewport()->findChild<ResizeFollower*>() == nullptr) {
        new ResizeFollower(area->viewport(), [this, area] {
            if (subWindows.isTiled(area)) {
                subWindows.tile(area);
            }
        });
    }
    // Laid out by the default layout and left so: the new sub-window takes its tile among them.
    const bool tiled = subWindows.isTiled(area);
    auto* window = new ZRQVDataSubWindow(this);
    connect(window, &ZRQVDataSubWindow::isClosed, this, &ZRQVMainWindow::onEraseSubWindow);
    connect(precisionDlg, &KVPrecisionDlg::changedDecimals, window,
            &ZRQVDataSubWindow::changeDecimals);
    // The new window was not connected when the dialog last announced its decimals, so the signal
    // is repeated for it. The other receivers get the same value once more.
    emit precisionDlg->changedDecimals(precisionDlg->decimals());
    area->addSubWindow(window);

    const QVector<int> connected = currentDevice()->deviceIds;
    subWindows.add(window);
    if (subWindowIndexPool.empty()) {
        qDebug() << "sub window index pool is empty";
    } else {
        // pop_heap moves the smallest index to the back, where it is read and then removed.
        std::pop_heap(subWindowIndexPool.begin(), subWindowIndexPool.end(), std::greater<int>());
        const int index = subWindowIndexPool.back();
        subWindowIndexPool.pop_back();
        SubWindowSlot& slot = subWindowSlots[index];
        slot.window = window;
        // A remembered source is kept only while its controller is connected and streams
        // that channel.
        if (!connected.contains(slot.source.deviceId) ||
            !outputsChannel(slot.source.deviceId, slot.source.dataType)) {
            slot.source = pickSubWindowSource();
        }
        // onEraseSubWindow finds the index of a closing window through this pair.
        subWindowIndexList.append(qMakePair(window, index));
        window->setDataSource(slot.source);
        window->restoreWidgetState(index);
    }
    window->show();
    if (tiled) {
        subWindows.tile(area);
    }
}

// Spreads the sub-windows evenly: among the connected controllers with the fewest sub-windows, the
// lowest id that still has an unshown output channel wins. Say controllers 3 and 7 are connected
// and the windows show channels 2 and 3 of 3 and channel 2 of 7. The fewest is 1, so 7 is taken,
// with channel 3 if it outputs that one.
DataSelectNode ZRQVMainWindow::pickSubWindowSource() {
    const QVector<int> connected = currentDevice()->deviceIds;
    if (connected.isEmpty()) {
        return {};
    }
    // The channels the open sub-windows show, per connected controller.
    QHash<int, QVector<int>> shown;
    for (const int id : connected) {
        // The empty entry makes a controller without a sub-window count as 0, and lets the lookup
        // below skip windows whose controller is not connected.
        shown.insert(id, {});
    }
    for (ZRQVDataSubWindow* window : subWindows.list()) {
        const DataSelectNode source = window->dataSource();
        const auto entry = shown.find(source.deviceId);
        if (entry != shown.end()) {
            entry->append(source.dataType);
        }
    }
    int fewest = std::numeric_limits<int>::max();
    for (const QVector<int>& channels : qAsConst(shown)) {
        fewest = std::min(fewest, static_cast<int>(channels.size()));
    }

    QVector<int> ascending = connected;
    std::sort(ascending.begin(), ascending.end());
    for (const int id : qAsConst(ascending)) {
        const QVector<int>& channels = shown[id];
        if (channels.size() != fewest) {
            continue;
        }
        const quint16 mask = sdkInstance()->GetDeviceConfig(id).outputDataSelection;
        for (const int channel : preferredSubWindowChannels) {
            if ((mask & (1u << channel)) != 0 && !channels.contains(channel)) {
                return {id, channel};
            }
        }
    }
    // Reached when the least shown controllers have no unshown channel left to offer; controllers
    // with more sub-windows are not tried instead.
    return {};
}

// Relies on sender(), so it works only as a slot of the window's isClosed signal; a direct call
// finds no window and returns.
void ZRQVMainWindow::onEraseSubWindow() {
    auto* window = qobject_cast<ZRQVDataSubWindow*>(sender());
    if (window == nullptr) {
        return;
    }
    disconnect(precisionDlg, &KVPrecisionDlg::changedDecimals, window,
               &ZRQVDataSubWindow::changeDecimals);
    try {
        if (!subWindows.contains(window)) {
            return;
        }
        const auto owned = std::find_if(subWindowIndexList.begin(), subWindowIndexList.end(),
                                        [window](const QPair<ZRQVDataSubWindow*, int>& entry) {
                                            return entry.first == window;
                                        });
        if (owned != subWindowIndexList.end()) {
            const int index = owned->second;
            SubWindowSlot& slot = subWindowSlots[index];
            // Read while the window still exists; the slot hands this source to the next window
            // with the index and to saveSubWindowSources.
            slot.source = window->dataSource();
            // From here on saving takes the slot's own source instead of asking the closed window.
            slot.window = nullptr;
            subWindowIndexPool.push_back(index);
            std::push_heap(subWindowIndexPool.begin(), subWindowIndexPool.end(),
                           std::greater<int>());
            subWindowIndexList.erase(owned);
        }
        subWindows.remove(window);
    } catch (const std::exception&) {
        std::fputs("erase failed\n", stdout);
    }
}

void ZRQVMainWindow::onDefaultLayout() {
    subWindows.tile(ui->m_pMdiAreaMeasure);
}

void ZRQVMainWindow::onDeleteAllSubWindows() {
    ui->m_pMdiAreaMeasure->closeAllSubWindows();
}

void ZRQVMainWindow::onMultidevdisplay(bool state) {
    ui->m_pTbtnBackMeasureFrame->setVisible(state);
}

void ZRQVMainWindow::onDatastatisticsDisplay(bool state) {
    ui->m_pTbtnDatastatistics->setVisible(state);
}

// The settings object is created even with the box unticked, because the box may be ticked later
// and saveSubWindowSources does nothing without it. The box must already have its restored state,
// which initWidgets gives it.
void ZRQVMainWindow::restoreSubWindowSources() {
    subWindowSettings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                    kSourceSettingsName, QString());
    if (!ui->m_pKbxKeepSubWindowDataSource->isChecked()) {
        return;
    }
    for (int index = 1; index <= kMaxSubWindows; ++index) {
        SubWindowSlot& slot = subWindowSlots[index];
        // A missing entry reads as -1, which onNewSubWindow rejects as a source and replaces by a
        // picked one.
        slot.source.deviceId =
            subWindowSettings->value(QStringLiteral("window%1/deviceID").arg(index), -1).toInt();
        slot.source.dataType =
            subWindowSettings->value(QStringLiteral("window%1/dataType").arg(index), -1).toInt();
    }
}

// With the box unticked the stored sources stay as they are; they are not cleared.
void ZRQVMainWindow::saveSubWindowSources() {
    if (!subWindowSettings || !ui->m_pKbxKeepSubWindowDataSource->isChecked()) {
        return;
    }
    {
        for (int index = 1; index <= kMaxSubWindows; ++index) {
            const SubWindowSlot& slot = subWindowSlots[index];
            // An open window may have changed its source since the slot was filled, so its current
            // one takes precedence.
            const DataSelectNode source = slot.window ? slot.window->dataSource() : slot.source;
            subWindowSettings->setValue(QStringLiteral("window%1/deviceID").arg(index),
                                        source.deviceId);
            subWindowSettings->setValue(QStringLiteral("window%1/dataType").arg(index),
                                        source.dataType);
        }
    }
    subWindowSettings->sync();
}

// Afterwards a closing sub-window no longer reaches onEraseSubWindow, and its slot is not updated.
// The sources therefore have to be saved while the windows still exist.
void ZRQVMainWindow::detachSubWindows() {
    for (ZRQVDataSubWindow* window : subWindows.list()) {
        disconnect(window, &ZRQVDataSubWindow::isClosed, this, &ZRQVMainWindow::onEraseSubWindow);
    }
}
