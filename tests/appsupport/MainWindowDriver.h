#pragma once
// The main window driven as an operator drives it, against the program's one simulator session
// (AppSimulatorSession::shared()): the search set up in the search-mode dialog, the
// communication-select dialog confirmed, panels found by searching and connected by clicks, the
// current device chosen by its panel, the MATH page entered with a pair, the measure page opened
// with its sub-windows, and the texts of both log panes.
//
// Every search goes to the simulator's loopback network: the search-mode dialog is always set to
// bind the simulator's local address before the window may search.
//
//   MainWindowDriver driver;                 // message boxes recorded and closed
//   driver.connectDevices({1, 2});
//   EXPECT_TRUE(driver.logText().contains(...));
//   MainWindowDriver other(MainWindowDriver::MessageBoxes::LeftToTheTest);  // own answers

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "MathPairingAnswer.h"
#include "MessageBoxCatcher.h"
#include "ZRQVMainWindow.h"

class QMessageBox;
class ZRQVDataSubWindow;
class ZRQVDeviceWidget;

class MainWindowDriver {
  public:
    // Caught: every message box the window opens is recorded and closed (messages()).
    // LeftToTheTest: the test answers them itself (MessageBoxCatcher, ModalAnswer): a second
    // catcher would race it for each box.
    enum class MessageBoxes { Caught, LeftToTheTest };

    explicit MainWindowDriver(MessageBoxes boxes = MessageBoxes::Caught);
    // Closes the window (the SDK's port goes with it) and reopens the session's port.
    ~MainWindowDriver();
    MainWindowDriver(const MainWindowDriver&) = delete;
    MainWindowDriver& operator=(const MainWindowDriver&) = delete;

    ZRQVMainWindow* window() const { return m_window.get(); }
    ZRQVMainWindow* operator->() const { return m_window.get(); }
    template <typename T = QWidget>
    T* widget(const char* name) const {
        return widgetOf<T>(m_window.get(), name);
    }
    // Destroys the window now (what the destructor leaves is then checked by the caller).
    void destroyWindow();

    // The search-mode dialog's settings: broadcast (empty lines) or the address lines, always
    // with the simulator's local address bound.
    void setSearch(const QStringList& addressLines = {});
    // Confirms the communication-select dialog with the port given (default: the session's);
    // the window then opens the port and searches.
    void confirmCommSelect(int port = 0);
    // A search by the refresh button.
    void refresh();
    // Confirms the communication-select dialog (or refreshes once it was confirmed), and
    // searches again, a few times at most, until found() holds; returns found().
    bool searchUntil(const std::function<bool()>& found);
    bool searchUntilShown(std::size_t panels);

    ZRQVDeviceWidget* panel(int index) const;
    // The panels showing a device, in panel order.
    std::vector<ZRQVDeviceWidget*> visiblePanels() const;
    ZRQVDeviceWidget* panelOfDevice(int deviceId) const;
    // Clicks the panel's connect button (again while a busy machine lets the connection's
    // exchanges run out of time); true when the panel turned connected.
    bool connectPanel(ZRQVDeviceWidget* panel);
    // Searches (again while a device is missing) and connects the devices with these ids.
    void connectDevices(const std::vector<int>& ids);
    // Clicks the panel's state button: the device becomes current.
    void selectDevice(int deviceId);

    // Waits for the MATH page button, clicks it and answers the pairing dialog with this pair
    // (MathPairingAnswer); the MATH page is then shown.
    void enterMathPage(int device1, int device2, MathMeasuring measuring = MathMeasuring::Apart,
                       int timeoutMs = 30000);
    // To the measure page in multi-device display, with count sub-windows open at least (the page
    // opens the first itself).
    void openMeasurePage(int count, int timeoutMs = 30000);
    // The measure page's data sub-windows, in the order they were opened.
    QList<ZRQVDataSubWindow*> subWindows() const;

    // The texts of both log panes.
    QString logText() const;

    // Texts of the message boxes the window showed (each closed at once), oldest first; empty
    // with MessageBoxes::LeftToTheTest.
    QStringList messages() const;
    QStringList takeMessages();
    void inspectMessages(std::function<void(QMessageBox*)> inspector);

  private:
    std::unique_ptr<MessageBoxCatcher> m_boxes;
    std::unique_ptr<ZRQVMainWindow> m_window;
};

// Chooses the controller's channel in the sub-window's data-source dialog and confirms, with the
// mouse, as the operator does (a fatal failure when the dialog offers no such row).
void chooseSubWindowSource(ZRQVDataSubWindow* sub, const QString& deviceName, int channel);
