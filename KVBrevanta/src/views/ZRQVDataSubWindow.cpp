#include "ZRQVDataSubWindow.h"

#include "ui_ZRQVDataSubWindow.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "KVAxisLengthTicker.h"
#include "KVBigNumDlg.h"
#include "KVFilePathReserve.h"
#include "KVGraphPointRun.h"
#include "KVPlotHelpers.h"
#include "KVTimeAxisTicker.h"
#include "NoDataNote.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVSelectDataSourceDlg.h"
#include "qcustomplot.h"

namespace {

// Successive sub-windows of the process draw in the first eight curve colours in turn.
int nextCurveColourIndex = 0;
constexpr int kSubWindowColourCount = 8;

// The value's caption is at least as wide as the form makes it (which fits the Chinese captions)
// and as wide as a longer translation needs.
// Its height is that of the text as drawn: glyphs of a fallback font (the Japanese captions in
// the Chinese display font) reach below the font's own line.
void setCaption(QLabel* label, const QString& caption) {
    constexpr int kFormWidth = 100;
    label->setText(caption);
    const QFontMetrics metrics(label->font());
    const int drawn = metrics.boundingRect(caption).height() + 2 * label->margin() + 2;
    label->setMinimumSize(std::max(kFormWidth, label->sizeHint().width()),
                          std::max(label->sizeHint().height(), drawn));
}

// The value box has room for the longest text it shows: its largest value at the decimals
// chosen (timestamps and sample numbers reach ten digits before the point) or the text in place
// of a value. Its least value stands for no value, and no reading comes near it below zero
// (negative readings are positions and their statistics, in millimetres): the box's own hint,
// which measures that one too, would widen every sub-window by a digit for nothing.
void fitValueBoxWidth(QDoubleSpinBox* box) {
    constexpr int kFormWidth = 100;
    const QFontMetrics metrics(box->font());
    const int noValue = metrics.horizontalAdvance(box->textFromValue(box->minimum()));
    const int longest = std::max(metrics.horizontalAdvance(box->textFromValue(box->maximum())),
                                 metrics.horizontalAdvance(box->specialValueText()));
    const int width = box->minimumSizeHint().width() - std::max(0, noValue - longest);
    box->setMinimumWidth(std::max(kFormWidth, width));
}

// The form's size: the tool row over a plot with room for five y-axis labels.
const QSize kFormSize(597, 278);

}  // namespace

