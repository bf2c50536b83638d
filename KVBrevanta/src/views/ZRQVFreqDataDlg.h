#pragma once
// The frequency-domain dialog "频域数据处理": position 1 of the current controller passed
// through a fourth-order Butterworth filter, shown raw and filtered as scrolling curves, and the
// amplitude spectrum of the last W filtered values with its peak table, snapshot and saving.
//
// Threads: receiveData runs on the main window's sampling thread. It filters, fills the sliding
// window, computes the spectrum and hands the batch to the recorder, then hands what to draw to
// the GUI thread through a display queue (the acquisition session's once subscribed), which never
// holds the reading: while a drawing waits the next batches are recorded but not drawn, and a
// drawing the queue lets go frees the way for the next. Every plot, axis and widget is changed
// on the GUI thread only, in drawBatch; the batch travels to it by value.
//
// The value boxes and the two curves show the last values drawn while the controller-state model
// holds position 1 of the controller they came from live or held, and that controller is the
// current one; otherwise the boxes read "NoData" and the curves carry the no-data note. Without a
// filter the filtered curve and box are left as the last filter left them ("NoData" while no
// filter has drawn a value), under the same judgement for the controller that filter's values
// came from; the recording's filtered column then repeats the raw one.

#include <QDialog>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

#include "AmplitudeSpectrum.h"
#include "DataInfoNode.h"
#include "DisplayQueue.h"
#include "IirFilter.h"
#include "KVWidgetStateReserveBinary.h"
#include "SampleTable.h"
#include "SlidingWindow.h"

class ControllerStateModel;
class QAbstractButton;
class QCPAxis;
class ZRQVAcquisitionSession;
class QCustomPlot;
class QStandardItemModel;

namespace Ui {
class ZRQVFreqDataDlgClass;
}

class ZRQVFreqDataDlg : public QDialog {
    Q_OBJECT

  public:
    explicit ZRQVFreqDataDlg(QWidget* parent = nullptr);
    ~ZRQVFreqDataDlg() override;

    // One batch of position values with their timestamps (channel 0, as received). Called on
    // the sampling thread while isRefreshing() is true; the drawing follows on the GUI thread
    // (at once when called there). Waits for the GUI thread a moment at most.
    void receiveData(const QVector<double>& values, const QVector<double>& timestamps,
                     const DataInfoNode& info);
    bool isRefreshing() const { return refreshing.load(std::memory_order_acquire); }
    // A batch handed over for drawing waits for it (any thread); the next ones are not drawn.
    bool isDrawingPending() const { return displayPending.load(); }
    // While refreshing, the session's single-device batches come here instead of to the curve
    // (position 1 and the timestamps, on the sampling thread), and the drawings go through the
    // session's display queue, and the session's state model decides whether the values shown
    // are live. The session's runs end before this dialog goes.
    void subscribe(ZRQVAcquisitionSession& session);
    // The raw box and curve show a value: values came, and the state model (once subscribed)
    // holds them live or held for the current controller. The filtered box and curve follow the
    // same judgement for the values a filter drew.
    bool showsValues() const;
    // Seconds per sample for the frequency axis; values not above 0 count as 1 s.
    void setSampleInterval(double seconds);

    int slideWindowWidth() const;
    double lowCutOffValue() const;
    double highCutOffValue() const;
    // Steps 5 and 6 of receiveData for the given values: fill the window, compute when full.
    void pushToSpectrumWindow(const QVector<double>& values);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private slots:
    void onCalcFreq();
    void onSaveSpectrum();
    void onSwitchRefreshState();
    void onFilterTypeChanged(int index);
    void onSpectrumXAxisTypeChanged(int index);
    void onSpectrumYAxisTypeChanged(int index);
    void onCutOffFreqChanged();
    void onSnapShotStateChanged(int state);
    void onXAxisFixedStateChanged(int state);

  private:
    // Sizes that keep the layout where it is when refreshing starts and data arrive.
    void keepLayoutWhileRefreshing();
    // Before each recording starts: its file name after the current controller, its column
    // names in the interface language.
    void nameRecording();

