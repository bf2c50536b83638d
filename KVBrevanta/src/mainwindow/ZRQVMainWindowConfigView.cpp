// The device configuration view: the parameter tabs filled from the current controller's cached
// configuration, the option lists and ROI limits of its detector model, and the live-value boxes
// of the channels it outputs.

#include <QCheckBox>
#include <QListView>
#include <QLocale>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "KVComboBox.h"
#include "KVDataFileRecordWidget.h"
#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVMessageSink.h"
#include "KVSharedConstants.h"
#include "KVSpinBox.h"
#include "KVWidgetStateObserver.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVPixelLimits.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVMainWindow.h"

namespace {

// Shows a controller's cached configuration in the parameter widgets and keeps the ROI widgets,
// the detector's pixel limit and the controller in step. The fill takes one configuration from the
// SDK and sets the widgets with signals blocked, so that showing a value does not pass for an
// edit. A slider move goes the other way: it is written to the controller first, and the ROI
// widgets are then refreshed from the SDK. The output-channel mask decides which data types can be
// chosen and which value boxes carry a range. The ROI distance boxes rely on a calibration table
// that counts only for the controller it was read from.
constexpr int kLinePixels = 1024;
// Below this an ROI is no use, and the pixel-count box does not go lower.
constexpr int kFewestRoiPixels = 100;
// After a reload, the calibration table follows a little later.
constexpr int kCalibrationDownloadDelayMs = 100;

// Detector models whose ROI always starts at pixel 0.
bool roiStartLocked(int cmosModel) {
    // Other model codes, 0 and 3 among them, keep a movable start; a new detector with a fixed
    // start has to be added here.
    return cmosModel == 1 || cmosModel == 2 || cmosModel == 4;
}

}  // namespace

// ---- Filling the view -------------------------------------------------------------------------

