// Batches of measured values from the sampling thread: the current controller's curves and
// readouts, the recorders, the statistics, and the data sub-windows of the measure page.
//
// Two paths, one per sampling mode. Single device: onReceiveData runs on the sampling thread,
// feeds the recorder, the interval statistics, the save table and the running index, then the
// frequency dialog while it refreshes, or else hands the batch by value to onShowCurve through
// the blocking queued signal singleDeviceDataReady, so the display paces the thread; only that
// hand-over may be skipped while a redraw is pending. Listed devices: onReceiveDeviceData hands
// each batch by value to onShowDeviceData on the GUI thread, which records it and finds the
// sub-windows that show the controller there, so a sub-window the operator closes is never
// called. The sampling thread waits for each batch to be taken while the GUI thread keeps up,
// and reads on while the GUI thread is held elsewhere (a search, a recording's stop, a busy
// machine): the controllers' rows wait in the window's queue then, never in the SDK, whose ring
// is cleared by the next output-on and overwritten when full.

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

#include "KVDataFileRecordWidget.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDataSubWindow.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVFreqDataDlg.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVSpinLock.h"
#include "ZRQVWarningInfoDlg.h"
#include "qcustomplot.h"
#include "ui_ZRQVMainWindow.h"

std::atomic<int> ZRQVMainWindow::droppedBatchCount{0};

namespace {

// Redraw requests skipped in a row while one is pending; the next one is drawn anyway.
constexpr int kMaxDroppedBatches = 10;
// How long a start waits for a stopped run to hand over its last batches.
constexpr int kStoppedRunWaitMs = 10000;
// Shortest time between two lines about one controller's missing samples.
constexpr int kSampleGapReportMs = 1000;
constexpr int kSampleNumberChannel = 1;
// How long the sampling thread waits for the GUI thread to take a listed device's batch while
// it keeps up; after that it reads on and waits again once the GUI thread has caught up.
constexpr auto kDeviceHandOverWait = std::chrono::milliseconds(200);
// Rows of listed devices waiting for the GUI thread beyond which the sampling thread waits for
// it all the same (about three seconds of eight controllers at the shortest interval).
constexpr quint64 kMaxDeviceRowsWaiting = 4000000;
// The longest of those waits; the loop then reads on.
constexpr auto kFullHandOverWait = std::chrono::seconds(10);
// How long the GUI thread takes handed-over batches in one go before it lets other events in.
constexpr int kTakeSliceMs = 20;

const QString kStartIcon = QStringLiteral(":/Resources/Icon/Start.png");
const QString kStopIcon = QStringLiteral(":/Resources/Icon/Stop.png");

QVector<double> columnOf(SampleTable& table, int channel) {
    const SampleTable::Column& values = table.column(0, channel);
    return QVector<double>(values.begin(), values.end());
}

}  // namespace

void ZRQVMainWindow::initLiveDataState() {
    registerDataBatchMetaType();
    registerDataInfoNodeMetaType();
    mathInputTable.setColumnCounts({2});
    mathSampleIndex = 0;
    {
        std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
        intervalStatistics.reset();
    }
    intervalStatisticsOn.store(false);
    sampleGapClock.start();
    sampleGapTimer.setInterval(kSampleGapReportMs);
    connect(&sampleGapTimer, &QTimer::timeout, this, &ZRQVMainWindow::reportSampleGaps);
    sampleGapTimer.start();
}

