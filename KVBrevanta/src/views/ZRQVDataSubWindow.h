#pragma once
// MDI child of the main window showing one data channel of one controller as a scrolling curve,
// with the statistics of the points shown and a big-number view of its own.
//
// Batches are handed in on the GUI thread (the acquisition session takes them there from the
// sampling thread), where everything that touches the graph, the axes, the ticker and the
// widgets runs.
//
// The value box shows a value only while it is live: from the first batch after the source was
// chosen or the curve cleared, until the owner says that the source's controller is unlinked, or
// that its samples stopped coming (SampleSilenceWatch::kSilenceMs without any during a run, or
// batches without the source's channel). Otherwise it shows "NoData", the caption and the title
// say when the controller is not linked, and the curve stays as it was drawn. A run the operator
// stopped leaves the last values held.

#include <QElapsedTimer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <memory>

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

    // Stores the source and names it in the window title. Safe to read from any thread. A new
    // source has no value until its first batch; its controller counts as linked until
    // setSourceLinked says otherwise.
    void setDataSource(DataSelectNode source);
    DataSelectNode dataSource() const;
    // Whether the controller of the source is linked now, and the name it is listed under (empty:
    // the name known last stays, so the title can still name a controller that left the list).
    void setSourceLinked(bool linked, const QString& deviceName = QString());
    bool isSourceLinked() const { return m_sourceLinked; }
    // The source's controller delivered no sample for SampleSilenceWatch::kSilenceMs while its
    // run went on, or its batches no longer carry the source's channel: no value is live until
    // the next batch of it.
    void showDataStopped();
    // The value box shows a value that came from a linked controller since its samples last
    // stopped.
    bool showsLiveValue() const { return m_live; }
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
    // Brings the statistics and the automatic y range up to the batches held.
    void updateStatistics();
    void computeWindowStatistics(int count);
    void updateValueBoxes();
    void showStatisticsInBigNumber();
    void updateWindowTitle();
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
    bool m_live = false;   // the value box shows a value (not "NoData")
    // The x labels are sample numbers: the last batch had no time of its own.
    bool m_countsSamples = false;
    QTimer m_refreshTimer;  // a refresh due within the interval
    QElapsedTimer m_sinceRefresh;
};