void ZRQVMainWindow::onShowDeviceConfig() {
    // Loaded once, so that the whole fill stays with one controller even if the current id changes
    // meanwhile. With -1, no current controller, the widgets keep what they show.
    const int id = currentDevice()->currentDeviceId.load();
    if (id == -1) {
        return;
    }
    ZRQVProtocolImpl* sdk = sdkInstance();
    const ZRQV_DeviceConfig config = sdk->GetDeviceConfig(id);

    // Blocks the window and what is below it until the end of the fill. Slots tied to these
    // widgets therefore do not run, and whatever they would update has to be called by hand below.
    blockSignalsRecursive(this, true);
    refreshRoiWidgets();

    ui->m_pCbxXSub->setCurrentIndex(config.pixelSubSamplingSetting[0].mode);
    ui->m_pSbtnLightSourceState->setChecked(config.lightSourceState != 0);
    ui->m_pSbxAutoExposureTarget->setValue(config.autoExposureTarget);

    const ZRQV_ExposureSetting& exposure = config.exposureSetting;
    ui->m_pCbxExpAutoSwitch->setCurrentIndex(exposure.mode);
    // Called directly because the combo's own signal is blocked; enablePeakSelectionGroups below
    // is called for the same reason.
    onExpAutoSwitchChanged(exposure.mode);
    ui->m_pSbxManualExpTime->setValue(exposure.manualExposureTime);
    ui->m_pSbxAutoExpTimeUpper->setValue(exposure.autoExposureTimeUpper);
    ui->m_pSbxManualIntensity->setValue(exposure.manualLaserPower);
    ui->m_pSbxAutoIntensityUpper->setValue(exposure.autoLaserPowerUpper);
    ui->m_pSbxAutoIntensityLower->setValue(exposure.autoLaserPowerLower);

    ui->m_pCbxPeakSelectionMode->setCurrentIndex(config.peakSelectionMode);
    enablePeakSelectionGroups(config.peakSelectionMode);
    ui->m_pSbxExpectedPeakNum->setValue(config.expectedPeakNum);
    ui->m_pSbxPeak1->setValue(config.peakSelectionIndex[0]);
    ui->m_pSbxPeak2->setValue(config.peakSelectionIndex[1]);
    const QVector<QPair<QSpinBox*, QSpinBox*>> windowBoxes = {
        {ui->m_pSbxDetectionWindow1Start, ui->m_pSbxDetectionWindow1End},
        {ui->m_pSbxDetectionWindow2Start, ui->m_pSbxDetectionWindow2End},
    };
    // The controller's count may exceed the pairs of boxes: a count of 3 fills two pairs, a count
    // of 1 only the first.
    const int windows = std::min<int>(config.peakSelectionWindowCount, windowBoxes.size());
    for (int i = 0; i < windows; ++i) {
        windowBoxes[i].first->setValue(config.peakSelectionWindow[i].startPixel);
        windowBoxes[i].second->setValue(config.peakSelectionWindow[i].endPixel);
    }
    ui->m_pSbxPeakHeight->setValue(config.peakDetection.heightThreshold);
    ui->m_pSbxPeakSharpness->setValue(config.peakDetection.sharpnessThreshold);
    ui->m_pSbxPeakMinSpace->setValue(config.peakDetection.minPeakSpacing);

    const ZRQV_InvalidDataHoldSetting& hold = config.invalidDataHoldSetting;
    ui->m_pSbxInvalidDataHoldPoints->setValue(hold.holdPoints);
    // Each scene is one bit of the mask: 0x5 ticks both boxes. Bit 0x2 has no box set here, though
    // invalidSceneText names it.
    ui->m_pKbxPeakSaturate->setChecked((hold.mask & 0x1) != 0);
    ui->m_pKbxPeakNumUnexpected->setChecked((hold.mask & 0x4) != 0);

    // The interval code is turned into microseconds and then seconds: 100 µs becomes 0.0001.
    freqDataDlg->setSampleInterval(samplingIntervalUs(config.samplingInterval) / 1000000.0);

    ui->m_pCbxFreqFilter->setCurrentIndex(config.filterSetting.frequencyFilter);
    ui->m_pCbxMedianFilterWidth->setCurrentIndex(config.filterSetting.medianWidth);
    ui->m_pCbxMoveMeanFilterWidth->setCurrentIndex(config.filterSetting.movingAverageWidth);
    ui->m_pCbxCutoffFreq->setCurrentIndex(config.filterSetting.cutOff);

    ui->m_pSbxMapSlope->setValue(config.mapSetting[ZRQV_MAP_DISTANCE_1].slope);
    ui->m_pSbxMapOffset->setValue(config.mapSetting[ZRQV_MAP_DISTANCE_1].offset);
    ui->m_pSbxThickSlope->setValue(config.mapSetting[ZRQV_MAP_THICKNESS].slope);
    ui->m_pSbxThickOffset->setValue(config.mapSetting[ZRQV_MAP_THICKNESS].offset);
    ui->m_pSbxTempComp->setValue(config.temperatureCompensation);

    const bool connected = states().isLinked(id);
    for (int channel = 0; channel < statisticRows.size() && channel < 2; ++channel) {
        const StatisticRow& row = statisticRows[channel];
        row.sourceCombo->setCurrentIndex(config.statisticSetting[channel].dataSource);
        row.typeCombo->setCurrentIndex(config.statisticSetting[channel].statisticType);
        // The SDK caches the software enable only when it reads all parameters, so after the
        // switch was used the cache is behind: the controller's own answer is shown instead.
        ZRQV_STATE enable = config.statisticSoftwareEnable[channel];
        // Asked only over a live link; offline, or when the read fails, the cached state stays.
        if (connected) {
            ZRQV_STATE read = ZRQV_STATE_OFF;
            if (sdk->GetStatisticSoftwareEnable(id, static_cast<ZRQV_STATISTIC_CHANNEL>(channel),
                                                &read) == ZRQV_SUCCESS) {
                enable = read;
            }
        }
        row.enableSwitch->setChecked(enable != 0);
    }

    ui->m_pSbxSampleNum->setValue(config.timeDomainSampleSetting.subSampleNum);
    ui->m_pSbxSampleMode->setCurrentIndex(config.timeDomainSampleSetting.mode);

    if (!pixelTypeButtons.isEmpty()) {
        const int type = config.pixelOutDataType;
        // A type without a button of its own selects the first: with three buttons, type 3 gives
        // button 0, which also keeps the index below in range.
        const int button = type >= 0 && type < pixelTypeButtons.size() ? type : 0;
        pixelTypeButtons[button]->setChecked(true);
    }

    // The row is found by the interval code stored as its user data, since code and row number
    // need not agree. A code not in the list gives -1, which clears the selection.
    ui->m_pCbxSamplingInterval->setCurrentIndex(
        ui->m_pCbxSamplingInterval->findData(config.samplingInterval, Qt::UserRole));
    refreshSubSamplingRows(ui->m_pCbxXSub, config.cmosModel);
    refreshSamplingIntervalRows(ui->m_pCbxSamplingInterval, config.cmosModel);

    // With a locked start only the upper handle moves, so the slider changes the ROI's length and
    // never its first pixel.
    const bool startLocked = roiStartLocked(config.cmosModel);
    ui->m_pSbxXStart->setEnabled(!startLocked);
    ui->m_pDiswROIRange->setHandles(startLocked ? KVDoubleIndicatorSlider::UpperHandle
                                                : KVDoubleIndicatorSlider::BothHandles);

    clearObserverMarks();

    const int mathMode = currentDevice()->mathMode;
    if (mathMode != 0) {
        // The page shows the program's one MATH set-up, which the start's check sets again where
        // probe 1 lost it; not a copy read here.
        showMathSetUp();
    }
    setWidgetsVisible({ui->m_pLblThickOffset, ui->m_pSbxThickOffset}, mathMode == 0);

    // Released only now that the values are in place, the window itself last. Qt drops signals
    // emitted while blocked instead of queueing them, so none of the fill's changes arrive late.
    for (QObject* child : children()) {
        blockSignalsRecursive(child, false);
    }
    blockSignals(false);

    logSamplingSummary(config.samplingInterval, config.timeDomainSampleSetting);
    // With the window as its context, the timer does not fire into a window that has been
    // destroyed in the meantime.
    QTimer::singleShot(kCalibrationDownloadDelayMs, this, [this] { downloadCalibrationTable(); });
}

