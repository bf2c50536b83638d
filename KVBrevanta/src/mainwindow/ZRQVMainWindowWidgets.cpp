// Widget set-up after the form exists and before the wiring: the lookup lists of widget groups,
// ranges and texts the form does not carry, the run-time combo rows, the widget states kept
// across runs, the apply-button observers and what this build does not offer hidden.

#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>

#include <algorithm>
#include <cmath>

#include "FileLogger.h"
#include "KVComboBox.h"
#include "KVDataFileRecordWidget.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVSharedConstants.h"
#include "KVWidgetStateObserver.h"
#include "NoDataNote.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ui_ZRQVMainWindow.h"

// Shortest interval first, each row worded as the SDK's period of its code.
const QVector<ZRQVMainWindow::SamplingIntervalItem> ZRQVMainWindow::samplingIntervalItems = [] {
    QVector<SamplingIntervalItem> items;
    for (const auto& [code, microseconds] : ZRQV_SAMPLING_INTERVAL_US) {
        items.append({formatSamplePeriod(microseconds), code});
    }
    return items;
}();

// Timestamp and sample number count up from 0 without bound; the other channels are the
// controller's signed 32-bit values.
const QHash<int, QPair<double, double>> ZRQVMainWindow::dataValueRanges = [] {
    QHash<int, QPair<double, double>> ranges;
    const double twoTo64 = std::ldexp(1.0, 64);
    ranges.insert(0, {-1.0, twoTo64});
    ranges.insert(1, {-1.0, twoTo64});
    for (int channel = 2; channel < ZRQVDataBatch::kChannels; ++channel) {
        ranges.insert(channel, {-2147483648.0, 2147483647.0});
    }
    return ranges;
}();

namespace {

const QSize kMeasureAreaMinimum(200, 40);

}  // namespace

const QString ZRQVMainWindow::appIconPath = QStringLiteral("./cfg/app.ico");

void ZRQVMainWindow::fitReadoutTitles() {
    // Where the table is narrower than its titles (English on a 1366 px screen) they wrap, but
    // only before their unit: a title broken inside its name ("Comparator" over "1") no longer
    // says which value it names. Each title is as wide as its name at least. And a column asks
    // for its widest title on one line: a wrapping label asks for less than its line, so the
    // columns would share the width equally and wrap the long titles where the short ones leave
    // room. A spacer as wide lies under each column's cell (a grid cell takes several items);
    // it can shrink, the titles' names cannot.
    QGridLayout* table = ui->gridLayout_19;
    QMap<int, int> oneLine;
    QMap<int, QSpacerItem*> spacers;
    for (int i = 0; i < table->count(); ++i) {
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        table->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        QLayoutItem* item = table->itemAt(i);
        if (QSpacerItem* spacer = item->spacerItem()) {
            spacers.insert(column, spacer);
            continue;
        }
        QLayout* cell = item->layout();
        for (int j = 0; cell && j < cell->count(); ++j) {
            auto* title = qobject_cast<QLabel*>(cell->itemAt(j)->widget());
            if (!title) {
                continue;
            }
            title->ensurePolished();
            const QString text = title->text();
            const int unit = text.indexOf(QRegularExpression(QStringLiteral("[(\\x{ff08}]")));
            const QString name = (unit > 0 ? text.left(unit) : text).trimmed();
            // The border of the title's style sheet takes from its width too; one pixel for the
            // fractions that whole-pixel advances leave out.
            const int frame = title->width() - title->contentsRect().width() + 1;
            const QFontMetrics metrics = title->fontMetrics();
            title->setMinimumWidth(metrics.horizontalAdvance(name) + frame);
            oneLine[column] =
                std::max(oneLine.value(column), metrics.horizontalAdvance(text) + frame);
        }
    }
    for (auto column = oneLine.cbegin(); column != oneLine.cend(); ++column) {
        if (QSpacerItem* spacer = spacers.value(column.key())) {
            spacer->changeSize(column.value(), 0, QSizePolicy::Preferred, QSizePolicy::Minimum);
        } else {
            table->addItem(
                new QSpacerItem(column.value(), 0, QSizePolicy::Preferred, QSizePolicy::Minimum), 0,
                column.key());
        }
    }
    table->invalidate();
}