void ZRQVMainWindow::watchSampleNumbers(int deviceId, const SampleTable& batch) {
    const SampleTable::Group& columns = batch.groups().value(0);
    if (columns.size() <= kSampleNumberChannel || columns[kSampleNumberChannel].isEmpty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    sampleGapWatches[deviceId].add(columns[kSampleNumberChannel]);
}

void ZRQVMainWindow::reportSampleGaps() {
    QVector<QPair<int, quint64>> gaps;
    {
        std::lock_guard<std::mutex> guard(sampleGapMutex);
        const qint64 now = sampleGapClock.elapsed();
        for (auto it = sampleGapWatches.begin(); it != sampleGapWatches.end(); ++it) {
            const quint64 missing = it->takeReport(now, kSampleGapReportMs);
            if (missing > 0) {
                gaps.append({it.key(), missing});
            }
        }
    }
    for (const auto& gap : qAsConst(gaps)) {
        emit sendLog(tr("%1采样编号不连续：自上次提示以来缺失%2个采样")
                         .arg(deviceDisplayName(gap.first))
                         .arg(gap.second));
    }
}

void ZRQVMainWindow::restartSampleGapWatches() {
    std::lock_guard<std::mutex> guard(sampleGapMutex);
    for (SampleGapWatch& watch : sampleGapWatches) {
        watch.restart();
    }
}

void ZRQVMainWindow::initSingleSampleTable() {
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    resetSaveTable(singleSampleTable);
    singleSampleIndex.store(0);
}

void ZRQVMainWindow::resetSaveTable(ZRQVSaveTable& table) {
    // A table already laid out keeps its rings: a restarted acquisition allocates nothing.
    if (table.columnCount() == ZRQVDataBatch::kChannels) {
        table.clear();
    } else {
        table = ZRQVSaveTable(ZRQVDataBatch::kChannels, kSaveTableMaxRows);
    }
}

void ZRQVMainWindow::appendToSaveTable(ZRQVSaveTable& target, const SampleTable& batch) {
    if (target.columnCount() != ZRQVDataBatch::kChannels) {
        resetSaveTable(target);
    }
    const SampleTable::Group& columns = batch.groups().value(0);
    for (int channel = 0; channel < columns.size(); ++channel) {
        target.append(channel, columns[channel]);
    }
}

bool ZRQVMainWindow::isDevicePageShown() const {
    return ui->m_pStkWdMain->currentWidget() == ui->m_pStkWdSpectrumPage;
}

// ---- Single device ------------------------------------------------------------------------

void ZRQVMainWindow::onReceiveData(const QVector<ZRQV_DataNode>& data, int nread) {
    const int count = std::clamp(nread, 0, static_cast<int>(data.size()));
    // The display may skip a batch while a redraw is pending; what follows still sees it.
    bool skipDisplay = false;
    if (displayPending.load() && droppedBatchCount.load() < kMaxDroppedBatches) {
        droppedBatchCount.fetch_add(1);
        skipDisplay = true;
    } else {
        droppedBatchCount.store(0);
    }

    ZRQVDataBatch batch;
    batch.table = ZRQVDataBatch::tableOf(data.constData(), count);
    watchSampleNumbers(currentDevice()->currentDeviceId.load(), batch.table);
    const quint64 rows = batch.table.rowCount();
    const quint64 startIndex = singleSampleIndex.fetch_add(rows);
    batch.node = timeSpanOfColumn(columnOf(batch.table, 0));
    batch.node.startIndex = startIndex;

    if (ui->m_recordWidgetSingle->isRecording()) {
        ui->m_recordWidgetSingle->addData(batch.table, 0);
    }
    if (intervalStatisticsOn.load()) {
        const QVector<double> values = columnOf(batch.table, intervalStatisticsChannel.load());
        std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
        intervalStatistics.add(values);
    }
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        appendToSaveTable(singleSampleTable, batch.table);
    }
    // The frequency dialog is a display too: while it refreshes it takes the batches the curve
    // would draw, and what records the batch has had it already.
    if (freqDataDlg->isRefreshing()) {
        freqDataDlg->receiveData(columnOf(batch.table, 2), columnOf(batch.table, 0), batch.node);
        displayPending.store(false);
        return;
    }
    if (skipDisplay) {
        return;
    }

    {
        std::lock_guard<std::mutex> guard(pendingDisplayMutex);
        pendingDisplay.push_back(std::move(batch));
    }
    displayPending.store(true);
    if (QThread::currentThread() == thread()) {
        onShowCurve();
    } else {
        // Returns once onShowCurve has run on the GUI thread.
        emit singleDeviceDataReady();
    }
}

