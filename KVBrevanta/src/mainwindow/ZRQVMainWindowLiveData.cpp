// Batches of measured values on the window's side: the acquisition session (acquisition) turns
// the sampling thread's reads into shared batches and, on that thread, feeds what must see every
// batch (recorders, save tables, statistics, the MATH combination); this file draws the current
// controller's curves and readouts from them, hands the listed controllers' batches to the
// sub-windows, draws the MATH results, keeps the session's MATH settings in step with the page,
// and runs the acquisition and statistics switches.
//
// Single device: the session hands each batch it does not skip to the GUI thread through its
// display queue, which never holds the reading; singleBatchReady then draws it and redraws the
// plots. Listed devices: the session hands each batch (or the MATH results made of it) to the
// GUI thread the same way once it is recorded and kept, and the sub-window manager finds the
// sub-windows that show the controller then, so a sub-window the operator closes is never
// called.
//
// What the views show: each keeps the last values it got, with the controller (and channel) they
// came from, and shows them only while the session's controller-state model holds them live or
// held, the device page's only for the current controller; otherwise "NoData" and the plots'
// no-data note (NoDataNote). The log lines about a controller's state come from one place here,
// which listens to the model and the session.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QStackedWidget>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <utility>

#include "KVDataFileRecordWidget.h"
#include "KVMessageSink.h"
#include "KVTimeAxisTicker.h"
#include "NoDataNote.h"
#include "SwitchButton.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceGuard.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVWarningInfoDlg.h"
#include "qcustomplot.h"
#include "ui_ZRQVMainWindow.h"

namespace {

const QString kStartIcon = QStringLiteral(":/Resources/Icon/Start.png");
const QString kStopIcon = QStringLiteral(":/Resources/Icon/Stop.png");

}  // namespace

void ZRQVMainWindow::initLiveDataState() {
    registerDataInfoNodeMetaType();
    // The session feeds the record panels' files on the sampling thread; the panels note a full
    // file there and count rows on this thread.
    KVDataFileRecordWidget* single = ui->m_recordWidgetSingle;
    acquisition->run().setSingleDeviceRecorder({&single->recorders,
                                                [single] { return single->isRecording(); },
                                                [single] { single->noteFullFile(); }});
    KVDataFileRecordWidget* multi = ui->m_recordWidgetMulti;
    acquisition->run().setDeviceRecorder({&multi->recorders,
                                          [multi] { return multi->isRecording(); },
                                          [multi] { multi->noteFullFile(); }});
    // The recorded-row count is refreshed at most every 100 ms, not after every batch.
    recordCountTimer.setSingleShot(true);
    recordCountTimer.setInterval(100);
    connect(&recordCountTimer, &QTimer::timeout, this, [this] {
        ui->m_recordWidgetMulti->refreshRecordCount(
            ui->m_pCbxDeviceGroup->currentData(Qt::UserRole).toInt());
    });
    connect(acquisition.get(), &ZRQVAcquisitionSession::deviceBatchReady, this, [this] {
        if (ui->m_recordWidgetMulti->isRecording() && !recordCountTimer.isActive()) {
            recordCountTimer.start();
        }
    });
    // What the MATH combination reads of the page goes to the session whenever it changes.
    for (QStackedWidget* pages : {ui->m_pStkWdMain, ui->m_pStkWdGraph}) {
        connect(pages, &QStackedWidget::currentChanged, this,
                &ZRQVMainWindow::updateMathCombination);
    }
    for (QComboBox* sign : {ui->m_pCbxMathSign1, ui->m_pCbxMathSign2}) {
        connect(sign, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ZRQVMainWindow::updateMathCombination);
    }
    for (QDoubleSpinBox* box : {static_cast<QDoubleSpinBox*>(ui->m_pDsbxThicknessOffset),
                                static_cast<QDoubleSpinBox*>(ui->m_pSbxDisplayRange)}) {
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &ZRQVMainWindow::updateMathCombination);
    }
    connect(mathDeviceSelectDlg, &QDialog::accepted, this, &ZRQVMainWindow::updateMathCombination);
    connect(ui->m_pSbtnAntiInterference, &SwitchButton::stateChanged, this,
            &ZRQVMainWindow::updateMathCombination);
    updateMathCombination();
    connect(acquisition.get(), &ZRQVAcquisitionSession::mathResultsReady, this,
            &ZRQVMainWindow::drawMathResults);
    freqDataDlg->subscribe(*acquisition);
    subWindows.subscribe(*acquisition);
    connect(acquisition.get(), &ZRQVAcquisitionSession::singleBatchReady, this,
            [this](const ZRQVDataBatch& batch) {
                drawSingleDeviceBatch(batch);
                onShowCurve();
            });
    connect(acquisition.get(), &ZRQVAcquisitionSession::runStarting, this,
            [this](ZRQVAcquisitionSession::RunMode mode) {
                if (mode == ZRQVAcquisitionSession::RunMode::SingleDevice) {
                    warningInfoDlg->resetWarningIndicators();
                }
            });
    // A change of what the model holds of the controllers shown: the boxes and notes follow at
    // once, not with the next batch (none may come).
    connect(&states(), &ControllerStateModel::changed, this, [this](int deviceId) {
        const bool current = deviceId == currentDevice()->currentDeviceId.load();
        const bool probe =
            currentDevice()->mathMode != 0 && acquisition->mathPair().involves(deviceId);
        if (current || probe) {
            showReadoutsAndReplot();
        }
    });
    // The device page shows the chosen channel's curve, note and large display.
    connect(ui->m_pCbxDataType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ZRQVMainWindow::showReadoutsAndReplot);
    initControllerStateLog();
}

