/*
 * Drives the program's main window through a MainWindowDriver, finding widgets by object name and
 * clicking them with simulated mouse events. Linking comes first, since the page and run actions
 * work on linked controllers. The state readers ask the widgets and the window's acquisition
 * session afresh at each call; the one value kept here is the count of settled checks, raised by a
 * signal. Set-up steps wait for their effect, while the plain click methods leave the waiting to
 * the caller.
 */
#include "OperatorWindow.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "MainWindowDriver.h"
#include "MathPairingAnswer.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"

namespace {

// Set-up waits: generous, for a machine busy with other work.
constexpr int kSetUpWaitMs = 30000;

// A disabled button ignores the simulated click, and nothing here reports that; callers see it
// only by the effect not showing.
void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

OperatorWindow::OperatorWindow()
    : m_driver(std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest)) {
    m_driver->window()->resize(1600, 1000);
    // The window is the connection's context object, so the connection ends with it. The lambda
    // holds this object's address, which a copy or move would not carry along.
    QObject::connect(&m_driver->window()->acquisitionSession(),
                     &ZRQVAcquisitionSession::setUpChecked, m_driver->window(),
                     [this] { ++m_checksSettled; });
}

// Defined here because the header only forward-declares MainWindowDriver, and unique_ptr needs the
// complete type to delete it.
OperatorWindow::~OperatorWindow() = default;

ZRQVMainWindow* OperatorWindow::window() const {
    return m_driver->window();
}

// The list must hold at least one id, as front() on an empty vector is undefined. When a
// controller is missing, the current device is left unselected.
bool OperatorWindow::link(const std::vector<int>& deviceIds) {
    m_driver->connectDevices(deviceIds);
    for (const int id : deviceIds) {
        if (!isLinked(id)) {
            return false;
        }
    }
    m_driver->selectDevice(deviceIds.front());
    return true;
}

bool OperatorWindow::relink(int deviceId) {
    return m_driver->connectPanel(m_driver->panelOfDevice(deviceId));
}

void OperatorWindow::showDevicePage() {
    auto* pages = m_driver->widget<QStackedWidget>("m_pStkWdMain");
    QWidget* device = m_driver->widget("m_pStkWdSpectrumPage");
    if (pages->currentWidget() != device) {
        click(m_driver->widget<QToolButton>("m_pTbtnEnterSpectrumFrame"));
        waitUntil([&] { return pages->currentWidget() == device; }, kSetUpWaitMs);
    }
    // The page slides in an animation; the operator waits for it to settle.
    processEventsFor(300);
}

void OperatorWindow::showMeasurePage() {
    auto* pages = m_driver->widget<QStackedWidget>("m_pStkWdMain");
    QWidget* measure = m_driver->widget("m_pStkWdMeasurePage");
    if (pages->currentWidget() != measure) {
        // The page's button shows once the precision dialog's multi-device display is ticked.
        window()->onMultidevdisplay(true);
        click(m_driver->widget<QToolButton>("m_pTbtnBackMeasureFrame"));
        waitUntil([&] { return pages->currentWidget() == measure; }, kSetUpWaitMs);
    }
    processEventsFor(300);
}

// The result is read from the widgets afterwards, so it tells what the window shows, not whether
// each step succeeded.
bool OperatorWindow::enterSyncMathPage(int probe1, int probe2) {
    showDevicePage();
    m_driver->enterMathPage(probe1, probe2, MathMeasuring::SyncSetUpByDialog, kSetUpWaitMs);
    return isMathPageShown();
}

// Both stacks must agree: the inner one keeps its index while the outer one shows another page, so
// index 1 alone proves nothing.
bool OperatorWindow::isMathPageShown() const {
    return m_driver->widget<QStackedWidget>("m_pStkWdMain")->currentWidget() ==
               m_driver->widget("m_pStkWdSpectrumPage") &&
           m_driver->widget<QStackedWidget>("m_pStkWdGraph")->currentIndex() == 1;
}

void OperatorWindow::clickSearch() {
    click(m_driver->widget<QToolButton>("m_pBtnRefreshDevice"));
}

void OperatorWindow::clickSample() {
    click(m_driver->widget<QToolButton>("m_pTbtnDataSample"));
}

void OperatorWindow::clickAcquire() {
    click(m_driver->widget<QToolButton>("m_pBtnDataAcq"));
}

void OperatorWindow::clickLink(int deviceId) {
    if (ZRQVDeviceWidget* panel = m_driver->panelOfDevice(deviceId)) {
        click(panel->connectButton());
    }
}

void OperatorWindow::close() {
    window()->close();
}

void OperatorWindow::changePort(int port) {
    m_driver->confirmCommSelect(port);
}

// An empty list counts as listed.
bool OperatorWindow::panelsListed(const std::vector<int>& deviceIds) const {
    for (const int id : deviceIds) {
        if (m_driver->panelOfDevice(id) == nullptr) {
            return false;
        }
    }
    return true;
}

bool OperatorWindow::isLinked(int deviceId) const {
    ZRQVDeviceWidget* panel = m_driver->panelOfDevice(deviceId);
    return panel != nullptr && panel->isDeviceConnected();
}

// One live channel is enough, as any nonzero value counts.
bool OperatorWindow::isLive(int deviceId) const {
    return window()->acquisitionSession().states().controller(deviceId).liveChannels != 0;
}

bool OperatorWindow::isSettingUp(int deviceId) const {
    return window()->acquisitionSession().states().controller(deviceId).settingUp;
}

bool OperatorWindow::isRunning() const {
    return window()->acquisitionSession().isRunning();
}

// The session may stop running before its thread has ended, so both are checked. A window with no
// such thread object counts as not over.
bool OperatorWindow::runOver() const {
    const auto* thread = window()->findChild<ZRQVSingleDataSampleThrd*>();
    return !isRunning() && thread != nullptr && !thread->isRunning();
}

bool OperatorWindow::isShown() const {
    return window()->isVisible();
}

// Clicks only while a run is on, since the same buttons start one. The wait follows in either
// case, to cover a thread still ending; false means it was not over within 30 seconds.
bool OperatorWindow::stopRun() {
    if (isRunning()) {
        // Whichever button started it: on the measure page the switch, elsewhere the sampling
        // button (which stops an all-devices run too).
        if (m_driver->widget<QStackedWidget>("m_pStkWdMain")->currentWidget() ==
            m_driver->widget("m_pStkWdMeasurePage")) {
            clickAcquire();
        } else {
            clickSample();
        }
    }
    return waitUntil([this] { return runOver(); }, kSetUpWaitMs);
}