void ZRQVMainWindow::drawSingleDeviceBatch(ZRQVDataBatch& batch) {
    const double displayRange = ui->m_pSbxDisplayRange->value();
    const int displayCount = static_cast<int>(displayRange);
    const int keptCount = static_cast<int>(displayRange * 1.5);
    const auto key = static_cast<double>(batch.node.startIndex);
    const bool autoY = ui->m_pKbxAutoY->isChecked();

    if (ui->m_pStkWdGraph->currentIndex() != mathPageIndex) {
        QCustomPlot* plot = ui->m_pCpltData;
        const int selected = ui->m_pCbxDataType->currentIndex();
        for (int channel = 0; channel < channelValueBoxes.size(); ++channel) {
            ValueBox& entry = channelValueBoxes[channel];
            entry.latestValue = kNoLatestValue;
            const SampleTable::Column& values = batch.table.column(0, channel);
            if (values.isEmpty()) {
                continue;
            }
            entry.latestValue = values.last();
            if (channel >= 1 && channel - 1 == selected && selected < plot->graphCount()) {
                QCPGraph* graph = plot->graph(selected);
                appendGraphValues(graph, key, columnOf(batch.table, channel));
                trimGraph(graph, keptCount);
            }
        }
        if (autoY && selected >= 0 && selected < plot->graphCount()) {
            rescaleValueAxisRecent(plot, displayCount, selected, 1, 1.0);
        }
        setTimeAxisTicks(plot->xAxis, batch.node.startIndex, batch.node.lastTime,
                         batch.node.samplePeriod);
        plot->xAxis->setRange(key, displayRange, Qt::AlignRight);
        return;
    }

    if (!mathDeviceSelectDlg->isSyncMeasure() || !isDevicePageShown()) {
        return;
    }
    // Synchronous MATH measuring: probe 1 streams position 1, position 2 (probe 2's value)
    // and their combination as thickness.
    for (int k = 0; k < mathPlots.size() && k < mathValueBoxes.size(); ++k) {
        const int channel = 2 + k;
        mathValueBoxes[k].latestValue = kNoLatestValue;
        const SampleTable::Column& values = batch.table.column(0, channel);
        if (values.isEmpty()) {
            continue;
        }
        QCustomPlot* plot = mathPlots[k];
        QCPGraph* graph = plot->graph(0);
        appendGraphValues(graph, key, columnOf(batch.table, channel));
        trimGraph(graph, keptCount);
        if (autoY) {
            rescaleValueAxisRecent(plot, displayCount, 0, 1, 1.0);
        }
        setTimeAxisTicks(plot->xAxis, batch.node.startIndex, batch.node.lastTime,
                         batch.node.samplePeriod);
        plot->xAxis->setRange(key, displayCount, Qt::AlignRight);
        mathValueBoxes[k].latestValue = values.last();
    }
}

void ZRQVMainWindow::onShowCurve() {
    std::deque<ZRQVDataBatch> batches;
    {
        std::lock_guard<std::mutex> guard(pendingDisplayMutex);
        batches.swap(pendingDisplay);
    }
    for (ZRQVDataBatch& batch : batches) {
        drawSingleDeviceBatch(batch);
    }

    if (currentDevice()->mathMode != 0) {
        for (int k = 0; k < mathValueBoxes.size(); ++k) {
            const ValueBox& entry = mathValueBoxes[k];
            if (entry.latestValue != kNoLatestValue && entry.valueBox) {
                entry.valueBox->setValue(entry.latestValue);
            }
        }
        for (QCustomPlot* plot : qAsConst(mathPlots)) {
            clearPlotOrDefer(plot, 2);
            plot->replot(QCustomPlot::rpRefreshHint);
        }
    } else {
        setButtonIcon(ui->m_pBtnOpenWarningInfoDlg,
                      QStringLiteral(":/Resources/Icon/StopRecord.png"));
        for (int channel = 0; channel < channelValueBoxes.size(); ++channel) {
            const double value = channelValueBoxes[channel].latestValue;
            if (value != kNoLatestValue) {
                showLatestValue(channel, value);
            }
        }
        clearPlotOrDefer(ui->m_pCpltData, 2);
        ui->m_pCpltData->replot(QCustomPlot::rpRefreshHint);
    }
    ui->m_recordWidgetSingle->refreshRecordCount(0);
    displayPending.store(false);
}

// ---- Listed devices -----------------------------------------------------------------------

void ZRQVMainWindow::onReceiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data,
                                         int nread) {
    const int count = std::clamp(nread, 0, static_cast<int>(data.size()));
    ZRQVDataBatch batch;
    batch.deviceId = deviceId;
    batch.table = ZRQVDataBatch::tableOf(data.constData(), count);
    batch.node = timeSpanOfColumn(columnOf(batch.table, 0));
    if (QThread::currentThread() == thread()) {
        onShowDeviceData(std::move(batch));
        return;
    }
    const quint64 rows = batch.table.rowCount();
    std::unique_lock<std::mutex> lock(deviceHandOverMutex);
    const quint64 number = ++deviceBatchesSent;
    const bool keepingUp = deviceBatchesTaken + 1 == number;
    deviceRowsWaiting += rows;
    handedDeviceBatches.push_back(std::move(batch));
    const bool post = !deviceTakePosted;
    deviceTakePosted = true;
    lock.unlock();
    if (post) {
        QMetaObject::invokeMethod(
            this, [this] { takeHandedDeviceData(kTakeSliceMs); }, Qt::QueuedConnection);
    }
    lock.lock();
    // The display paces the thread while it keeps up. Held elsewhere, it would hold the thread
    // too, and the controllers' rows would pile up in the SDK's rings, which lose them.
    if (keepingUp) {
        deviceBatchTaken.wait_for(lock, kDeviceHandOverWait,
                                  [&] { return deviceBatchesTaken >= number; });
    }
    deviceBatchTaken.wait_for(lock, kFullHandOverWait,
                              [&] { return deviceRowsWaiting <= kMaxDeviceRowsWaiting; });
}