// ---- Log lines about controllers' state ---------------------------------------------------

void ZRQVMainWindow::initControllerStateLog() {
    connect(acquisition.get(), &ZRQVAcquisitionSession::samplesMissing, this,
            [this](int deviceId, quint64 missing) {
                logAbout(deviceId, tr("%1采样编号不连续：自上次提示以来缺失%2个采样")
                                       .arg(deviceDisplayName(deviceId))
                                       .arg(missing));
            });
    connect(acquisition.get(), &ZRQVAcquisitionSession::samplesStopped, this,
            [this](int deviceId, bool outputSwitchedOn) {
                const QString name = deviceDisplayName(deviceId);
                // The silence time the session judged by, from the same configuration.
                const QString seconds = SampleSilenceWatch::secondsText(
                    SampleSilenceWatch::silenceMs(sdkInstance()->GetDeviceConfig(deviceId)));
                // The program switched the output on again by itself: the operator hears of it.
                logAbout(
                    deviceId,
                    outputSwitchedOn
                        ? tr("%1已超过%2秒未送来采样数据，已重新打开其数据输出").arg(name, seconds)
                        : tr("%1已超过%2秒未送来采样数据").arg(name, seconds));
            });
    connect(acquisition.get(), &ZRQVAcquisitionSession::runEnded, this,
            [this](ZRQVAcquisitionSession::StopCause cause) { logRunEnded(cause); });
    connect(acquisition.get(), &ZRQVAcquisitionSession::linksChanged, this,
            &ZRQVMainWindow::onLinksChanged);
    connect(&states(), &ControllerStateModel::frameCheckJudged, this,
            &ZRQVMainWindow::logFrameCheck);
    // Measuring in sync, probe 2's value is probe 1's position 2: the model says when that
    // channel stopped coming while probe 1 streams on, and when it came again.
    connect(&states(), &ControllerStateModel::channelsStopped, this,
            [this](int deviceId, quint16 channels) { logMathProbe2(deviceId, channels, false); });
    connect(&states(), &ControllerStateModel::channelsBack, this,
            [this](int deviceId, quint16 channels) { logMathProbe2(deviceId, channels, true); });
    initControllerRecovery();
}

void ZRQVMainWindow::logAbout(int deviceId, const QString& text) {
    emit sendTaggedLog(text, false, deviceDisplayName(deviceId) + QLatin1Char('-'));
}

