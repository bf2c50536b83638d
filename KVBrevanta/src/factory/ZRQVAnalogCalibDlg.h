#pragma once
// Service tool for a controller's analog output: a bench multimeter on a COM port, the
// correction words and the manual output code of a channel and range, a calibration sweep that
// measures the output across a span of DAC codes and fits a line into correction words, and a
// point-by-point verification.
//
// The sweep and the verification each run on a thread of their own; they take their inputs from
// the controls on the GUI thread when they start, call the SDK and the meter link, and report
// only through this dialog's signals (queued to the GUI thread). The dialog joins them when it
// goes, after clearing their flags. A new run waits until the previous thread has ended, so two
// runs never drive the same output or share the meter at once.

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

#include "MeterLink.h"

class QComboBox;
class QCustomPlot;

namespace Ui {
class ZRQVAnalogCalibDlgClass;
}

class ZRQVAnalogCalibDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVAnalogCalibDlg(QWidget* parent = nullptr);
    ~ZRQVAnalogCalibDlg() override;

  signals:
    void sendLog(QString msg);
    void sendCurData(double x, double y);
    void sampleFinished(int state);
    void sendProp(double slope, double offset);
    void verifyFinished(int state);

  public slots:
    void onShowDeviceConfig();

  private slots:
    void onSetAnalogCorrection();
    void onSetAnalogManualSetting();
    void onOpenSerialPort();
    void onCalibrate();
    void onStartSample();
    void onStopSample(int state);
    void onReceiveCurData(double x, double y);
    void onAddLog(QString msg);
    void onReceiveProp(double slope, double offset);
    void onSampleTypeChanged(int index);
    void onReadMeterData();
    void onAnalogRangeChanged(int index);
    void onVerify();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    struct SweepInputs {
        int start = 0;
        int end = 0;
        int step = 0;
        int channel = 0;
        int range = 0;
    };
    struct VerifyInputs {
        int points = 0;
        int range = 0;
        int start = 0;
        int end = 0;
    };

    // Worker-thread bodies.
    void calibrateAnalogOutput(SweepInputs inputs);
    void verifyAnalogOutput(VerifyInputs inputs);

    void onVerifyFinished();
    void fillSerialPortCombo(QComboBox* combo);
    void showWarning(const QString& text);
    // The current device when one is selected and connected; otherwise -1 after a warning box
    // in this dialog's own words.
    int connectedCurrentDevice();
    void updateRunControls();
    // The texts of the buttons whose text follows the link and the runs.
    void refreshStateTexts();
    static void blockSignalsRecursive(QObject* object, bool block);
    static void rescaleValueAxis(QCustomPlot* plot, int graphIndex, int axis, double factor);
    static void clearPlotData(QCustomPlot* plot);

    std::unique_ptr<Ui::ZRQVAnalogCalibDlgClass> ui;
    MeterLink m_meter;
    std::atomic<bool> m_sweepRunning{false};
    std::atomic<bool> m_verifyRunning{false};
    // The verification follows the channel chosen at each point.
    std::atomic<int> m_channel{0};
    // Between the start of a run and its finished signal (GUI thread only).
    bool m_sweepThreadActive = false;
    bool m_verifyThreadActive = false;
    bool m_verifyStarted = false;  // "验证" until the first verification
    std::thread m_sweepThread;
    std::thread m_verifyThread;
};
