/*
 * Operates the program's main window with simulated mouse clicks and key strokes on widgets the
 * driver looks up by name, and reads the outcome back from the widgets, the recorders and the
 * sampling thread. The record, acquisition and sampling buttons are toggles, so the methods that
 * press them look at the current state first and a repeated start or stop does not flip it back.
 * Stopping a recording only presses the button; the matching wait method has to follow before the
 * files are read. Stopping the sampling does both in one call.
 */
#include "LoadedWindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ActionsTestSupport.h"
#include "AppTestSupport.h"
#include "KVDataFileRecordWidget.h"
#include "KVFilePathReserve.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"

namespace {

// Limit for the sampling thread to end after its button is pressed; the waits for recordings pass
// no limit.
constexpr int kStopWaitMs = 20000;

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

LoadedWindow::LoadedWindow()
    : m_driver(std::make_unique<MainWindowDriver>(MainWindowDriver::MessageBoxes::LeftToTheTest)) {
    m_driver->window()->resize(1616, 900);
}

LoadedWindow::~LoadedWindow() = default;

ZRQVMainWindow* LoadedWindow::window() const {
    return m_driver->window();
}

ZRQVSingleDataSampleThrd* LoadedWindow::samplingThread() const {
    return window()->findChild<ZRQVSingleDataSampleThrd*>();
}

// The driver does the clicking; the result comes from asking each panel afterwards. The first
// controller not connected ends the check, while those already connected stay so. An empty list
// gives true.
bool LoadedWindow::connectDevices(const std::vector<int>& ids) {
    m_driver->connectDevices(ids);
    for (const int id : ids) {
        if (!isConnected(id)) {
            return false;
        }
    }
    return true;
}

// A controller without a panel counts as not connected, so false does not tell the two cases
// apart.
bool LoadedWindow::isConnected(int deviceId) const {
    ZRQVDeviceWidget* panel = m_driver->panelOfDevice(deviceId);
    return panel != nullptr && panel->isDeviceConnected();
}

// Without a panel for this controller nothing is clicked and the caller is not told.
void LoadedWindow::clickConnect(int deviceId) {
    if (ZRQVDeviceWidget* panel = m_driver->panelOfDevice(deviceId)) {
        click(panel->connectButton());
    }
}

void LoadedWindow::clickSearch() {
    click(m_driver->widget<QToolButton>("m_pBtnRefreshDevice"));
}

// Returns at once, without the settling pause, when the page is already up. The wait's result is
// not looked at, because setting the page directly afterwards covers both a hidden button and a
// switch that took longer than 5 s.
void LoadedWindow::showMeasurePage() {
    auto* pages = m_driver->widget<QStackedWidget>("m_pStkWdMain");
    QWidget* measure = m_driver->widget("m_pStkWdMeasurePage");
    if (pages->currentWidget() == measure) {
        return;
    }
    auto* button = m_driver->widget<QToolButton>("m_pTbtnBackMeasureFrame");
    if (button->isVisible()) {
        click(button);
        waitUntil([&] { return pages->currentWidget() == measure; }, 5000);
    }
    // The page slides in an animation; the operator waits for it to settle.
    pages->setCurrentWidget(measure);
    processEventsFor(300);
}

void LoadedWindow::showDevicePage() {
    auto* pages = m_driver->widget<QStackedWidget>("m_pStkWdMain");
    QWidget* device = m_driver->widget("m_pStkWdSpectrumPage");
    if (pages->currentWidget() == device) {
        return;
    }
    auto* button = m_driver->widget<QToolButton>("m_pTbtnEnterSpectrumFrame");
    if (button->isVisible()) {
        click(button);
        waitUntil([&] { return pages->currentWidget() == device; }, 5000);
    }
    // Brings the page up even if the button was hidden or the wait above ran out.
    pages->setCurrentWidget(device);
    processEventsFor(300);
}

bool LoadedWindow::isMeasurePageShown() const {
    return m_driver->widget<QStackedWidget>("m_pStkWdMain")->currentWidget() ==
           m_driver->widget("m_pStkWdMeasurePage");
}

// Adds count sub-windows to those already open. The layout button is pressed once, after the last
// one, so that the layout takes in all of them.
void LoadedWindow::openSubWindows(int count) {
    auto* button = m_driver->widget<QToolButton>("m_pTbtnNewSubWindow");
    for (int i = 0; i < count; ++i) {
        click(button);
    }
    click(m_driver->widget<QToolButton>("m_pTbtnDefaultLayout"));
    processEventsFor(200);
}

// A sub-window without a plot is skipped, so an index in the result need not be the index of the
// sub-window.
std::vector<QCustomPlot*> LoadedWindow::subWindowPlots() const {
    std::vector<QCustomPlot*> plots;
    for (QMdiSubWindow* frame : m_driver->widget<QMdiArea>("m_pMdiAreaMeasure")->subWindowList()) {
        if (auto* plot = frame->widget()->findChild<QCustomPlot*>()) {
            plots.push_back(plot);
        }
    }
    return plots;
}

// The folder is stored under the recorder's object name before the click, so it is in place when
// the recording starts. It is stored even if a recording is running; the click is then left out,
// since it would stop that recording.
void LoadedWindow::startRecording(const QString& folder) {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti");
    KVFilePathReserve::instance().folders[recorder->objectName()] = folder;
    if (!recorder->isRecording()) {
        click(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")));
    }
}

void LoadedWindow::stopRecording() {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti");
    if (recorder->isRecording()) {
        click(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")));
    }
}

void LoadedWindow::waitForRecordingSaved() {
    m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti")->waitUntilStopped();
}

bool LoadedWindow::isRecording() const {
    return m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti")->isRecording();
}

// Gives 0 for a controller that has no recorder, the same as for one that has written nothing yet.
std::uint64_t LoadedWindow::recordedRows(int deviceId) const {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti");
    return recorder->recorders.contains(deviceId) ? recorder->recorders[deviceId].rowsWritten() : 0;
}

// The recorder keeps its path as bytes in the local 8-bit encoding, hence the conversion. Empty
// when this controller has no recorder.
QString LoadedWindow::recordedFile(int deviceId) const {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti");
    return recorder->recorders.contains(deviceId)
               ? QString::fromLocal8Bit(recorder->recorders[deviceId].path().c_str())
               : QString();
}

// Sums over the channels: three with 2, 0 and 5 waiting tasks give 7.
int LoadedWindow::recordBacklog() const {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetMulti");
    int pending = 0;
    for (const int channel : recorder->recorders.channels()) {
        pending += recorder->recorders[channel].pending();
    }
    return pending;
}

void LoadedWindow::startSingleRecording(const QString& folder) {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetSingle");
    KVFilePathReserve::instance().folders[recorder->objectName()] = folder;
    if (!recorder->isRecording()) {
        click(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")));
    }
}

void LoadedWindow::stopSingleRecording() {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetSingle");
    if (recorder->isRecording()) {
        click(recorder->findChild<QToolButton*>(QStringLiteral("m_pBtnRecord")));
    }
}

void LoadedWindow::waitForSingleRecordingSaved() {
    m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetSingle")->waitUntilStopped();
}

// The single recorder's file is looked up under the fixed channel 0, not under the controller's
// id.
QString LoadedWindow::singleRecordedFile() const {
    auto* recorder = m_driver->widget<KVDataFileRecordWidget>("m_recordWidgetSingle");
    return recorder->recorders.contains(0)
               ? QString::fromLocal8Bit(recorder->recorders[0].path().c_str())
               : QString();
}

// Mode 1 is the acquisition, mode 0 the single-device sampling. If sampling already runs in the
// other mode nothing is clicked and the result is false. The state is read right after the click,
// without waiting.
bool LoadedWindow::startAcquisition() {
    if (!isSampling()) {
        click(m_driver->widget<QToolButton>("m_pBtnDataAcq"));
    }
    return isSampling() && samplingThread()->sampleMode() == 1;
}

// The wait is made even if no click was needed; false means the thread had not ended within
// kStopWaitMs.
bool LoadedWindow::stopAcquisition() {
    if (isSampling()) {
        click(m_driver->widget<QToolButton>("m_pBtnDataAcq"));
    }
    return samplingThread()->waitUntilStopped(kStopWaitMs);
}

bool LoadedWindow::isSampling() const {
    return samplingThread()->isSampling();
}

void LoadedWindow::chooseCurveChannel(int row) {
    auto* combo = m_driver->widget<QComboBox>("m_pCbxDataType");
    if (combo->currentIndex() != row) {
        chooseRow(combo, row);
    }
}

// Selecting everything first makes the typed digits replace the old value. The 'f' format with no
// decimals avoids an exponent: 1000000 is typed as 1000000, not 1e+06. Return commits the entry.
void LoadedWindow::typeDisplayRange(double points) {
    auto* box = m_driver->widget<QDoubleSpinBox>("m_pSbxDisplayRange");
    QLineEdit* edit = box->findChild<QLineEdit*>();
    box->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(points, 'f', 0));
    QTest::keyClick(edit, Qt::Key_Return);
}

bool LoadedWindow::startSingleSampling() {
    if (!isSampling()) {
        click(m_driver->widget<QToolButton>("m_pTbtnDataSample"));
    }
    return isSampling() && samplingThread()->sampleMode() == 0;
}

// Meant to follow startSingleSampling: isSampling() is also true during an acquisition, which has
// its own button.
bool LoadedWindow::stopSingleSampling() {
    if (isSampling()) {
        click(m_driver->widget<QToolButton>("m_pTbtnDataSample"));
    }
    return samplingThread()->waitUntilStopped(kStopWaitMs);
}

bool LoadedWindow::withFrequencyDialog(const std::function<void(ZRQVFreqDataDlg*)>& whileOpen) {
    auto* dialog = window()->findChild<ZRQVFreqDataDlg*>();
    if (dialog == nullptr) {
        return false;
    }
    bool refreshed = false;
    // Queued before the click because the click does not return while the modal dialog is open;
    // the dialog's own event loop then runs this. It holds locals by reference, so it has to run
    // before this function returns.
    QTimer::singleShot(0, dialog, [&] {
        if (!waitUntil([dialog] { return dialog->isVisible(); }, 5000)) {
            return;
        }
        auto* refresh = dialog->findChild<QToolButton*>(QStringLiteral("m_pTbtnRefreshSpectrum"));
        // The refresh button is a toggle: it is pressed only if no refresh runs yet, and pressed
        // again below to stop it.
        if (!dialog->isRefreshing()) {
            click(refresh);
        }
        refreshed = dialog->isRefreshing();
        if (refreshed) {
            whileOpen(dialog);
            click(refresh);
        }
        // Closing ends the modal loop, which lets the click that opened the dialog return.
        dialog->close();
    });
    // The dialog runs modal: this returns once it has closed.
    click(m_driver->widget<QPushButton>("m_pBtnOpenFreqDataDlg"));
    processEventsFor(100);
    return refreshed;
}

QString LoadedWindow::logText() const {
    return m_driver->logText();
}

QCustomPlot* LoadedWindow::curvePlot() const {
    // The sub-windows' plots bear the same name.
    for (QCustomPlot* plot : window()->findChildren<QCustomPlot*>(QStringLiteral("m_pCpltData"))) {
        QObject* owner = plot->parent();
        // Climbs the parents until it meets a sub-window or runs out of them. Running out (null)
        // means the plot lies in no sub-window, so it is the one wanted.
        while (owner != nullptr && qobject_cast<ZRQVDataSubWindow*>(owner) == nullptr) {
            owner = owner->parent();
        }
        if (owner == nullptr) {
            return plot;
        }
    }
    return nullptr;
}
