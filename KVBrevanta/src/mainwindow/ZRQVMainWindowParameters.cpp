// Editing the current controller's measurement parameters from the parameter tabs: every change
// of a control goes to the controller at once, through one SDK setter.

#include <QDebug>
#include <QGroupBox>
#include <QLocale>
#include <QMessageBox>

#include <cmath>
#include <optional>

#include "KVDoubleIndicatorSlider.h"
#include "KVDoubleSpinBox.h"
#include "KVMessageSink.h"
#include "KVMessageTitles.h"
#include "KVSharedConstants.h"
#include "MapSettingWrites.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVComboRows.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWaitCursor.h"
#include "ui_ZRQVMainWindow.h"

namespace {

// A log-file line written as it is, without the quotes of a text message.
void logPlainLine(const QString& line) {
    // The QByteArray that toUtf8() returns lives until the end of this statement, so its pointer
    // stays valid while the line is written. Passing a const char* instead of the QString is what
    // keeps QDebug from adding quotes and escapes.
    qInfo() << line.toUtf8().constData();
}

// The log pane's result line of a write. Each slot has a sentence of its own: the noun of one
// slot is a setting, of another an action or a state, and the languages word these differently.
// The Chinese reads "设置<name>成功" throughout.
void reportSet(const QString& sentence) {
    // This goes to the log pane through the message sink, while the slots' detail lines go to
    // logParameterInfo, logPlainLine or qInfo. The sentence must already be translated, because
    // nothing is looked up here.
    KVMessageSink::instance().logWithPrefix(sentence);
}

// Gives the fewest digits that still read back as the same double, so 0.1 is logged as "0.1" and
// not with trailing rounding digits. Used where the line should show the number as the user typed
// it.
QString shortestNumber(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Fixed notation with a constant number of decimals, so 0.5 becomes "0.500000". The multi-value
// log lines use it, which keeps their columns alike whatever the size of the value.
QString sixDecimals(double value) {
    return QString::number(value, 'f', 6);
}

// The translated text of entry index in a table of texts marked for translation, "UNKNOWN"
// outside it.
QString textAt(std::initializer_list<const char*> texts, int index) {
    // The context has to be the class name: QT_TR_NOOP inside the member functions below files its
    // texts under ZRQVMainWindow, and a lookup under another context would find no translation.
    return translatedTextAt("ZRQVMainWindow", texts, index);
}

}  // namespace

// ---- Helpers ----------------------------------------------------------------------------------

void ZRQVMainWindow::showWarning(const QString& text) {
    // The text is logged before the box opens, since the static warning() call is modal and
    // returns only once the user has closed it.
    qWarning() << text;
    QMessageBox::warning(this, KVMessageTitles::warning(), text, QMessageBox::Ok);
}

// Works depth first, so the children are switched before the object itself. Only the object's own
// former state is returned; the former states of its descendants are not kept. Calling it with
// false therefore also lifts a block that some descendant had before the matching call with true.
bool ZRQVMainWindow::blockSignalsRecursive(QObject* object, bool block) {
    for (QObject* child : object->children()) {
        blockSignalsRecursive(child, block);
    }
    return object->blockSignals(block);
}

// Touches just the listed widgets and not their children, unlike blockSignalsRecursive. The former
// states are not reported, so callers pair a true call with a false one.
void ZRQVMainWindow::blockWidgetSignals(const QVector<QWidget*>& widgets, bool block) {
    for (QWidget* widget : widgets) {
        widget->blockSignals(block);
    }
}

void ZRQVMainWindow::setWidgetsVisible(const QVector<QWidget*>& widgets, bool visible) {
    for (QWidget* widget : widgets) {
        widget->setVisible(visible);
    }
}

// The guard does the checking and gets showWarning as its way to tell the user, so the warning box
// belongs to this window. Callers treat a result of -1 as "no device to write to" and stop.
int ZRQVMainWindow::connectedCurrentDevice(ZRQVDeviceGuard::Wording wording) {
    return ZRQVDeviceGuard::connectedDevice([this](const QString& text) { showWarning(text); },
                                            wording);
}

// The common path of the parameter slots. Order: find the connected device, beforeWrite, write,
// then on refusal undo, refused and the message, or on success applied, the report line and
// reported. Everything runs before this returns, which is why the slots may hand in lambdas that
// capture their locals by reference. Returns true only when the controller accepted the write;
// callbacks left out of the step are skipped.
bool ZRQVMainWindow::writeParameter(const ParameterWrite& step) {
    // The id is fetched once and handed to every later callback, so write, read-back and log all
    // concern the same controller. Without a connected device not even beforeWrite runs, so the
    // checks and widget changes in it do not happen either.
    const int id = connectedCurrentDevice();
    if (id == -1) {
        return false;
    }
    // A beforeWrite that returns false ends the step silently: no undo, no refusal message. It has
    // to tell the user and restore the widget itself.
    if (step.beforeWrite && !step.beforeWrite()) {
        return false;
    }
    int result = ZRQV_SUCCESS;
    {
        // The optional is there to give the wait cursor the scope of the write alone. It is gone
        // at the closing brace, before a refusal box can open, so the user does not face a message
        // under a busy cursor.
        std::optional<ZRQVWaitCursor> busy;
        if (step.busy) {
            busy.emplace();
        }
        result = step.write(id);
    }
    if (result != ZRQV_SUCCESS) {
        // The edit is taken back before refused runs, so that callback already reads the restored
        // widget value; onSetPeakSelectionMode depends on this. Steps without an undo object leave
        // their controls as the user set them.
        if (step.undo != nullptr) {
            undoWidgetEdit(step.undo);
        }
        if (step.refused) {
            step.refused(id);
        }
        // Both branches report the same result code. Logging suits controls where a box on each
        // refused change would interrupt the user; the default is the box.
        if (step.refusalLogged) {
            ZRQVDeviceGuard::logRefusal(result);
        } else {
            ZRQVDeviceGuard::showRefusal(result);
        }
        return false;
    }
    // Runs before the result line is logged, so widgets and derived limits already match the
    // controller when the success is announced.
    if (step.applied) {
        step.applied(id);
    }
    // An empty report means a write without a result line, as in clearZero. The reported callback
    // below does not depend on it.
    if (!step.report.isEmpty()) {
        reportSet(step.report);
    }
    if (step.reported) {
        step.reported(id);
    }
    return true;
}

// The number boxes belong to mode 0 and the window boxes to mode 1; modes 2 and 3, the maximum and
// the last peak, need neither. Any other value, such as the -1 of an empty combo box, leaves both
// groups as they are.
void ZRQVMainWindow::enablePeakSelectionGroups(int mode, QComboBox*) {
    switch (mode) {
        case 0:
            ui->m_pGbxPeakNumSelect->setEnabled(true);
            ui->m_pGbxPeakWindowSelect->setEnabled(false);
            break;
        case 1:
            ui->m_pGbxPeakNumSelect->setEnabled(false);
            ui->m_pGbxPeakWindowSelect->setEnabled(true);
            break;
        case 2:
        case 3:
            ui->m_pGbxPeakNumSelect->setEnabled(false);
            ui->m_pGbxPeakWindowSelect->setEnabled(false);
            break;
        default:
            break;
    }
}

// The manual and automatic controls are shown in turn: mode 0 shows the manual exposure time and
// intensity, any other mode the automatic limits. Both lists must stay complete, labels included,
// or a control of the other mode remains on the page.
void ZRQVMainWindow::onExpAutoSwitchChanged(int mode) {
    setWidgetsVisible({ui->m_pLblManualExpTime, ui->m_pSbxManualExpTime, ui->m_pLblManualIntensity,
                       ui->m_pSbxManualIntensity},
                      mode == 0);
    setWidgetsVisible(
        {ui->m_pLblAutoExpTimeUpper, ui->m_pSbxAutoExpTimeUpper, ui->m_pLblAutoIntensityUpper,
         ui->m_pSbxAutoIntensityUpper, ui->m_pLblAutoIntensityLower, ui->m_pSbxAutoIntensityLower},
        mode != 0);
}

// ---- Exposure and light source ------------------------------------------------------------------

void ZRQVMainWindow::onSetAutoExposureTarget() {
    // The value is read once, up front, so the number sent and the number logged are the same even
    // if the box changes in between.
    const double target = ui->m_pSbxAutoExposureTarget->value();
    // sender() is evaluated while the step is being built, still inside the slot, and names the
    // control whose edit is taken back if the controller refuses. When the function is called
    // outside a signal it is null and writeParameter skips the undo.
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetAutoExposureTarget(id, target); },
        .undo = sender(),
        .report = tr("设置目标曝光强度成功"),
        .reported =
            [&](int) { logParameterInfo(tr("目标曝光强度为%1").arg(shortestNumber(target))); },
    });
}

