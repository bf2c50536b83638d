#pragma once
// The dark look of the data views and plot export by file extension.

#include <QColor>
#include <QString>

class QCustomPlot;

// Colours the background and all four axes, leaves the top and right axes hidden without tick
// labels and allows range dragging and zooming. Requests no replot.
void applyPlotTheme(QCustomPlot* plot, const QColor& background, const QColor& foreground);

// Writes the plot at its widget size in the format named by the path's extension: ".png",
// ".jpg", ".bmp" or ".pdf", compared case-sensitively. Returns true when the extension was one of
// these (whether or not the export itself succeeded); any other extension writes nothing. The
// folder of the path is created first in every case.
bool savePlotImage(QCustomPlot* plot, const QString& path);
