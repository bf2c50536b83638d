#pragma once
// What the parameter tests of the main window share: one simulator with four controllers of
// different detector models, the window built on a connected controller, the operator's actions
// as real events, the warning boxes caught and closed, and the lines of the log pane and file.

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "MessageBoxCatcher.h"
#include "ZRQVMainWindow.h"
#include "zrqvsim/ControllerRecord.h"

class QAbstractButton;
class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QMessageBox;
class QSpinBox;
class QTimer;
class SwitchButton;

// Controller positions of the session and their detector models.
enum ControllerIndex : std::size_t {
    kModel0 = 0,
    kModel1 = 1,
    kModel2 = 2,
    kModel3 = 3,
};

// Command codes whose frames the tests look for or make the controller refuse.
namespace cmd {
constexpr std::uint16_t kAllParameters = 0x0010;
constexpr std::uint16_t kSamplingInterval = 0x0D00;
constexpr std::uint16_t kLightSource = 0x0D20;
constexpr std::uint16_t kAutoExposureTarget = 0x0D22;
constexpr std::uint16_t kExposure = 0x0D23;
constexpr std::uint16_t kRoi = 0x0D30;
constexpr std::uint16_t kPixelSubSampling = 0x0D32;
constexpr std::uint16_t kMapSetting = 0x0C00;
constexpr std::uint16_t kClearZero = 0x0C01;
constexpr std::uint16_t kTemperatureCompensation = 0x0C02;
constexpr std::uint16_t kFilter = 0x0C20;
constexpr std::uint16_t kInvalidDataHold = 0x0C30;
constexpr std::uint16_t kStatisticSetting = 0x0C40;
constexpr std::uint16_t kStatisticSoftwareEnable = 0x0C41;
constexpr std::uint16_t kPeakSelectionMode = 0x0C60;
constexpr std::uint16_t kPeakDetection = 0x0C61;
constexpr std::uint16_t kExpectedPeakNum = 0x0C62;
constexpr std::uint16_t kPeakSelectionIndex = 0x0C63;
constexpr std::uint16_t kPeakSelectionWindow = 0x0C64;
constexpr std::uint16_t kTimeDomainSample = 0x0C70;
constexpr std::uint16_t kSyncHostSampleTick = 0x0B15;
constexpr std::uint16_t kSyncLocalSampleTick = 0x0B16;
}  // namespace cmd

// Status byte of a refusal: the SDK reads it as "parameter not accepted" (-7).
constexpr std::uint8_t kRefusedStatus = 2;
// Status byte of "device busy" (-13).
constexpr std::uint8_t kBusyStatus = 4;

// The program's log file during the tests, and what was added to it since the last mark.
class LogFileWatch {
  public:
    static void install();  // once: the program's message handler, writing into the test folder
    void mark();
    QStringList linesSinceMark() const;
    bool containsSinceMark(const QString& text) const;

  private:
    static QStringList allLines();
    int m_mark = 0;
};

// The operator's actions, each as real input events (mouse and keys), on a widget brought into
// view first (bringIntoView; a combo box's row: chooseRow, both in AppTestSupport.h).
namespace operatorActions {
// Clicks into the field, replaces its text and presses Return.
void commit(QAbstractSpinBox* box, const QString& text);
// chooseRow of the row holding data.
void chooseData(QComboBox* combo, int data);
void click(QAbstractButton* button);
void toggle(SwitchButton* button);
void toggle(QCheckBox* box);
}  // namespace operatorActions

class ParamsWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static AppSimulatorSession& session();

    void SetUp() override;
    void TearDown() override;

    // Puts the controller back to its first record, changed by change, and connects it (in the
    // window's session too, when the window is open); its device id.
    int connectController(std::size_t index,
                          const std::function<void(zrqvsim::ControllerRecord&)>& change = {});
    // Builds and shows the window, has its session hold the links (listLinks), makes deviceId
    // current and loads the view as a change of the current device does.
    void openWindow(int deviceId);
    // The window's session lists every controller, as a search that found them all does, and
    // reads their links: the strip and every reader of a link take them from there.
    void listLinks();
    void selectDevice(int deviceId);
    void closeWindow();

    zrqvsim::ControllerRecord record(std::size_t index) {
        return session().controller(index).record();
    }
    void refuse(std::size_t index, std::uint16_t code, std::uint8_t status = kRefusedStatus);

    template <typename T = QWidget>
    T* widget(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString logPane() const;
    // Log-pane text added since the last call of markLogs.
    QString logPaneSinceMark() const;
    void markLogs();

    std::unique_ptr<ZRQVMainWindow> window;
    std::unique_ptr<MessageBoxCatcher> boxes;
    LogFileWatch logFile;

  private:
    int m_paneMark = 0;
};
