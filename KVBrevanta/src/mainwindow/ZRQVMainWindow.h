#pragma once
// The program's one top-level window: the device page (device strip, parameter tabs, spectrum
// and live data of the current controller, MATH page) and the measure page (data sub-windows of
// several controllers).
//
// One class, split over source files by role; each section below names its file:
//   ZRQVMainWindowLifetime.cpp     construction, close, destruction, identity, log pane, page slide
//   ZRQVMainWindowWidgets.cpp      widget set-up after the form exists
//   ZRQVMainWindowWiring.cpp       signal and slot wiring
//   ZRQVMainWindowLiveData.cpp     batches from the sampling thread
//   ZRQVMainWindowCurves.cpp       curve plots
//   ZRQVMainWindowSpectrum.cpp     spectrum frame view
//   ZRQVMainWindowSaving.cpp       data files and plot images
//   ZRQVMainWindowSubWindows.cpp   data sub-windows of the measure page
//   ZRQVMainWindowParameters.cpp   parameter editing
//   ZRQVMainWindowConfigView.cpp   device configuration view
//
// Threads: the sampling thread runs the live-data handlers on its own thread; everything else
// runs on the GUI thread. Shut-down order (close and destruction): check timer, both sampling
// threads stopped and waited for (processing events, since a thread may be handing a batch to
// this thread), then the SDK's port closed; the destructor then saves the widget states.

#include <QHash>
#include <QMainWindow>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <memory>
#include <string>

#include "KVWidgetStateReserveBinary.h"
#include "ZRQVChangelanguage.h"
#include "ZRQVTypes.h"

class KVBigNumDlg;
class KVComboBox;
class KVPrecisionDlg;
class QCPAxisTickerText;
class QCloseEvent;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QEvent;
class QLabel;
class QPainter;
class QPaintEvent;
class QPropertyAnimation;
class QPushButton;
class QRadioButton;
class QWidget;
class SwitchButton;
class ZRQVCommSelectDlg;
class ZRQVConfigDlg;
class ZRQVDataSelectionDlg;
class ZRQVDeviceWidget;
class ZRQVFrameSampleThrd;
class ZRQVFreqDataDlg;
class ZRQVMathDeviceSelectDlg;
class ZRQVSingleDataSampleThrd;
class ZRQVWarningInfoDlg;

namespace Ui {
class ZRQVMainWindowClass;
}

class ZRQVMainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the whole window with its dialogs and threads; talks to no device and stays hidden
    // (the communication-select dialog's acceptance shows it).
    ZRQVMainWindow();
    ~ZRQVMainWindow() override;

    // ===== Lifetime (ZRQVMainWindowLifetime.cpp) =================================================
    ZRQVCommSelectDlg* commSelectDlg() const { return commSelectDialog; }

    // Slides m_pStkWdMain to its next page (the new page enters from the right) or to its
    // previous one (from the left); ignored while a slide runs.
    void slideToNextPage();
    void slideToPreviousPage();

  signals:
    // A line for the log pane; any thread may emit it, the pane gets it on the GUI thread.
    void sendLog(const QString& text);

  public slots:
    // Time-stamps the line, writes it to the log file and appends it to the log pane of the page
    // shown.
    void onAddLog(const QString& text);
    void onOpenAboutDlg();
    void onChangeLanguage();
    void onOpenCommSelectDlg();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private slots:
    void onAnimationValueChanged(const QVariant& value);
    void onAnimationFinished();

  private:
    void initAppIdentity();
    void initPageAnimation();
    void drawPageTail(QPainter* painter, int index);
    void drawPageHead(QPainter* painter, int index);
    // Timer and both sampling threads stopped; the port is closed once both threads have left.
    // False when a thread was still running after timeoutMs (negative: no limit); the port then
    // stays open.
    bool stopThreadsAndClosePort(int timeoutMs);

    std::unique_ptr<Ui::ZRQVMainWindowClass> ui;

    int mainPageIndex = 0;  // page of m_pStkWdGraph with the curves
    int mathPageIndex = 1;  // page of m_pStkWdGraph with the MATH plots

    ZRQVConfigDlg* configDlg = nullptr;
    ZRQVCommSelectDlg* commSelectDialog = nullptr;
    ZRQVDataSelectionDlg* dataSelectionDlg = nullptr;
    ZRQVWarningInfoDlg* warningInfoDlg = nullptr;
    ZRQVSingleDataSampleThrd* sampleThrd = nullptr;
    ZRQVFrameSampleThrd* frameSampleThrd = nullptr;
    ZRQVFreqDataDlg* freqDataDlg = nullptr;
    KVPrecisionDlg* precisionDlg = nullptr;
    KVBigNumDlg* bigNumDlg = nullptr;
    ZRQVMathDeviceSelectDlg* mathDeviceSelectDlg = nullptr;
    // A top-level window of its own (no parent).
    ZRQVChangelanguage changeLanguageDlg;

    QTimer checkTimer;

    QPropertyAnimation* pageAnimation = nullptr;
    bool animating = false;
    int animationDuration = 500;  // ms
    QVariant animationValue;
    int pageCount = 0;
    int targetPage = 0;
    int slideDirection = 0;  // 0: new page from the right, 1: from the left

    // One ticker shared by the x axes of the curve plot and the three MATH plots.
    QSharedPointer<QCPAxisTickerText> xAxisTicker;
    QVector<QCustomPlot*> mathPlots;  // probe 1, probe 2, MATH
    // Probe 2, probe 1, MATH (the order the curve code expects).
    std::unique_ptr<QVector<QLabel*>> mathTitleLabels;
    std::unique_ptr<QVector<QDoubleSpinBox*>> mathTitleValueBoxes;

    // The forwarder of KVMessageSink's lines to sendLog; cut off by the destructor, since other
    // threads may still log after this window is gone.
    struct LogForwarder;
    std::shared_ptr<LogForwarder> logForwarder;

    // ===== Widget set-up (ZRQVMainWindowWidgets.cpp) ============================================
  public:
    struct SamplingIntervalItem {
        QString label;
        int code;  // ZRQV_SAMPLING_INTERVAL
    };
    // The rows of m_pCbxSamplingInterval, shortest interval first.
    static const QVector<SamplingIntervalItem> samplingIntervalItems;
    // Range of each data channel's value box: {minimum, maximum}.
    static const QHash<int, QPair<double, double>> dataValueRanges;
    // The window icon, used when the file exists.
    static const QString appIconPath;

  private:
    void initWidgets();

    struct StatisticRow {
        SwitchButton* enableSwitch = nullptr;
        KVComboBox* sourceCombo = nullptr;
        KVComboBox* typeCombo = nullptr;
        QPushButton* resetButton = nullptr;
    };
    struct ValueBox {
        QLabel* label = nullptr;
        QDoubleSpinBox* valueBox = nullptr;
        double latestValue = 0.0;
    };

    QVector<ZRQVDeviceWidget*> deviceWidgets;       // m_deviceWidget1 .. 8
    QVector<StatisticRow> statisticRows;            // statistic channel 1, 2
    QHash<QObject*, int> statisticChannelByWidget;  // widget of a row -> its row
    QVector<QRadioButton*> pixelTypeButtons;        // raw, filtered, sharpness
    QVector<ValueBox> channelValueBoxes;            // one per data channel (12 has no widgets)
    QVector<ValueBox> mathValueBoxes;               // probe 1, probe 2, MATH
    // The selected tabs and the keep-sources box, in "./cfg/mainwindowWidgetSetting.wsr".
    KVWidgetStateReserveBinary widgetStateStore;

    // ===== Wiring (ZRQVMainWindowWiring.cpp) ====================================================
  private:
    void initConnections();

    // ===== Live data (ZRQVMainWindowLiveData.cpp) ===============================================
  public slots:
    // Sampling thread: a batch of the current device (first nread nodes of data).
    void onReceiveData(const QVector<ZRQV_DataNode>& data, int nread);
    // Sampling thread: a batch of one of the listed devices.
    void onReceiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data, int nread);

  private:
    // The MATH input table, its sample index and the interval statistics start empty.
    void initLiveDataState();
    // The current device's save table and its running index start empty.
    void initSingleSampleTable();

    // ===== Curves (ZRQVMainWindowCurves.cpp) ====================================================
  private:
    void initCurvePlots();
    void initFramePlot();
    // A log-pane notice of how much of the measuring range an ROI of pixelCount pixels keeps.
    void logRangeReduction(int pixelCount);

    // ===== Spectrum (ZRQVMainWindowSpectrum.cpp) ================================================
  private slots:
    void onFrameXAxisModeChanged();

    // ===== Saving (ZRQVMainWindowSaving.cpp) ====================================================
  private:
    // Before a multi-device recording starts: one recorder channel per device with its header.
    void refreshRecordHeaders();
    // The names of the channels the controller outputs (its cached output-data mask), in
    // channel order.
    QStringList buildCsvHeader(int deviceId) const;

    // ===== Device actions (ZRQVMainWindowDeviceActions.cpp) =====================================
  private:
    // Reads the current device's distance calibration table into calibrationTable; a failed
    // read keeps the previous table.
    void downloadCalibrationTable();
    QVector<double> calibrationTable;  // pixel / 2 -> distance

    // ===== Sub-windows (ZRQVMainWindowSubWindows.cpp) ===========================================
  private:
    void restoreSubWindowSources();
    void saveSubWindowSources();
    // Cuts the remaining sub-windows' isClosed from this window before it goes.
    void detachSubWindows();

    // ===== Parameters (ZRQVMainWindowParameters.cpp) ============================================
    // Each setter writes one parameter of the current device at once: a refusal is shown (and
    // for some parameters the widget goes back to its value before the edit), a success is
    // reported in the log pane and, for most, as a line of the log file.
  private slots:
    void onSetAutoExposureTarget();
    void onSetLightSourceState();
    void onSetLaserDecayState();
    void onSetExposureSetting();
    // Shows the manual exposure fields for mode 0, the automatic ones otherwise.
    void onExpAutoSwitchChanged(int mode);
    void onSetPeakSelectionMode();
    void onSetExpectedPeakNum();
    void onSetPeakSelectionIndex();
    void onSetPeakSelectionWindow();
    void onSetPeakDetection();
    // Also writes the interval to probe 2 while the MATH page is shown.
    void onSetSamplingInterval();
    void onSetInvalidDataHoldPoints();
    void onSetFilterSetting();
    void onSetMapSetting();
    void onSetThicknessMapSetting();
    void onSetTemperatureCompensation();
    void onSetStatisticSetting();
    void onSetStatisticSoftwareEnable();
    void onSetStatisticSoftwareReset();
    void onSetTimeDomainSampleSetting();
    void onSetPixelSubSamplingSetting();
    void onSetROISetting();
    // The controller stores its parameters in flash.
    void onSetDeviceParam();
    void onDistZeroSwitchChanged(bool state);
    void onThickZeroSwitchChanged(bool state);
    // SYNC sample ticks of the MATH pair: every second host tick while the switch is on.
    void onAntiInterferenceStateChanged();
    void onFirmwareCheckStateChanged();

  public:
    // A warning as a Qt warning message and in a modal box over this window.
    void showWarning(const QString& text);
    // The object and all its descendants; returns the object's previous blocking state.
    static bool blockSignalsRecursive(QObject* object, bool block);
    static void blockWidgetSignals(const QVector<QWidget*>& widgets, bool block);

  private:
    static void setWidgetsVisible(const QVector<QWidget*>& widgets, bool visible);
    // The current device id when one is selected and connected; otherwise the refusal is shown
    // and -1 returned.
    int connectedCurrentDevice();
    // Puts the widget back to its value before the edit the controller refused, silently.
    void undoWidgetEdit(QObject* widget);
    // Enables the group boxes of a peak-selection mode (0 by index, 1 by window).
    void enablePeakSelectionGroups(int mode, QComboBox* combo = nullptr);

    // ===== Configuration view (ZRQVMainWindowConfigView.cpp) ====================================
    // The parameter tabs show the current device's cached configuration; the option lists and
    // the ROI limits follow its detector model, the live-value boxes its output-data selection.
  private slots:
    // Fills every parameter widget from the cache, with all signals of the window blocked.
    void onShowDeviceConfig();
    // Reads all parameters of the current device into the cache, then reloads the view.
    void onGetDeviceParam();
    void onGetStatisticSetting();
    void onOutputDataTypeChanged();
    void onROIRangeChanged();

  public:
    // Largest ROI pixel count for a sampling-interval code and pixel sub-sampling mode: 1024
    // when the combination sets no limit, -1 when the detector cannot run it.
    static int maxRoiPixelCount(int intervalCode, int subSampling);         // model 0
    static int maxRoiPixelCountModel1(int intervalCode, int subSampling);   // model 1
    static int maxRoiPixelCountModel24(int intervalCode, int subSampling);  // models 2 and 4
    // "忽略的无效数据场景：" followed by the scenes of an invalid-data hold mask (UTF-8).
    static std::string invalidSceneText(quint8 mask);

    int xAxisTypeIndex() const;
    int graphPageIndex() const;
    int mainStackIndex() const;

  private:
    // ROI pixel-count limit after a new interval or sub-sampling; writes the ROI again.
    void refreshRoiLimit();
    // ROI spin boxes and range slider from the cache.
    void refreshRoiWidgets();
    // The ROI ends in the unit of the frame's x axis, within the sensor range.
    void showRoiRange(double lowPixel, double highPixel);
    // A log-pane line with the data refresh time, when time-domain sub-sampling makes it long.
    void logSamplingSummary(int intervalCode, ZRQV_TimeDomainSampleSetting setting);
};