void ZRQVMainWindow::takeHandedDeviceData(int sliceMs) {
    QElapsedTimer running;
    running.start();
    for (;;) {
        ZRQVDataBatch batch;
        {
            std::lock_guard<std::mutex> guard(deviceHandOverMutex);
            if (handedDeviceBatches.empty()) {
                deviceTakePosted = false;
                return;
            }
            if (sliceMs >= 0 && running.elapsed() >= sliceMs) {
                // The rest after the events that came meanwhile (the posted flag stays set).
                QMetaObject::invokeMethod(
                    this, [this] { takeHandedDeviceData(kTakeSliceMs); }, Qt::QueuedConnection);
                return;
            }
            batch = std::move(handedDeviceBatches.front());
            handedDeviceBatches.pop_front();
        }
        const quint64 rows = batch.table.rowCount();
        onShowDeviceData(std::move(batch));
        {
            std::lock_guard<std::mutex> guard(deviceHandOverMutex);
            ++deviceBatchesTaken;
            deviceRowsWaiting -= rows;
        }
        deviceBatchTaken.notify_all();
    }
}

void ZRQVMainWindow::onShowDeviceData(ZRQVDataBatch batch) {
    watchSampleNumbers(batch.deviceId, batch.table);
    if (currentDevice()->mathMode != 0 && isDevicePageShown()) {
        combineMathBatch(batch);
        return;
    }

    const int deviceId = batch.deviceId;
    KVDataFileRecordWidget* recorder = ui->m_recordWidgetMulti;
    if (recorder->isRecording()) {
        recorder->addData(batch.table, deviceId);
        recorder->refreshRecordCount(ui->m_pCbxDeviceGroup->currentData(Qt::UserRole).toInt());
    }

    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        DeviceSampleEntry& entry = deviceSamples[deviceId];
        batch.node.startIndex = entry.sampleIndex;
        appendToSaveTable(entry.table, batch.table);
    }

    QList<ZRQVDataSubWindow*> windows;
    {
        ZRQVSpinLock lock(subWindowListLock);
        windows = subWindows;
    }
    for (ZRQVDataSubWindow* window : qAsConst(windows)) {
        const DataSelectNode source = window->dataSource();
        if (source.deviceId != deviceId || source.dataType < 0 ||
            source.dataType >= ZRQVDataBatch::kChannels) {
            continue;
        }
        window->onReceiveData(columnOf(batch.table, source.dataType), batch.node);
    }

    std::lock_guard<std::mutex> guard(saveTablesMutex);
    deviceSamples[deviceId].sampleIndex += static_cast<quint32>(batch.table.rowCount());
}