void ZRQVMainWindow::logRunEnded(ZRQVAcquisitionSession::StopCause cause) {
    using Cause = ZRQVAcquisitionSession::StopCause;
    const QString named = stopCauseDevice == -1 ? QString() : deviceDisplayName(stopCauseDevice);
    QString why;
    switch (cause) {
        case Cause::Operator:
            return;
        case Cause::CurrentChanged:
            why = named.isEmpty() ? tr("已无当前设备") : tr("当前设备已切换为%1").arg(named);
            break;
        case Cause::Unlinked:
            // Stopped before the operator's unlink, the link still holds; the heartbeat's loss
            // is the session's to tell.
            why = !states().isLinked(stopCauseDevice) &&
                          acquisition->links().whyEnded(stopCauseDevice) ==
                              ControllerLinks::EndCause::Heartbeat
                      ? tr("%1心跳连接断开").arg(named)
                      : tr("%1已断开连接").arg(named);
            break;
        case Cause::Search:
            why = tr("开始搜索设备");
            break;
        case Cause::PortChanged:
            why = tr("本地端口已关闭或更换");
            break;
        case Cause::PageChanged:
            why = tr("已离开数据刷新所在的页面");
            break;
    }
    // Ended with a link while the MATH page lost its pair: the page is left with the run.
    const bool leavesMathPage = cause == Cause::Unlinked && acquisition->mathPageLosesPair();
    const QString line = leavesMathPage
                             ? tr("数据刷新已停止（%1），已连接设备少于两台，已返回主界面").arg(why)
                             : tr("数据刷新已停止（%1），各视图不再显示数值").arg(why);
    if (stopCauseDevice != -1) {
        logAbout(stopCauseDevice, line);
    } else {
        emit sendLog(line);
    }
}

void ZRQVMainWindow::logFrameCheck(int deviceId, ControllerStateModel::FrameCheck check) {
    using Check = ControllerStateModel::FrameCheck;
    const QString name = deviceDisplayName(deviceId);
    if (check == Check::Unchecked) {
        logAbout(deviceId, tr("%1发送的数据帧不带校验码，收到的数据无法校验，按原样使用"
                              "；如需校验，请升级控制器固件")
                               .arg(name));
    } else if (check == Check::Failing) {
        // A damaged line and a changed firmware look alike here: the line names neither.
        logAbout(deviceId, tr("%1的数据帧连续校验失败，收到的数据帧被丢弃；请检查连接线路，"
                              "若仍失败，请断开后重新搜索并连接该设备")
                               .arg(name));
    } else if (check == Check::Checked) {
        logAbout(deviceId, tr("%1的数据帧校验已恢复正常").arg(name));
    }
}

void ZRQVMainWindow::logMathProbe2(int deviceId, quint16 channels, bool back) {
    constexpr int kProbe2Channel = 3;  // position 2: the host's position 1 by SYNC
    if (currentDevice()->mathMode == 0 || !mathDeviceSelectDlg->isSyncMeasure() ||
        deviceId != acquisition->mathPair().probe1() || (channels & (1u << kProbe2Channel)) == 0) {
        return;
    }
    const int probe2Id = acquisition->mathPair().probe2();
    const QString probe2 = deviceDisplayName(probe2Id);
    const QString probe1 = deviceDisplayName(deviceId);
    if (back) {
        logAbout(probe2Id, tr("探头2（%1）的数值已恢复送来").arg(probe2));
        return;
    }
    logAbout(probe2Id, tr("探头2（%1）的数值已停止送来：同步测厚时它经探头1（%2）送来。"
                          "请检查两个探头，然后停止刷新并重新刷新数据")
                           .arg(probe2, probe1));
}

// ---- What the views show --------------------------------------------------------------------

bool ZRQVMainWindow::showsChannelValue(int channel) const {
    if (channel < 0 || channel >= channelValueBoxes.size()) {
        return false;
    }
    const ValueBox& box = channelValueBoxes[channel];
    const int current = currentDevice()->currentDeviceId.load();
    // Live or held values are those of the run on or the last one: a value kept from an earlier
    // run is not what the model holds.
    return current != -1 && box.from.size() == 1 && box.from.first().first == current &&
           box.fromRun == acquisition->run().runNumber() &&
           acquisition->states().hasValue(current, box.from.first().second);
}

