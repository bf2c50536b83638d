#include "ActionsTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVCommSelectDlg.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVSearchModeDlg.h"

namespace {

// Searches and connection requests an operator would repeat before giving up.
constexpr int kAttempts = 4;

}  // namespace

AppSimulatorSession& actionsSession(const std::vector<zrqvsim::ControllerConfig>& configs,
                                    int controllers) {
    return AppSimulatorSession::startShared(configs, controllers, steadyController());
}

zrqvsim::ControllerConfig steadyController(std::uint16_t mask, int interval,
                                           std::optional<double> heldPosition) {
    zrqvsim::ControllerConfig config;
    config.outputMask = mask;
    config.samplingInterval = interval;
    config.settings.heldPositionMm = heldPosition;
    return config;
}

// ---- Window -------------------------------------------------------------------------------

WindowDriver::WindowDriver() {
    resetDeviceGroup();
    m_window = std::make_unique<ZRQVMainWindow>();
    AppSimulatorSession::reopenSharedPort();

    // Before anything may search: the simulator's address is the only one bound.
    ZRQVSearchModeDlg* dialog = m_window->commSelectDlg()->searchModeDlg();
    bindSearchToSimulator(dialog);
    widgetOf<QComboBox>(dialog, "m_pCbxSearchMode")->setCurrentIndex(0);
    EXPECT_TRUE(dialog->localBindAddress().startsWith(QStringLiteral("127.")))
        << dialog->localBindAddress().toStdString();
}

WindowDriver::~WindowDriver() {
    destroyWindow();
}

void WindowDriver::destroyWindow() {
    if (!m_window) {
        return;
    }
    m_window.reset();
    AppSimulatorSession& session = AppSimulatorSession::shared();
    if (session.running()) {
        session.openPort();
    }
}

void WindowDriver::connectDevices(const std::vector<int>& ids) {
    if (!m_window->isVisible()) {
        ZRQVCommSelectDlg* dialog = m_window->commSelectDlg();
        dialog->show();
        widgetOf<QSpinBox>(dialog, "m_pSbxEthernetPort")
            ->setValue(AppSimulatorSession::shared().localPort());
        QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
    } else {
        QTest::mouseClick(widget<QToolButton>("m_pBtnRefreshDevice"), Qt::LeftButton);
    }
    QCoreApplication::processEvents();
    // A starved machine may answer a search or a connection after its reply window: the
    // operator would search or connect again.
    const auto allFound = [&] {
        return std::all_of(ids.begin(), ids.end(),
                           [this](int id) { return panelOfDevice(id) != nullptr; });
    };
    for (int attempt = 0; attempt < kAttempts && !allFound(); ++attempt) {
        QTest::mouseClick(widget<QToolButton>("m_pBtnRefreshDevice"), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    for (const int id : ids) {
        ZRQVDeviceWidget* panel = panelOfDevice(id);
        ASSERT_NE(panel, nullptr) << "device " << id << " not found";
        for (int attempt = 0; attempt < kAttempts && !panel->isDeviceConnected(); ++attempt) {
            QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
            waitUntil([panel] { return panel->isDeviceConnected(); }, 10000);
        }
        ASSERT_TRUE(panel->isDeviceConnected()) << "device " << id;
    }
}

ZRQVDeviceWidget* WindowDriver::panelOfDevice(int deviceId) const {
    for (int i = 0; i < 8; ++i) {
        auto* panel =
            m_window->findChild<ZRQVDeviceWidget*>(QStringLiteral("m_deviceWidget%1").arg(i + 1));
        if (panel != nullptr && !panel->isHidden() && panel->deviceID() == deviceId) {
            return panel;
        }
    }
    return nullptr;
}

void WindowDriver::selectDevice(int deviceId) {
    ZRQVDeviceWidget* panel = panelOfDevice(deviceId);
    ASSERT_NE(panel, nullptr);
    if (currentDevice()->currentDeviceId.load() != deviceId) {
        QTest::mouseClick(panel->stateButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(waitUntil(
        [deviceId] { return currentDevice()->currentDeviceId.load() == deviceId; }, 15000));
}

QString WindowDriver::logText() const {
    return widget<QPlainTextEdit>("m_ptxtLog")->toPlainText() + QLatin1Char('\n') +
           widget<QPlainTextEdit>("m_ptxtLogMulti")->toPlainText();
}

// ---- Modal answers ------------------------------------------------------------------------

MathPairingAnswer::MathPairingAnswer(int device1, int device2, bool syncMeasure, int timeoutMs)
    : ModalAnswerBase(
          [device1, device2, syncMeasure](QWidget* widget) {
              auto* dialog = qobject_cast<ZRQVMathDeviceSelectDlg*>(widget);
              if (dialog == nullptr) {
                  return false;
              }
              auto* probe1 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice1");
              auto* probe2 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice2");
              probe1->setCurrentIndex(probe1->findData(device1));
              probe2->setCurrentIndex(probe2->findData(device2));
              auto* sync = widgetOf<QCheckBox>(dialog, "m_pKbxSyncMeasure");
              if (sync->isChecked() != syncMeasure) {
                  QTest::mouseClick(sync, Qt::LeftButton);
              }
              auto* autoConfig = widgetOf<QCheckBox>(dialog, "m_pKbxAutoSetSyncConfig");
              if (autoConfig->isChecked()) {
                  QTest::mouseClick(autoConfig, Qt::LeftButton);
              }
              QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
              return true;
          },
          timeoutMs) {}

void chooseRow(QComboBox* combo, int row) {
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(waitUntil([view] { return view->isVisible(); }, 15000));
    view->setCurrentIndex(combo->model()->index(row, combo->modelColumn()));
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([view] { return !view->isVisible(); }, 15000));
}

// ---- Readers ------------------------------------------------------------------------------

std::vector<zrqvsim::LoggedFrame> framesOf(std::size_t controller, std::uint16_t code, int flag) {
    std::vector<zrqvsim::LoggedFrame> frames;
    for (const zrqvsim::LoggedFrame& frame :
         AppSimulatorSession::shared().controller(controller).frameLog()) {
        if (frame.request.code == code && (flag < 0 || frame.request.flag == flag)) {
            frames.push_back(frame);
        }
    }
    return frames;
}

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    QStringList lines;
    while (!stream.atEnd()) {
        lines << stream.readLine();
    }
    return lines;
}

QStringList csvFields(const QString& line) {
    QStringList fields = line.split(QLatin1Char(','));
    if (!fields.isEmpty() && fields.last().isEmpty()) {
        fields.removeLast();
    }
    return fields;
}
