/*
 * Drives the window tests against one simulator that is started once and then shared by later
 * suites in the same process. SetUp puts the controllers, the settings and the current device back
 * to a known state. A test then normally seeds and links a controller with connectController
 * before openWindow builds the window on it. Selecting a device goes through the program's own
 * deviceChanged signal, so the view loads by the same path as in use. markLogs sets the point from
 * which pane text, log lines and message boxes count, and openWindow ends with it, so nothing from
 * the opening is counted.
 */
#include "ParamsTestSupport.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include "AppTestSupport.h"
#include "FileLogger.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVGlobalSignalSender.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVStartup.h"

// ---- Message boxes ----------------------------------------------------------------------------

// ---- Log file ---------------------------------------------------------------------------------

namespace {

QString logFilePath() {
    return appTestWorkingDirectory() + QStringLiteral("/log/params.log");
}

}  // namespace

void LogFileWatch::install() {
    // The initialiser of a function-local static runs once per process, so later suites can call
    // this again without effect. The handler goes in last, when the logger already has its path.
    static const bool installed = [] {
        ensureFileDir(logFilePath());
        FileLogger::instance()->setFilePath(logFilePath());
        qInstallMessageHandler(messageHandler);
        return true;
    }();
    (void)installed;
}

// Reads the whole file anew at each call. A file that cannot be opened gives an empty list, and
// blank lines are dropped, so the mark counts non-empty lines.
QStringList LogFileWatch::allLines() {
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream stream(&file);
    // Without this the stream would decode with the system's locale, and Chinese log texts might
    // not match.
    stream.setCodec("UTF-8");
    return stream.readAll().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void LogFileWatch::mark() {
    m_mark = allLines().size();
}

// With 12 lines at the mark and 15 now, this gives the last three. It relies on the file only
// growing between the two calls.
QStringList LogFileWatch::linesSinceMark() const {
    return allLines().mid(m_mark);
}

bool LogFileWatch::containsSinceMark(const QString& text) const {
    for (const QString& line : linesSinceMark()) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

// ---- Operator actions -------------------------------------------------------------------------

namespace operatorActions {

void commit(QAbstractSpinBox* box, const QString& text) {
    bringIntoView(box);
    focusAsOperator(box);
    // Selecting everything first matters: otherwise the typed text would be inserted into the old
    // value.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    processEventsFor(5);
}

// A missing value makes findData return -1. The assertion then leaves this function but not the
// calling test, which goes on with the old row.
void chooseData(QComboBox* combo, int data) {
    const int row = combo->findData(data);
    ASSERT_GE(row, 0) << data;
    chooseRow(combo, row);
}

void click(QAbstractButton* button) {
    bringIntoView(button);
    QTest::mouseClick(button, Qt::LeftButton);
    processEventsFor(5);
}

void toggle(SwitchButton* button) {
    bringIntoView(button);
    QTest::mouseClick(button, Qt::LeftButton);
    processEventsFor(5);
}

void toggle(QCheckBox* box) {
    bringIntoView(box);
    // A check box reacts on its indicator and text, not on its whole width, so the click goes near
    // the left edge instead of the centre.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    processEventsFor(5);
}

}  // namespace operatorActions

// ---- The fixture ------------------------------------------------------------------------------

namespace {

// The first record of every controller, so each case starts from the same parameters.
std::vector<zrqvsim::ControllerRecord>& firstRecords() {
    static std::vector<zrqvsim::ControllerRecord> records;
    return records;
}

}  // namespace

AppSimulatorSession& ParamsWindowTest::session() {
    return AppSimulatorSession::shared();
}

void ParamsWindowTest::SetUpTestSuite() {
    LogFileWatch::install();
    AppSimulatorSession& simulator = AppSimulatorSession::shared();
    // A simulator left running by an earlier suite is kept, together with the first records taken
    // when it started.
    if (simulator.running()) {
        return;
    }
    AppSessionOptions options;
    options.controllers = 4;
    for (int model = 0; model < 4; ++model) {
        zrqvsim::ControllerConfig config;
        // Position and detector model are the same number, which is what lets kModel0 to kModel3
        // serve as indexes.
        config.cmosModel = model;
        options.configs.push_back(config);
    }
    std::string error;
    ASSERT_TRUE(simulator.start(options, &error)) << error;
    firstRecords().clear();
    for (std::size_t i = 0; i < simulator.controllerCount(); ++i) {
        firstRecords().push_back(simulator.controller(i).record());
    }
}

void ParamsWindowTest::SetUp() {
    ASSERT_TRUE(session().running());
    for (const char* name :
         {"cfg/mainwindowWidgetSetting.wsr", "cfg/commSelectSetting.wsr", "cfg/searchMode.wsr"}) {
        QFile::remove(QString::fromLatin1(name));
    }
    systemSettings()->clear();
    systemSettings()->sync();
    for (std::size_t i = 0; i < session().controllerCount(); ++i) {
        session().controller(i).clearFaults();
        session().controller(i).setRecord(firstRecords()[i]);
    }
    currentDevice()->currentDeviceId = -1;
    currentDevice()->mathMode = 0;
    boxes = std::make_unique<MessageBoxCatcher>();
}

void ParamsWindowTest::TearDown() {
    // The window goes while the catcher still exists, so a box raised on closing is caught too.
    closeWindow();
    boxes.reset();
    for (std::size_t i = 0; i < session().controllerCount(); ++i) {
        session().controller(i).clearFaults();
    }
    currentDevice()->currentDeviceId = -1;
    currentDevice()->mathMode = 0;
}

int ParamsWindowTest::connectController(
    std::size_t index, const std::function<void(zrqvsim::ControllerRecord&)>& change) {
    // The change is made to a copy, so neither the stored first record nor a later call sees it.
    // The record is set before linking, so connecting reads the changed values.
    zrqvsim::ControllerRecord first = firstRecords()[index];
    if (change) {
        change(first);
    }
    session().controller(index).setRecord(first);
    // Connecting takes a dozen exchanges, each with the SDK's fixed reply window; on a machine
    // busy enough to miss one, the next attempt starts over.
    constexpr int kAttempts = 3;
    ZRQV_ERRCODE result = ZRQV_SUCCESS;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        result = session().connect(index);
        if (result == ZRQV_SUCCESS) {
            break;
        }
    }
    EXPECT_EQ(result, ZRQV_SUCCESS) << "controller " << index;
    if (window) {
        listLinks();
    }
    return session().deviceId(index);
}

void ParamsWindowTest::openWindow(int deviceId) {
    window = std::make_unique<ZRQVMainWindow>();
    window->resize(1920, 1040);  // maximised on a full-HD screen
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    listLinks();
    selectDevice(deviceId);
    markLogs();
}

void ParamsWindowTest::listLinks() {
    window->acquisitionSession().setListedControllers(session().controllerIds());
    processEventsFor(20);
}

void ParamsWindowTest::selectDevice(int deviceId) {
    // The id is stored before the signal, which carries none itself. The signal is emitted for an
    // unchanged id too, so this also serves to reload the view.
    currentDevice()->currentDeviceId = deviceId;
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    processEventsFor(20);
}

void ParamsWindowTest::closeWindow() {
    if (!window) {
        return;
    }
    window.reset();
    // The window closes the SDK's port as it goes.
    if (session().running()) {
        session().openPort();
    }
}

void ParamsWindowTest::refuse(std::size_t index, std::uint16_t code, std::uint8_t status) {
    zrqvsim::CommandFault fault;
    fault.status = status;
    session().controller(index).setFault(code, fault);
}

QString ParamsWindowTest::logPane() const {
    return widget<QPlainTextEdit>("m_ptxtLog")->toPlainText();
}

QString ParamsWindowTest::logPaneSinceMark() const {
    return logPane().mid(m_paneMark);
}

void ParamsWindowTest::markLogs() {
    // Lines still queued are let into the pane first, otherwise they would count as added after
    // the mark.
    processEventsFor(5);
    m_paneMark = logPane().size();
    logFile.mark();
    if (boxes) {
        boxes->clear();
    }
}