void ZRQVMainWindow::onSetLightSourceState() {
    const bool on = ui->m_pSbtnLightSourceState->isChecked();
    writeParameter({
        .write =
            [&](int id) {
                return sdkInstance()->SetLightSourceState(id, on ? ZRQV_STATE_ON : ZRQV_STATE_OFF);
            },
        .undo = sender(),
        // The same Chinese for both states; the other languages say which one it is now.
        .report =
            on ? tr("设置光源启停成功", "switched on") : tr("设置光源启停成功", "switched off"),
        .reported =
            [&](int) { logParameterInfo(on ? tr("光源启停为开启") : tr("光源启停为关闭")); },
    });
}

void ZRQVMainWindow::onSetLaserDecayState() {}

void ZRQVMainWindow::onSetExposureSetting() {
    // The SDK takes all six values in one structure, so a change of any one control sends the
    // others again as the page shows them, including those hidden for the current mode.
    ZRQV_ExposureSetting setting{};
    setting.mode = ui->m_pCbxExpAutoSwitch->currentIndex();
    setting.manualExposureTime = ui->m_pSbxManualExpTime->value();
    setting.autoExposureTimeUpper = ui->m_pSbxAutoExpTimeUpper->value();
    setting.manualLaserPower = ui->m_pSbxManualIntensity->value();
    setting.autoLaserPowerUpper = ui->m_pSbxAutoIntensityUpper->value();
    setting.autoLaserPowerLower = ui->m_pSbxAutoIntensityLower->value();
    writeParameter({
        .beforeWrite =
            [&] {
                // The limits are compared only in automatic mode. With lower 60 and upper 40, mode
                // 1 warns and sends nothing, while mode 0 sends the pair unchecked. Equal limits
                // pass.
                if (setting.mode == 1 &&
                    setting.autoLaserPowerUpper < setting.autoLaserPowerLower) {
                    showWarning(tr("光功率自动控制下限应不大于上限"));
                    return false;
                }
                return true;
            },
        .write = [&](int id) { return sdkInstance()->SetExposureSetting(id, setting); },
        .report = tr("设置曝光时间配置成功"),
        .reported =
            [&](int) {
                // All six strings go into one arg() call, which fills the places in a single pass.
                // Chained calls would also replace a percent place that came in with an earlier
                // argument.
                logPlainLine(
                    tr("曝光时间自动开关:%1,曝光时间手动设定值:%2,自动曝光时间上限:%3,"
                       "光功率手动设定值:%4,自动光功率上限:%5,自动光功率下限:%6,")
                        .arg(textAt({QT_TR_NOOP("关闭"), QT_TR_NOOP("开启")}, setting.mode),
                             sixDecimals(setting.manualExposureTime),
                             sixDecimals(setting.autoExposureTimeUpper),
                             sixDecimals(setting.manualLaserPower),
                             sixDecimals(setting.autoLaserPowerUpper),
                             sixDecimals(setting.autoLaserPowerLower)));
            },
    });
}

