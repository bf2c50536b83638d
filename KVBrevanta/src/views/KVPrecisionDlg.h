#pragma once
// Display settings of the main window: the decimals of the value displays and the multi-window
// and statistics switches. Owns no display; it announces the choices through its signals. The
// decimals and the multi-window choice are kept in "./cfg/precisionDlg.wsr".

#include <QDialog>
#include <memory>

#include "KVWidgetSnapShot.h"

namespace Ui {
class KVPrecisionDlgClass;
}

class KVPrecisionDlg : public QDialog {
    Q_OBJECT

  public:
    explicit KVPrecisionDlg(QWidget* parent = nullptr);
    ~KVPrecisionDlg() override;

    int decimals() const;
    // Announces the decimals and the multi-window switch as they stand, so displays wired after
    // construction start with the restored settings.
    void emitCurrentSettings();
    // Shows the dialog modeless (the snapshot for Cancel is taken by every kind of showing).
    void show();
    // Cancel, Escape and the close button: the registered widgets go back to the snapshot.
    void reject() override;

  signals:
    void changedDecimals(int decimals);
    void multiDecEnable(bool on);
    void sigstatisticsDisplay(bool on);

  public slots:
    void onChangedDecimal();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private slots:
    void onCancelBtn();
    void onMultiDevDisplay(bool on);
    void onDatastatisticsDisplay(bool on);

  private:
    std::unique_ptr<Ui::KVPrecisionDlgClass> ui;
    KVWidgetSnapShot m_stateStore;
};
