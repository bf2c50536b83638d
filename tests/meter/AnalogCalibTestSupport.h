#pragma once
// Shared by the calibration dialog's tests: the program's SDK bound to two simulated controllers
// (index 0 with an analog output chip of model 1, index 1 with one of model 0), a bench meter
// on each controller's analog output, and small drivers for the dialog's controls.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "DialogSession.h"
#include "MessageBoxCatcher.h"
#include "ZRQVAnalogCalibDlg.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"
#include "qcustomplot.h"
#include "zrqvsim/SimMeter.h"

namespace calibtest {

constexpr int kReplyLate = -15;

// A command sent while setting a test up. On a busy machine a reply can miss the SDK's 300 ms
// window now and then; that is not what these tests are about, so setup commands are repeated.
inline int retrySdk(const std::function<int()>& command) {
    int result = command();
    for (int attempt = 1; attempt < 3 && result == kReplyLate; ++attempt) {
        result = command();
    }
    return result;
}

constexpr int kChipOneMeterCom = 221;
constexpr int kChipZeroMeterCom = 222;
constexpr std::size_t kChipOne = 0;
constexpr std::size_t kChipZero = 1;

class CalibrationEnvironment {
  public:
    static CalibrationEnvironment& instance() {
        static CalibrationEnvironment environment;
        return environment;
    }

    // Starts once per test program; later calls only report whether it runs.
    bool start(std::string* error) {
        if (m_session.running()) {
            return true;
        }
        AppSessionOptions options;
        options.controllers = 2;
        options.heartbeat = false;
        if (!m_session.start(options, error)) {
            return false;
        }
        m_session.controller(kChipZero).updateRecord(
            [](zrqvsim::ControllerRecord& r) { r.analogChipModel = 0; });
        for (std::size_t i = 0; i < 2; ++i) {
            int result = m_session.connect(i);
            for (int attempt = 1; attempt < 5 && result != ZRQV_SUCCESS; ++attempt) {
                result = m_session.connect(i);
            }
            if (result != ZRQV_SUCCESS) {
                *error = "controller " + std::to_string(i) + " did not connect";
                return false;
            }
        }
        m_links = std::make_unique<DialogSession>(m_session);
        const int coms[2] = {kChipOneMeterCom, kChipZeroMeterCom};
        for (std::size_t i = 0; i < 2; ++i) {
            zrqvsim::SimMeterOptions meterOptions;
            meterOptions.comNumber = coms[i];
            meterOptions.seed = static_cast<unsigned>(i + 1);
            m_meters[i] =
                std::make_unique<zrqvsim::SimMeter>(meterOptions, &m_session.controller(i));
            if (!m_meters[i]->start(error)) {
                return false;
            }
        }
        return true;
    }

    // Before the process exits: the simulator's threads must not outlive its static tables.
    void stop() {
        for (auto& meter : m_meters) {
            meter.reset();
        }
        m_links.reset();
        m_session.stop();
    }

    AppSimulatorSession& session() { return m_session; }
    zrqvsim::SimMeter& meter(std::size_t controller) { return *m_meters[controller]; }
    int deviceId(std::size_t controller) { return m_session.deviceId(controller); }
    int meterCom(std::size_t controller) const {
        return controller == kChipOne ? kChipOneMeterCom : kChipZeroMeterCom;
    }

    // Makes the controller the current device and tells every dialog so.
    void select(std::size_t controller) {
        currentDevice()->currentDeviceId = deviceId(controller);
        emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    }

  private:
    CalibrationEnvironment() = default;
    ~CalibrationEnvironment() { stop(); }

    // Made before the environment, so it outlives it at exit.
    AppSimulatorSession& m_session = AppSimulatorSession::shared();
    std::unique_ptr<zrqvsim::SimMeter> m_meters[2];
    // The program's session, which holds the links the dialog checks.
    std::unique_ptr<DialogSession> m_links;
};

template <typename T>
T* child(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QString logText(QWidget* dialog) {
    return child<QPlainTextEdit>(dialog, "m_ptxtLog")->toPlainText();
}

inline QCustomPlot* plot(QWidget* dialog) {
    return child<QCustomPlot>(dialog, "m_pCpltWidget");
}

// Steps a combo box with the arrow keys to the row whose item data is value.
inline bool chooseComboData(QComboBox* combo, int value) {
    const int row = combo->findData(value);
    if (row < 0) {
        return false;
    }
    combo->setFocus();
    while (combo->currentIndex() < row) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() > row) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
    return combo->currentIndex() == row;
}

inline bool chooseComboRow(QComboBox* combo, int row) {
    combo->setFocus();
    for (int guard = 0; guard < 10 && combo->currentIndex() < row; ++guard) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    for (int guard = 0; guard < 10 && combo->currentIndex() > row; ++guard) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
    return combo->currentIndex() == row;
}

// Replaces the text of a spin box by typing, then commits with Return.
inline void typeValue(QAbstractSpinBox* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

inline void click(QWidget* dialog, const char* button) {
    QPushButton* b = child<QPushButton>(dialog, button);
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks a button whose slot writes to the controller. A warning box is answered; when it says
// the reply was late (a busy machine), the click is repeated, at most three times. The text of
// the last box, empty when none came.
inline QString clickCommand(QWidget* dialog, const char* button) {
    QString text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        MessageBoxCatcher catcher;
        click(dialog, button);
        if (catcher.boxes().isEmpty()) {
            return {};
        }
        text = catcher.boxes().last().text;
        if (text != errCodeToString(kReplyLate)) {
            break;
        }
    }
    return text;
}

}  // namespace calibtest
