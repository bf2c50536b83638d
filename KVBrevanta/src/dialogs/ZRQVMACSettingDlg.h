#pragma once
// The MAC address dialog: where the current controller takes its Ethernet MAC address from. The
// configuration dialog builds one instance as its child; so far it holds no widgets of its own.

#include <QDialog>

class ZRQVMACSettingDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVMACSettingDlg(QWidget* parent = nullptr);
};