// ---- Peaks ------------------------------------------------------------------------------------

void ZRQVMainWindow::onSetPeakSelectionMode() {
    const int mode = ui->m_pCbxPeakSelectionMode->currentIndex();
    writeParameter({
        // The groups follow the chosen mode whatever the controller answers.
        .beforeWrite =
            [&] {
                // This runs before the write, so the page reacts to the choice at once; refused
                // below sets the groups again if the controller says no.
                enablePeakSelectionGroups(mode);
                return true;
            },
        .write =
            [&](int id) {
                return sdkInstance()->SetPeakSelectionMode(
                    id, static_cast<ZRQV_PEAK_SELECTION_MODE>(mode));
            },
        .undo = sender(),
        .refusalLogged = true,
        // The groups follow the mode the controller kept, not the one it refused.
        .refused =
            [&](int) { enablePeakSelectionGroups(ui->m_pCbxPeakSelectionMode->currentIndex()); },
        .report = tr("设置峰选取模式成功"),
        .reported =
            [&](int) {
                // The texts stand in the order of the combo rows, because the row index is also
                // the mode value sent to the SDK. Mode 1, for instance, logs the window entry. A
                // new row needs its text at the same position.
                logParameterInfo(tr("峰选取模式为%1")
                                     .arg(textAt({QT_TR_NOOP("编号"), QT_TR_NOOP("窗模式"),
                                                  QT_TR_NOOP("最大值"), QT_TR_NOOP("最后一个峰")},
                                                 mode)));
            },
    });
}

void ZRQVMainWindow::onSetExpectedPeakNum() {
    // The cast drops any fraction, and the log line uses the converted count, so it shows what was
    // really sent.
    const int count = static_cast<int>(ui->m_pSbxExpectedPeakNum->value());
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetExpectedPeakNum(id, count); },
        .undo = sender(),
        .refusalLogged = true,
        .report = tr("设置期望的峰个数成功"),
        .reported = [&](int) { logParameterInfo(tr("期望的峰个数为%1").arg(count)); },
    });
}

void ZRQVMainWindow::onSetPeakSelectionIndex() {
    // Both numbers go out together whichever box was edited. The length passed to the SDK below
    // must match this array.
    const int indexes[2] = {ui->m_pSbxPeak1->value(), ui->m_pSbxPeak2->value()};
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetPeakSelectionIndex(id, indexes, 2); },
        .report = tr("设置峰选取为编号模式下的编号选择成功"),
        .reported =
            [&](int) {
                // The pair is joined first and then put into the translated sentence as one
                // argument, so indexes 1 and 2 appear as "1,2".
                qInfo()
                    << tr("编号为:%1").arg(QStringLiteral("%1,%2").arg(indexes[0]).arg(indexes[1]));
            },
    });
}