bool ZRQVMainWindow::showsMathValue(int index) const {
    if (index < 0 || index >= mathValueBoxes.size()) {
        return false;
    }
    const QVector<QPair<int, int>>& from = mathValueBoxes[index].from;
    const int probe1 = acquisition->mathPair().probe1();
    const int probe2 = acquisition->mathPair().probe2();
    // Values of the run on, or of the last one: a value kept from an earlier run is not what the
    // model holds.
    return !from.isEmpty() && mathValueBoxes[index].fromRun == acquisition->run().runNumber() &&
           std::all_of(from.begin(), from.end(), [&](const QPair<int, int>& source) {
               return (source.first == probe1 || source.first == probe2) &&
                      acquisition->states().hasValue(source.first, source.second);
           });
}

void ZRQVMainWindow::showReadouts() {
    if (currentDevice()->mathMode != 0) {
        for (int k = 0; k < mathValueBoxes.size(); ++k) {
            const bool shown = showsMathValue(k);
            if (shown) {
                NoDataNote::showValueOn(mathValueBoxes[k].valueBox, mathValueBoxes[k].latestValue);
            } else {
                NoDataNote::showOn(mathValueBoxes[k].valueBox);
            }
            if (k < mathPlots.size()) {
                NoDataNote::of(mathPlots[k])->setShown(!shown);
            }
        }
        showLargeDisplay();
        return;
    }
    for (int channel = 0; channel < channelValueBoxes.size(); ++channel) {
        if (showsChannelValue(channel)) {
            showLatestValue(channel, channelValueBoxes[channel].latestValue);
        } else {
            showNoValueOfChannel(channel);
        }
    }
    NoDataNote::of(ui->m_pCpltData)->setShown(!showsCurve());
    showLargeDisplay();
}

bool ZRQVMainWindow::showsCurve() const {
    // The curve shows the chosen channel (combo item k is channel k + 1).
    const int current = currentDevice()->currentDeviceId.load();
    const int chosen = ui->m_pCbxDataType->currentIndex() + 1;
    return current != -1 && curveValuesFrom == current && chosen >= 1 &&
           acquisition->states().hasValue(current, chosen);
}

