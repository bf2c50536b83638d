// The spectrum frame view of the device page: frames of the current controller with its peak
// threshold, ROI and detected peak count; the frame thread's switch, the pixel output type, the
// x-axis mode of the ROI boxes, and the moves between the device page and the measure page.
//
// Frames and peak counts come from the frame thread (queued); the peak count is asked for on that
// thread too, so drawing a frame never waits behind the thread's frame request.

#include <QDoubleSpinBox>
#include <QIcon>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "qcustomplot.h"
#include "ui_ZRQVMainWindow.h"

namespace {

constexpr double kFramePixels = 1024.0;
// Pixels count from 0, so the last one is one below the count.
constexpr double kLastPixel = 1023.0;
// Auto Y: the range opens 0.2 spans below the lowest intensity and 1.4 spans above it, and never
// narrower than this, so a flat spectrum does not blow the noise up to full height.
constexpr double kMinFrameSpan = 500.0;
constexpr int kCalibrationDownloadDelayMs = 100;

}  // namespace

// Has to run before the first frame arrives: onReceiveFrame fills graph 0 and moves the items
// created here. The items start hidden, and the plot owns them.
void ZRQVMainWindow::initFramePlot() {
    QCustomPlot* plot = ui->m_pCpltFrame;
    plot->addGraph(plot->xAxis, plot->yAxis);
    plot->yAxis2->setVisible(false);
    QCPGraph* secondary = plot->addGraph(plot->xAxis, plot->yAxis2);
    secondary->setPen(QPen(QColor(250, 120, 0, 255)));

    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // The secondary y-axis is listed although it is hidden, so dragging and zooming move its range
    // along with the primary one.
    const QList<QCPAxis*> axes{plot->xAxis, plot->yAxis, plot->yAxis2};
    plot->axisRect()->setRangeDragAxes(axes);
    plot->axisRect()->setRangeZoomAxes(axes);
    plot->xAxis->setRange(0, kFramePixels);

    // A straight item runs endlessly through its two points. These coordinates are placeholders;
    // onReceiveFrame replaces them before it shows the line.
    thresholdLine = new QCPItemStraightLine(plot);
    thresholdLine->point1->setCoords(2, 0);
    thresholdLine->point2->setCoords(2, 1);
    thresholdLine->setPen(QPen(Qt::red));
    thresholdLine->setVisible(false);

    roiStartLine = new QCPItemStraightLine(plot);
    roiEndLine = new QCPItemStraightLine(plot);
    for (QCPItemStraightLine* line : {roiStartLine, roiEndLine}) {
        line->setPen(QPen(Qt::green));
        line->setVisible(false);
    }

    roiShadeLeft = new QCPItemRect(plot);
    roiShadeRight = new QCPItemRect(plot);
    for (QCPItemRect* shade : {roiShadeLeft, roiShadeRight}) {
        shade->setPen(Qt::NoPen);
        shade->setBrush(QBrush(QColor(128, 128, 128, 100), Qt::SolidPattern));
        shade->setVisible(false);
    }

    distanceMarker1 = new QCPItemLine(plot);
    distanceMarker1->setPen(QPen(QColor(255, 0, 0)));
    distanceMarker1->setVisible(false);
    distanceMarker2 = new QCPItemLine(plot);
    distanceMarker2->setPen(QPen(QColor(0, 0, 255)));
    distanceMarker2->setVisible(false);
}

void ZRQVMainWindow::onReceiveFrame(QVector<ZRQV_PixelNode> frame) {
    QCustomPlot* plot = ui->m_pCpltFrame;
    QVector<double> keys(frame.size());
    QVector<double> values(frame.size());
    for (int i = 0; i < frame.size(); ++i) {
        keys[i] = frame[i].position;
        values[i] = frame[i].value;
    }
    plot->graph(0)->setData(keys, values);

    // The empty check matters: minmax_element on an empty range returns end iterators, which must
    // not be dereferenced.
    if (ui->m_pKbxFrameAutoY->isChecked() && !values.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
        const double spread = *hi - *lo;
        // Intensities from 100 to 1100 have a spread of 1000, so the axis runs from -100 to 1500.
        // From 100 to 110 the span of 14 is raised to 500 and the axis runs from 98 to 600.
        double span = spread * 1.4;
        if (!(span > kMinFrameSpan)) {
            span = kMinFrameSpan;
        }
        plot->yAxis->setRange(*lo - spread * 0.2, *lo + span);
    }
    if (ui->m_pKbxFrameAutoX->isChecked()) {
        plot->xAxis->setRange(0, kLastPixel);
    }

    const int id = currentDevice()->currentDeviceId.load();
    const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(id);

    bool shown = false;
    QColor colour(Qt::red);
    double level = 0.0;
    // Sharpness frames are on another scale than the other pixel types, so they use their own
    // threshold, check box and colour.
    if (config.pixelOutDataType == ZRQV_PIXEL_SHARPNESS_IMAGE) {
        shown = ui->m_pKbxSharpness->isChecked();
        colour = Qt::magenta;
        level = config.peakDetection.sharpnessThreshold;
    } else {
        shown = ui->m_pKbxPeakThresh->isChecked();
        level = config.peakDetection.heightThreshold;
    }
    if (shown) {
        thresholdLine->setPen(QPen(colour));
        thresholdLine->point1->setCoords(0, level);
        // Two points at the same height make the line horizontal across the plot.
        thresholdLine->point2->setCoords(kFramePixels, level);
    }
    thresholdLine->setVisible(shown);

    // Read after the automatic scaling above, so the ROI lines and shades reach the top of the
    // range this frame is drawn with.
    const QCPRange range = plot->yAxis->range();
    const double start = config.roiSetting[0].startPixel;
    // The end pixel is inclusive: a start of 100 with 200 pixels ends at 299. The sum is done in
    // double, so a count of 0 gives start - 1 and does not wrap.
    const double end = start + config.roiSetting[0].pixelCount - 1;
    roiStartLine->point1->setCoords(start, 0);
    roiStartLine->point2->setCoords(start, range.upper);
    roiEndLine->point1->setCoords(end, 0);
    roiEndLine->point2->setCoords(end, range.upper);
    roiStartLine->setVisible(true);
    roiEndLine->setVisible(true);
    showRoiRange(start, end);
    // The shades cover what lies outside the ROI, from 0 to its start and from its end to the last
    // pixel, over the full visible height.
    roiShadeLeft->topLeft->setCoords(0, range.upper);
    roiShadeLeft->bottomRight->setCoords(start, range.lower);
    roiShadeRight->topLeft->setCoords(end, range.upper);
    roiShadeRight->bottomRight->setCoords(kLastPixel, range.lower);
    roiShadeLeft->setVisible(true);
    roiShadeRight->setVisible(true);

    // By default this hint queues the repaint, so frames arriving in quick succession need not
    // each force one.
    plot->replot(QCustomPlot::rpRefreshHint);
}