void ZRQVMainWindow::onSetPeakSelectionWindow() {
    constexpr int kMostWindows = 9;
    // The list is built from the two rows of the page. The count goes to the SDK with the data, so
    // another row only needs another entry here, up to kMostWindows.
    const QVector<ZRQV_PeakSelectionWindow> windows = {
        {ui->m_pSbxDetectionWindow1Start->value(), ui->m_pSbxDetectionWindow1End->value()},
        {ui->m_pSbxDetectionWindow2Start->value(), ui->m_pSbxDetectionWindow2End->value()},
    };
    writeParameter({
        .beforeWrite =
            [&] {
                if (windows.isEmpty()) {
                    showWarning(tr("无窗口"));
                    return false;
                }
                if (windows.size() > kMostWindows) {
                    showWarning(tr("窗口数据数目最大为%1").arg(kMostWindows));
                    return false;
                }
                // One bad window stops the whole write, so the controller never gets part of the
                // list. A window from 200 to 100 is turned down; one that starts and ends on the
                // same pixel is accepted.
                for (const ZRQV_PeakSelectionWindow& window : windows) {
                    if (window.endPixel < window.startPixel) {
                        showWarning(tr("窗起点应不大于窗终点"));
                        return false;
                    }
                }
                return true;
            },
        .write =
            [&](int id) {
                return sdkInstance()->SetPeakSelectionWindow(id, windows.constData(),
                                                             static_cast<int>(windows.size()));
            },
        .report = tr("设置峰选取为窗模式下的窗选择成功"),
        .reported =
            [&](int) {
                for (int i = 0; i < windows.size(); ++i) {
                    // Windows are numbered from 1 for the reader, so entry 0 is logged as window
                    // 1.
                    qInfo() << tr("窗%1起点为:%2,终点为:%3")
                                   .arg(i + 1)
                                   .arg(windows[i].startPixel)
                                   .arg(windows[i].endPixel);
                }
            },
    });
}

void ZRQVMainWindow::onSetPeakDetection() {
    // The three thresholds form one structure and are written together. They are logged from that
    // structure, after the conversion to int, and so match what the controller received.
    ZRQV_PeakDetection detection{};
    detection.heightThreshold = static_cast<int>(ui->m_pSbxPeakHeight->value());
    detection.sharpnessThreshold = static_cast<int>(ui->m_pSbxPeakSharpness->value());
    detection.minPeakSpacing = static_cast<int>(ui->m_pSbxPeakMinSpace->value());
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetPeakDetection(id, detection); },
        .report = tr("设置峰检测阈值成功"),
        .reported =
            [&](int) {
                logParameterInfo(tr("峰检测阈值为峰高度:%1,峰锐度:%2,峰间隔:%3")
                                     .arg(detection.heightThreshold)
                                     .arg(detection.sharpnessThreshold)
                                     .arg(detection.minPeakSpacing));
            },
    });
}

// ---- Acquisition ------------------------------------------------------------------------------

void ZRQVMainWindow::onSetSamplingInterval() {
    // The interval's code is stored as the row's user data, so it does not depend on the row's
    // position; the index must not be used in its place. The same code is compared with the device
    // configuration and turned into text and microseconds below.
    const int code = ui->m_pCbxSamplingInterval->currentData(Qt::UserRole).toInt();
    const auto interval = static_cast<ZRQV_SAMPLING_INTERVAL>(code);
    QObject* const edited = sender();
    bool writtenDespiteFailure = false;
    // No undo object is given here, because writeParameter would take the edit back after every
    // refusal. The refused callback decides instead, using writtenDespiteFailure, which the write
    // callback has set by then.
    const bool written = writeParameter({
        .write =
            [&](int id) {
                int result = sdkInstance()->SetSamplingInterval(id, interval);
                if (result != ZRQV_SUCCESS) {
                    // A step after the interval itself failed (SYNC data, ROI): the controller
                    // runs at the new interval all the same.
                    writtenDespiteFailure =
                        sdkInstance()->GetDeviceConfig(id).samplingInterval == code;
                }
                // On the MATH page probe 2 gets the same interval as the current device, even when
                // the current device has returned an error.
                if (ui->m_pStkWdGraph->currentIndex() == mathPageIndex) {
                    const int probe2Result = sdkInstance()->SetSamplingInterval(
                        acquisition->mathPair().probe2(), interval);
                    // The first refusal is the one to show; probe 2 may well accept what the
                    // current device refused.
                    if (result == ZRQV_SUCCESS && probe2Result != ZRQV_SUCCESS) {
                        result = probe2Result;
                    }
                }
                return result;
            },
        .busy = true,
        // An interval the controller runs is no edit to take back.
        .refused =
            [&](int) {
                if (!writtenDespiteFailure) {
                    undoWidgetEdit(edited);
                }
            },
        .applied =
            [&](int id) {
                // The ROI limit is refreshed first because the interval has changed. The
                // configuration is then read back from the SDK, so the summary shows what the
                // device holds and not what the page asked for.
                refreshRoiLimit();
                const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(id);
                logSamplingSummary(config.samplingInterval, config.timeDomainSampleSetting);
                // The dialog is given seconds, so the microseconds are divided by a million: 500
                // µs becomes 0.0005.
                freqDataDlg->setSampleInterval(samplingIntervalUs(code) / 1000000.0);
            },
        .report = tr("设置采样率成功"),
        .reported =
            [&](int) {
                logParameterInfo(tr("采样率为%1").arg(samplingIntervalCodeText(code)));
                // Emitted last, once the limits and log lines are done, so whoever reloads on this
                // signal finds the new interval in place.
                emit ZRQVGlobalSignalSender::instance()->deviceChanged();
            },
    });
    // writeParameter returned false here, so neither applied nor reported has run, and the reload
    // must be asked for separately. If the interval was not taken, the undo has already restored
    // the page and no signal is needed.
    if (!written && writtenDespiteFailure) {
        // Show what the controller holds now, the ROI it may have shortened included.
        emit ZRQVGlobalSignalSender::instance()->deviceChanged();
    }
}

