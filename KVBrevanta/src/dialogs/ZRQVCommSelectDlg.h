#pragma once
// The dialog of every start: the local UDP port the SDK opens for Ethernet, the box that lets the
// next start skip the dialog, and the button to the search-mode dialog. Built first of the main
// window's dialogs and kept for the window's life; the main window shows itself and opens the
// port on accepted(). The dialog opens nothing and talks to no device.
// The box and the port are kept across runs in "./cfg/commSelectSetting.wsr".

#include <QDialog>

#include <memory>

#include "KVWidgetStateReserveBinary.h"

class QEvent;
class ZRQVSearchModeDlg;

namespace Ui {
class ZRQVCommSelectDlgClass;
}

class ZRQVCommSelectDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVCommSelectDlg(QWidget* parent = nullptr);
    // Writes the box and the port as they stand, accepted or not.
    ~ZRQVCommSelectDlg() override;

    // The port taken by the last acceptance.
    int ethernetPort() const { return acceptedPort; }
    ZRQVSearchModeDlg* searchModeDlg() const { return searchModeDialog; }
    // 0 before the first show, 1 after it, 2 after any later one.
    int showState() const { return shownState; }
    bool isKeyCurrentSettingChecked() const;

  public slots:
    // Only the first show of a process honours the skip box (it accepts at once, unseen); every
    // later request shows the dialog, so the operator can untick the box again.
    void show();
    void onConfirm();
    void onCancel();
    // Takes the port from the spin box.
    void accept() override;
    // Puts the last accepted port back (Escape and the close button end here too); the skip box
    // keeps its state.
    void reject() override;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    std::unique_ptr<Ui::ZRQVCommSelectDlgClass> ui;
    int shownState = 0;
    int acceptedPort = 0;
    // The skip box, then the port.
    KVWidgetStateReserveBinary stateStore;
    ZRQVSearchModeDlg* searchModeDialog = nullptr;
};