// Has the SDK read the parameters from the controller again, then emits deviceChanged so that the
// listeners can refill. On failure nothing is announced and the views keep their earlier values.
void ZRQVMainWindow::onGetDeviceParam() {
    const int id = connectedCurrentDevice();
    if (id == -1) {
        return;
    }
    int result = ZRQV_SUCCESS;
    {
        // About a dozen exchanges.
        const ZRQVWaitCursor busy;
        // The inner block ends the busy cursor before a refusal is shown or the listeners of
        // deviceChanged do their work.
        result = sdkInstance()->GetAllDeviceParam(id);
    }
    if (result != ZRQV_SUCCESS) {
        ZRQVDeviceGuard::showRefusal(result);
        return;
    }
    emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    KVMessageSink::instance().reportOperationResult(tr("设备所有参数"), 0);
}

void ZRQVMainWindow::onGetStatisticSetting() {}

// Fits the data-type list, value boxes and record header to the channels the controller outputs.
// If the mask cannot be read, all of them stay as they were.
void ZRQVMainWindow::onOutputDataTypeChanged() {
    const int id = currentDevice()->currentDeviceId.load();
    std::uint16_t mask = 0;
    if (sdkInstance()->GetOutputDataSelection(id, &mask) != ZRQV_SUCCESS) {
        return;
    }
    // Bit n stands for channel n: mask 0x82 outputs channels 1 and 7, which are rows 0 and 6 of
    // the combo.
    const auto outputs = [mask](int channel) { return (mask & (1u << channel)) != 0; };

    // Row r of the data-type combo is channel r + 1.
    KVComboBox* dataType = ui->m_pCbxDataType;
    if (auto* view = qobject_cast<QListView*>(dataType->view())) {
        int firstShown = -1;
        for (int row = 0; row < dataType->count(); ++row) {
            const bool shown = outputs(row + 1);
            view->setRowHidden(row, !shown);
            if (shown && firstShown == -1) {
                firstShown = row;
            }
        }
        // Hiding a row in the view does not deselect it, so a hidden choice moves to the first
        // shown row. With no row shown that is -1, an empty selection.
        const int current = dataType->currentIndex();
        if (current == -1 || view->isRowHidden(current)) {
            dataType->setCurrentIndex(firstShown);
        }
    }
    dataType->update();

    for (int channel = 0; channel < channelValueBoxes.size(); ++channel) {
        QDoubleSpinBox* box = channelValueBoxes[channel].valueBox;
        if (box == nullptr) {
            continue;
        }
        if (outputs(channel)) {
            const auto range = dataValueRanges.constFind(channel);
            if (range != dataValueRanges.constEnd()) {
                box->setRange(range->first, range->second);
                box->setValue(box->value());
            }
        } else {
            // Pins the box of a channel that is not output at 0. This holds even where the old
            // range excluded 0: with 5 to 10 the value is first clamped to 5, then brought to 0 by
            // the new maximum.
            box->setValue(0);
            box->setMinimum(0);
            box->setMaximum(0);
        }
    }

    constexpr int kComparatorChannel = 7;
    for (QDoubleSpinBox* box : {ui->m_pSbxComparer1, ui->m_pSbxComparer2}) {
        if (outputs(kComparatorChannel)) {
            // A missing range reads as 0 to 0 here and pins the comparator boxes, whereas a
            // channel box above keeps the range it had.
            const auto range = dataValueRanges.value(kComparatorChannel);
            box->setRange(range.first, range.second);
            box->setValue(box->value());
        } else {
            box->setValue(0);
            box->setMinimum(0);
            box->setMaximum(0);
        }
    }

    // The columns depend on the output selection, so recorder 0 gets its header anew after each
    // successful read of the mask.
    const QByteArray header = singleRecordHeader(id).toLocal8Bit();
    ui->m_recordWidgetSingle->recorders.setHeader(header.toStdString(), 0);
}