void ZRQVMainWindow::initWidgets() {
    deviceWidgets = {ui->m_deviceWidget1, ui->m_deviceWidget2, ui->m_deviceWidget3,
                     ui->m_deviceWidget4, ui->m_deviceWidget5, ui->m_deviceWidget6,
                     ui->m_deviceWidget7, ui->m_deviceWidget8};
    for (ZRQVDeviceWidget* panel : qAsConst(deviceWidgets)) {
        panel->hide();
        panel->setDevice(-1, QString());
    }

    statisticRows = {
        {ui->m_pSbtnStatisticEnableCH1, ui->m_pCbxStatisticSrcCH1, ui->m_pCbxStatisticTypeCH1,
         ui->m_pSbtnStatisticResetCH1},
        {ui->m_pSbtnStatisticEnableCH2, ui->m_pCbxStatisticSrcCH2, ui->m_pCbxStatisticTypeCH2,
         ui->m_pSbtnStatisticResetCH2},
    };
    statisticChannelByWidget.clear();
    for (int row = 0; row < statisticRows.size(); ++row) {
        const StatisticRow& widgets = statisticRows[row];
        statisticChannelByWidget.insert(widgets.enableSwitch, row);
        statisticChannelByWidget.insert(widgets.sourceCombo, row);
        statisticChannelByWidget.insert(widgets.typeCombo, row);
        statisticChannelByWidget.insert(widgets.resetButton, row);
    }

    pixelTypeButtons = {ui->m_pRbtnPixelOrigin, ui->m_pRbtnPixelCalib, ui->m_pRbtnPixelSharp};
    channelValueBoxes = {
        {ui->m_pLblTimeStamp, ui->m_pSbxTimeStamp},
        {ui->m_pLblSampleNum, ui->m_pSbxSampleNum2},
        {ui->m_pLblDist1, ui->m_pSbxDist1},
        {ui->m_pLblDist2, ui->m_pSbxDist2},
        {ui->m_pLblThickness, ui->m_pSbxThickness},
        {ui->m_pLblStatistic1, ui->m_pSbxStatistic1},
        {ui->m_pLblStatistic2, ui->m_pSbxStatistic2},
        {ui->m_pLblComparer, ui->m_pSbxComparer1},
        {ui->m_pLblPeak1Area, ui->m_pSbxPeak1Area},
        {ui->m_pLblPeak2Area, ui->m_pSbxPeak2Area},
        {ui->m_pLblIntensity, ui->m_pSbxIntensity},
        {ui->m_pLblExpTime, ui->m_pSbxExpTime},
        {nullptr, nullptr},  // warning information has no readout
        {ui->m_pLblTemp, ui->m_pSbxTemp},
    };
    mathValueBoxes = {
        {ui->m_pLblRealTimeDataPrime, ui->m_pSbxRealTimeDataPrime},
        {ui->m_pLblRealTimeDataMinor, ui->m_pSbxRealTimeDataMinor},
        {ui->m_pLblRealTimeDataMath, ui->m_pSbxRealTimeDataMath},
    };

    // Every box reads "NoData" until values come, and whenever the state model holds them
    // neither live nor held.
    for (int channel = 0; channel < channelValueBoxes.size(); ++channel) {
        QDoubleSpinBox* box = channelValueBoxes[channel].valueBox;
        if (!box) {
            continue;
        }
        NoDataNote::prepare(box);
        const auto range = dataValueRanges.constFind(channel);
        if (range != dataValueRanges.constEnd()) {
            box->setMinimum(range->first);
            box->setMaximum(range->second);
        }
        NoDataNote::showOn(box);
    }
    for (QDoubleSpinBox* box : {ui->m_pSbxComparer1, ui->m_pSbxComparer2}) {
        NoDataNote::prepare(box);
        NoDataNote::showOn(box);
    }
    fitReadoutTitles();
    for (ValueBox& entry : mathValueBoxes) {
        NoDataNote::prepare(entry.valueBox);
        NoDataNote::showOn(entry.valueBox);
    }

    // The window itself last: its size, place and maximised state (files of earlier versions
    // end before it and leave the first show to choose them).
    widgetStateStore.addWidgets(
        {ui->m_pTwFrame, ui->m_pTwMeasure, ui->m_pKbxKeepSubWindowDataSource, this});

    QStringList channelNames = outputDataFieldNames();
    channelNames.removeFirst();  // the timestamp is no choice here
    ui->m_pCbxDataType->addItems(channelNames);

    onExpAutoSwitchChanged(0);

    // The panel strip as tall as its contents (no panel yet) before the window's size is
    // restored: the scroll area's own minimum, a scroll bar taller, would grow the restored size.
    ui->m_pScrollDeviceInfo->setFixedHeight(ui->m_pFrmDeviceInfo->minimumSizeHint().height());
    // The strip's row had its minimum cached from the scroll area's own minimum, a scroll bar
    // taller; a new fixed height reaches the page's layout, not the row nested in it.
    ui->horizontalLayoutDeviceStrip->invalidate();

    widgetStateStore.setFilePath(QStringLiteral("./cfg/mainwindowWidgetSetting.wsr"));
    widgetStateStore.restore();

    ui->m_pLblLaserDecayState->hide();
    ui->m_pSbtnLaserDecayState->hide();
    ui->m_pKbxRangePixel->hide();

    ui->m_recordWidgetSingle->setRecordCallbacks(
        [this] {
            ui->m_pBtnSelectData->setEnabled(false);
            emit sendLog(tr("记录数据时，选择输出数据不可用"));
        },
        [this] { ui->m_pBtnSelectData->setEnabled(true); });
    ui->m_recordWidgetMulti->setRecordCallbacks([this] { refreshRecordHeaders(); }, [] {});
    // A recording's lines in the log file name the controller it records, also once another
    // device has become current: the single panel records the device current at its start,
    // the all-device panel one controller per channel.
    ui->m_recordWidgetSingle->setLogTags([](int) { return FileLogger::instance()->tag(); });
    ui->m_recordWidgetMulti->setLogTags(
        [this](int deviceId) { return deviceDisplayName(deviceId) + QLatin1Char('-'); });

    ui->m_pBtnOpenFreqDataDlg->setEnabled(false);

    for (const SamplingIntervalItem& item : samplingIntervalItems) {
        ui->m_pCbxSamplingInterval->addItem(item.label, item.code);
    }

    addWidgetStateObserver(
        ui->m_pBtnSetExposureSetting,
        {ui->m_pCbxExpAutoSwitch, ui->m_pSbxManualExpTime, ui->m_pSbxManualIntensity,
         ui->m_pSbxAutoExpTimeUpper, ui->m_pSbxAutoIntensityUpper, ui->m_pSbxAutoIntensityLower});
    addWidgetStateObserver(
        ui->m_pBtnSetInalidDataHoldSetting,
        {ui->m_pKbxPeakSaturate, ui->m_pKbxPeakNumUnexpected, ui->m_pSbxInvalidDataHoldPoints});
    addWidgetStateObserver(ui->m_pBtnSetPeakSelectWindow,
                           {ui->m_pSbxDetectionWindow1Start, ui->m_pSbxDetectionWindow1End,
                            ui->m_pSbxDetectionWindow2Start, ui->m_pSbxDetectionWindow2End});

    ui->m_pGbxTemperature->hide();

    ui->m_pSbxXStart->setRange(0, 1023);
    ui->m_pSbxXNum->setRange(100, 1024);
    ui->m_pSbxAutoExposureTarget->setRange(20, 90);
    for (QDoubleSpinBox* box :
         {ui->m_pSbxManualIntensity, ui->m_pSbxAutoIntensityUpper, ui->m_pSbxAutoIntensityLower}) {
        box->setRange(0.5, 100);
    }
    ui->m_pSbxExpectedPeakNum->setRange(1, 9);
    ui->m_pSbxPeak1->setRange(1, 9);
    ui->m_pSbxPeak2->setRange(1, 9);
    for (QSpinBox* box : {ui->m_pSbxDetectionWindow1Start, ui->m_pSbxDetectionWindow2Start,
                          ui->m_pSbxDetectionWindow1End, ui->m_pSbxDetectionWindow2End}) {
        box->setRange(20, 1023);
    }
    ui->m_pSbxPeakHeight->setRange(100, 3000);
    ui->m_pSbxPeakSharpness->setRange(100, 5000);
    ui->m_pSbxPeakMinSpace->setRange(2, 500);
    ui->m_pSbxMapSlope->setRange(-2, 2);
    ui->m_pSbxThickSlope->setRange(-2, 2);
    ui->m_pSbxMapOffset->setRange(-1000, 1000);
    ui->m_pSbxThickOffset->setRange(-1000, 1000);
    ui->m_pSbxInvalidDataHoldPoints->setRange(0, 65535);
    ui->m_pSbxTempComp->setRange(-5, 5);
    ui->m_pSbxSampleNum->setRange(1, 65535);
    ui->m_pDsbxROIStart->setRange(-2147, 2147);
    ui->m_pDsbxROIEnd->setRange(-2147, 2147);

    setWidgetsVisible(
        {ui->m_pKbxPrintSendFrame, ui->m_pKbxPrintRetnFrame, ui->m_pTbtnDarkCalibration,
         ui->m_pLblWindowWidth, ui->m_pLblThreshold, ui->m_pDsbxWGEThresh, ui->m_pLblSigma,
         ui->m_pDsbxWGESigma, ui->m_pLblMu, ui->m_pDsbxWGEMu, ui->m_pLblAmp, ui->m_pDsbxWGEAmp,
         ui->m_pDsbxWindowExpand, ui->m_pLine01, ui->m_pKbxCheckFirmwareVersion,
         ui->m_pBtnCheckFactorySetting},
        false);

    if (QFile::exists(appIconPath)) {
        setWindowIcon(QIcon(appIconPath));
    }

    KVDoubleIndicatorSlider* roiRange = ui->m_pDiswROIRange;
    roiRange->setMinimum(0);
    roiRange->setMaximum(1023);
    roiRange->setLowerValue(roiRange->minimum());
    roiRange->setUpperValue(roiRange->maximum());
    roiRange->setMinimumDistance(101);

    const bool zeroBySwitch =
        systemSettings()->value(QStringLiteral("window/clear-zero-by-switch"), false).toBool();
    ui->m_pSbtnDistZeroSwitch->setVisible(zeroBySwitch);
    ui->m_pSbtnThickZeroSwitch->setVisible(zeroBySwitch);
    ui->m_pBtnResetZeroDist->setVisible(!zeroBySwitch);
    ui->m_pBtnResetZeroThickness->setVisible(!zeroBySwitch);

    // The measure area scrolls its sub-windows: its own minimum, two scroll bars tall, must not
    // make the measure page taller than the device page on a small screen.
    ui->m_pMdiAreaMeasure->setMinimumSize(kMeasureAreaMinimum);

    ui->m_pTbtnDatastatistics->hide();
    ui->m_pTbtnBackMeasureFrame->hide();
}