void ZRQVMainWindow::combineMathBatch(ZRQVDataBatch& batch) {
    const int deviceId = batch.deviceId;
    const double displayRange = ui->m_pSbxDisplayRange->value();
    const SampleTable::Column& positions = batch.table.column(0, 2);
    if (deviceId == mathDeviceSelectDlg->mathDevice2Id) {
        mathInputTable.append(0, 0, positions);
    } else if (deviceId == mathDeviceSelectDlg->mathDevice1Id) {
        mathInputTable.append(0, 1, positions);
    }
    mathInputTable.trimRows(static_cast<quint64>(displayRange));

    // out[0] probe 1, out[1] probe 2, out[2] the MATH result.
    QVector<double> out[3];
    SampleTable::Column& probe2 = mathInputTable.column(0, 0);
    SampleTable::Column& probe1 = mathInputTable.column(0, 1);
    while (!probe2.isEmpty() && !probe1.isEmpty()) {
        const double a = probe2.takeFirst();
        const double b = probe1.takeFirst();
        const double sign1 = ui->m_pCbxMathSign1->currentIndex() == 0 ? 1.0 : -1.0;
        const double sign2 = ui->m_pCbxMathSign2->currentIndex() == 0 ? 1.0 : -1.0;
        const double offset = ui->m_pDsbxThicknessOffset->value();
        out[2].append(sign1 * b + sign2 * a + offset);
        out[0].append(b);
        out[1].append(a);
    }

    if (!out[2].isEmpty()) {
        if (intervalStatisticsOn.load()) {
            std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
            intervalStatistics.add(out[2]);
        }
        const auto key = static_cast<double>(mathSampleIndex);
        for (int k = 0; k < mathPlots.size() && k < 3; ++k) {
            QCustomPlot* plot = mathPlots[k];
            QCPGraph* graph = plot->graph(0);
            appendGraphValues(graph, key, out[k]);
            // The labels count results here, not time.
            setTimeAxisTicks(plot->xAxis, mathSampleIndex, static_cast<double>(mathSampleIndex),
                             1.0);
            if (ui->m_pKbxAutoY->isChecked()) {
                rescaleValueAxis(plot, 0, 1, 1.0);
            }
            trimGraph(graph, static_cast<int>(displayRange * 1.5));
            plot->xAxis->setRange(key, displayRange, Qt::AlignRight);
            if (k < mathValueBoxes.size()) {
                mathValueBoxes[k].latestValue = out[k].last();
            }
        }
        mathSampleIndex += static_cast<quint64>(out[2].size());
    }

    displayPending.store(true);
    if (ui->m_recordWidgetSingle->isRecording() && !out[2].isEmpty()) {
        SampleTable results;
        results.setColumnCounts({3});
        for (int k = 0; k < 3; ++k) {
            results.append(0, k, SampleTable::Column(out[k].begin(), out[k].end()));
        }
        ui->m_recordWidgetSingle->addData(results, 0);
    }
    onShowCurve();
}

// ---- Switches -----------------------------------------------------------------------------

void ZRQVMainWindow::showAcquisitionState() {
    // One thread serves both modes, so both switches show whether it runs: either stops it.
    const bool running = sampleThrd->isSampling();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->m_pTbtnDataSample),
                                    static_cast<QAbstractButton*>(ui->m_pBtnDataAcq)}) {
        button->setText(running ? tr("停止刷新") : tr("刷新数据"));
        setButtonIcon(button, running ? kStopIcon : kStartIcon);
    }
    ui->m_pBtnOpenFreqDataDlg->setEnabled(running && sampleThrd->sampleMode() == 0);
}

void ZRQVMainWindow::stopAcquisition() {
    if (!sampleThrd->isSampling()) {
        return;
    }
    if (sampleThrd->sampleMode() == 1) {
        onSwitchDataAcquireState();
    } else {
        onSwitchDataSampleState();
    }
}

void ZRQVMainWindow::onSwitchDataSampleState() {
    if (ui->m_pStkWdGraph->currentIndex() == mathPageIndex &&
        !mathDeviceSelectDlg->isSyncMeasure()) {
        ui->m_pBtnDataAcq->click();
        showAcquisitionState();
        return;
    }

    ZRQVProtocolImpl* sdk = sdkInstance();
    const int id = currentDevice()->currentDeviceId.load();
    if (sampleThrd->isSampling() && sampleThrd->sampleMode() == 1) {
        // All devices stream: stopping only the current one would leave the others streaming
        // to a program that no longer reads them.
        stopAcquisition();
        return;
    }
    if (sampleThrd->isSampling()) {
        const ZRQV_ERRCODE result = sdk->SetDataOutputOff(id);
        if (result != ZRQV_SUCCESS) {
            emit sendLog(
                tr("%1停止数据输出失败：%2").arg(deviceDisplayName(id), errCodeToString(result)));
        }
        sdk->printData(id) = true;
        sampleThrd->stopSampling();
        showAcquisitionState();
        return;
    }

    if (id == -1) {
        showWarning(tr("请先选择设备"));
        return;
    }
    if (!sdk->isConnected(id)) {
        showWarning(tr("设备未连接"));
        return;
    }
    std::uint16_t mask = 0;
    const ZRQV_ERRCODE read = sdk->GetOutputDataSelection(id, &mask);
    if (read != ZRQV_SUCCESS) {
        // Without the selection the controller's state is unknown; "nothing selected" would be
        // a wrong reason.
        showWarning(errCodeToString(read));
        return;
    }
    if (mask == 0 || mask == 0x0001) {
        showWarning(tr("未选择任何输出数据"));
        return;
    }
    // A run told to stop may still be handing over the batches it read last; output-on clears
    // the SDK's rings, so that run ends first (events are processed meanwhile).
    sampleThrd->waitUntilStopped(kStoppedRunWaitMs);
    warningInfoDlg->resetWarningIndicators();
    sampleThrd->setSampleMode(0);
    const bool printing = sdk->printData(id).load();
    sdk->printData(id) = false;
    const ZRQV_ERRCODE started = sdk->SetDataOutputOn(id);
    // "Already streaming" is no reason to refuse: the thread then reads what streams anyway.
    if (started != ZRQV_SUCCESS && started != DATA_COLLECTING) {
        sdk->printData(id) = printing;
        showWarning(errCodeToString(started));
        return;
    }
    restartSampleGapWatches();
    sampleThrd->startSampling();
    displayPending.store(false);
    showAcquisitionState();
}

