#pragma once
// The program's one top-level window: the device page (device strip, parameter tabs, spectrum
// and live data of the current controller, MATH page) and the measure page (data sub-windows of
// several controllers).
//
// One class, split over source files by role; each section below names its file:
//   ZRQVMainWindowLifetime.cpp     construction, close, destruction, identity, log pane, page slide
//   ZRQVMainWindowWidgets.cpp      widget set-up after the form exists
//   ZRQVMainWindowWiring.cpp       signal and slot wiring
//   ZRQVMainWindowConnection.cpp   port, device search, device group, heartbeat check
//   ZRQVMainWindowLiveData.cpp     batches from the sampling thread
//   ZRQVMainWindowCurves.cpp       curve plots
//   ZRQVMainWindowSpectrum.cpp     spectrum frame view
//   ZRQVMainWindowSaving.cpp       data files and plot images
//   ZRQVMainWindowSubWindows.cpp   data sub-windows of the measure page
//   ZRQVMainWindowParameters.cpp   parameter editing
//   ZRQVMainWindowConfigView.cpp   device configuration view
//   ZRQVMainWindowDeviceActions.cpp  actions on the current controller, its dialogs
//   ZRQVMainWindowMath.cpp         MATH page
//
// Threads: the sampling thread runs the live-data handlers on its own thread; everything else
// runs on the GUI thread. Shut-down order (close and destruction): check timer, both sampling
// threads stopped and waited for (processing events, since a thread may be handing a batch to
// this thread), then the SDK's port closed; the destructor then saves the widget states.

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ColumnTextFile.h"
#include "DataSelectNode.h"
#include "KVWidgetStateReserveBinary.h"
#include "SampleTable.h"
#include "ZRQVAcquisitionSession.h"
#include "ZRQVChangelanguage.h"
#include "ZRQVDataBatch.h"
#include "ZRQVDataSubWindowManager.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVTypes.h"

