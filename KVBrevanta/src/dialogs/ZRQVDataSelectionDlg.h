#pragma once
// The output-data selection dialog: which data channels the current controller streams, one
// check box per bit of the output-data mask. Every tick or untick is written to the controller
// at once, and the main window is told so that its channel views follow. The main window builds
// one instance and shows it modal.
//
// The time stamp has no box the operator sees: it is sent as the controller holds it at the
// write, not as it was when the dialog opened, so a time stamp the recovery switched on again
// meanwhile stays on. The writes are the program's selection writes, outputSelectionWrites().

#include <QDialog>

#include <QStringList>
#include <QVector>
#include <memory>

class QCheckBox;

namespace Ui {
class ZRQVDataSelectionDlgClass;
}

class ZRQVDataSelectionDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVDataSelectionDlg(QWidget* parent = nullptr);
    ~ZRQVDataSelectionDlg() override;

    // Reads the current device's output-data selection into the check boxes (signals blocked;
    // they keep their states when the read fails), then shows the dialog.
    void show();

    // The names of the channels selected in the SDK's cached configuration of the device, in bit
    // order.
    QStringList selectedOutputNames(int deviceId) const;

  signals:
    // After every attempt to change the selection, whatever its result.
    void sigOutputDataTypeChanged();

  private slots:
    // Writes the mask of the boxes (the time stamp as the controller holds it); a refused mask
    // puts the clicked box back.
    void onSelectionStateChanged();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    static void blockSignalsRecursive(QObject* object, bool block);

    std::unique_ptr<Ui::ZRQVDataSelectionDlgClass> ui;
    QVector<QCheckBox*> outputCheckBoxes;  // entry i: data channel i
};
