/*
 * Operates a real main window against the shared simulator by clicking its buttons and reading its
 * widgets. Construction resets the device group, builds the window and points its search at the
 * simulator; from there a test searches until device panels appear, connects them, selects a
 * device and goes on to the MATH or measure page. Steps whose outcome arrives later wait on a
 * condition while events run, and searches and connection requests are repeated a limited number
 * of times. Message boxes are recorded only when the driver was constructed to catch them.
 */
#include "MainWindowDriver.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "AppSimulatorSession.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVSearchModeDlg.h"
#include "ZRQVSelectDataSourceDlg.h"

namespace {

// Searches and connection requests an operator would repeat before giving up: a starved machine
// may hear a reply only after its window closed.
constexpr int kAttempts = 5;
// The window has this many device panels.
constexpr int kPanels = 8;

}  // namespace

MainWindowDriver::MainWindowDriver(MessageBoxes boxes) {
    // The catcher is created before the window, so it is in place for a box raised while the
    // window is being built.
    if (boxes == MessageBoxes::Caught) {
        m_boxes = std::make_unique<MessageBoxCatcher>();
    }
    resetDeviceGroup();
    m_window = std::make_unique<ZRQVMainWindow>();
    AppSimulatorSession::reopenSharedPort();
    // Before anything may search: the simulator's address is the only one bound.
    setSearch();
}

MainWindowDriver::~MainWindowDriver() {
    // The window goes first, so that boxes raised while it closes are still among those printed
    // below.
    destroyWindow();
    // A box nobody looked at explains a later failure.
    for (const QString& text : takeMessages()) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    }
}

void MainWindowDriver::destroyWindow() {
    // A repeated call ends here, which lets a test destroy the window itself before the destructor
    // does. The methods that use the window must not be called afterwards.
    if (!m_window) {
        return;
    }
    m_window.reset();
    AppSimulatorSession& session = AppSimulatorSession::shared();
    if (session.running()) {
        session.openPort();
    }
}

void MainWindowDriver::setSearch(const QStringList& addressLines) {
    ZRQVSearchModeDlg* dialog = m_window->commSelectDlg()->searchModeDlg();
    bindSearchToSimulator(dialog);
    // No address lines selects index 0 and empties the text, which also removes the addresses of
    // an earlier call. With lines, index 1 is selected and each address takes a line of its own.
    widgetOf<QComboBox>(dialog, "m_pCbxSearchMode")
        ->setCurrentIndex(addressLines.isEmpty() ? 0 : 1);
    widgetOf<QTextEdit>(dialog, "m_pTedtIPAddr")
        ->setPlainText(addressLines.join(QLatin1Char('\n')));
    // Addresses starting with 127 are loopback, so this stops a test whose search would go out to
    // a real network.
    ASSERT_TRUE(dialog->localBindAddress().startsWith(QStringLiteral("127.")))
        << dialog->localBindAddress().toStdString();
}

void MainWindowDriver::confirmCommSelect(int port) {
    ZRQVCommSelectDlg* dialog = m_window->commSelectDlg();
    dialog->show();
    // A port of 0 stands for the local port of the shared session.
    widgetOf<QSpinBox>(dialog, "m_pSbxEthernetPort")
        ->setValue(port != 0 ? port : AppSimulatorSession::shared().localPort());
    QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
    QCoreApplication::processEvents();
}

void MainWindowDriver::refresh() {
    QTest::mouseClick(widget<QToolButton>("m_pBtnRefreshDevice"), Qt::LeftButton);
    QCoreApplication::processEvents();
}

bool MainWindowDriver::searchUntil(const std::function<bool()>& found) {
    // A window not yet shown starts its first search by confirming the communication dialog, a
    // visible one by the refresh button. Up to five refreshes follow while found() is false, so at
    // most six searches are asked for. found() runs several times and should only look, not change
    // anything.
    if (!m_window->isVisible()) {
        confirmCommSelect();
    } else {
        refresh();
    }
    for (int attempt = 0; attempt < kAttempts && !found(); ++attempt) {
        refresh();
    }
    return found();
}

bool MainWindowDriver::searchUntilShown(std::size_t panels) {
    return searchUntil([&] { return visiblePanels().size() >= panels; });
}

ZRQVDeviceWidget* MainWindowDriver::panel(int index) const {
    // The object names count from 1: index 0 is m_deviceWidget1.
    return m_window->findChild<ZRQVDeviceWidget*>(
        QStringLiteral("m_deviceWidget%1").arg(index + 1));
}

std::vector<ZRQVDeviceWidget*> MainWindowDriver::visiblePanels() const {
    std::vector<ZRQVDeviceWidget*> panels;
    for (int i = 0; i < kPanels; ++i) {
        ZRQVDeviceWidget* candidate = panel(i);
        // isHidden() looks at the panel's own state, so a panel still counts when the page or
        // window around it is not on screen.
        if (candidate != nullptr && !candidate->isHidden()) {
            panels.push_back(candidate);
        }
    }
    return panels;
}

ZRQVDeviceWidget* MainWindowDriver::panelOfDevice(int deviceId) const {
    // Hidden panels are left out, so an id that one of them may still carry is not matched.
    for (ZRQVDeviceWidget* candidate : visiblePanels()) {
        if (candidate->deviceID() == deviceId) {
            return candidate;
        }
    }
    return nullptr;
}

