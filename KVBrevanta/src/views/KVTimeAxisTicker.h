#pragma once
// The text ticker of a scrolling time axis: labels are set at sample keys as batches come, and
// the axis shows no more of them than its length has room for, side by side with a gap.
//
// The labels' positions follow the tick count (a step of range / tick count), so the owner
// fits the ticker to its axis (fitTo) before every replot: the tick count then drops below the
// default where the widest label needs the room. Labels set at an earlier count (before a resize,
// a new display count or a language with another font) stay in the map; the ones among them that
// would touch a neighbour are left out when the axis is drawn, the newest kept.

#include <QFont>

#include "qcustomplot.h"

class KVTimeAxisTicker : public QCPAxisTickerText {
  public:
    // The tick count where the axis has room for it.
    static constexpr int kDefaultTickCount = 5;

    KVTimeAxisTicker();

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
