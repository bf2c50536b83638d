#pragma once
// Developer's diagnostic dialog: each button reads one group of settings from the current
// controller and prints the values as debug lines of the application log; "测试" reads the main
// measurement settings in one sequence; every deviceChanged() prints part of the SDK's cached
// configuration. It changes nothing in the controller. The printed lines are never translated.

#include <QDialog>

#include <memory>

namespace Ui {
class ZRQVTestDlgClass;
}

class ZRQVTestDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVTestDlg(QWidget* parent = nullptr);
    ~ZRQVTestDlg() override;

  protected:
    void changeEvent(QEvent* event) override;

  private slots:
    void onTest();
    void onGetSatureThresh();
    void onGetNPNTriggerSetting();
    void onGetAnalogOutputSetting();
    void onGetROISetting();
    void onGetSamplingInterval();
    void onGetFilterSetting();
    void onGetInvalidDataHoldPoints();
    void onGetDistMapSetting();
    void onGetThickMapSetting();
    void onGetStatisticSetting();
    void onGetTimeDomainSampleSetting();
    void onGetStatisticSoftwareEnableReset();
    void onGetPixelOutDataType();
    void onGetSyncThicknessCfg();
    void onShowDeviceConfig();

  private:
    // The current device when one is selected and connected; otherwise the operator is told why
    // and false returns.
    bool checkCurrentDevice(int* id);

    std::unique_ptr<Ui::ZRQVTestDlgClass> ui;
};
