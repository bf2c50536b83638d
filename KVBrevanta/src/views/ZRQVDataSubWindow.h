#pragma once
// MDI child of the main window showing one data channel of one controller as a scrolling curve,
// with the statistics of the points shown and a big-number view of its own.
//
// Batches are handed in on the GUI thread (the acquisition session takes them there from the
// sampling thread), where everything that touches the graph, the axes, the ticker and the
// widgets runs.
//
// The window keeps the values of the last batches of its source and shows them while the
// controller-state model says that the source's channel is live or held (the owner passes on
// what the model says: setSourceState). Otherwise the value box, the caption and the big number
// read "NoData" and the plot shows its no-data note over the curve as it was drawn; the caption
// and the title say so when the controller is not linked. A new source (another controller or
// another channel) starts the window afresh: nothing of the old one stays in the curve, the time
// labels, the statistics or the value box.

#include <QElapsedTimer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <memory>

#include "ControllerStateModel.h"
#include "DataInfoNode.h"
#include "DataSelectNode.h"
#include "KVTimeAxisTicker.h"
#include "KVWidgetStateReserveBinary.h"

class KVAxisLengthTicker;
class KVBigNumDlg;
class KVGraphPointRun;
class QCPAxis;
class QMouseEvent;
class ZRQVSelectDataSourceDlg;

// Statistics of the last N points held (N the display count).
struct WindowStatistics {
    double max = 0.0;
    double min = 0.0;
    double mean = 0.0;  // 0 without points
    double peakToPeak = 0.0;
    double last = 0.0;  // newest point held
};

namespace Ui {
class ZRQVDataSubWindowClass;
}

class ZRQVDataSubWindow : public QWidget {
    Q_OBJECT

  public:
    explicit ZRQVDataSubWindow(QWidget* parent = nullptr);
    // Announces isClosed(), then stores the display count under the window's index.
    ~ZRQVDataSubWindow() override;

    // Stores the source and names it in the window title (sourceChanged follows). Safe to read
    // from any thread. A new source empties the curve, the time labels and the statistics, and
    // has no value until its first batch; its controller counts as linked and its values as none
    // until setSourceState says otherwise.
    void setDataSource(DataSelectNode source);
    DataSelectNode dataSource() const;
    // What the controller-state model says of the source now: its channel's values, whether its
    // controller is linked, and the name the device strip lists it under (empty: the name known
    // last stays, so the title can still name a controller that left the list).
    void setSourceState(ControllerStateModel::Value value, bool linked,
                        const QString& deviceName = QString());
    ControllerStateModel::Value sourceState() const { return m_state; }
    bool isSourceLinked() const { return m_sourceLinked; }
    // The value box shows a value: values of the source came, and the model holds them live or
    // held (a window whose source nobody judges shows them).
    bool showsValue() const;
    // Takes "cfg/datasubwindow<index>.wsr" as the state file and restores the display count from
    // it; true when the file held a value.
    bool restoreWidgetState(int index);
    // Empties the curve and replots; statistics, axis ranges and time labels stay, and the value
    // box shows no value until the next batch. GUI thread.
    void clearCurves();

    // At least the form's size: a new sub-window opens with a plot that has room for its axes.
    QSize sizeHint() const override;

    int displayCount() const;
    bool isAutoYRange() const;
    // The statistics of the newest display count of points as of the last batch.
    const WindowStatistics& windowStatistics();

  signals:
    void isClosed();
    // The operator or the owner chose another source.
    void sourceChanged();
    // Not emitted: the batches come on the GUI thread, from the acquisition session.
    void sigSendDataInfo(QVector<double> data, DataInfoNode node);
    void sigDisplyBigNum();

  public slots:
    void onRefreshDataSelectNode();
    // One batch of the source's channel; node.startIndex is the key of its first value. GUI
    // thread only.
    // The time labels read the node's time-stamp span, or count samples where it has none.
    void onReceiveData(QVector<double> data, DataInfoNode node);
    // The same with all the batch says about its time (time stamps, sampling interval).
    void onReceiveData(const QVector<double>& data, const KVTimeAxisTicker::BatchTimes& times);
    // GUI side of a batch: append, trim, x axis, then the display refresh (statistics, y axis,
    // replot, value boxes, big number), at once or, within kRefreshIntervalMs of the last one,
    // when that interval has passed: one refresh then shows every batch since.
    void onRefreshPlot(QVector<double> data, DataInfoNode node);
    void changeDecimals(int decimals);

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private slots:
    void onOpenSelectDataDevice();
    void onClearData();
    void onSaveImage();
    void onAutoXRange();
    void onDisplayBigNum();

  private:
    // Refreshes of one window are at least this far apart: eight windows fed twenty batches a
    // second each would otherwise spend the GUI thread on replots nobody can follow.
    static constexpr int kRefreshIntervalMs = 100;

    void setupPlot();
    // Both axes get no more labels than their lengths have room for, before every replot.
    void fitTicksToPlot();
    // The plot's height outside its value axis: the time axis below, the margin above.
    int valueAxisMargins() const;
    void requestRefresh();
    void refreshDisplay();
    void appendBatch(const QVector<double>& data, const KVTimeAxisTicker::BatchTimes& times);
    // Lets go of everything the window holds of its source's values: points, time labels,
    // statistics, the last value and the x range.
    void forgetValues();
    // Brings the statistics and the automatic y range up to the batches held.
    void updateStatistics();
    void computeWindowStatistics(int count);
    void updateValueBoxes();
    void showStatisticsInBigNumber();
    void updateWindowTitle();
    // The value box, the caption, the big number and the plot's note after what the window holds
    // and what the model says of it.
    void showState();
    // Value box, caption and big number show no value, the caption why.
    void showNoValue();
    // The caption of the statistic chosen to be shown (empty for none).
    QString chosenCaption() const;
    void showCaption(const QString& caption);

    std::unique_ptr<Ui::ZRQVDataSubWindowClass> ui;
    ZRQVSelectDataSourceDlg* m_selectDataSourceDlg = nullptr;  // child
    std::atomic<DataSelectNode> m_source{DataSelectNode{}};
    WindowStatistics m_statistics;
    // Batches came since the statistics were computed; they cover this many points then (the
    // display count of the last batch).
    bool m_statisticsStale = false;
    int m_statisticsCount = 0;
    QSharedPointer<KVTimeAxisTicker> m_timeTicker;
    QSharedPointer<KVAxisLengthTicker> m_valueTicker;
    QSharedPointer<KVGraphPointRun> m_points;  // the curve's, shared with its graph
    KVBigNumDlg* m_bigNumDlg = nullptr;        // child
    KVWidgetStateReserveBinary m_stateStore;
    bool m_sourceChosen = false;  // the title stays "窗口" until a source is set
    bool m_sourceLinked = true;
    QString m_deviceName;  // of the source's controller, as last listed
    ControllerStateModel::Value m_state = ControllerStateModel::Value::None;
    // The model's judgement was passed on at least once (a window of no manager shows what it
    // got).
    bool m_sourceJudged = false;
    // Values of the source came since it was set or the curve cleared.
    bool m_hasValues = false;
    // The x labels are sample numbers: the last batch had no time of its own.
    bool m_countsSamples = false;
    QTimer m_refreshTimer;  // a refresh due within the interval
    QElapsedTimer m_sinceRefresh;
};
