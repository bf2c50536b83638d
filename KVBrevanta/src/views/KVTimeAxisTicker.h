#pragma once
// The text ticker of a scrolling time axis: labels are set at sample keys as batches come, and
// the axis shows no more of them than its length has room for, side by side with a gap.
//
// The labels' positions follow the tick count (a step of range / tick count), so the owner
// fits the ticker to its axis (fitTo) before every replot: the tick count then drops below the
// default where the widest label needs the room. Labels set at an earlier count (before a resize,
// a new display count or a language with another font) stay in the map; the ones among them that
// would touch a neighbour are left out when the axis is drawn, the newest kept.
//
// A label always reads what its sample says about time: the controller's time stamp when the
// batch has one, else the controller's sample number times its sampling interval (the time as
// the controller counts it, which the time stamp would read too), else the sample's key times
// the interval, else the key itself, and the axis's title then says so.

#include <QFont>
#include <QString>
#include <QVector>

#include "qcustomplot.h"

struct ZRQVDataBatch;

class KVTimeAxisTicker : public QCPAxisTickerText {
  public:
    // The tick count where the axis has room for it.
    static constexpr int kDefaultTickCount = 5;

    KVTimeAxisTicker();

    // What one batch of rows says about its time. Its keys are firstKey, firstKey + 1, ...
    struct BatchTimes {
        quint64 firstKey = 0;
        quint64 rows = 0;
        // The controller's time stamps (microseconds), one a row; empty when not output.
        QVector<double> timestamps;
        // The controller's sample numbers, one a row; empty when not output.
        QVector<double> sampleNumbers;
        // Where only the span of the stamps is at hand: seconds of the last row and between two
        // rows (both 0 without stamps).
        double lastTime = 0.0;
        double samplePeriod = 0.0;
        // Seconds between two samples by the controller's setting; 0 when unknown.
        double interval = 0.0;
    };
    enum class LabelKind { Time, SampleNumber };

    // Labels the axis's tick positions (the range's size over the tick count, in whole keys)
    // that fall on the batch's newest rows, replacing what a position held (an earlier run's
    // label there is stale), and lets go of labels far left of the range. Call it with the
    // axis's range as it will be shown. Any text ticker; GUI thread.
    static LabelKind labelBatch(QCPAxis* axis, const BatchTimes& times);
    // labelBatch, then the axis title: timeTitle while the labels are times, sampleNumberTitle()
    // while they are numbers (the title is set only when it changes: that costs a relayout).
    static LabelKind labelBatchAndTitle(QCPAxis* axis, const BatchTimes& times,
                                        const QString& timeTitle);
    // The times of one of the acquisition session's batches: its time-stamp and sample-number
    // columns, and its controller's sampling interval from the SDK's cached configuration.
    static BatchTimes timesOf(const ZRQVDataBatch& batch);
    // The axis title while labels are sample numbers, translated.
    static QString sampleNumberTitle();
    // Seconds of a ZRQV_SAMPLING_INTERVAL code; 0 for a code not known here.
    static double samplingIntervalSeconds(int code);

    // Takes the axis's length in pixels (the plot's viewport less the margins of its last
    // layout) and its tick label font, and sets the tick count to the most that fit with the
    // axis's current range. GUI thread.
    void fitTo(const QCPAxis* axis);

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

  private:
    // Pixels between two labels drawn side by side.
    int labelGap() const;
    // The widest label the axis may show now: those in the range, at least a reference label.
    int widestLabel(const QCPRange& range) const;

    int m_axisLength = 0;  // 0 until fitted: nothing is left out then
    QFont m_font;
};