class KVBigNumDlg;
class KVComboBox;
class KVDoubleSpinBox;
class KVPrecisionDlg;
class QAbstractButton;
class QCPAxis;
class QCPGraph;
class QCPAxisTickerText;
class QCPItemLine;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCloseEvent;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QEvent;
class QLabel;
class QMouseEvent;
class QPainter;
class QPaintEvent;
class QProgressDialog;
class QPropertyAnimation;
class QPushButton;
class QRadioButton;
class QSettings;
class QWidget;
class SwitchButton;
class ZRQVCommSelectDlg;
class ZRQVConfigDlg;
class ZRQVDataSelectionDlg;
class ZRQVDataSubWindow;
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

    // The first show of a run without a size and place kept from an earlier one opens at the
    // form's size, larger as far as the layout asks for it and the screen has room, and
    // maximised when the form's size or the layout's minimum does not fit the screen; later
    // shows keep what the operator made of it.
    void setVisible(bool visible) override;
    // The first show's size and place on a screen of the given available area.
    void placeForFirstShow(const QRect& available);
    // The first show's share of the width between the parameter panel and the graph panel.
    void shareWidthWithParameterPanel();

  signals:
    // A line for the log pane; any thread may emit it, the pane gets it on the GUI thread.
    void sendLog(const QString& text);
    // The same for a line about one controller: tag names it in the log file (empty: the
    // current device), warning writes it there as a warning.
    void sendTaggedLog(const QString& text, bool warning, const QString& tag);

  public slots:
    // Time-stamps the line, writes it to the log file and appends it to the log pane of the page
    // shown.
    void onAddLog(const QString& text);
    void onAddTaggedLog(const QString& text, bool warning, const QString& tag);
    void onOpenAboutDlg();
    void onChangeLanguage();
    void onOpenCommSelectDlg();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Keeps the live-data panel as tall as its readout titles need at its width (they wrap on a
    // narrow panel, and a splitter shares its height by the heights the titles need unwrapped),
    // and the device strip as tall as its panels and, while it scrolls, its scroll bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void onAnimationValueChanged(const QVariant& value);
    void onAnimationFinished();

  private:
    void initAppIdentity();
    void initPageAnimation();
    // Hides the current page and runs the offset animation from fromOffset to toOffset.
    void startPageSlide(int target, int direction, int fromOffset, int toOffset);
    void drawPageTail(QPainter* painter, int index);
    void drawPageHead(QPainter* painter, int index);
    // Timer and both sampling threads stopped; the port is closed once both threads have left.
    // False when a thread was still running after timeoutMs (negative: no limit); the port then
    // stays open.
    bool stopThreadsAndClosePort(int timeoutMs);
    // How long the window waits for a sampling thread to leave the SDK: before closing or
    // reopening the port, as the session does before a start.
    static constexpr int kThreadStopWaitMs = AcquisitionRun::kThreadStopWaitMs;

    std::unique_ptr<Ui::ZRQVMainWindowClass> ui;
    // The size the form gives the window: anything else was chosen by someone before the show.
    QSize formSize;

    int mainPageIndex = 0;  // page of m_pStkWdGraph with the curves
    int mathPageIndex = 1;  // page of m_pStkWdGraph with the MATH plots

    ZRQVConfigDlg* configDlg = nullptr;
    ZRQVCommSelectDlg* commSelectDialog = nullptr;
    ZRQVDataSelectionDlg* dataSelectionDlg = nullptr;
    ZRQVWarningInfoDlg* warningInfoDlg = nullptr;
    // The acquisition session's sampling threads, owned and driven by it; the window only
    // connects to the frame thread's signals.
    ZRQVSingleDataSampleThrd* sampleThrd = nullptr;
    ZRQVFrameSampleThrd* frameSampleThrd = nullptr;
    ZRQVFreqDataDlg* freqDataDlg = nullptr;
    KVPrecisionDlg* precisionDlg = nullptr;
    KVBigNumDlg* bigNumDlg = nullptr;
    ZRQVMathDeviceSelectDlg* mathDeviceSelectDlg = nullptr;
    // A top-level window of its own (no parent).
    ZRQVChangelanguage changeLanguageDlg;

    QTimer checkTimer;
    // The listed devices' recorded-row count is shown at most this often while batches stream
    // (hundreds a second), and once more after the last one.
    QTimer recordCountTimer;

    QPropertyAnimation* pageAnimation = nullptr;
    bool animating = false;
    int animationDuration = 500;  // ms
    QVariant animationValue;
    int pageCount = 0;
    int targetPage = 0;
    int slideDirection = 0;  // 0: new page from the right, 1: from the left

    // One ticker shared by the x axes of the curve plot and the three MATH plots.
    QSharedPointer<QCPAxisTickerText> xAxisTicker;
    // The MATH page's lists all run probe 1, probe 2, MATH.
    QVector<QCustomPlot*> mathPlots;
    std::unique_ptr<QVector<QLabel*>> mathTitleLabels;
    std::unique_ptr<QVector<QDoubleSpinBox*>> mathTitleValueBoxes;

    // The forwarder of KVMessageSink's lines to sendLog; cut off by the destructor, since other
    // threads may still log after this window is gone.
    struct LogForwarder;
    std::shared_ptr<LogForwarder> logForwarder;
    // Appends the time-stamped line to the log pane of the page shown.
    void showInLogPane(const QString& text);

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
    // Minimum widths of the live-value titles for the texts of the interface language.
    void fitReadoutTitles();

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
        // The controllers and channels the value came from (a MATH result: both probes'
        // positions); none while the box holds no value. It is shown only while the state model
        // holds every one of them live or held.
        QVector<QPair<int, int>> from{};
        // The session's run the value came in (ZRQVAcquisitionSession::runNumber).
        quint64 fromRun = 0;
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

    // ===== Connection (ZRQVMainWindowConnection.cpp) ============================================
  public:
    // Four dotted decimal octets 0..255, the first in the lowest byte; 0 (no address) for any
    // other text.
    static quint32 parseDeviceAddress(const QString& text);
    // The text of the device's panel, or its id when no panel shows it.
    QString deviceDisplayName(int deviceId) const;
    // Opens the port chosen in the communication-select dialog (a different open port is closed
    // first, which disconnects every device); true when the port is open afterwards.
    bool openEthernetPort();
    // One query per distinct valid address of the search-mode dialog's list (eight lines at
    // most); the ids that answered, in list order.
    QVector<int> searchDevicesByAddress();

  public slots:
    void onCommSelectDlgAccepted();
    // Searches and lays the devices found onto the panels.
    void onRefreshDevice();
    void onCheckTimerOut();
    // A panel's link button: the session links the controller, or unlinks it (a run that reads
    // it stops first); a refusal is said in the log pane.
    void onPanelLinkClicked(int deviceID);
    // Makes deviceID the current device (-1: none); stops a running acquisition first.
    void onDeviceIDChanged(int deviceID);

  private:
    // Links the session read from the SDK ended or began: a run that reads a controller whose
    // link ended stops and says why, a lost link is said once, the current controller is a
    // linked one, the strip and the device group show the links, and the MATH page is left
    // when its pair is gone.
    void onLinksChanged(const QVector<int>& ended, const QVector<int>& begun);
    // The panels' looks, their current one, the device-group box and the MATH button after the
    // session's links.
    void showLinks();
    // Whether the run that is on ends when the controller's link ends: a run of the current
    // controller, or of the MATH page's pair; a run of the measure page goes on for the others.
    bool runEndsWith(int deviceId) const;
    // A log-pane line about one controller; the log file's line is tagged with its name.
    void logAbout(int deviceId, const QString& text);

    // onDeviceIDChanged for a cause: the operator's choice (CurrentChanged) or a controller
    // unlinked (Unlinked, causeDevice naming it).
    void changeCurrentDevice(int deviceID, ZRQVAcquisitionSession::StopCause cause,
                             int causeDevice);
    bool searchingDevices = false;

    // ===== Live data (ZRQVMainWindowLiveData.cpp) ===============================================
    // The acquisition session (acquisition) runs the acquisition: it switches the outputs,
    // drives the sampling threads, turns their reads into shared batches and feeds the
    // recorders, the interval statistics, the save tables and the running indexes whether or not
    // the display keeps up. The switches below start and stop its runs and show what they met;
    // the views subscribe to it, and plots, axes and widgets change only on the GUI thread.
  public:
    // Rows a save table keeps; the oldest go first.
    static constexpr int kSaveTableMaxRows = AcquisitionRun::kSaveTableMaxRows;

    // A single-device batch waits for its redraw (batches that come meanwhile are not drawn).
    bool isRedrawPending() const { return acquisition->run().isRedrawPending(); }
    ZRQVAcquisitionSession& acquisitionSession() { return *acquisition; }

  public slots:
    // A batch of the current device (first nread nodes of data), handed to the session under
    // the current device's id. The sampling thread hands its batches to the session itself.
    void onReceiveData(const QVector<ZRQV_DataNode>& data, int nread);
    // A batch of one of the listed devices, handed to the session (which the sampling thread
    // also does itself).
    void onReceiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data, int nread);
    // GUI thread, after a batch is drawn: the readouts, the record count and the plots' redraw.
    void onShowCurve();
    // Single-device sampling on or off (on the MATH page without sync: all-device acquisition).
    void onSwitchDataSampleState();
    // All-device acquisition on or off; either switch stops the thread in whatever mode it runs.
    void onSwitchDataAcquireState();
    void onSwitchIntervalStatisticState();
    void onShowDataSaveState(int kind, int percent);

  private:
    // The session's subscribers and feeds.
    void initLiveDataState();
    // The current device's save table and its running index start empty.
    void initSingleSampleTable();
    void drawSingleDeviceBatch(const ZRQVDataBatch& batch);
    void drawMathResults(const MathCombination::Results& results);
    // Hands the MATH page's state (shown or not, pairing, signs, offset, display range) to the
    // session, which combines the probes on the sampling thread.
    void updateMathCombination();
    // Both switches' texts and icons and the frequency button after the run's state.
    void showAcquisitionState();
    // Stops the run as the switch of its mode does. A cause other than the operator's stop is
    // said in the log pane (causeDevice: the controller it names, -1 for none) and leaves the
    // views without values.
    void stopAcquisition(
        ZRQVAcquisitionSession::StopCause cause = ZRQVAcquisitionSession::StopCause::Operator,
        int causeDevice = -1);
    // The run stops because the operator leaves its page for nextPage (a page of m_pStkWdMain):
    // what the stop has to say goes to the log pane of the page that will show.
    void stopForPageChange(QWidget* nextPage);
    // What a start or stop of the session met: warnings, log lines, then the switches' state.
    void showRunResult(const ZRQVAcquisitionSession::RunResult& result);
    bool isDevicePageShown() const;

    // What the views show of the controllers: the values they kept, shown only while the
    // session's state model holds them live or held for the controller they came from; the
    // device page's only for the current controller.
    ControllerStateModel& states() { return acquisition->states(); }
    bool showsChannelValue(int channel) const;
    bool showsMathValue(int index) const;
    // The device page's curve holds the current controller's points of the chosen channel, and
    // the model holds them live or held.
    bool showsCurve() const;
    // Every box, the large display and the plots' notes of the page shown, after the values kept
    // and what the model says now.
    void showReadouts();
    // The same, with the plots redrawn (a state change, not a batch).
    void showReadoutsAndReplot();
    // The one place of the log lines about controllers' state: a run that ended and why, a
    // controller unlinked while sub-windows show it or lost by its heartbeat, one that fell
    // silent, frames unchecked or failing their check, probe 2's values stopping and coming
    // again on the synchronous MATH page.
    void initControllerStateLog();
    void logRunEnded(ZRQVAcquisitionSession::StopCause cause);
    void logFrameCheck(int deviceId, ControllerStateModel::FrameCheck check);
    void logMathProbe2(int deviceId, quint16 channels, bool back);

    std::unique_ptr<ZRQVAcquisitionSession> acquisition;
    // The controller whose points the device page's curve holds; -1 for none.
    int curveValuesFrom = -1;
    // The controller the stop under way names in its log line.
    int stopCauseDevice = -1;
    // While a page change stops the run: the page whose log pane gets the stop's lines.
    QWidget* logPageAhead = nullptr;

    // ===== Curves (ZRQVMainWindowCurves.cpp) ====================================================
  public:
    // The controller's reading for "no valid measurement".
    static constexpr double kInvalidReading = -2147.483647;
    // Plots of this window whose clearing waits for their next redraw (an absent plot is not
    // marked). Used on the GUI thread only.
    using PlotClearRegistry = std::unordered_map<QCustomPlot*, bool>;
    PlotClearRegistry& plotClearRegistry() { return plotClearMarks; }
    // Points (firstKey + j, values[j]) in order.
    static void appendGraphValues(QCPGraph* graph, double firstKey, const QVector<double>& values);
    // Keeps the last n points.
    static void trimGraph(QCPGraph* graph, int n);
    // The value axis (1 left, else right) around all points, or the last count points, of the
    // graph, with (max - min) x factor on each side (0.1 when all are equal).
    static void rescaleValueAxis(QCustomPlot* plot, int graph, int axis, double factor);
    static void rescaleValueAxisRecent(QCustomPlot* plot, int count, int graph, int axis,
                                       double factor);
    static void setButtonIcon(QAbstractButton* button, const QString& imageFile);
    // Mode 0 clears now (true), 1 marks the plot (false), 2 clears when marked.
    bool clearPlotOrDefer(QCustomPlot* plot, int mode);
    void clearPlotNow(QCustomPlot* plot);

  private:
    PlotClearRegistry plotClearMarks;

  signals:
    // {peak-to-peak, mean, max, min} of the selected channel's points.
    void changeDataStatisticWidget(QVector<double> values);

  public slots:
    // Idle: the curves are emptied now; sampling: at their next redraw.
    void onClearDisplay();

  protected:
    // On a MATH title label: that value in the big-number dialog.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void initCurvePlots();
    void initFramePlot();
    // A log-pane notice of how much of the measuring range an ROI of pixelCount pixels keeps.
    void logRangeReduction(int pixelCount);
    void showLatestValue(int channel, double value);
    // The channel's readout (both comparator boxes for channel 7) reads "NoData".
    void showNoValueOfChannel(int channel);
    // The data channel of the device page's data-type combo; -1 when it shows no row.
    int chosenChannel() const;
    // The large display: on the device page the chosen channel of the current controller under
    // that channel's caption, on the MATH page the value chosen by its title; each only while
    // the state model lets its box show it, "NoData" otherwise; with the statistics of the
    // curve it belongs to.
    void showLargeDisplay();
    void updateStatisticWidget();
    // The four statistics of the graph's points, or "NoData" when shown is false or no point is
    // valid.
    void showStatisticsOf(QCustomPlot* plot, int graph, bool shown);
    // The MATH value (probe 1, probe 2, MATH) the large display shows on the MATH page; -1: none
    // chosen since the page was entered.
    int largeDisplayMathValue = -1;

    // ===== Spectrum (ZRQVMainWindowSpectrum.cpp) ================================================
  public slots:
    // The frame thread on or off.
    void onSwitchFrameSampleState();
    // Measure page -> device page (acquisition stopped first).
    void onEnterToSpectrumFrame();
    // Device page -> measure page (acquisition and frames stopped; a first sub-window opens).
    void onBackToMeasureFrame();

  private slots:
    void onFrameXAxisModeChanged();
    // Draws a frame with the threshold line and the ROI of the current device's cache.
    void onReceiveFrame(QVector<ZRQV_PixelNode> frame);
    void onReceivePeakCount(int count);
    void onPixelOutputTypeChanged();

  private:
    QCPItemStraightLine* thresholdLine = nullptr;
    QCPItemStraightLine* roiStartLine = nullptr;
    QCPItemStraightLine* roiEndLine = nullptr;
    QCPItemRect* roiShadeLeft = nullptr;  // pixels outside the ROI
    QCPItemRect* roiShadeRight = nullptr;
    QCPItemLine* distanceMarker1 = nullptr;
    QCPItemLine* distanceMarker2 = nullptr;

    // ===== Saving (ZRQVMainWindowSaving.cpp) ====================================================
  public:
    // The table as CSV under the header line: one line per row, the columns that hold values,
    // each value (12 significant digits, empty past the column's end) followed by ",".
    // progress gets the percentage every 1000 rows, 100 at the end, -1 when the file cannot be
    // written (false then). A write that fails leaves the file on its last whole line; outcome,
    // when given, gets the reason and the whole rows the file holds (the header not counted).
    static bool writeTableCsv(const SampleTable& table, const QString& path, const QString& header,
                              const std::function<void(double)>& progress,
                              TextFileOutcome* outcome = nullptr);
    // The plot as PNG, JPG, BMP or PDF by the path's ending (case-sensitive); true only when the
    // file was written.
    bool savePlotImage(QCustomPlot* plot, const QString& path);
    // Whether a CSV save thread is still writing.
    bool isSaving();

  signals:
    // kind 0: the current device's save, 1: all devices; percent -1: failed.
    void sendDataSaveState(int kind, int percent);

  public slots:
    // Every device's table of all-device acquisition into a new stamped folder.
    void onSaveData();
    // The table of the last single-device run into a file the operator chooses, named and
    // headed after the controller whose rows it holds (not the one current now).
    void onSaveSingleDeviceData();
    void onSaveSingleDeviceImage();
    // Empties every device's table; the running indexes stay.
    void onClearDeviceData();

  private:
    // What a save thread writes: a copy taken on the GUI thread.
    struct CsvSaveJob {
        int deviceId = -1;
        ZRQVSaveTable table;
        QString header;
    };
    void saveAllDevicesCsv(const QString& target, const QString& stamp,
                           const QVector<CsvSaveJob>& jobs);
    void saveCurrentDeviceCsv(const QString& path, const CsvSaveJob& job);
    // From a save thread: one warning box and one log line on the GUI thread.
    void reportCsvFailure(const QString& path, const TextFileOutcome& outcome);
    // Before a multi-device recording starts: one recorder channel per device with its header.
    void refreshRecordHeaders();
    // The names of the channels the controller outputs (its cached output-data mask), in
    // channel order.
    QStringList buildCsvHeader(int deviceId) const;
    void startSaveThread(std::function<void()> body);
    void showSaveProgress(int kind);
    void updateSaveProgress(int kind, int percent);

    // The save threads; the window waits for those still writing before it goes.
    class SaveThreads {
      public:
        SaveThreads() = default;
        ~SaveThreads();
        SaveThreads(const SaveThreads&) = delete;
        SaveThreads& operator=(const SaveThreads&) = delete;
        void start(std::function<void()> body);
        void joinAll();
        bool idle();

      private:
        struct Entry {
            std::thread thread;
            std::shared_ptr<std::atomic<bool>> finished;
        };
        std::mutex lock;
        std::vector<Entry> running;
    };
    SaveThreads saveThreads;
    QPointer<QProgressDialog> singleSaveProgress;
    QPointer<QProgressDialog> allSaveProgress;
    bool saveProgressConnected = false;

    // ===== Device actions (ZRQVMainWindowDeviceActions.cpp) =====================================
  private slots:
    void onResetSamplingNumber();
    void onResetTimeStamp();
    // Zeroes the value, then shows the offset the controller reports.
    void onResetZeroDist();
    void onResetZeroThickness();
    void onDarkCalibration();
    void onOpenConfigDlg();
    void onOpenSelectDataDlg();
    void onOpenWarningInfoDlg();
    // The factory self-check window, one for the run.
    void onCheckFactorySetting();

  private:
    void resetZeroOf(ZRQV_MAP_DATA_SRC source, QDoubleSpinBox* offsetBox);
    // Reads the current device's distance calibration table into calibrationTable; a failed
    // read leaves none, and the log pane says so.
    void downloadCalibrationTable();
    QVector<double> calibrationTable;  // pixel / 2 -> distance
    int calibrationTableDevice = -1;   // the controller it was read from; -1: none

    // ===== MATH page (ZRQVMainWindowMath.cpp) ===================================================
  public:
    struct MathCalibrationResult {
        int sign1Index;  // row of the sign combo: 0 "+", 1 "-"
        int sign2Index;
        double offset;
    };
    // Signs and offset that make offset ± data1 ± data2 the gauge thickness for the measuring
    // method (0 opposed thickness, 1 same-side height); the formula goes to sink.
    static MathCalibrationResult mathFormulaText(double data1, double data2, double gaugeThickness,
                                                 int method,
                                                 const std::function<void(const QString&)>& sink);
    // The MATH value of the page's signs and offset.
    double evaluateMathFormula(double data1, double data2) const;

  private slots:
    // Enters the MATH page through the pairing dialog, or leaves it.
    void onOpenMathConfigDlg();
    // The signs, and the offset box, to probe 1 only when they differ from what it holds: a
    // focus-out or a reload of the page is no edit.
    void onSetConfigMath();
    void onSetThicknessOffset();
    // Measures both probes once and sets signs and offset so that the pair reads the gauge.
    void onMathFormulaCalibration();

  private:
    // The offset box as probe 1's thickness offset, its slope as probe 1 holds it, read and
    // written back in one step of its writes (MapSettingWrites).
    void writeMathOffset(int probe1);
    // The acquisition session's recovery reports to the log pane.
    void initControllerRecovery();
    // The page's signs, offset and anti-interference switch show the session's MATH set-up
    // (written nowhere: shown, not edited).
    void showMathSetUp();
    // The page's signs, or its offset, as probe 1 accepted them become the session's set-up; a
    // refused edit shows the set-up as it was.
    enum class MathFormulaPart { Signs, Offset };
    void takeMathFormula(MathFormulaPart part, bool accepted);
    // A probe of the pair whose link ended while the page stays: the log pane says MATH cannot
    // be computed.
    void logMathProbeUnlinked(int deviceId);
    // The page's synchronous run starts at once; then the recovery checks in the background
    // that the pair still holds what the page set, sends again what it lost, and the log pane
    // says what it found (and, where it could not set it again, what to do).
    void startMathPageRun(int deviceId);
    // A check of the recovery: its findings in the log pane, one line for each controller that
    // restarted; when the current controller's configuration changed, every page and dialog
    // reloads it.
    void reportSetUpCheck(const ControllerRecovery::Report& report);
    // The one line of a restart the check found or confirmed: what it set again, every setting
    // it could not set again (why, and what to do), what it left as its run ended, and whether
    // anything else differs. carriesPair: the pair's set-up is told in this line;
    // pageShowsHeld: the page was filled with what the controllers hold (showMathSetUpHeld).
    void logRestart(const ControllerRecovery::Report& report,
                    const ControllerRecovery::ControllerFinding& finding, bool carriesPair,
                    bool pageShowsHeld);
    // A time stamp that could not be confirmed or switched on again.
    void logTimestampNotRestored(int deviceId, int code);
    // While the page shows the checked pair: its signs, offset and anti-interference switch as
    // the probes hold them in the SDK's cache become the session's set-up, and the page shows
    // them, written nowhere; true when it did.
    bool showMathSetUpHeld(const ControllerRecovery::MathSetUp& checked);
    static QString pageShowsHeldText();

    // ===== Sub-windows (ZRQVMainWindowSubWindows.cpp) ===========================================
  public:
    // What an index 1..8 keeps between its windows.
    struct SubWindowSlot {
        int flag = 0;
        ZRQVDataSubWindow* window = nullptr;  // the open window holding the index
        DataSelectNode source;                // the source last known for the index
    };
    // Channels a new sub-window takes, most wanted first.
    static const QVector<int> preferredSubWindowChannels;

  public slots:
    // Up to eight; the new one gets the smallest free index and that index's source when its
    // controller still streams it, else the least shown controller's most wanted channel.
    void onNewSubWindow();
    // A sub-window is being destroyed: its index and source go back to the slot.
    void onEraseSubWindow();
    void onDefaultLayout();
    void onDeleteAllSubWindows();
    void onMultidevdisplay(bool state);
    void onDatastatisticsDisplay(bool state);

  private:
    void initSubWindowSlots();
    DataSelectNode pickSubWindowSource();
    void restoreSubWindowSources();
    void saveSubWindowSources();
    // Cuts the remaining sub-windows' isClosed from this window before it goes.
    void detachSubWindows();

    ZRQVDataSubWindowManager subWindows;  // the sub-windows fed, creation order
    QList<QPair<ZRQVDataSubWindow*, int>> subWindowIndexList;
    std::vector<int> subWindowIndexPool;  // free indices, a min-heap
    QHash<int, SubWindowSlot> subWindowSlots;
    // "cfg/dataSubWindowSource.ini" in the user's native settings store.
    std::unique_ptr<QSettings> subWindowSettings;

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
    // One write of the current device's parameters, in the order every parameter slot runs it:
    // the guard (a device selected and connected), the slot's own check of the edited values,
    // the SDK call, then either the refusal or the report of the success. Each slot gives its
    // own call and texts; the steps it leaves empty are skipped.
    struct ParameterWrite {
        // After the guard, before the write: false stops the write (the check has told the
        // operator why).
        std::function<bool()> beforeWrite{};
        // The SDK call for the device id; returns its result code.
        std::function<int(int id)> write{};
        // The write takes several exchanges: the wait cursor shows over it.
        bool busy = false;
        // The edit taken back when the controller refuses it; nullptr keeps it.
        QObject* undo = nullptr;
        // The refusal goes to the log pane instead of a modal box, so as not to stop the
        // operator.
        bool refusalLogged = false;
        // After the undo and before the refusal is shown.
        std::function<void(int id)> refused{};
        // After a success, before the report.
        std::function<void(int id)> applied{};
        // The log pane's sentence of the success; empty for none.
        QString report{};
        // After the report: the log file's lines and what follows them.
        std::function<void(int id)> reported{};
    };
    // Runs the steps; true when the controller took the write.
    bool writeParameter(const ParameterWrite& step);
    static void setWidgetsVisible(const QVector<QWidget*>& widgets, bool visible);
    // The current device id when one is selected and connected; otherwise the refusal is shown
    // and -1 returned. The parameter slots word it in the general context; the acquisition,
    // spectrum and device-action buttons as the window always has.
    int connectedCurrentDevice(
        ZRQVDeviceGuard::Wording wording = ZRQVDeviceGuard::Wording::General);
    // Writes slope and offset of a map to the current device and reports it under name.
    void writeMapSetting(ZRQV_MAP_DATA_SRC map, double slope, double offset, const QString& name);
    // Switches zeroing of a map on or off and shows the offset the controller then holds.
    void clearZero(ZRQV_MAP_DATA_SRC map, bool state, KVDoubleSpinBox* offsetBox);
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
    // The columns the device page's recorder writes for the device: its output channels, or
    // probe 1, probe 2 and the result while the MATH page combines two probes measured apart.
    QString singleRecordHeader(int deviceId) const;
};