    // What one accepted batch leaves for the GUI thread to draw.
    struct PendingDisplay {
        QVector<double> values;
        QVector<double> filtered;
        DataInfoNode info;
        int filterType = 0;
        int deviceId = -1;  // the controller it came from
    };
    // receiveData of the controller deviceId's batch.
    void receiveFrom(int deviceId, const QVector<double>& values, const QVector<double>& timestamps,
                     const DataInfoNode& info);
    // Values kept from the controller deviceId may be shown: the state model (once subscribed)
    // holds its position 1 live or held, and it is the current controller.
    bool judgedShown(int deviceId) const;
    // Boxes and notes after the values kept and what the state model says now.
    void showState();
    // GUI thread: one accepted batch drawn, and the spectrum as it is now.
    void drawBatch(const PendingDisplay& batch);

    int filterType() const;
    void filterBatch(const QVector<double>& values, int type);
    // The window and spectrum steps; the caller holds processLock.
    void pushToSpectrumWindowLocked(const QVector<double>& values);
    void appendToPlot(QCustomPlot* plot, const QVector<double>& data, const DataInfoNode& info,
                      int displayCount);
    void showSpectrum(const QVector<double>& amplitudes, double interval);
    void updatePeakTable(const QVector<double>& frequencies, const QVector<double>& amplitudes);
    void showInformation(const QString& text);

    // Scrolling-curve and widget helpers; kept in the class, since the main window has helpers
    // of the same names with other rules.
    // Labels by the batch's time stamps, else by its keys times interval (seconds), else by the
    // keys themselves (the axis title then says so).
    static void setTimeAxisTicksForBatch(QCPAxis* axis, quint64 lastIndex, quint64 count,
                                         double lastTime, double samplePeriod, double interval);
    static void rescaleValueAxis(QCustomPlot* plot, int graphIndex, int axisSelector,
                                 double factor);
    static void setButtonIcon(QAbstractButton* button, const QString& path);
    static void setWidgetsEnabled(const QList<QWidget*>& widgets, bool enabled);
    static void setWidgetsVisible(const QList<QWidget*>& widgets, bool visible);

    std::unique_ptr<Ui::ZRQVFreqDataDlgClass> form;
    SlidingWindow slidingWindow;
    AmplitudeSpectrum spectrum;
    IirFilter lowPassFilter;
    IirFilter highPassFilter;
    IirFilter bandPassFilter;
    IirFilter bandStopFilter;
    QVector<double> filtered;
    std::atomic<bool> spectrumReady{false};
    std::atomic<bool> displayPending{false};
    std::atomic<double> sampleInterval{1.0};
    std::atomic<bool> refreshing{false};
    KVWidgetStateReserveBinary stateStore;
    bool spectrumHold = false;
    std::unique_ptr<QStandardItemModel> peakModel;
    SampleTable recordTable;

    // Filters, sliding window and spectrum are used by the sampling thread while refresh runs
    // and redesigned or read on the GUI thread; the lock keeps the two apart. It is never held
    // across the hand-over to the GUI thread.
    std::mutex processLock;
    // The filter type and window width the sampling thread works with, kept in step with their
    // widgets on the GUI thread, so the sampling thread never reads a widget.
    std::atomic<int> activeFilterType{0};
    std::atomic<int> windowWidth{256};
    // Where the drawings go: a queue of the dialog's own until it subscribes to a session.
    DisplayQueue ownDisplayQueue;
    DisplayQueue* displayQueue = &ownDisplayQueue;
    // The subscribed session's state model; none before subscribe.
    QPointer<ControllerStateModel> states;
    // The last raw value drawn and the controller it came from (-1: none drawn yet; a batch
    // handed in directly counts as the current controller's).
    double lastRaw = 0.0;
    bool valuesKept = false;
    int valuesFrom = -1;
    // The last value a filter drew, and its controller: a batch without a filter leaves them.
    // Forgotten once the state model holds nothing of that controller's position 1, so a value
    // of an ended run never comes back beside a new run's raw values.
    double lastFiltered = 0.0;
    bool filteredKept = false;
    int filteredFrom = -1;
};