void ZRQVMainWindow::showReadoutsAndReplot() {
    showReadouts();
    ui->m_pCpltData->replot(QCustomPlot::rpQueuedReplot);
    for (QCustomPlot* plot : qAsConst(mathPlots)) {
        plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void ZRQVMainWindow::initSingleSampleTable() {
    acquisition->run().startSingleDeviceRun();
}

bool ZRQVMainWindow::isDevicePageShown() const {
    return ui->m_pStkWdMain->currentWidget() == ui->m_pStkWdSpectrumPage;
}

// ---- Single device ------------------------------------------------------------------------

void ZRQVMainWindow::onReceiveData(const QVector<ZRQV_DataNode>& data, int nread) {
    acquisition->run().receiveSingleDeviceData(currentDevice()->currentDeviceId.load(), data,
                                               nread);
}

void ZRQVMainWindow::drawSingleDeviceBatch(const ZRQVDataBatch& batch) {
    // The last reads of a run that another current controller ended are that run's controller's:
    // they are recorded, and nothing of them is drawn under the new one.
    if (batch.deviceId != currentDevice()->currentDeviceId.load()) {
        return;
    }
    const double displayRange = ui->m_pSbxDisplayRange->value();
    const int displayCount = static_cast<int>(displayRange);
    const int keptCount = static_cast<int>(displayRange * 1.5);
    const auto key = static_cast<double>(batch.node.startIndex);
    const bool autoY = ui->m_pKbxAutoY->isChecked();
    const bool curvePage = ui->m_pStkWdGraph->currentIndex() != mathPageIndex;

    // The device page's table keeps the current controller's last values whichever page draws
    // them, so what it holds after the run is the run's last sample, never an older one.
    QCustomPlot* plot = ui->m_pCpltData;
    const int selected = ui->m_pCbxDataType->currentIndex();
    for (int channel = 0; channel < channelValueBoxes.size(); ++channel) {
        ValueBox& entry = channelValueBoxes[channel];
        const QVector<double>& values = batch.column(channel);
        // A channel the batch lacks keeps its last value; the model says whether it still
        // comes.
        if (values.isEmpty()) {
            continue;
        }
        entry.latestValue = values.last();
        entry.from = {{batch.deviceId, channel}};
        entry.fromRun = acquisition->run().runNumber();
        if (curvePage && channel >= 1 && channel - 1 == selected && selected < plot->graphCount()) {
            QCPGraph* graph = plot->graph(selected);
            appendGraphValues(graph, key, values);
            trimGraph(graph, keptCount);
            curveValuesFrom = batch.deviceId;
        }
    }
    if (curvePage) {
        if (autoY && selected >= 0 && selected < plot->graphCount()) {
            rescaleValueAxisRecent(plot, displayCount, selected, 1, 1.0);
        }
        plot->xAxis->setRange(key, displayRange, Qt::AlignRight);
        KVTimeAxisTicker::labelBatchAndTitle(plot->xAxis, KVTimeAxisTicker::timesOf(batch), {});
        return;
    }

    if (!mathDeviceSelectDlg->isSyncMeasure() || !isDevicePageShown()) {
        return;
    }
    // Synchronous MATH measuring: probe 1 streams position 1, position 2 (probe 2's value)
    // and their combination as thickness.
    const KVTimeAxisTicker::BatchTimes times = KVTimeAxisTicker::timesOf(batch);
    for (int k = 0; k < mathPlots.size() && k < mathValueBoxes.size(); ++k) {
        const int channel = 2 + k;
        const QVector<double>& values = batch.column(channel);
        QCustomPlot* mathPlot = mathPlots[k];
        if (!values.isEmpty()) {
            mathValueBoxes[k].latestValue = values.last();
            mathValueBoxes[k].from = {{batch.deviceId, channel}};
            mathValueBoxes[k].fromRun = acquisition->run().runNumber();
            QCPGraph* graph = mathPlot->graph(0);
            appendGraphValues(graph, key, values);
            trimGraph(graph, keptCount);
            if (autoY) {
                rescaleValueAxisRecent(mathPlot, displayCount, 0, 1, 1.0);
            }
        }
        // The axis runs on with the samples that came, with or without this channel: a curve
        // that stopped slides away under the times of the samples that came without it.
        mathPlot->xAxis->setRange(key, displayCount, Qt::AlignRight);
        KVTimeAxisTicker::labelBatchAndTitle(mathPlot->xAxis, times, {});
    }
}

void ZRQVMainWindow::onShowCurve() {
    if (currentDevice()->mathMode != 0) {
        showReadouts();
        for (QCustomPlot* plot : qAsConst(mathPlots)) {
            clearPlotOrDefer(plot, 2);
            plot->replot(QCustomPlot::rpRefreshHint);
        }
    } else {
        setButtonIcon(ui->m_pBtnOpenWarningInfoDlg,
                      QStringLiteral(":/Resources/Icon/StopRecord.png"));
        showReadouts();
        clearPlotOrDefer(ui->m_pCpltData, 2);
        ui->m_pCpltData->replot(QCustomPlot::rpRefreshHint);
    }
    ui->m_recordWidgetSingle->refreshRecordCount(0);
    acquisition->run().setRedrawPending(false);
}

// ---- Listed devices -----------------------------------------------------------------------

void ZRQVMainWindow::onReceiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data,
                                         int nread) {
    acquisition->run().receiveDeviceData(deviceId, data, nread);
}

void ZRQVMainWindow::updateMathCombination() {
    MathCombination::Settings settings;
    settings.probe1Id = acquisition->mathPair().probe1();
    settings.probe2Id = acquisition->mathPair().probe2();
    // The one set-up the page shows and probe 1 accepted, not a value still being typed.
    const MathPair::SetUp& setUp = acquisition->mathPair().setUp();
    settings.sign1 = setUp.sign1 == 0 ? 1.0 : -1.0;
    settings.sign2 = setUp.sign2 == 0 ? 1.0 : -1.0;
    settings.offset = setUp.offset;
    settings.displayRange = static_cast<quint64>(ui->m_pSbxDisplayRange->value());
    acquisition->run().setMathSettings(settings);
    const bool mathPageShown =
        ui->m_pStkWdGraph->currentIndex() == mathPageIndex && isDevicePageShown();
    acquisition->run().setMathCombining(mathPageShown);
}

void ZRQVMainWindow::drawMathResults(const MathCombination::Results& results) {
    if (!results.isEmpty()) {
        const double displayRange = ui->m_pSbxDisplayRange->value();
        const quint64 index = results.startIndex;
        const auto key = static_cast<double>(index);
        for (int k = 0; k < mathPlots.size() && k < 3; ++k) {
            QCustomPlot* plot = mathPlots[k];
            QCPGraph* graph = plot->graph(0);
            const QVector<double>& values = results.values[static_cast<std::size_t>(k)];
            appendGraphValues(graph, key, values);
            if (ui->m_pKbxAutoY->isChecked()) {
                rescaleValueAxis(plot, 0, 1, 1.0);
            }
            trimGraph(graph, static_cast<int>(displayRange * 1.5));
            plot->xAxis->setRange(key, displayRange, Qt::AlignRight);
            // The labels count results here: a result pairs two controllers' samples and has
            // no time of its own.
            KVTimeAxisTicker::BatchTimes counted;
            counted.firstKey = index;
            counted.rows = static_cast<quint64>(values.size());
            KVTimeAxisTicker::labelBatchAndTitle(plot->xAxis, counted, {});
            if (k < mathValueBoxes.size()) {
                mathValueBoxes[k].latestValue = values.last();
                // Each of the three values is one of a pair: it moves on only while both
                // probes' positions come.
                constexpr int kPositionChannel = 2;
                mathValueBoxes[k].from = {{acquisition->mathPair().probe1(), kPositionChannel},
                                          {acquisition->mathPair().probe2(), kPositionChannel}};
                mathValueBoxes[k].fromRun = acquisition->run().runNumber();
            }
        }
    }
    onShowCurve();
}

// ---- Switches -----------------------------------------------------------------------------

void ZRQVMainWindow::showAcquisitionState() {
    // One run at a time, so both switches show whether it is on: either stops it.
    const bool running = acquisition->isRunning();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->m_pTbtnDataSample),
                                    static_cast<QAbstractButton*>(ui->m_pBtnDataAcq)}) {
        button->setText(running ? tr("停止刷新") : tr("刷新数据"));
        setButtonIcon(button, running ? kStopIcon : kStartIcon);
    }
    ui->m_pBtnOpenFreqDataDlg->setEnabled(
        running && acquisition->run().runMode() == ZRQVAcquisitionSession::RunMode::SingleDevice);
}