void ZRQVMainWindow::onSwitchDataAcquireState() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const QVector<int> ids = currentDevice()->deviceIds;
    if (sampleThrd->isSampling()) {
        for (const int id : ids) {
            if (id == -1) {
                continue;
            }
            sdk->printData(id) = false;
            const ZRQV_ERRCODE result = sdk->SetDataOutputOff(id);
            if (result != ZRQV_SUCCESS) {
                emit sendLog(tr("%1停止数据输出失败：%2")
                                 .arg(deviceDisplayName(id), errCodeToString(result)));
            }
        }
        sampleThrd->stopSampling();
        showAcquisitionState();
        return;
    }

    if (ids.isEmpty()) {
        showWarning(tr("无可采集数据设备"));
        return;
    }
    // As for a single device: the stopped run hands over what it read before the rings clear,
    // and what it read reaches the recorder and the tables before they start anew.
    sampleThrd->waitUntilStopped(kStoppedRunWaitMs);
    takeWaitingDeviceData();
    QVector<int> switchedOn;
    for (const int id : ids) {
        if (id == -1) {
            continue;
        }
        const bool printing = sdk->printData(id).load();
        sdk->printData(id) = false;
        const ZRQV_ERRCODE started = sdk->SetDataOutputOn(id);
        if (started == ZRQV_SUCCESS) {
            switchedOn.append(id);
        } else if (started != DATA_COLLECTING) {
            // A refused start leaves everything as it was: the controllers this start switched
            // on stop again.
            sdk->printData(id) = printing;
            for (const int on : qAsConst(switchedOn)) {
                sdk->SetDataOutputOff(on);
            }
            showWarning(
                QStringLiteral("%1: %2").arg(deviceDisplayName(id), errCodeToString(started)));
            return;
        }
    }
    // Only a start every controller accepted begins a new run: a refused one leaves the last
    // run's tables and indexes for saving.
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        for (const int id : ids) {
            if (id == -1) {
                continue;
            }
            DeviceSampleEntry& entry = deviceSamples[id];
            resetSaveTable(entry.table);
            entry.sampleIndex = 0;
        }
    }
    {
        ZRQVSpinLock lock(subWindowListLock);
        for (ZRQVDataSubWindow* window : qAsConst(subWindows)) {
            window->clearCurves();
        }
    }
    restartSampleGapWatches();
    sampleThrd->setSampleMode(1);
    sampleThrd->setSampleDeviceIds(ids);
    sampleThrd->startSampling();
    showAcquisitionState();
}

void ZRQVMainWindow::onSwitchIntervalStatisticState() {
    ZRQVProtocolImpl* sdk = sdkInstance();
    const int id = currentDevice()->currentDeviceId.load();
    if (id == -1) {
        showWarning(tr("请先选择设备"));
        return;
    }
    if (!sdk->isConnected(id)) {
        showWarning(tr("设备未连接"));
        return;
    }
    QToolButton* button = ui->m_pTbtnDatastatistics;
    if (intervalStatisticsOn.load()) {
        setButtonIcon(button, kStartIcon);
        intervalStatisticsOn.store(false);
        button->setText(tr("开始统计"));
        ui->m_pCbxDataType->setEnabled(true);
        StatisticsAccumulator seen;
        {
            std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
            seen = intervalStatistics;
            intervalStatistics.reset();
        }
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
    intervalStatisticsChannel.store(ui->m_pCbxDataType->currentIndex() + 1);
    intervalStatisticsOn.store(true);
}

void ZRQVMainWindow::onShowDataSaveState(int kind, int percent) {
    Q_UNUSED(kind);
    Q_UNUSED(percent);
}