// Also used when another controller becomes current, so both places give recorder 0 the same
// columns. Three fixed columns apply only in MATH mode 1 without synchronous measuring; other
// cases list the device's own columns.
QString ZRQVMainWindow::singleRecordHeader(int deviceId) const {
    if (currentDevice()->mathMode == 1 && !mathDeviceSelectDlg->isSyncMeasure()) {
        return tr("探头1,探头2,MATH");
    }
    return buildCsvHeader(deviceId).join(QLatin1Char(','));
}

// ---- Region of interest -----------------------------------------------------------------------

void ZRQVMainWindow::onROIRangeChanged() {
    KVDoubleIndicatorSlider* range = ui->m_pDiswROIRange;
    const int start = range->lowerValue();
    // Both handles lie inside the ROI, hence the + 1: handles at 100 and 611 give 512 pixels.
    const int count = range->upperValue() - range->lowerValue() + 1;
    ZRQV_ROISetting roi{};
    roi.startPixel = static_cast<quint16>(start);
    roi.pixelCount = static_cast<quint16>(count);
    // The callbacks capture this function's locals by reference, so they have to run before
    // writeParameter returns; a deferred call would need copies.
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetROISetting(id, roi); },
        // The slider restores both handles.
        .undo = sender(),
        .refusalLogged = true,
        // Reported under the operation's name, which the log pane wraps in "设置…成功".
        .reported =
            [&](int) {
                ZRQVDeviceGuard::reportWritten(tr("图像截取设置"));
                qInfo() << QString::asprintf("区域起点:%d,像素数:%d", start, count)
                               .toUtf8()
                               .constData();
                logRangeReduction(count);
                refreshRoiWidgets();
            },
    });
}