ZRQVDataSubWindow::ZRQVDataSubWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ZRQVDataSubWindowClass>()) {
    registerDataInfoNodeMetaType();
    ui->setupUi(this);
    setCaption(ui->m_pLblRealTimeData, ui->m_pLblRealTimeData->text());
    m_selectDataSourceDlg = new ZRQVSelectDataSourceDlg(this);
    m_bigNumDlg = new KVBigNumDlg(this);
    setWindowTitle(tr("窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The window paints its own background, so the value box's repaint after every refresh
    // stops at the window and does not repaint the sub-window frame and title bar below it.
    setAutoFillBackground(true);
    m_source.store(DataSelectNode{});
    setupPlot();
    NoDataNote::prepare(ui->m_pSbxRealTimeData);
    fitValueBoxWidth(ui->m_pSbxRealTimeData);

    connect(ui->m_TbtnSelectDataDevice, &QToolButton::clicked, this,
            &ZRQVDataSubWindow::onOpenSelectDataDevice);
    connect(m_selectDataSourceDlg, &QDialog::accepted, this,
            &ZRQVDataSubWindow::onRefreshDataSelectNode);
    connect(ui->m_pBtnClearGraph, &QPushButton::clicked, this, &ZRQVDataSubWindow::onClearData);
    connect(ui->m_pBtnSaveImage, &QPushButton::clicked, this, &ZRQVDataSubWindow::onSaveImage);
    connect(ui->m_pBtnAutoX, &QPushButton::clicked, this, &ZRQVDataSubWindow::onAutoXRange);
    connect(this, &ZRQVDataSubWindow::sigDisplyBigNum, this, &ZRQVDataSubWindow::onDisplayBigNum);
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ZRQVDataSubWindow::refreshDisplay);

    m_stateStore.addWidgets({ui->m_pSbxDisplayRange});

    for (QWidget* widget :
         {static_cast<QWidget*>(ui->m_pLblPeakToPeak), static_cast<QWidget*>(ui->m_pSbxPeakToPeak),
          static_cast<QWidget*>(ui->m_pLblMean), static_cast<QWidget*>(ui->m_pSbxMean),
          static_cast<QWidget*>(ui->m_pLblMax), static_cast<QWidget*>(ui->m_pSbxMax),
          static_cast<QWidget*>(ui->m_pLblMin), static_cast<QWidget*>(ui->m_pSbxMin)}) {
        widget->hide();
    }
    // Nothing has come yet: a 0 would read as a measurement.
    showState();
}

ZRQVDataSubWindow::~ZRQVDataSubWindow() {
    emit isClosed();
    m_stateStore.save();
}

void ZRQVDataSubWindow::setupPlot() {
    QCustomPlot* plot = ui->m_pCpltData;
    applyPlotTheme(plot, QColor(34, 43, 46), Qt::white);
    // The plot paints its whole area with an opaque background, so a repaint of it need not
    // repaint the window and the sub-window frame below; and its repaints join the window's next
    // update instead of each flushing the screen on its own.
    plot->setAttribute(Qt::WA_OpaquePaintEvent);
    plot->setPlottingHint(QCP::phImmediateRefresh, false);
    // Nothing is drawn on the overlay layer here: without a buffer of its own, every replot
    // clears and every paint draws one buffer instead of two.
    plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    QCPGraph* graph = plot->addGraph();
    m_points = QSharedPointer<KVGraphPointRun>::create();
    graph->setData(m_points);
    graph->setPen(QPen(curveColors().at(nextCurveColourIndex), 1, Qt::SolidLine));
    nextCurveColourIndex = (nextCurveColourIndex + 1) % kSubWindowColourCount;

    plot->xAxis->setLabel(tr("时间轴"));
    m_timeTicker = QSharedPointer<KVTimeAxisTicker>::create();
    plot->xAxis->setTicker(m_timeTicker);

    m_valueTicker = QSharedPointer<KVAxisLengthTicker>::create();
    plot->yAxis->setTicker(m_valueTicker);
    connect(plot, &QCustomPlot::beforeReplot, this, &ZRQVDataSubWindow::fitTicksToPlot);
    // However small the operator makes the window, its value axis keeps room for the least
    // number of labels that shows the scale.
    const int line = QFontMetrics(plot->yAxis->tickLabelFont()).height();
    plot->setMinimumHeight(std::max(
        plot->minimumHeight(), valueAxisMargins() + KVAxisLengthTicker::leastAxisLength(line)));

    ui->m_pBtnAutoY->setCheckable(true);
    ui->m_pBtnAutoY->setChecked(true);
}

int ZRQVDataSubWindow::valueAxisMargins() const {
    const QCustomPlot* plot = ui->m_pCpltData;
    const QCPAxisRect* rect = plot->axisRect();
    const int line = QFontMetrics(plot->yAxis->tickLabelFont()).height();
    // The margins of the last layout; before the first one, the x axis's two lines of text below
    // and the axis rect's least margin above.
    const QMargins margins = rect->margins();
    const int below = std::max(margins.bottom(), 2 * line + 12);
    const int above = std::max({margins.top(), rect->minimumMargins().top(), line / 2});
    return above + below;
}

void ZRQVDataSubWindow::fitTicksToPlot() {
    QCustomPlot* plot = ui->m_pCpltData;
    const int line = QFontMetrics(plot->yAxis->tickLabelFont()).height();
    m_valueTicker->setRoom(plot->viewport().height() - valueAxisMargins(), line);
    m_timeTicker->fitTo(plot->xAxis);
}

QSize ZRQVDataSubWindow::sizeHint() const {
    return QWidget::sizeHint().expandedTo(kFormSize);
}

void ZRQVDataSubWindow::setDataSource(DataSelectNode source) {
    const DataSelectNode previous = m_source.exchange(source);
    const bool changed = previous != source;
    const bool sameController = m_sourceChosen && previous.deviceId == source.deviceId;
    m_sourceChosen = true;
    const QString listedName =
        source.deviceId != -1 ? currentDevice()->nameOf(source.deviceId) : QString();
    if (!sameController) {
        // Chosen from the controllers listed now; the owner passes on what the model says of
        // it (sourceChanged).
        m_sourceLinked = true;
        m_deviceName = listedName;
    } else if (!listedName.isEmpty()) {
        m_deviceName = listedName;
    }
    if (changed) {
        m_state = ControllerStateModel::Value::None;
        forgetValues();
    }
    updateWindowTitle();
    // A new source shows no value until its first batch.
    showState();
    if (changed) {
        emit sourceChanged();
    }
}

void ZRQVDataSubWindow::setSourceState(ControllerStateModel::Value value, bool linked,
                                       const QString& deviceName) {
    const bool renamed = !deviceName.isEmpty() && deviceName != m_deviceName;
    if (m_sourceJudged && !renamed && linked == m_sourceLinked && value == m_state) {
        return;
    }
    if (renamed) {
        m_deviceName = deviceName;
    }
    const bool relinked = linked != m_sourceLinked;
    m_sourceJudged = true;
    m_sourceLinked = linked;
    m_state = value;
    if (renamed || relinked) {
        updateWindowTitle();
    }
    showState();
}

bool ZRQVDataSubWindow::showsValue() const {
    if (!m_hasValues) {
        return false;
    }
    // A window no model judges (nobody passed its judgement on) shows what it got.
    return !m_sourceJudged || m_state != ControllerStateModel::Value::None;
}

void ZRQVDataSubWindow::showState() {
    const bool shown = showsValue();
    NoDataNote::of(ui->m_pCpltData)->setShown(!shown);
    if (shown) {
        updateStatistics();
        updateValueBoxes();
        m_bigNumDlg->setValue(dataSource().dataType, m_statistics.last);
        m_bigNumDlg->setTitle(windowTitle());
    } else {
        showNoValue();
    }
    ui->m_pCpltData->replot(QCustomPlot::rpQueuedReplot);
}

DataSelectNode ZRQVDataSubWindow::dataSource() const {
    return m_source.load();
}

bool ZRQVDataSubWindow::restoreWidgetState(int index) {
    m_stateStore.setFilePath(QStringLiteral("cfg/datasubwindow%1.wsr").arg(index));
    return m_stateStore.restore();
}

void ZRQVDataSubWindow::clearCurves() {
    for (int i = 0; i < ui->m_pCpltData->graphCount(); ++i) {
        ui->m_pCpltData->graph(i)->data()->clear();
    }
    // A new run starts with a cleared curve: the last run's value would read as its first.
    m_hasValues = false;
    showState();
    ui->m_pCpltData->replot(QCustomPlot::rpImmediateRefresh);
}

void ZRQVDataSubWindow::forgetValues() {
    // Every controller keys its batches by its own running count, so two sources' keys have
    // nothing in common: points of the old source left in the curve would stand between the new
    // one's (or beyond them, where the old one counted faster), be taken for its newest values
    // and for its statistics, and keep their time labels.
    m_points->clear();
    m_timeTicker->ticks().clear();
    m_statistics = WindowStatistics();
    m_statisticsStale = false;
    m_statisticsCount = 0;
    m_hasValues = false;
    QCustomPlot* plot = ui->m_pCpltData;
    plot->xAxis->setRange(0.0, displayCount());
    m_countsSamples = false;
    plot->xAxis->setLabel(tr("时间轴"));
}

int ZRQVDataSubWindow::displayCount() const {
    return static_cast<int>(ui->m_pSbxDisplayRange->value());
}

bool ZRQVDataSubWindow::isAutoYRange() const {
    return ui->m_pBtnAutoY->isChecked();
}

void ZRQVDataSubWindow::onReceiveData(QVector<double> data, DataInfoNode node) {
    onRefreshPlot(std::move(data), node);
}

void ZRQVDataSubWindow::onReceiveData(const QVector<double>& data,
                                      const KVTimeAxisTicker::BatchTimes& times) {
    appendBatch(data, times);
    requestRefresh();
}

void ZRQVDataSubWindow::onRefreshPlot(QVector<double> data, DataInfoNode node) {
    KVTimeAxisTicker::BatchTimes times;
    times.firstKey = node.startIndex;
    times.rows = static_cast<quint64>(data.size());
    times.lastTime = node.lastTime;
    times.samplePeriod = node.samplePeriod;
    appendBatch(data, times);
    requestRefresh();
}

void ZRQVDataSubWindow::requestRefresh() {
    if (m_refreshTimer.isActive()) {
        return;  // the refresh already due shows this batch too
    }
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : kRefreshIntervalMs;
    if (since >= kRefreshIntervalMs) {
        refreshDisplay();
    } else {
        m_refreshTimer.start(static_cast<int>(kRefreshIntervalMs - since));
    }
}

void ZRQVDataSubWindow::refreshDisplay() {
    m_refreshTimer.stop();
    m_sinceRefresh.start();
    updateStatistics();
    const bool shown = showsValue();
    NoDataNote::of(ui->m_pCpltData)->setShown(!shown);
    ui->m_pCpltData->replot(QCustomPlot::rpRefreshHint);
    if (shown) {
        updateValueBoxes();
        m_bigNumDlg->setValue(dataSource().dataType, m_statistics.last);
    }
    m_bigNumDlg->setTitle(windowTitle());
    // Its four value boxes lay out their text at every value: a closed big number gets them
    // when it opens.
    if (m_bigNumDlg->isVisible()) {
        showStatisticsInBigNumber();
    }
}

void ZRQVDataSubWindow::showStatisticsInBigNumber() {
    m_bigNumDlg->setDataStatisticWidget(
        {m_statistics.peakToPeak, m_statistics.mean, m_statistics.max, m_statistics.min});
}

void ZRQVDataSubWindow::appendBatch(const QVector<double>& data,
                                    const KVTimeAxisTicker::BatchTimes& times) {
    QCustomPlot* plot = ui->m_pCpltData;
    KVGraphPointRun& points = *m_points;

    const double firstKey = static_cast<double>(times.firstKey);
    if (points.isEmpty() || firstKey > (points.constEnd() - 1)->key) {
        // The usual case, keys running on from the last point: the batch lands at the end of
        // the container's storage, with no key vector and no second copy of it. Of a batch
        // longer than the points kept (the sampling thread read after a while), the values the
        // trim below would drop at once are left out: writing them cost the GUI thread tens of
        // milliseconds per batch.
        const int kept = static_cast<int>(1.5 * displayCount());
        const int skip = kept > 0 ? std::max(0, static_cast<int>(data.size()) - kept - 1) : 0;
        points.appendRun(firstKey + skip, data.constData() + skip, data.size() - skip);
    } else {
        // Keys that start again lower (a new run) are merged in one step.
        QVector<QCPGraphData> batch;
        batch.reserve(data.size());
        for (int i = 0; i < data.size(); ++i) {
            batch.append(QCPGraphData(firstKey + i, data[i]));
        }
        points.add(batch, true);
    }

    const int count = displayCount();
    const int kept = static_cast<int>(1.5 * count);
    if (points.size() > kept && kept > 0) {
        // Everything up to the point kept points from the end goes. removeBefore only moves
        // the container's start (its storage is compacted now and then), where removing a range
        // would move all the points kept, every batch.
        const double lastDropped = (points.constBegin() + (points.size() - kept))->key;
        points.removeBefore(std::nextafter(lastDropped, std::numeric_limits<double>::infinity()));
        // Time labels left of the oldest point held can label nothing any more; dropping them
        // keeps the ticker from growing for as long as data streams.
        if (!points.isEmpty()) {
            QMap<double, QString>& labels = m_timeTicker->ticks();
            const double oldest = points.constBegin()->key;
            while (!labels.isEmpty() && labels.firstKey() < oldest) {
                labels.erase(labels.begin());
            }
        }
    }

    // A window cleared and then fed nothing holds no point: its statistics and y range stay.
    // They are computed when shown: batches come faster than refreshes.
    if (!points.isEmpty()) {
        m_statisticsStale = true;
        m_statisticsCount = count;
    }

    plot->xAxis->setRange(firstKey - count, firstKey);
    m_countsSamples = KVTimeAxisTicker::labelBatchAndTitle(plot->xAxis, times, tr("时间轴")) ==
                      KVTimeAxisTicker::LabelKind::SampleNumber;

    if (!data.isEmpty()) {
        m_hasValues = true;  // shown by the refresh that follows, as the model says
    }
}

const WindowStatistics& ZRQVDataSubWindow::windowStatistics() {
    updateStatistics();
    return m_statistics;
}

void ZRQVDataSubWindow::updateStatistics() {
    const KVGraphPointRun& points = *m_points;
    if (!m_statisticsStale || points.isEmpty()) {
        return;
    }
    m_statisticsStale = false;
    computeWindowStatistics(m_statisticsCount);
    if (ui->m_pBtnAutoY->isChecked()) {
        const double spread = m_statistics.max - m_statistics.min;
        const double margin = spread == 0.0 ? 0.1 : spread;
        ui->m_pCpltData->yAxis->setRange(m_statistics.min - margin, m_statistics.max + margin);
    }
}

void ZRQVDataSubWindow::computeWindowStatistics(int count) {
    const KVGraphPointRun& points = *m_points;
    const int size = points.size();
    const int start = std::max(size - count, 0);
    const int used = std::min(count, size);

    auto it = points.constBegin() + start;
    double minimum = it->value;
    double maximum = it->value;
    double sum = 0.0;
    for (; it != points.constEnd(); ++it) {
        const double value = it->value;
        if (value < minimum) {
            minimum = value;  // first occurrence of the smallest
        }
        if (value >= maximum) {
            maximum = value;  // last occurrence of the largest
        }
        sum += value;
    }
    m_statistics.max = maximum;
    m_statistics.min = minimum;
    m_statistics.mean = used > 0 ? sum / used : 0.0;
    m_statistics.peakToPeak = maximum - minimum;
    m_statistics.last = (points.constEnd() - 1)->value;
}

QString ZRQVDataSubWindow::chosenCaption() const {
    switch (ui->m_pCbxDataChoose->currentIndex()) {
        case 0:
            return tr("实时数据");
        case 1:
            return tr("平均值");
        case 2:
            return tr("最大值");
        case 3:
            return tr("最小值");
        case 4:
            return tr("峰谷值");
        default:
            return QString();
    }
}

void ZRQVDataSubWindow::showCaption(const QString& caption) {
    if (!caption.isEmpty() && ui->m_pLblRealTimeData->text() != caption) {
        setCaption(ui->m_pLblRealTimeData, caption);
    }
}

void ZRQVDataSubWindow::updateValueBoxes() {
    ui->m_pSbxPeakToPeak->setValue(m_statistics.peakToPeak);
    ui->m_pSbxMax->setValue(m_statistics.max);
    ui->m_pSbxMin->setValue(m_statistics.min);
    ui->m_pSbxMean->setValue(m_statistics.mean);

    const double values[] = {m_statistics.last, m_statistics.mean, m_statistics.max,
                             m_statistics.min, m_statistics.peakToPeak};
    const int chosen = ui->m_pCbxDataChoose->currentIndex();
    if (chosen < 0 || chosen >= static_cast<int>(std::size(values))) {
        return;
    }
    showCaption(chosenCaption());
    ui->m_pSbxRealTimeData->setValue(values[chosen]);
}

void ZRQVDataSubWindow::showNoValue() {
    const bool unlinked = !m_sourceLinked && dataSource().deviceId != -1;
    showCaption(unlinked ? tr("未连接") : chosenCaption());
    NoDataNote::showOn(ui->m_pSbxRealTimeData);
    m_bigNumDlg->setNoValue(NoDataNote::text());
    // Its statistics are of the values that no longer stand either.
    m_bigNumDlg->setNoStatistics(NoDataNote::text());
    m_bigNumDlg->setTitle(windowTitle());
}

void ZRQVDataSubWindow::updateWindowTitle() {
    const DataSelectNode source = dataSource();
    QString dataName;
    if (source.deviceId != -1) {
        const QStringList names = outputDataFieldNamesWithUnits();
        if (source.dataType >= 0 && source.dataType < names.size()) {
            dataName = names.at(source.dataType);
        }
    }
    const QString deviceName = source.deviceId != -1 ? m_deviceName : QString();
    // A controller never listed (or no channel) leaves nothing to name: a title of empty fields
    // would read as a fault of the window.
    if (deviceName.isEmpty() || dataName.isEmpty()) {
        setWindowTitle(tr("无数据源"));
    } else if (!m_sourceLinked) {
        setWindowTitle(tr("当前设备:%1（未连接），当前数据：%2").arg(deviceName, dataName));
    } else {
        setWindowTitle(tr("当前设备:%1，当前数据：%2").arg(deviceName, dataName));
    }
    m_bigNumDlg->setTitle(windowTitle());
}

void ZRQVDataSubWindow::changeDecimals(int decimals) {
    for (QDoubleSpinBox* box : {ui->m_pSbxRealTimeData, ui->m_pSbxPeakToPeak, ui->m_pSbxMean,
                                ui->m_pSbxMax, ui->m_pSbxMin}) {
        box->setDecimals(decimals);
    }
    fitValueBoxWidth(ui->m_pSbxRealTimeData);
    m_bigNumDlg->onChangeDecimals(decimals);
}

void ZRQVDataSubWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint onCaption = ui->m_pLblRealTimeData->mapFrom(this, event->pos());
    if (ui->m_pLblRealTimeData->rect().contains(onCaption)) {
        emit sigDisplyBigNum();
    }
    event->accept();
}

void ZRQVDataSubWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ui->m_pCpltData->xAxis->setLabel(m_countsSamples ? KVTimeAxisTicker::sampleNumberTitle()
                                                         : tr("时间轴"));
        if (m_sourceChosen) {
            updateWindowTitle();
        } else {
            setWindowTitle(tr("窗口"));
        }
        // The form's caption came back with the form's texts.
        if (showsValue()) {
            showCaption(chosenCaption());
        } else {
            showNoValue();
        }
    }
    QWidget::changeEvent(event);
}

void ZRQVDataSubWindow::onRefreshDataSelectNode() {
    setDataSource(m_selectDataSourceDlg->selectedDataSource());
}

void ZRQVDataSubWindow::onOpenSelectDataDevice() {
    m_selectDataSourceDlg->setCurrentSource(dataSource());
    m_selectDataSourceDlg->setModal(true);
    m_selectDataSourceDlg->refreshAndShow();
}

void ZRQVDataSubWindow::onClearData() {
    clearCurves();
}

void ZRQVDataSubWindow::onSaveImage() {
    // A name typed without an extension takes the one of the chosen type; a name with any
    // extension is taken as typed.
    const QString path = KVFilePathReserve::instance().chooseSaveFile(
        this, tr("保存图片"), QString(),
        QStringLiteral("PNG(*.png);;JPG(*.jpg);;BMP(*.bmp);;PDF(*.pdf)"),
        QStringLiteral("ZRQVDataSubWindow::onSaveImage"));
    if (path.isEmpty()) {
        return;
    }
    savePlotImage(ui->m_pCpltData, path);
}

void ZRQVDataSubWindow::onAutoXRange() {
    const KVGraphPointRun& points = *m_points;
    if (points.isEmpty()) {
        return;
    }
    ui->m_pCpltData->xAxis->setRange(points.constBegin()->key, (points.constEnd() - 1)->key);
    ui->m_pCpltData->replot(QCustomPlot::rpImmediateRefresh);
}

void ZRQVDataSubWindow::onDisplayBigNum() {
    updateStatistics();
    showStatisticsInBigNumber();
    m_bigNumDlg->show();
    m_bigNumDlg->setTitle(windowTitle());
    const int dataType = dataSource().dataType;
    if (!showsValue()) {
        m_bigNumDlg->setNoValue(NoDataNote::text());
        m_bigNumDlg->setNoStatistics(NoDataNote::text());
    } else if (dataType >= 0) {
        m_bigNumDlg->setValue(dataType, ui->m_pSbxRealTimeData->value());
    }
}