void ZRQVMainWindow::onSetTimeDomainSampleSetting() {
    ZRQV_TimeDomainSampleSetting setting{};
    setting.mode = ui->m_pSbxSampleMode->currentIndex();
    // The field has 16 bits, so the box's range must stay within 65535; 65536 would be sent as 0.
    setting.subSampleNum = static_cast<quint16>(ui->m_pSbxSampleNum->value());
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetTimeDomainSampleSetting(id, setting); },
        .applied =
            [&](int id) {
                const ZRQV_DeviceConfig config = sdkInstance()->GetDeviceConfig(id);
                // The summary takes both values from the device's configuration, since the
                // effective sampling depends on interval and sub-sampling together.
                logSamplingSummary(config.samplingInterval, config.timeDomainSampleSetting);
            },
        .report = tr("设置时域数据抽样配置成功"),
    });
}

// ---- Pixel window -----------------------------------------------------------------------------

void ZRQVMainWindow::onSetPixelSubSamplingSetting() {
    const int mode = ui->m_pCbxXSub->currentIndex();
    ZRQV_PixelSubSamplingSetting setting{};
    setting.mode = static_cast<ZRQV_PIXEL_SUBSAMPLING>(mode);
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetPixelSubSamplingSetting(id, setting); },
        .refused =
            [&](int id) {
                // A refusal does not prove that nothing changed, so the held mode is compared with
                // the requested one. Only if they agree are the ROI boxes reloaded from the
                // device.
                if (sdkInstance()->GetDeviceConfig(id).pixelSubSamplingSetting[0].mode == mode) {
                    // The mode was written and only shortening the ROI failed: show the ROI it
                    // has.
                    refreshRoiWidgets();
                }
            },
        .applied = [&](int) { refreshRoiLimit(); },
        .report = tr("设置像素抽样成功"),
        .reported =
            [&](int) {
                logPlainLine(textAt(
                    {QT_TR_NOOP("无抽样，高分辨率模式"), QT_TR_NOOP("1/2抽样，高速模式")}, mode));
            },
    });
}

void ZRQVMainWindow::onSetROISetting() {
    constexpr int kLinePixels = 1024;
    const int start = ui->m_pSbxXStart->value();
    const int count = ui->m_pSbxXNum->value();
    // Only an edit of the ROI boxes themselves is taken back; when the window writes the ROI
    // after a new interval or sub-sampling, the sender is that combo, which the controller
    // has already accepted.
    QObject* edited = sender();
    // writeParameter skips a null undo object, so clearing the pointer is enough to protect the
    // accepted combo from being set back.
    if (edited != ui->m_pSbxXStart && edited != ui->m_pSbxXNum) {
        edited = nullptr;
    }
    ZRQV_ROISetting roi{};
    // The values are narrowed to 16 bits here, but the range check below works on the original
    // ints, so a value too large for the field is turned down before it is sent.
    roi.startPixel = static_cast<quint16>(start);
    roi.pixelCount = static_cast<quint16>(count);
    writeParameter({
        .beforeWrite =
            [&] {
                // The sum may reach the line length exactly: start 24 with 1000 pixels gives 1024
                // and passes, start 25 gives 1025 and does not. This failure goes to the log pane,
                // not to a box, and the edit is taken back here because writeParameter does no
                // undo when beforeWrite returns false.
                if (start + count > kLinePixels) {
                    KVMessageSink::instance().logWithPrefix(
                        tr("像素起点+像素数目应位于[%1,%2]").arg(0).arg(kLinePixels));
                    undoWidgetEdit(edited);
                    return false;
                }
                return true;
            },
        .write = [&](int id) { return sdkInstance()->SetROISetting(id, roi); },
        .undo = edited,
        .applied =
            [&](int) {
                KVDoubleIndicatorSlider* range = ui->m_pDiswROIRange;
                // The slider follows the boxes; with its signals on, moving the two handles would
                // come back as new edits, the first of them with only one end updated. The former
                // state is restored, not simply cleared, so a block set by a caller survives.
                const bool wasBlocked = range->blockSignals(true);
                range->setLowerValue(start);
                // The upper handle marks the last pixel inside the region, hence the minus one:
                // start 100 with 200 pixels ends at 299.
                range->setUpperValue(start + count - 1);
                range->blockSignals(wasBlocked);
            },
        .report = tr("设置图像截取设置成功"),
        .reported =
            [&](int) {
                logPlainLine(tr("区域起点:%1,像素数:%2").arg(start).arg(count));
                logRangeReduction(count);
            },
    });
}