// Takes the ROI from the SDK's configuration, not from the widgets, so after a write it shows what
// the SDK now holds.
void ZRQVMainWindow::refreshRoiWidgets() {
    const QVector<QWidget*> roiWidgets = {ui->m_pSbxXStart, ui->m_pSbxXNum, ui->m_pDiswROIRange};
    blockWidgetSignals(roiWidgets, true);

    const int id = currentDevice()->currentDeviceId.load();
    const ZRQV_ROISetting roi = sdkInstance()->GetDeviceConfig(id).roiSetting[0];
    // The limit first, so that a count above the previous device's limit is not cut to it; a
    // limit the count box cannot take (a combination the detector cannot run) leaves it.
    const int limit = sdkInstance()->getRestrictPixelNum(id);
    if (limit >= kFewestRoiPixels) {
        ui->m_pSbxXNum->setMaximum(limit);
    }
    ui->m_pSbxXStart->setValue(roi.startPixel);
    ui->m_pSbxXNum->setValue(roi.pixelCount);

    KVDoubleIndicatorSlider* range = ui->m_pDiswROIRange;
    range->setLowerValue(roi.startPixel);
    // The last pixel of the ROI, the reverse of the count in onROIRangeChanged: start 0 with 1024
    // pixels ends at 1023.
    range->setUpperValue(roi.startPixel + roi.pixelCount - 1);
    // Called by hand while the slider's signals are blocked, and with the slider's own values, so
    // the boxes agree with the handles even if the slider limited them.
    showRoiRange(range->lowerValue(), range->upperValue());

    blockWidgetSignals(roiWidgets, false);
}

void ZRQVMainWindow::showRoiRange(double lowPixel, double highPixel) {
    const int id = currentDevice()->currentDeviceId.load();
    // Distances come only from the current controller's own table; without it (not read yet,
    // or its read failed) the boxes read pixels, whole ones, whatever the axis shows.
    const bool distances = ui->m_pCbxXAxisType->currentIndex() == 1 &&
                           calibrationTableDevice == id && !calibrationTable.isEmpty();
    // Set before the values, because QDoubleSpinBox rounds to its current decimals: with 0
    // decimals, 1.234 would be stored as 1.
    const int decimals = distances ? 3 : 0;
    ui->m_pDsbxROIStart->setDecimals(decimals);
    ui->m_pDsbxROIEnd->setDecimals(decimals);
    if (!distances) {
        // The sensor range is a distance: it has nothing to say of pixel numbers.
        ui->m_pDsbxROIStart->setValue(lowPixel);
        ui->m_pDsbxROIEnd->setValue(highPixel);
        return;
    }
    // The calibration table holds one distance per two pixels.
    const auto distanceAt = [this](double pixel) {
        // Pixels 610 and 611 both read entry 305. A pixel beyond the table gives 0.0 instead of an
        // access out of range.
        const long long index = static_cast<long long>(std::trunc(pixel)) / 2;
        return index >= 0 && index < calibrationTable.size() ? calibrationTable[int(index)] : 0.0;
    };
    ZRQV_MeasureRange sensorRange{0, 0};
    sdkInstance()->GetDeviceSensorRange(id, &sensorRange);
    // Each end is limited on one side only. With a sensor range of -5 to 5, a start at 6.2 shows 5
    // and an end at -6.1 shows -5.
    ui->m_pDsbxROIStart->setValue(std::min(sensorRange.maximum, distanceAt(lowPixel)));
    ui->m_pDsbxROIEnd->setValue(std::max(sensorRange.minimum, distanceAt(highPixel)));
}

