// The curve plot of the current controller and the three MATH plots.
// Every function here runs on the GUI thread: the live-data slots hand the batches over first.

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "KVBigNumDlg.h"
#include "KVPlotHelpers.h"
#include "KVTimeAxisTicker.h"
#include "NoDataNote.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVMainWindow.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVWarningInfoDlg.h"
#include "qcustomplot.h"
#include "ui_ZRQVMainWindow.h"

namespace {

const QColor kPlotBackground(34, 43, 46, 255);

// Channels whose value is a bit word: NaN and values beyond the int range count as 0, so a
// garbled reading never reaches an undefined conversion.
int wordOf(double value) {
    if (!std::isfinite(value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(value);
}

QCPAxis* valueAxisOf(QCustomPlot* plot, int axis) {
    return axis == 1 ? plot->yAxis : plot->yAxis2;
}

// Sets the value axis around [lo, hi] with the spread times factor on each side.
void setValueRange(QCPAxis* axis, double lo, double hi, double factor) {
    const double margin = hi == lo ? 0.1 : (hi - lo) * factor;
    axis->setRange(lo - margin, hi + margin);
}

}  // namespace

void ZRQVMainWindow::initCurvePlots() {
    for (int i = 0; i < mathPlots.size(); ++i) {
        QCustomPlot* plot = mathPlots[i];
        applyPlotTheme(plot, kPlotBackground, Qt::white);
        QCPGraph* graph = plot->addGraph(plot->xAxis, plot->yAxis);
        graph->setPen(QPen(curveColors().value(i, Qt::blue)));
        plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        plot->yAxis->setRange(0, 100);
    }

    // The time labels are as many as each plot's width has room for; the four plots share one
    // ticker, so it is fitted to the plot about to be drawn.
    QVector<QCustomPlot*> timePlots = mathPlots;
    timePlots.prepend(ui->m_pCpltData);
    for (QCustomPlot* plot : qAsConst(timePlots)) {
        connect(plot, &QCustomPlot::beforeReplot, this, [plot] {
            if (const auto ticker =
                    qSharedPointerDynamicCast<KVTimeAxisTicker>(plot->xAxis->ticker())) {
                ticker->fitTo(plot->xAxis);
            }
        });
    }

    QCustomPlot* plot = ui->m_pCpltData;
    applyPlotTheme(plot, kPlotBackground, Qt::white);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot->yAxis->setRange(0, 100);
    const int channels = outputDataFieldNames().size();
    for (int i = 0; i < channels; ++i) {
        QCPGraph* graph = plot->addGraph();
        graph->setPen(QPen(curveColors().value(i, Qt::blue)));
    }

    // Nothing has come yet: each plot says so until its values come.
    for (QCustomPlot* shown : qAsConst(timePlots)) {
        NoDataNote::of(shown)->setShown(true);
    }
    initSubWindowSlots();
}

void ZRQVMainWindow::appendGraphValues(QCPGraph* graph, double firstKey,
                                       const QVector<double>& values) {
    if (values.isEmpty()) {
        return;
    }
    QVector<double> keys(values.size());
    for (int i = 0; i < values.size(); ++i) {
        keys[i] = firstKey + i;
    }
    graph->addData(keys, values, true);
}

void ZRQVMainWindow::trimGraph(QCPGraph* graph, int n) {
    const QSharedPointer<QCPGraphDataContainer> points = graph->data();
    const int count = points->size();
    if (n <= 0) {
        points->clear();
        return;
    }
    if (count < n) {
        return;
    }
    // Everything before the first point kept (remove(from, to) would take that one too).
    points->removeBefore((points->constBegin() + (count - n))->key);
}

void ZRQVMainWindow::rescaleValueAxis(QCustomPlot* plot, int graph, int axis, double factor) {
    if (graph < 0 || graph >= plot->graphCount()) {
        return;
    }
    const QSharedPointer<QCPGraphDataContainer> points = plot->graph(graph)->data();
    if (points->size() < 2) {
        return;
    }
    const auto [lo, hi] = std::minmax_element(
        points->constBegin(), points->constEnd(),
        [](const QCPGraphData& a, const QCPGraphData& b) { return a.value < b.value; });
    setValueRange(valueAxisOf(plot, axis), lo->value, hi->value, factor);
}

void ZRQVMainWindow::rescaleValueAxisRecent(QCustomPlot* plot, int count, int graph, int axis,
                                            double factor) {
    if (graph < 0 || graph >= plot->graphCount()) {
        return;
    }
    const QSharedPointer<QCPGraphDataContainer> points = plot->graph(graph)->data();
    const int size = points->size();
    if (size < 2 || count < 2) {
        return;
    }
    const auto first = points->constBegin() + (size - std::min(count, size));
    const auto [lo, hi] = std::minmax_element(
        first, points->constEnd(),
        [](const QCPGraphData& a, const QCPGraphData& b) { return a.value < b.value; });
    setValueRange(valueAxisOf(plot, axis), lo->value, hi->value, factor);
}

void ZRQVMainWindow::showLatestValue(int channel, double value) {
    QDoubleSpinBox* box = channel >= 0 && channel < channelValueBoxes.size()
                              ? channelValueBoxes[channel].valueBox
                              : nullptr;
    switch (channel) {
        case 0:
            if (box) {
                box->setValue(value / 1000000.0);
            }
            break;
        case 7: {
            const int word = wordOf(value);
            ui->m_pSbxComparer1->setValue(word & 1);
            ui->m_pSbxComparer2->setValue((word >> 1) & 1);
            break;
        }
        case 12: {
            const quint16 word = static_cast<quint16>(wordOf(value) & 0xFFFF);
            if (warningInfoDlg->isVisible()) {
                warningInfoDlg->updateWarningIndicators(word);
            }
            setButtonIcon(ui->m_pBtnOpenWarningInfoDlg,
                          word != 0 ? QStringLiteral(":/Resources/Icon/warning.png")
                                    : QStringLiteral(":/Resources/Icon/Record.png"));
            break;
        }
        default:
            if (box) {
                box->setValue(value);
            }
            break;
    }
}

void ZRQVMainWindow::showNoValueOfChannel(int channel) {
    constexpr int kComparatorChannel = 7;
    if (channel == kComparatorChannel) {
        NoDataNote::showOn(ui->m_pSbxComparer1);
        NoDataNote::showOn(ui->m_pSbxComparer2);
    } else if (channel >= 0 && channel < channelValueBoxes.size()) {
        // The warning word has no box: its button keeps the icon the redraw gave it.
        NoDataNote::showOn(channelValueBoxes[channel].valueBox);
    }
}

int ZRQVMainWindow::chosenChannel() const {
    // Row r of the data-type combo is channel r + 1; with no row (no channel but the time stamp
    // is sent) none is chosen.
    const int row = ui->m_pCbxDataType->currentIndex();
    return row < 0 ? -1 : row + 1;
}

void ZRQVMainWindow::showLargeDisplay() {
    // The MATH page's value the operator chose by its title, else nothing: what the device page
    // showed there belongs to another page's run.
    if (currentDevice()->mathMode != 0) {
        constexpr std::array<int, 3> kBorrowedChannel = {3, 2, 4};
        const int k = largeDisplayMathValue;
        if (k >= 0 && k < mathValueBoxes.size() && showsMathValue(k)) {
            bigNumDlg->setValue(kBorrowedChannel[static_cast<std::size_t>(k)],
                                mathValueBoxes[k].latestValue);
        } else {
            bigNumDlg->setNoValue(NoDataNote::text());
        }
        if (k >= 0 && k < mathPlots.size()) {
            showStatisticsOf(mathPlots[k], 0, showsMathValue(k));
        } else {
            bigNumDlg->setNoStatistics(NoDataNote::text());
        }
        return;
    }
    // The device page's chosen channel of the current controller, under that channel's caption.
    const int channel = chosenChannel();
    bigNumDlg->setChannel(channel);
    if (channel != -1 && showsChannelValue(channel)) {
        const double value = channelValueBoxes[channel].latestValue;
        bigNumDlg->setValue(channel, channel == 0 ? value / 1000000.0 : value);
    } else {
        bigNumDlg->setNoValue(NoDataNote::text());
    }
    updateStatisticWidget();
}

void ZRQVMainWindow::updateStatisticWidget() {
    if (currentDevice()->mathMode != 0) {
        return;
    }
    const int index = ui->m_pCbxDataType->currentIndex();
    // Figures of a curve the page does not show (another controller's, or one whose values
    // stopped) would pass for the current controller's.
    if (index < 0 || index >= ui->m_pCpltData->graphCount()) {
        bigNumDlg->setNoStatistics(NoDataNote::text());
        return;
    }
    showStatisticsOf(ui->m_pCpltData, index, showsCurve());
}

void ZRQVMainWindow::showStatisticsOf(QCustomPlot* plot, int graph, bool shown) {
    if (!shown) {
        bigNumDlg->setNoStatistics(NoDataNote::text());
        return;
    }
    const QSharedPointer<QCPGraphDataContainer> points = plot->graph(graph)->data();
    double maximum = -2147483648.0;
    double minimum = 2147483647.0;
    double sum = 0.0;
    int valid = 0;
    for (auto it = points->constBegin(); it != points->constEnd(); ++it) {
        // The controller's "no measurement" reading is no value: it would pin the extremes.
        if (it->value == kInvalidReading) {
            continue;
        }
        maximum = std::max(maximum, it->value);
        minimum = std::min(minimum, it->value);
        sum += it->value;
        ++valid;
    }
    if (valid == 0) {
        bigNumDlg->setNoStatistics(NoDataNote::text());
        return;
    }
    emit changeDataStatisticWidget({maximum - minimum, sum / valid, maximum, minimum});
}

void ZRQVMainWindow::setButtonIcon(QAbstractButton* button, const QString& imageFile) {
    QIcon icon;
    icon.addFile(imageFile);
    button->setIcon(icon);
}

bool ZRQVMainWindow::clearPlotOrDefer(QCustomPlot* plot, int mode) {
    switch (mode) {
        case 0:
            clearPlotNow(plot);
            return true;
        case 1:
            plotClearRegistry()[plot] = true;
            return false;
        case 2:
            if (plotClearRegistry()[plot]) {
                clearPlotNow(plot);
                return true;
            }
            return false;
        default:
            return false;
    }
}

void ZRQVMainWindow::clearPlotNow(QCustomPlot* plot) {
    for (int i = 0; i < plot->graphCount(); ++i) {
        plot->graph(i)->data()->clear();
    }
    if (plot == ui->m_pCpltData) {
        // The curve holds nobody's points now: its note and statistics say so.
        curveValuesFrom = -1;
        updateStatisticWidget();
    }
    plot->replot(QCustomPlot::rpRefreshHint);
    if (const auto textTicker =
            qSharedPointerDynamicCast<QCPAxisTickerText>(plot->xAxis->ticker())) {
        textTicker->clear();
    }
    plotClearRegistry()[plot] = false;
}

void ZRQVMainWindow::onClearDisplay() {
    const int mode = acquisition->isRunning() ? 1 : 0;
    clearPlotOrDefer(ui->m_pCpltData, mode);
    for (QCustomPlot* plot : qAsConst(mathPlots)) {
        clearPlotOrDefer(plot, mode);
    }
}

void ZRQVMainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Probe 1, probe 2 and the MATH result borrow the data type and colour of position 2,
    // position 1 and thickness: the channel, whose data-type row is one less.
    constexpr std::array<int, 3> kBorrowedChannel = {3, 2, 4};
    for (int i = 0; mathTitleLabels && i < mathTitleLabels->size(); ++i) {
        QLabel* label = mathTitleLabels->at(i);
        const QPoint onLabel = label->mapFromGlobal(event->globalPos());
        if (!label->isVisible() || !label->rect().contains(onLabel)) {
            continue;
        }
        const int channel = kBorrowedChannel[static_cast<std::size_t>(i)];
        bigNumDlg->show();
        ui->m_pCbxDataType->setCurrentIndex(channel - 1);
        bigNumDlg->setTitle(label->text());
        // The box's value, as the state model lets the box show it, from now on.
        largeDisplayMathValue = i;
        showLargeDisplay();
        event->accept();
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void ZRQVMainWindow::logRangeReduction(int pixelCount) {
    constexpr int kLinePixels = 1024;
    if (pixelCount >= kLinePixels) {
        return;
    }
    emit sendLog(
        tr("量程缩减为全量程的%1%").arg(QString::number(pixelCount * 100.0 / kLinePixels, 'f', 2)));
}