// ---- Data correction --------------------------------------------------------------------------

void ZRQVMainWindow::onSetInvalidDataHoldPoints() {
    ZRQV_InvalidDataHoldSetting setting{};
    // Each box sets its own bit and the bits are combined: both ticked give 0x5, none gives 0.
    setting.mask = static_cast<quint8>((ui->m_pKbxPeakSaturate->isChecked() ? 0x1 : 0) |
                                       (ui->m_pKbxPeakNumUnexpected->isChecked() ? 0x4 : 0));
    setting.holdPoints = static_cast<quint16>(ui->m_pSbxInvalidDataHoldPoints->value());
    // The window offers two of the scenes; each pair of them is one text, so no language has to
    // join words in another's order.
    const int scenes = ((setting.mask & 0x1) ? 1 : 0) | ((setting.mask & 0x4) ? 2 : 0);
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetInvalidDataHoldSetting(id, setting); },
        .report = tr("设置无效数据保持成功"),
        .reported =
            [&](int) {
                qInfo() << tr("保持点数:%1,忽略场景:%2")
                               .arg(setting.holdPoints)
                               .arg(textAt(
                                   {QT_TR_NOOP("忽略的无效数据场景：无"),
                                    QT_TR_NOOP("忽略的无效数据场景：峰饱和 "),
                                    QT_TR_NOOP("忽略的无效数据场景：不是预期的峰数据 "),
                                    QT_TR_NOOP("忽略的无效数据场景：峰饱和 不是预期的峰数据 ")},
                                   scenes));
            },
    });
}

void ZRQVMainWindow::onSetFilterSetting() {
    // The SDK fields take the combo row indexes, not the widths or frequencies themselves.
    // Changing the order of rows in the form would change what is sent.
    ZRQV_FilterSetting setting{};
    setting.medianWidth = ui->m_pCbxMedianFilterWidth->currentIndex();
    setting.frequencyFilter = ui->m_pCbxFreqFilter->currentIndex();
    setting.cutOff = ui->m_pCbxCutoffFreq->currentIndex();
    setting.movingAverageWidth = ui->m_pCbxMoveMeanFilterWidth->currentIndex();
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetFilterSetting(id, 0, setting); },
        .report = tr("设置时域滤波器成功"),
        .reported =
            [&](int) {
                // These lists turn the indexes back into readable values and must match the combo
                // rows one for one. Median index 3 logs "9" and cut-off index 1 logs "0.02FS".
                // value() with a default gives "UNKNOWN" for an index outside the list, such as
                // -1.
                const QStringList medianWidths{"1", "3", "5", "9", "15", "31", "63"};
                const QStringList cutOffs{"0.01FS", "0.02FS", "0.04FS", "0.1FS", "0.2FS", "0.4FS"};
                const QStringList averageWidths{"1", "4", "16", "64", "256", "1024"};
                logParameterInfo(
                    tr("时域滤波器为中值滤波器宽度:%1,低/高通滤波器:%2,截止频率:%3,"
                       "滑动平均窗口宽度:%4")
                        .arg(medianWidths.value(setting.medianWidth, QStringLiteral("UNKNOWN")),
                             textAt({QT_TR_NOOP("无滤波"), QT_TR_NOOP("低通滤波"),
                                     QT_TR_NOOP("高通滤波")},
                                    setting.frequencyFilter),
                             cutOffs.value(setting.cutOff, QStringLiteral("UNKNOWN")),
                             averageWidths.value(setting.movingAverageWidth,
                                                 QStringLiteral("UNKNOWN"))));
            },
    });
}

void ZRQVMainWindow::onSetMapSetting() {
    // Slope and offset form one record on the controller, so editing either box sends both.
    writeMapSetting(ZRQV_MAP_DISTANCE_1, ui->m_pSbxMapSlope->value(), ui->m_pSbxMapOffset->value(),
                    tr("设置距离修正成功"));
}

