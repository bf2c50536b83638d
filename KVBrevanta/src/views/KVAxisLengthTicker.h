#pragma once
// A numeric axis ticker that gives an axis no more ticks than its length has room for: labels a
// line of text apart at least. QCustomPlot's ticker takes a tick count whatever the axis length,
// so a plot tiled small stacks its labels on top of each other.
//
// The owner tells the ticker the room it has (setRoom) before a replot: the length of the axis
// and the length one label needs along it.

#include "qcustomplot.h"

class KVAxisLengthTicker : public QCPAxisTicker {
  public:
    KVAxisLengthTicker();

    // axisLength and labelLength in pixels along the axis.
    void setRoom(int axisLength, int labelLength);
    // The most ticks the room allows (at least 1).
    int maximumTicks() const { return m_maximumTicks; }

  protected:
    double getTickStep(const QCPRange& range) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;

  private:
    int m_maximumTicks = 6;
};
