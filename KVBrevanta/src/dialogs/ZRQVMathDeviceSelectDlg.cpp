#include "ZRQVMathDeviceSelectDlg.h"

ZRQVMathDeviceSelectDlg::ZRQVMathDeviceSelectDlg(QWidget* parent) : QDialog(parent) {}

int ZRQVMathDeviceSelectDlg::exec() {
    return QDialog::Rejected;
}