void ZRQVMainWindow::stopAcquisition(ZRQVAcquisitionSession::StopCause cause, int causeDevice) {
    if (!acquisition->isRunning()) {
        return;
    }
    stopCauseDevice = causeDevice;
    showRunResult(acquisition->stop(acquisition->run().runMode(), cause));
    stopCauseDevice = -1;
}

void ZRQVMainWindow::stopForPageChange(QWidget* nextPage) {
    logPageAhead = nextPage;
    stopAcquisition(ZRQVAcquisitionSession::StopCause::PageChanged);
    logPageAhead = nullptr;
}

void ZRQVMainWindow::onSwitchDataSampleState() {
    // A pair with a probe no longer linked cannot compute MATH: no run starts without a word.
    if (ui->m_pStkWdGraph->currentIndex() == mathPageIndex && !acquisition->isRunning() &&
        !acquisition->mathPairLinked()) {
        const MathPair& pair = acquisition->mathPair();
        const int unlinked = states().isLinked(pair.probe1()) ? pair.probe2() : pair.probe1();
        logMathProbeUnlinked(unlinked);
        showAcquisitionState();
        return;
    }
    if (ui->m_pStkWdGraph->currentIndex() == mathPageIndex &&
        !mathDeviceSelectDlg->isSyncMeasure()) {
        ui->m_pBtnDataAcq->click();
        showAcquisitionState();
        return;
    }
    if (acquisition->isRunning()) {
        // While all devices stream, stopping only the current one would leave the others
        // streaming to a program that no longer reads them.
        stopAcquisition();
        return;
    }
    const int id = connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow);
    if (id == -1) {
        return;
    }
    if (ui->m_pStkWdGraph->currentIndex() == mathPageIndex) {
        startMathPageRun(id);
        return;
    }
    showRunResult(acquisition->start(ZRQVAcquisitionSession::RunMode::SingleDevice, {id}));
}

