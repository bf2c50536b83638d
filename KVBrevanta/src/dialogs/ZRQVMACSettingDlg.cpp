#include "ZRQVMACSettingDlg.h"

ZRQVMACSettingDlg::ZRQVMACSettingDlg(QWidget* parent) : QDialog(parent) {}
