#include "ZRQVROISearchDlg.h"

ZRQVROISearchDlg::ZRQVROISearchDlg(QWidget* parent) : QDialog(parent) {}
