#pragma once
// What the tests of the main window's views and actions share: the one simulator session of the
// test program, a main window driven as an operator drives it (the search bound to the
// simulator, the communication-select dialog confirmed, panels connected by clicks), answers to
// the modal dialogs the window opens (message boxes, file dialogs, the MATH pairing dialog), and
// small readers of the controllers' frame logs and of CSV files.

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "MessageBoxCatcher.h"
#include "ModalAnswer.h"
#include "ZRQVMainWindow.h"

class QComboBox;
class QWidget;
class ZRQVDeviceWidget;

// The program's simulator session, started on first use with these controllers (later calls
// return the running one). The controllers stream at 1 ms, so data rates stay modest on a busy
// machine.
AppSimulatorSession& actionsSession(const std::vector<zrqvsim::ControllerConfig>& configs = {},
                                    int controllers = 2);

// A controller streaming mask at interval; position 1 holds heldPosition when given (known
// values for MATH and for telling devices apart in files).
zrqvsim::ControllerConfig steadyController(std::uint16_t mask = 0x0007, int interval = 30,
                                           std::optional<double> heldPosition = std::nullopt);

class WindowDriver {
  public:
    WindowDriver();
    // Closes the window (the SDK's port goes with it) and reopens the session's port.
    ~WindowDriver();

    ZRQVMainWindow* window() const { return m_window.get(); }
    ZRQVMainWindow* operator->() const { return m_window.get(); }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return widgetOf<T>(m_window.get(), name);
    }

    // Shows the window through the communication-select dialog (broadcast search on the
    // simulator's network) and connects the devices with these ids by clicking their panels.
    void connectDevices(const std::vector<int>& ids);
    ZRQVDeviceWidget* panelOfDevice(int deviceId) const;
    // Clicks the panel's state button: the device becomes current.
    void selectDevice(int deviceId);
    // Destroys the window now (what the destructor leaves is then checked by the caller).
    void destroyWindow();

    // Both log panes.
    QString logText() const;

  private:
    std::unique_ptr<ZRQVMainWindow> m_window;
};

// Answers the next MATH pairing dialog with probe 1 = device1, probe 2 = device2 and the sync
// box as given, then clicks its confirm button.
class MathPairingAnswer : public ModalAnswerBase {
  public:
    MathPairingAnswer(int device1, int device2, bool syncMeasure = false, int timeoutMs = 30000);
};

// Opens the combo's list with the mouse and picks the row with the keyboard, as an operator
// does (the program's combo boxes ignore arrow keys on the closed box).
void chooseRow(QComboBox* combo, int row);

// Frames a controller received with this code (and flag, when given), oldest first.
std::vector<zrqvsim::LoggedFrame> framesOf(std::size_t controller, std::uint16_t code,
                                           int flag = -1);

// The lines of a text file (without line ends); empty for a missing file.
QStringList readLines(const QString& path);
// Row r of a CSV line as fields (the trailing empty field after the last "," dropped).
QStringList csvFields(const QString& line);
