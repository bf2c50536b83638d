#pragma once
// Times every replot of the plots it watches (from QCustomPlot's beforeReplot to afterReplot,
// which is the drawing into the plot's buffers; the repaint that copies them to the screen
// follows in the event loop and shows in the stall probe), grouped by a name per kind of plot.

#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

class QCustomPlot;

class ReplotClock : public QObject {
  public:
    struct Figures {
        std::size_t replots = 0;
        double medianMs = 0.0;
        double p99Ms = 0.0;
        double maxMs = 0.0;
        double totalMs = 0.0;
    };

    void watch(QCustomPlot* plot, const QString& group);
    void clear();
    // Per group, in name order.
    std::map<QString, Figures> figures() const;

  private:
    QHash<QCustomPlot*, qint64> m_startNs;
    std::map<QString, std::vector<double>> m_durations;
};
