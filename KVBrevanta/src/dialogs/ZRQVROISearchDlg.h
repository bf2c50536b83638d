#pragma once
// The ROI recommendation dialog: which pixel window of the detector line (start pixel and pixel
// count) covers a target measuring range in millimetres at a chosen sampling interval and pixel
// sub-sampling mode. At short sampling intervals a controller can read only part of its 1024
// pixels, so a full-range measurement needs a cropped line; the recommendation comes from the
// controller's own distance calibration table. It changes nothing on the controller.
//
// The configuration dialog builds one instance as its child and shows it (modeless) from its
// advanced page; the entries stay between openings.

#include <QDialog>

#include <memory>

class QComboBox;

namespace Ui {
class ZRQVROISearchDlgClass;
}

class ZRQVROISearchDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVROISearchDlg(QWidget* parent = nullptr);
    ~ZRQVROISearchDlg() override;

  private slots:
    // Offers only the sampling intervals and sub-sampling modes the current device's detector
    // supports (run on every deviceChanged).
    void onShowDeviceConfig();
    // Computes the recommendation and shows it, or the reason there is none.
    void onSearch();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void showWarning(const QString& text);
    // One row per sampling-interval code, ascending; the code is the row's user data.
    static void fillSamplingIntervalCombo(QComboBox* combo);

    std::unique_ptr<Ui::ZRQVROISearchDlgClass> ui;
};