void ZRQVMainWindow::onSwitchDataAcquireState() {
    if (acquisition->isRunning()) {
        // Whatever runs, this switch stops every listed controller's output.
        showRunResult(acquisition->stop(ZRQVAcquisitionSession::RunMode::ListedDevices));
        return;
    }
    showRunResult(acquisition->start(ZRQVAcquisitionSession::RunMode::ListedDevices,
                                     currentDevice()->deviceIds));
}

void ZRQVMainWindow::showRunResult(const ZRQVAcquisitionSession::RunResult& result) {
    using Outcome = ZRQVAcquisitionSession::RunResult::Outcome;
    for (const auto& failure : result.outputOffFailures) {
        logAbout(failure.first,
                 tr("%1停止数据输出失败：%2")
                     .arg(deviceDisplayName(failure.first), errCodeToString(failure.second)));
    }
    switch (result.outcome) {
        case Outcome::Done:
            break;
        case Outcome::NoDevices:
            showWarning(tr("无可采集数据设备"));
            break;
        case Outcome::SelectionUnread:
            showWarning(errCodeToString(result.code));
            break;
        case Outcome::NothingSelected:
            showWarning(tr("未选择任何输出数据"));
            break;
        case Outcome::Refused:
            showWarning(result.mode == ZRQVAcquisitionSession::RunMode::ListedDevices
                            ? QStringLiteral("%1: %2").arg(deviceDisplayName(result.deviceId),
                                                           errCodeToString(result.code))
                            : errCodeToString(result.code));
            break;
    }
    showAcquisitionState();
}

void ZRQVMainWindow::onSwitchIntervalStatisticState() {
    if (connectedCurrentDevice(ZRQVDeviceGuard::Wording::MainWindow) == -1) {
        return;
    }
    QToolButton* button = ui->m_pTbtnDatastatistics;
    if (acquisition->run().intervalStatisticsRunning()) {
        setButtonIcon(button, kStartIcon);
        const StatisticsAccumulator seen = acquisition->run().stopIntervalStatistics();
        button->setText(tr("开始统计"));
        ui->m_pCbxDataType->setEnabled(true);
        const double mean = seen.count == 0 ? 0.0 : seen.sum / static_cast<double>(seen.count);
        QMessageBox::about(this, tr("统计"),
                           tr("当前统计数据:<br>最大值为%1<br>最小值为%2<br>峰峰值为%3<br>"
                              "平均值为%4<br>数据量为%5")
                               .arg(seen.maximum)
                               .arg(seen.minimum)
                               .arg(seen.maximum - seen.minimum)
                               .arg(mean)
                               .arg(seen.count));
        return;
    }
    setButtonIcon(button, kStopIcon);
    button->setText(tr("停止统计"));
    ui->m_pCbxDataType->setEnabled(false);
    // The combo stays disabled while the statistics run, so its channel is fixed until then.
    acquisition->run().startIntervalStatistics(ui->m_pCbxDataType->currentIndex() + 1);
}

void ZRQVMainWindow::onShowDataSaveState(int kind, int percent) {
    Q_UNUSED(kind);
    Q_UNUSED(percent);
}
