#pragma once
// A numeric axis ticker for a value axis of any length: labels a line of text apart at least, and
// at least kLeastTicks of them wherever the axis has room for that many, so the scale can be read
// at every size a window is given. QCustomPlot's ticker takes a tick count whatever the axis
// length: a plot tiled small stacked its labels on top of each other, and a rounder step chosen
// against that left a single label, which tells nothing about the scale.
//
// Steps are as round as the room allows: 1, 2 or 5 times a power of ten, then 2.5, then finer
// mantissas, and on an axis too short for any of these three times, the least step with two
// significant digits. Labels carry as many decimals as the step has, so neighbours never read
// alike, however large the values are beside the step.
//
// The owner tells the ticker the room it has (setRoom) before a replot: the length of the axis
// and the length one label needs along it.

#include <functional>

#include "qcustomplot.h"

class KVAxisLengthTicker : public QCPAxisTicker {
  public:
    // Labels an axis shows at least while it has room for them.
    static constexpr int kLeastTicks = 3;

    KVAxisLengthTicker();

    // axisLength and labelLength in pixels along the axis.
    void setRoom(int axisLength, int labelLength);
    // The most labels the room takes, a line of the axis each (at least 1).
    int maximumTicks() const { return m_maximumTicks; }
    // The axis length that takes labels of labelLength kLeastTicks apart: an owner that keeps its
    // axis at least this long always shows that many.
    static int leastAxisLength(int labelLength);

  protected:
    double getTickStep(const QCPRange& range) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

  private:
    // The least distance between two ticks' centres, in pixels: a label and a gap.
    static int labelPitch(int labelLength);
    // From step on, through next, the first step whose ticks inside range are no more than
    // maximumTicks(); 0 when they fall below fewest first.
    double firstFittingStep(double step, const QCPRange& range,
                            const std::function<double(double)>& next, int fewest) const;

    int m_axisLength = 0;  // 0 until the owner tells: QCustomPlot's steps then
    int m_labelLength = 0;
    int m_maximumTicks = 6;
    // Decimals of the labels, after the step last chosen; -1 leaves them to QCustomPlot.
    int m_labelDecimals = -1;
};
