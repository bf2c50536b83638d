#pragma once
// The program's main window driven as an operator drives it, for the load runs: eight
// controllers found and connected by clicks, sub-windows opened on the measure page, the
// multi-device recorder and the acquisition switched by their buttons, the device page with
// single-device sampling and the frequency-domain dialog. Built on the window tests' driver.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCustomPlot;
class MainWindowDriver;
class ZRQVFreqDataDlg;
class ZRQVMainWindow;
class ZRQVSingleDataSampleThrd;

class LoadedWindow {
  public:
    LoadedWindow();
    ~LoadedWindow();
    LoadedWindow(const LoadedWindow&) = delete;
    LoadedWindow& operator=(const LoadedWindow&) = delete;

    ZRQVMainWindow* window() const;
    ZRQVSingleDataSampleThrd* samplingThread() const;

    // Shows the window (broadcast search on the simulator's network) and connects the devices
    // by clicking their panels; false when one of them is missing or not connected.
    bool connectDevices(const std::vector<int>& ids);
    bool isConnected(int deviceId) const;
    // Clicks the panel's connect button (once); the caller waits for the link.
    void clickConnect(int deviceId);
    // The search button, as the operator presses it.
    void clickSearch();

    // Measure page with count sub-windows, tiled.
    void showMeasurePage();
    void openSubWindows(int count);
    std::vector<QCustomPlot*> subWindowPlots() const;
    // The device page (the page of the single device's curve).
    void showDevicePage();
    bool isMeasurePageShown() const;

    // The multi-device recorder writes into folder.
    void startRecording(const QString& folder);
    void stopRecording();
    // Waits, on this thread, until the stopped recording's files are written and closed.
    void waitForRecordingSaved();
    bool isRecording() const;
    // Rows the multi-device recorder wrote for this controller in its last recording.
    std::uint64_t recordedRows(int deviceId) const;
    // The file of this controller in the multi-device recorder's last recording.
    QString recordedFile(int deviceId) const;
    // Record tasks the multi-device recorder has accepted and not yet written, all channels.
    int recordBacklog() const;
    // The single device's recorder (the device page's record panel), likewise: it records the
    // current controller's batches, also while the frequency-domain dialog refreshes.
    void startSingleRecording(const QString& folder);
    void stopSingleRecording();
    void waitForSingleRecordingSaved();
    QString singleRecordedFile() const;

    bool startAcquisition();
    // Clicks the switch and waits for the sampling thread to end.
    bool stopAcquisition();
    bool isSampling() const;

    // The device page's curve: the channel shown (m_pCbxDataType row) and the points kept,
    // chosen and typed as the operator does.
    void chooseCurveChannel(int row);
    void typeDisplayRange(double points);

    bool startSingleSampling();
    bool stopSingleSampling();
    // Opens the frequency-domain dialog with its button (it runs modal), starts its refresh,
    // calls whileOpen inside the dialog's event loop, then stops the refresh and closes it.
    // False when the dialog did not open or did not refresh.
    bool withFrequencyDialog(const std::function<void(ZRQVFreqDataDlg*)>& whileOpen);

    // Both log panes of the window.
    QString logText() const;

    // The plots the window and its dialogs own (sub-windows not included).
    QCustomPlot* curvePlot() const;

  private:
    std::unique_ptr<MainWindowDriver> m_driver;
};
