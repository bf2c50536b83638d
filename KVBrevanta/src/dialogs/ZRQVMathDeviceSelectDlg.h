#pragma once
// The MATH device pairing dialog: chooses the two probes that measure together (probe 1 the
// MATH device and SYNC slave, probe 2 the SYNC host).

#include <QDialog>

class ZRQVMathDeviceSelectDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVMathDeviceSelectDlg(QWidget* parent = nullptr);

    // Non-zero when a pairing was confirmed; both probe ids are then set. No pairing can be
    // confirmed yet, so this returns 0 at once.
    int exec() override;

    // Whether the two probes measure synchronously.
    bool isSyncMeasure() const { return syncMeasure; }

    int mathDevice1Id = -1;  // probe 1; -1 until confirmed
    int mathDevice2Id = -1;  // probe 2; -1 until confirmed

  private:
    bool syncMeasure = false;
};
