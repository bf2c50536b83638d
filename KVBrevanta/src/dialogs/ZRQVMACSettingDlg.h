#pragma once
// The MAC address dialog: where the current controller takes its Ethernet MAC address from
// (derived from its device id, from its serial number, or an address entered by hand or made at
// random here). The configuration dialog builds one instance as its child and shows it from its
// advanced page, then calls readMacSetting. A new setting takes effect after the controller
// restarts.

#include <QDialog>

#include <memory>

namespace Ui {
class ZRQVMACSettingDlgClass;
}

class ZRQVMACSettingDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVMACSettingDlg(QWidget* parent = nullptr);
    ~ZRQVMACSettingDlg() override;

    // Reads the current device's MAC address source and address into the widgets. Failed reads
    // are not reported: a source that could not be read leaves the mode as it was, an address
    // that could not be read shows as zeros.
    void readMacSetting();

  private slots:
    // Address fields and "random" only for the manual mode (row 2).
    void onChangeMacMode();
    // Writes the address (manual mode only, twelve digits required) and then the source.
    void onSetMacSettiing();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    std::unique_ptr<Ui::ZRQVMACSettingDlgClass> ui;
};