void ZRQVMainWindow::onSetThicknessMapSetting() {
    // On the MATH page the thickness offset is edited in the page's own box.
    const double offset = currentDevice()->mathMode != 0 ? ui->m_pDsbxThicknessOffset->value()
                                                         : ui->m_pSbxThickOffset->value();
    writeMapSetting(ZRQV_MAP_THICKNESS, ui->m_pSbxThickSlope->value(), offset,
                    tr("设置厚度修正成功"));
}

// Shared by the distance and thickness slots. The result sentence comes from the caller, already
// translated, while the detail line is chosen here by map.
void ZRQVMainWindow::writeMapSetting(ZRQV_MAP_DATA_SRC map, double slope, double offset,
                                     const QString& resultLine) {
    const ZRQV_MapSetting setting{slope, offset};
    writeParameter({
        // One step of the controller's map writes: never between the recovery's read of the
        // record and its write back.
        .write =
            [&](int id) {
                return MapSettingWrites(*sdkInstance(), outputSelectionWrites())
                    .write(id, map, setting);
            },
        .report = resultLine,
        .reported =
            [&](int) {
                // Whole sentences are picked instead of inserting the map's name, so translators
                // can word each one freely. Anything other than the thickness map gets the
                // distance sentence.
                const QString line = map == ZRQV_MAP_THICKNESS
                                         ? tr("厚度修正为映射斜率:%1,映射偏置:%2")
                                         : tr("距离修正为映射斜率:%1,映射偏置:%2");
                logParameterInfo(line.arg(sixDecimals(setting.slope), sixDecimals(setting.offset)));
            },
    });
}

void ZRQVMainWindow::onSetTemperatureCompensation() {
    // The controller takes whole units.
    const double value = std::trunc(ui->m_pSbxTempComp->value());
    writeParameter({
        .write = [&](int id) { return sdkInstance()->SetTemperatureCompensation(id, value); },
        .report = tr("设置温度补偿成功"),
    });
}

void ZRQVMainWindow::onDistZeroSwitchChanged(bool state) {
    clearZero(ZRQV_MAP_DISTANCE_1, state, ui->m_pSbxMapOffset);
}

void ZRQVMainWindow::onThickZeroSwitchChanged(bool state) {
    clearZero(ZRQV_MAP_THICKNESS, state, ui->m_pSbxThickOffset);
}

// Serves both zero switches; the caller passes the offset box that belongs to the map, so the two
// must match or the read-back lands in the wrong box.
void ZRQVMainWindow::clearZero(ZRQV_MAP_DATA_SRC map, bool state, KVDoubleSpinBox* offsetBox) {
    writeParameter({
        // Zeroing moves the map's offset on the controller: one step of its map writes.
        .write =
            [&](int id) {
                // The lambda's result code comes back through runAsOneWrite to writeParameter, so
                // a refused zeroing is handled like any other refused write.
                return MapSettingWrites(*sdkInstance(), outputSelectionWrites())
                    .runAsOneWrite(id, [&] {
                        return sdkInstance()->ClearZero(id, map,
                                                        state ? ZRQV_STATE_ON : ZRQV_STATE_OFF);
                    });
            },
        .undo = sender(),
        // Zeroing moves the map's offset; show the one the controller now holds. No report line.
        .applied =
            [&](int id) {
                ZRQV_MapSetting setting{};
                // The box changes only when the read succeeds. Otherwise the zeroed structure
                // would put a false offset of 0 on the page.
                if (sdkInstance()->GetMapSetting(id, map, &setting) == ZRQV_SUCCESS) {
                    offsetBox->setValue(setting.offset);
                }
            },
    });
}

// ---- Statistics -------------------------------------------------------------------------------

void ZRQVMainWindow::onSetStatisticSetting() {
    // The table leads from the widget that sent the signal to its channel, so one slot serves
    // every row. A sender that is not in the table, or none at all, yields -1, and the slot leaves
    // before -1 can index statisticRows.
    const int channel = statisticChannelByWidget.value(sender(), -1);
    if (channel == -1) {
        return;
    }
    const StatisticRow& row = statisticRows[channel];
    ZRQV_StatisticSetting setting{};
    // Source and type are written together, so changing one combo sends the other again. Both are
    // row indexes, and the texts in the log line below follow the same order.
    setting.dataSource = row.sourceCombo->currentIndex();
    setting.statisticType = row.typeCombo->currentIndex();
    writeParameter({
        .write =
            [&](int id) {
                return sdkInstance()->SetStatisticSetting(
                    id, static_cast<ZRQV_STATISTIC_CHANNEL>(channel), setting);
            },
        .report = tr("设置统计通道%1配置成功").arg(channel + 1),
        .reported =
            [&](int) {
                // The first arg() fills %1 with the channel number; the two strings then take the
                // lowest places left, %2 and %3. Channels count from 0 in the code and from 1 for
                // the user.
                logParameterInfo(
                    tr("统计通道%1配置为统计数据源:%2,统计数据类型:%3")
                        .arg(channel + 1)
                        .arg(textAt({QT_TR_NOOP("距离1"), QT_TR_NOOP("距离2"), QT_TR_NOOP("厚度")},
                                    setting.dataSource),
                             textAt(
                                 {QT_TR_NOOP("最大值"), QT_TR_NOOP("最小值"), QT_TR_NOOP("峰峰值")},
                                 setting.statisticType)));
            },
    });
}