// Works out the pixel limit for the current model, interval and sub-sampling, fits the ROI to it
// and sends the result to the controller.
void ZRQVMainWindow::refreshRoiLimit() {
    const int id = currentDevice()->currentDeviceId.load();
    const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(id);
    const int interval = config.samplingInterval;
    const int subSampling = config.pixelSubSamplingSetting[0].mode;
    int limit = restrictPixelNum(config.cmosModel, interval, subSampling);
    int count = config.roiSetting[0].pixelCount;
    // A missing setting counts as on. When on, the ROI grows to the largest count allowed; when
    // off, the present count is kept unless it exceeds the limit.
    const bool autoRestore =
        systemSettings()->value(QStringLiteral("measure/roi-num-auto-restore"), true).toBool();
    if (autoRestore) {
        // The ROI must also end within the line: from start 200 only 824 pixels remain, so a
        // detector limit of 1000 becomes 824.
        limit = std::min(limit, kLinePixels - config.roiSetting[0].startPixel);
        count = limit;
    }
    if (limit < kFewestRoiPixels) {
        // No ROI the controller could take: leave the widgets and the controller as they are.
        return;
    }

    // Signals stay off until box and slider agree; the ROI is then written once, by the explicit
    // call below, not by a signal from a half-updated state.
    blockSignalsRecursive(this, true);
    ui->m_pSbxXNum->setMaximum(limit);
    ui->m_pSbxXNum->setValue(count);
    // What the box took, after its own clamping.
    count = ui->m_pSbxXNum->value();
    KVDoubleIndicatorSlider* range = ui->m_pDiswROIRange;
    range->setUpperValue(range->lowerValue() + count - 1);
    blockSignalsRecursive(this, false);

    onSetROISetting();
    logRangeReduction(count);
}

// The detector's table of each model, as the SDK holds it.
int ZRQVMainWindow::maxRoiPixelCount(int intervalCode, int subSampling) {
    // This and the two functions below only fix the model code; the limits come from the same
    // restrictPixelNum that refreshRoiLimit uses.
    return restrictPixelNum(0, intervalCode, subSampling);
}

int ZRQVMainWindow::maxRoiPixelCountModel1(int intervalCode, int subSampling) {
    return restrictPixelNum(1, intervalCode, subSampling);
}

int ZRQVMainWindow::maxRoiPixelCountModel24(int intervalCode, int subSampling) {
    return restrictPixelNum(2, intervalCode, subSampling);
}

// ---- Log helpers ------------------------------------------------------------------------------

void ZRQVMainWindow::logSamplingSummary(int intervalCode, ZRQV_TimeDomainSampleSetting setting) {
    if (setting.mode == 0) {
        return;
    }
    const double period = samplingIntervalUs(intervalCode);
    // One value is shown per subSampleNum samples: 2000 samples at 100 µs make 0.2 s and are
    // logged, while 1000 make 0.1 s and are not.
    const double refreshSeconds = setting.subSampleNum * period / 1000000.0;
    // Only a refresh the operator would notice as slow is worth a line.
    if (refreshSeconds > 0.1) {
        emit sendLog(
            tr("当前采样间隔为:%1,时域数据抽样系数为:%2,数据刷新时间间隔为:%3s")
                .arg(formatSamplePeriod(period))
                .arg(setting.subSampleNum)
                .arg(QString::number(refreshSeconds, 'g', QLocale::FloatingPointShortest)));
    }
}

// Names the scenes in the order 0x1, 0x4, 0x2, so mask 0x3 lists saturation and then no valid
// peak. A mask with none of these bits but not 0 returns the heading alone.
std::string ZRQVMainWindow::invalidSceneText(quint8 mask) {
    std::string text = "忽略的无效数据场景：";
    if (mask == 0) {
        return text + "无";
    }
    if (mask & 0x1) {
        text += "峰饱和 ";
    }
    if (mask & 0x4) {
        text += "不是预期的峰数据 ";
    }
    if (mask & 0x2) {
        text += "未检测到有效峰";
    }
    return text;
}

// ---- Getters ----------------------------------------------------------------------------------

int ZRQVMainWindow::xAxisTypeIndex() const {
    // Index 1 is the distance axis, the value showRoiRange tests before it uses the calibration
    // table.
    return ui->m_pCbxXAxisType->currentIndex();
}

// The index that equals mathPageIndex while the MATH page is open.
int ZRQVMainWindow::graphPageIndex() const {
    return ui->m_pStkWdGraph->currentIndex();
}

int ZRQVMainWindow::mainStackIndex() const {
    return ui->m_pStkWdMain->currentIndex();
}
