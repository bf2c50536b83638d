/*
 * Gives a QCustomPlot one background and one foreground colour across its axes, and exports it as
 * an image or a PDF at its current widget size. The two functions are independent and keep no
 * state.
 */
#include "KVPlotHelpers.h"

#include "KVFileHelpers.h"

#include <qcustomplot.h>
#include <QDebug>

void applyPlotTheme(QCustomPlot* plot, const QColor& background, const QColor& foreground) {
    plot->xAxis2->setVisible(true);
    plot->xAxis2->setTickLabels(false);
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setTickLabels(false);
    plot->setBackground(QBrush(background));
    const QPen pen(foreground);
    for (QCPAxis* axis : {plot->xAxis, plot->xAxis2, plot->yAxis, plot->yAxis2}) {
        axis->setTickLabelColor(foreground);
        axis->setLabelColor(foreground);
        axis->setBasePen(pen);
        axis->setTickPen(pen);
        axis->setSubTickPen(pen);
    }
    // Hidden only now, after styling: the top and right axes already carry the colours and have no
    // tick labels, so code that shows them later gets matching frame lines.
    plot->xAxis2->setVisible(false);
    plot->yAxis2->setVisible(false);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
}

bool savePlotImage(QCustomPlot* plot, const QString& path) {
    ensureParentDir(path);
    if (path.isNull()) {
        return false;
    }
    const int width = plot->width();
    const int height = plot->height();
    bool written = false;
    if (path.endsWith(".png")) {
        // Scale 1.0 keeps one image pixel per widget pixel, -1 leaves the quality to the default,
        // and 96 is the resolution in dots per inch.
        written = plot->savePng(path, width, height, 1.0, -1, 96);
    } else if (path.endsWith(".jpg")) {
        written = plot->saveJpg(path, width, height, 1.0, -1, 96);
    } else if (path.endsWith(".bmp")) {
        written = plot->saveBmp(path, width, height, 1.0, 96);
    } else if (path.endsWith(".pdf")) {
        written = plot->savePdf(path, width, height, QCP::epAllowCosmetic, QString(), QString());
    } else {
        return false;
    }
    // The result only says whether the extension was known; a failed write is at least visible
    // in the log.
    if (!written) {
        qWarning() << "savePlotImage: could not write" << path;
    }
    return true;
}
