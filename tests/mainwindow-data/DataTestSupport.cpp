#include "DataTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVSearchModeDlg.h"

AppSimulatorSession& dataSession(const std::vector<zrqvsim::ControllerConfig>& configs,
                                 int controllers) {
    return AppSimulatorSession::startShared(configs, controllers, controllerConfig());
}

zrqvsim::ControllerConfig controllerConfig(std::uint16_t outputMask, int interval) {
    zrqvsim::ControllerConfig config;
    config.outputMask = outputMask;
    config.samplingInterval = interval;
    return config;
}

MainWindowDriver::MainWindowDriver() : m_boxes(std::make_unique<MessageBoxCatcher>()) {
    resetDeviceGroup();
    m_window = std::make_unique<ZRQVMainWindow>();
    AppSimulatorSession::reopenSharedPort();
    // Before anything may search: the simulator's address is the only one bound.
    setSearch();
}

MainWindowDriver::~MainWindowDriver() {
    m_window.reset();
    // A box nobody looked at explains a later failure.
    for (const QString& text : m_boxes->take()) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
    }
    AppSimulatorSession& session = AppSimulatorSession::shared();
    if (session.running()) {
        session.openPort();
    }
}

void MainWindowDriver::setSearch(const QStringList& addressLines) {
    ZRQVSearchModeDlg* dialog = m_window->commSelectDlg()->searchModeDlg();
    bindSearchToSimulator(dialog);
    widgetOf<QComboBox>(dialog, "m_pCbxSearchMode")
        ->setCurrentIndex(addressLines.isEmpty() ? 0 : 1);
    widgetOf<QTextEdit>(dialog, "m_pTedtIPAddr")
        ->setPlainText(addressLines.join(QLatin1Char('\n')));
    ASSERT_TRUE(dialog->localBindAddress().startsWith(QStringLiteral("127.")))
        << dialog->localBindAddress().toStdString();
}

void MainWindowDriver::confirmCommSelect(int port) {
    ZRQVCommSelectDlg* dialog = m_window->commSelectDlg();
    dialog->show();
    widgetOf<QSpinBox>(dialog, "m_pSbxEthernetPort")
        ->setValue(port != 0 ? port : AppSimulatorSession::shared().localPort());
    QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
    QCoreApplication::processEvents();
}

void MainWindowDriver::refresh() {
    QTest::mouseClick(widgetOf<QToolButton>(m_window.get(), "m_pBtnRefreshDevice"), Qt::LeftButton);
    QCoreApplication::processEvents();
}

ZRQVDeviceWidget* MainWindowDriver::panel(int index) const {
    return m_window->findChild<ZRQVDeviceWidget*>(
        QStringLiteral("m_deviceWidget%1").arg(index + 1));
}

std::vector<ZRQVDeviceWidget*> MainWindowDriver::visiblePanels() const {
    std::vector<ZRQVDeviceWidget*> panels;
    for (int i = 0; i < 8; ++i) {
        ZRQVDeviceWidget* candidate = panel(i);
        if (candidate && !candidate->isHidden()) {
            panels.push_back(candidate);
        }
    }
    return panels;
}

ZRQVDeviceWidget* MainWindowDriver::panelOfDevice(int deviceId) const {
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
    for (int attempt = 0; attempt < 5 && !target->isDeviceConnected(); ++attempt) {
        QTest::mouseClick(target->connectButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    return target->isDeviceConnected();
}

bool MainWindowDriver::searchUntil(const std::function<bool()>& found) {
    if (!m_window->isVisible()) {
        confirmCommSelect();
    } else {
        refresh();
    }
    // A starved machine may hear a reply only after the search window closed; the next search
    // lists it.
    for (int attempt = 0; attempt < 5 && !found(); ++attempt) {
        refresh();
    }
    return found();
}

bool MainWindowDriver::searchUntilShown(std::size_t panels) {
    return searchUntil([&] { return visiblePanels().size() >= panels; });
}

void MainWindowDriver::connectDevices(const std::vector<int>& ids) {
    searchUntil([&] {
        return std::all_of(ids.begin(), ids.end(),
                           [&](int id) { return panelOfDevice(id) != nullptr; });
    });
    for (const int id : ids) {
        ZRQVDeviceWidget* target = panelOfDevice(id);
        ASSERT_NE(target, nullptr) << "device " << id << " not found";
        ASSERT_TRUE(connectPanel(target)) << "device " << id;
    }
}

QString MainWindowDriver::logText() const {
    return widgetOf<QPlainTextEdit>(m_window.get(), "m_ptxtLog")->toPlainText() +
           QLatin1Char('\n') +
           widgetOf<QPlainTextEdit>(m_window.get(), "m_ptxtLogMulti")->toPlainText();
}