void ZRQVMainWindow::onSetStatisticSoftwareEnable() {
    const int channel = statisticChannelByWidget.value(sender(), -1);
    if (channel == -1) {
        return;
    }
    // The state is read from the row's switch through the channel and not from the sender, so any
    // widget registered for the row would do.
    const bool enable = statisticRows[channel].enableSwitch->isChecked();
    writeParameter({
        .write =
            [&](int id) {
                return sdkInstance()->SetStatisticSoftwareEnable(
                    id, static_cast<ZRQV_STATISTIC_CHANNEL>(channel),
                    enable ? ZRQV_STATE_ON : ZRQV_STATE_OFF);
            },
        .busy = true,
        .report = enable ? tr("设置统计通道软件使能成功", "switched on")
                         : tr("设置统计通道软件使能成功", "switched off"),
    });
}

void ZRQVMainWindow::onSetStatisticSoftwareReset() {
    const int channel = statisticChannelByWidget.value(sender(), -1);
    if (channel == -1) {
        return;
    }
    // A reset is a one-time action without a state on the page, so there is no edit to undo and no
    // detail line, only the result line.
    writeParameter({
        .write =
            [&](int id) {
                return sdkInstance()->SetStatisticSoftwareReset(
                    id, static_cast<ZRQV_STATISTIC_CHANNEL>(channel));
            },
        .busy = true,
        .report = tr("设置统计通道%1软件复位成功").arg(channel + 1),
    });
}

// ---- Whole device, MATH pair, firmware check ------------------------------------------------

void ZRQVMainWindow::onSetDeviceParam() {
    // No control holds a value for this step, so a refusal needs no undo and simply shows the
    // message. The lambda captures nothing because the id is all it uses.
    writeParameter({
        .write = [](int id) { return sdkInstance()->SetAllDeviceParam(id); },
        .busy = true,
        .report = tr("设置设备所有参数成功"),
    });
}

// Writes the sync ticks to both probes of the MATH pair. It does not use writeParameter, which
// addresses the current device alone. The program's own set-up is changed only when both probes
// already hold the ticks or all four writes were accepted.
void ZRQVMainWindow::onAntiInterferenceStateChanged() {
    const bool on = ui->m_pSbtnAntiInterference->isChecked();
    const auto tick = static_cast<quint8>(on ? 2 : 1);
    const int probe1 = acquisition->mathPair().probe1();
    const int probe2 = acquisition->mathPair().probe2();
    // What the page shows is the set-up the program keeps: an accepted switch, or the ticks the
    // probes hold already.
    const auto take = [this, on] {
        MathPair::SetUp setUp = acquisition->mathPair().setUp();
        setUp.antiInterference = on;
        acquisition->setMathSetUp(setUp);
    };
    ZRQVProtocolImpl* sdk = sdkInstance();
    // Both probes hold the ticks already (the switch shown again after a reload is no edit).
    const ZRQV_DeviceConfig held1 = sdk->GetDeviceConfig(probe1);
    const ZRQV_DeviceConfig held2 = sdk->GetDeviceConfig(probe2);
    // Switched on, the expected values are host tick 2 on both probes, local tick 2 on probe 1 and
    // 1 on probe 2; switched off, all four are 1. Only a full match skips the writes, and then
    // nothing is logged.
    if (held1.syncHostSampleTick == tick && held2.syncHostSampleTick == tick &&
        held2.syncLocalSampleTick == 1 && held1.syncLocalSampleTick == tick) {
        take();
        return;
    }
    // The steps run in the order listed and stop at the first refusal, so later ones are not sent
    // and take() is not reached. As the probes then do not hold the full set, the check above does
    // not skip the writes the next time the same state is chosen.
    for (const auto& step : std::initializer_list<std::function<int()>>{
             [&] { return sdk->SetSyncHostSampleTick(probe1, tick); },
             [&] { return sdk->SetSyncHostSampleTick(probe2, tick); },
             [&] { return sdk->SetSyncLocalSampleTick(probe2, 1); },
             [&] { return sdk->SetSyncLocalSampleTick(probe1, tick); },
         }) {
        const int result = step();
        if (result != ZRQV_SUCCESS) {
            ZRQVDeviceGuard::showRefusal(result);
            return;
        }
    }
    take();
    KVMessageSink::instance().logWithPrefix(on ? tr("抗干扰开启") : tr("抗干扰关闭"));
}

void ZRQVMainWindow::onFirmwareCheckStateChanged() {}
