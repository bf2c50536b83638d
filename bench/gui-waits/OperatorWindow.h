#pragma once
// The program's main window as the operator works it for the wait bench: linked to the
// simulator's controllers by clicks, on the device page or the measure page, its buttons clicked
// (search, the device page's sampling button, the measure page's all-devices switch, a panel's
// link button, the MATH page's start), closed, or given another local port in the
// communication-select dialog. Built on the window tests' driver; message boxes are left to the
// bench's catcher.
//
// The readers tell whether an action's effect shows: panels listed, a controller's values live,
// the run over, a link ended, a check of the recovery settled.

#include <QString>

#include <memory>
#include <vector>

class MainWindowDriver;
class ZRQVMainWindow;

class OperatorWindow {
  public:
    OperatorWindow();
    ~OperatorWindow();
    OperatorWindow(const OperatorWindow&) = delete;
    OperatorWindow& operator=(const OperatorWindow&) = delete;

    ZRQVMainWindow* window() const;

    // Searches and links these controllers, the first one current; false when one is missing.
    bool link(const std::vector<int>& deviceIds);
    // Links a controller the operator unlinked (its panel's button, again while it does not
    // answer in time); false when it stays unlinked.
    bool relink(int deviceId);

    void showDevicePage();
    void showMeasurePage();
    // The MATH page with probe 1 and probe 2 measuring in sync, the pairing dialog setting the
    // pair's SYNC port up; false when the page did not open.
    bool enterSyncMathPage(int probe1, int probe2);
    bool isMathPageShown() const;

    // Clicks, returning once the button's slot has returned.
    void clickSearch();
    // The device page's (and MATH page's) sampling button.
    void clickSample();
    // The measure page's all-devices switch.
    void clickAcquire();
    // The panel's link button.
    void clickLink(int deviceId);
    // Closes the window as the window manager's close button does.
    void close();
    // Confirms the communication-select dialog with this local port.
    void changePort(int port);

    bool panelsListed(const std::vector<int>& deviceIds) const;
    bool isLinked(int deviceId) const;
    // The controller's values come now (the views show them live).
    bool isLive(int deviceId) const;
    // A controller whose settings the recovery is checking or setting again.
    bool isSettingUp(int deviceId) const;
    bool isRunning() const;
    // No run, and the sampling thread has ended.
    bool runOver() const;
    // Checks of the recovery settled (reported to the window) since the window was built.
    int checksSettled() const { return m_checksSettled; }
    bool isShown() const;

    // Stops a run that is on and waits for its thread (not timed).
    bool stopRun();

  private:
    std::unique_ptr<MainWindowDriver> m_driver;
    int m_checksSettled = 0;
};
