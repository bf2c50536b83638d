#pragma once
// The ROI recommendation dialog: which pixel window of the detector line covers a target
// measuring range. The configuration dialog builds one instance as its child; so far it holds no
// widgets of its own.

#include <QDialog>

class ZRQVROISearchDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVROISearchDlg(QWidget* parent = nullptr);
};
