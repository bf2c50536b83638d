#pragma once
// What the main window's data-path tests share: the one simulator session of the test program,
// a main window driven like an operator drives it (the search set up in the search-mode dialog,
// the communication-select dialog confirmed, panels connected by clicks), and widgets by name.
//
// Every search goes to the simulator's loopback network: the search-mode dialog is always set
// to bind the simulator's local address before the window may search.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "AppSimulatorSession.h"
#include "AppTestSupport.h"
#include "MessageBoxCatcher.h"
#include "ZRQVMainWindow.h"

class QMessageBox;
class QPlainTextEdit;
class ZRQVDeviceWidget;

// Starts the program's simulator session on first use with these controllers (later calls
// return the running session); every controller streams at 1 ms by default, so the data
// rates stay modest on a busy machine.
AppSimulatorSession& dataSession(const std::vector<zrqvsim::ControllerConfig>& configs = {},
                                 int controllers = 2);

// A config for the session: controller streaming the given output-data mask at the interval
// code (30: 1 ms). The timestamp is in the mask from the start, so nothing depends on the
// panel's adding it on connecting.
zrqvsim::ControllerConfig controllerConfig(std::uint16_t outputMask = 0x0007, int interval = 30);

class MainWindowDriver {
  public:
    MainWindowDriver();
    // Closes the window (the SDK's port goes with it) and reopens the session's port.
    ~MainWindowDriver();

    ZRQVMainWindow* window() const { return m_window.get(); }
    ZRQVMainWindow* operator->() const { return m_window.get(); }

    // The search-mode dialog's settings: broadcast (empty lines) or the address lines, always
    // with the simulator's local address bound.
    void setSearch(const QStringList& addressLines = {});
    // Confirms the communication-select dialog with the port given (default: the session's);
    // the window then opens the port and searches.
    void confirmCommSelect(int port = 0);
    // A search by the refresh button.
    void refresh();

    ZRQVDeviceWidget* panel(int index) const;
    // The panels showing a device, in panel order.
    std::vector<ZRQVDeviceWidget*> visiblePanels() const;
    ZRQVDeviceWidget* panelOfDevice(int deviceId) const;
    // Clicks the panel's connect button (again while a busy machine lets the connection's
    // exchanges run out of time); true when the panel turned connected.
    bool connectPanel(ZRQVDeviceWidget* panel);
    // Confirms the communication-select dialog (or refreshes once it was confirmed), and
    // searches again, a few times at most, until found() holds; returns found().
    bool searchUntil(const std::function<bool()>& found);
    bool searchUntilShown(std::size_t panels);
    // Searches by broadcast (again while a device is missing) and connects the devices with
    // these ids.
    void connectDevices(const std::vector<int>& ids);

    // The texts of both log panes.
    QString logText() const;
    // Texts of the message boxes the window showed (each closed at once), oldest first.
    QStringList messages() const { return m_boxes->texts(); }
    QStringList takeMessages() { return m_boxes->take(); }
    void inspectMessages(std::function<void(QMessageBox*)> inspector) {
        m_boxes->setInspector(std::move(inspector));
    }

  private:
    std::unique_ptr<MessageBoxCatcher> m_boxes;
    std::unique_ptr<ZRQVMainWindow> m_window;
};