void ZRQVMainWindow::onReceivePeakCount(int count) {
    ui->m_pLblCurrentDetectedPeakNum->setText(tr("当前峰数目: %1").arg(count));
}

void ZRQVMainWindow::onSwitchFrameSampleState() {
    QToolButton* button = ui->m_pTbtnRefreshFrame;
    // The running state is tested before the connection, so frames can be stopped even when no
    // controller is connected. Only starting needs one, and a refused start leaves the button as
    // it was.
    if (acquisition->run().framesRunning()) {
        acquisition->run().stopFrames();
        setButtonIcon(button, QStringLiteral(":/Resources/Icon/Start.png"));
        button->setText(tr("刷新图像"));
        return;
    }
    if (connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow) == -1) {
        return;
    }
    acquisition->run().startFrames();
    setButtonIcon(button, QStringLiteral(":/Resources/Icon/Stop.png"));
    button->setText(tr("停止刷新"));
}

void ZRQVMainWindow::onPixelOutputTypeChanged() {
    const int id = connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow);
    if (id == -1) {
        return;
    }
    // sender() is valid only while a signal is being delivered, so this slot has to be triggered
    // by one of the radio buttons; a direct call ends at the check below.
    auto* button = qobject_cast<QRadioButton*>(sender());
    // The button's position in the list is sent as the enum value, so the order of
    // pixelTypeButtons has to match ZRQV_PIXEL_OUTDATA_TYPE.
    const int type = pixelTypeButtons.indexOf(button);
    if (button == nullptr || type < 0) {
        return;
    }
    const ZRQV_ERRCODE result =
        sdkInstance()->SetPixelOutDataType(id, static_cast<ZRQV_PIXEL_OUTDATA_TYPE>(type));
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::logRefusal(result);
        return;
    }
    ZRQVDeviceGuard::reportWritten(tr("图像输出类型为%1").arg(button->text()));
}

void ZRQVMainWindow::onFrameXAxisModeChanged() {
    const int index = ui->m_pCbxXAxisType->currentIndex();
    // Index 0 shows the ROI boxes as whole numbers, any other index with three decimals.
    const int decimals = index != 0 ? 3 : 0;
    ui->m_pDsbxROIStart->setDecimals(decimals);
    ui->m_pDsbxROIEnd->setDecimals(decimals);
    if (index == 1) {
        // The delay lets this handler return before the download begins. With the window as
        // context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(kCalibrationDownloadDelayMs, this,
                           [this] { downloadCalibrationTable(); });
    }
}

void ZRQVMainWindow::onEnterToSpectrumFrame() {
    // Runs even while a slide is in progress; only the new slide is skipped then.
    stopForPageChange(ui->m_pStkWdSpectrumPage);
    if (!animating) {
        slideToPreviousPage();
    }
}

void ZRQVMainWindow::onBackToMeasureFrame() {
    stopForPageChange(ui->m_pStkWdMeasurePage);
    // onSwitchFrameSampleState is a toggle, so it may be called only while frames are running;
    // otherwise it would start them on leaving the page. Going through it also resets the button's
    // icon and text.
    if (acquisition->run().framesRunning()) {
        onSwitchFrameSampleState();
    }
    if (!animating) {
        slideToNextPage();
    }
    // The measure page is never entered without a sub-window: an empty list gets a new one.
    if (subWindows.isEmpty()) {
        onNewSubWindow();
    }
}