bool MainWindowDriver::connectPanel(ZRQVDeviceWidget* target) {
    if (target == nullptr) {
        return false;
    }
    // Each attempt clicks and then waits up to 2 s, about 10 s in all before giving up. A panel
    // that is already connected is not clicked.
    for (int attempt = 0; attempt < kAttempts && !target->isDeviceConnected(); ++attempt) {
        QTest::mouseClick(target->connectButton(), Qt::LeftButton);
        waitUntil([target] { return target->isDeviceConnected(); }, 2000);
    }
    return target->isDeviceConnected();
}

void MainWindowDriver::connectDevices(const std::vector<int>& ids) {
    // The result is not needed here: the loop below checks each id, so a failure names the device
    // that is missing.
    searchUntil([&] {
        return std::all_of(ids.begin(), ids.end(),
                           [this](int id) { return panelOfDevice(id) != nullptr; });
    });
    for (const int id : ids) {
        ZRQVDeviceWidget* target = panelOfDevice(id);
        ASSERT_NE(target, nullptr) << "device " << id << " not found";
        ASSERT_TRUE(connectPanel(target)) << "device " << id;
    }
}

void MainWindowDriver::selectDevice(int deviceId) {
    ZRQVDeviceWidget* target = panelOfDevice(deviceId);
    ASSERT_NE(target, nullptr) << "device " << deviceId << " not found";
    // A device that is already current is not clicked again, and the wait below then returns at
    // once.
    if (currentDevice()->currentDeviceId.load() != deviceId) {
        QTest::mouseClick(target->stateButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitUntil(
        [deviceId] { return currentDevice()->currentDeviceId.load() == deviceId; }, 15000));
}

void MainWindowDriver::enterMathPage(int device1, int device2, MathMeasuring measuring,
                                     int timeoutMs) {
    auto* toMath = widget<QPushButton>("m_pBtnToMathWidget");
    // The button shows once two controllers are linked.
    ASSERT_TRUE(waitUntil([&] { return toMath->isVisible(); }, timeoutMs));
    // Must exist before the click: the click opens a modal dialog and does not return until
    // something has answered it.
    MathPairingAnswer pairing(device1, device2, measuring, timeoutMs);
    QTest::mouseClick(toMath, Qt::LeftButton);
    ASSERT_TRUE(pairing.answered());
    ASSERT_EQ(widget<QStackedWidget>("m_pStkWdGraph")->currentIndex(), 1);
}

void MainWindowDriver::openMeasurePage(int count, int timeoutMs) {
    m_window->onMultidevdisplay(true);
    QTest::mouseClick(widget<QToolButton>("m_pTbtnBackMeasureFrame"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            return widget<QStackedWidget>("m_pStkWdMain")->currentIndex() == 1 &&
                   !subWindows().isEmpty();
        },
        timeoutMs));
    // Windows already open count too: with one open and a count of 3 the button is clicked twice.
    // Surplus windows are left open.
    while (subWindows().size() < count) {
        QTest::mouseClick(widget<QToolButton>("m_pTbtnNewSubWindow"), Qt::LeftButton);
    }
}

QList<ZRQVDataSubWindow*> MainWindowDriver::subWindows() const {
    QList<ZRQVDataSubWindow*> windows;
    // Creation order keeps each window at the same index whichever one is active or on top.
    for (QMdiSubWindow* frame :
         widget<QMdiArea>("m_pMdiAreaMeasure")->subWindowList(QMdiArea::CreationOrder)) {
        windows << qobject_cast<ZRQVDataSubWindow*>(frame->widget());
    }
    return windows;
}

QString MainWindowDriver::logText() const {
    // Both panes are joined, so a caller need not know which of them received a line.
    return widget<QPlainTextEdit>("m_ptxtLog")->toPlainText() + QLatin1Char('\n') +
           widget<QPlainTextEdit>("m_ptxtLogMulti")->toPlainText();
}

QStringList MainWindowDriver::messages() const {
    return m_boxes ? m_boxes->texts() : QStringList();
}

QStringList MainWindowDriver::takeMessages() {
    return m_boxes ? m_boxes->take() : QStringList();
}

void MainWindowDriver::inspectMessages(std::function<void(QMessageBox*)> inspector) {
    ASSERT_NE(m_boxes, nullptr) << "the test answers the message boxes itself";
    m_boxes->setInspector(std::move(inspector));
}

void chooseSubWindowSource(ZRQVDataSubWindow* sub, const QString& deviceName, int channel) {
    QTest::mouseClick(sub->findChild<QToolButton*>(QStringLiteral("m_TbtnSelectDataDevice")),
                      Qt::LeftButton);
    // The dialog is looked up after the click has returned, so unlike a modal exec() it does not
    // block and can be driven from here.
    auto* dialog = sub->findChild<ZRQVSelectDataSourceDlg*>();
    ASSERT_NE(dialog, nullptr);
    // The tree needs its layout on screen before the item positions used below are usable.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    const QString channelName = outputDataFieldNames().at(channel);
    QTreeWidgetItem* item = nullptr;
    for (int d = 0; d < tree->topLevelItemCount() && item == nullptr; ++d) {
        QTreeWidgetItem* device = tree->topLevelItem(d);
        // The device name is part of the loop condition, so the channels of other devices are
        // passed over; the outer loop stops at the first device that has the channel.
        for (int c = 0; c < device->childCount() && device->text(0) == deviceName; ++c) {
            if (device->child(c)->text(0) == channelName) {
                item = device->child(c);
            }
        }
    }
    ASSERT_NE(item, nullptr) << deviceName.toStdString() << " " << channelName.toStdString();
    // visualItemRect() is relative to the viewport, so an item scrolled out of sight would put the
    // click outside it.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("m_pBtnConfirm")),
                      Qt::LeftButton);
    ASSERT_FALSE(dialog->isVisible());
}
