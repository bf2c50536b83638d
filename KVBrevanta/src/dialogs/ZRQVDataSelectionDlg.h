#pragma once
// The output-data selection dialog: one check box per data channel, showing which channels the
// current device streams.

#include <QDialog>
#include <QVector>

class QCheckBox;

class ZRQVDataSelectionDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVDataSelectionDlg(QWidget* parent = nullptr);

    // Reads the current device's output-data selection into the check boxes (signals blocked;
    // they keep their states when the read fails), then shows the dialog (modeless).
    void show();

  signals:
    // The dialog changed the current device's output-data selection.
    void sigOutputDataTypeChanged();

  private:
    QVector<QCheckBox*> channelBoxes;  // entry i: data channel i
};
