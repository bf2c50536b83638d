#include "AcquisitionRun.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdint>

#include "ControllerStateModel.h"
#include "KVDataFileRecorderGroup.h"
#include "SampleTable.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVFrameSampleThrd.h"
#include "ZRQVProtocolImpl.h"
#include "ZRQVSingleDataSampleThrd.h"
#include "ZRQVUtilities.h"

namespace {

constexpr int kPositionChannel = 2;

bool recordingOn(const AcquisitionRun::Recorder& recorder) {
    return recorder.files != nullptr && recorder.isRecording && recorder.isRecording();
}

// Queues the table on the recording's channel; neither the disk nor the GUI thread is waited for.
// The switch is asked again as one step with the queueing: a stop that fell after the first
// question would otherwise have queued its close ahead of the batch, which then reached no file.
template <class Table>
void feedRecorder(const AcquisitionRun::Recorder& recorder, const Table& table, int channel) {
    if (recorder.files->recordIfOn(recorder.isRecording, table, channel) && recorder.fed) {
        recorder.fed();
    }
}

}  // namespace

AcquisitionRun::AcquisitionRun(Wiring wiring, QObject* threadParent)
    : wiring(std::move(wiring)),
      dataSampling(std::make_unique<ZRQVSingleDataSampleThrd>(threadParent)),
      frameSampling(std::make_unique<ZRQVFrameSampleThrd>(threadParent)) {
    registerDataBatchMetaType();
    dataSampling->singleDeviceCallback = [this](int deviceId, const QVector<ZRQV_DataNode>& data,
                                                int count) {
        receiveSingleDeviceData(deviceId, data, count);
    };
    dataSampling->multiDeviceCallback = [this](int deviceId, const QVector<ZRQV_DataNode>& data,
                                               int count) {
        receiveDeviceData(deviceId, data, count);
    };
    resetSaveTable(singleSampleTable);
}

AcquisitionRun::~AcquisitionRun() {
    // The threads call into this run; they end (and are waited for) before it goes, however long
    // that takes, and call nothing of it afterwards.
    askThreadsToStop();
    while (!waitForThreads(kThreadStopWaitMs)) {
        qWarning("sampling threads still running at the acquisition run's end");
    }
    dataSampling->singleDeviceCallback = nullptr;
    dataSampling->multiDeviceCallback = nullptr;
}

// ---- Runs ---------------------------------------------------------------------------------

bool AcquisitionRun::isRunning() const {
    return dataSampling->isSampling();
}

AcquisitionRun::RunMode AcquisitionRun::runMode() const {
    return dataSampling->sampleMode() == 1 ? RunMode::ListedDevices : RunMode::SingleDevice;
}

AcquisitionRun::RunResult AcquisitionRun::switchOutputsOn(RunMode mode,
                                                          const QVector<int>& devices) {
    using Outcome = RunResult::Outcome;
    RunResult result;
    result.mode = mode;
    ZRQVProtocolImpl* sdk = sdkInstance();
    QVector<int> ids;
    for (const int id : devices) {
        if (id != -1) {
            ids.append(id);
        }
    }
    if (mode == RunMode::ListedDevices && devices.isEmpty()) {
        result.outcome = Outcome::NoDevices;
        return result;
    }
    if (mode == RunMode::SingleDevice) {
        result.deviceId = devices.value(0, -1);
        std::uint16_t mask = 0;
        result.code = sdk->GetOutputDataSelection(result.deviceId, &mask);
        if (result.code != ZRQV_SUCCESS) {
            // Without the selection the controller's state is unknown; "nothing selected" would
            // be a wrong reason.
            result.outcome = Outcome::SelectionUnread;
            return result;
        }
        if (mask == 0 || mask == 0x0001) {
            result.outcome = Outcome::NothingSelected;
            return result;
        }
        ids = {result.deviceId};
        result.deviceId = -1;
    }
    // A run told to stop may still be handing over the batches it read last; output-on clears
    // the SDK's rings, so that run ends first (events are processed meanwhile), and what it read
    // reaches the recorder and the tables before they start anew.
    dataSampling->waitUntilStopped(kThreadStopWaitMs);
    takeWaitingDeviceData();
    QVector<int> switchedOn;
    for (const int id : qAsConst(ids)) {
        const bool printing = sdk->printData(id).load();
        sdk->printData(id) = false;
        const ZRQV_ERRCODE started = sdk->SetDataOutputOn(id);
        if (started == ZRQV_SUCCESS) {
            switchedOn.append(id);
        } else if (started != DATA_COLLECTING) {
            // "Already streaming" is no reason to refuse: the thread reads what streams anyway.
            // A refusal leaves everything as it was: the controllers this start switched on stop
            // again, and the last run's tables and indexes stay for saving.
            sdk->printData(id) = printing;
            for (const int on : qAsConst(switchedOn)) {
                sdk->SetDataOutputOff(on);
            }
            result.outcome = Outcome::Refused;
            result.deviceId = id;
            result.code = started;
            return result;
        }
    }
    runDevices = ids;
    runsStarted += 1;
    if (mode == RunMode::ListedDevices) {
        startDeviceRun(devices);
    }
    return result;
}

void AcquisitionRun::startReading(RunMode mode, const QVector<int>& devices) {
    mathCombination.restart();
    dataSampling->setSampleMode(static_cast<int>(mode));
    if (mode == RunMode::ListedDevices) {
        dataSampling->setSampleDeviceIds(devices);
    }
    dataSampling->startSampling();
    displayPending.store(false);
}

AcquisitionRun::RunResult AcquisitionRun::stop(RunMode outputs) {
    RunResult result;
    result.mode = outputs;
    if (!dataSampling->isSampling()) {
        return result;
    }
    ZRQVProtocolImpl* sdk = sdkInstance();
    if (outputs == RunMode::ListedDevices) {
        // A run of listed devices stops the controllers it started, whatever the connection
        // list became meanwhile; the listed switch stops a single device's run with the list.
        const QVector<int> ids =
            runMode() == RunMode::ListedDevices ? runDevices : currentDevice()->deviceIds;
        for (const int id : ids) {
            if (id == -1) {
                continue;
            }
            sdk->printData(id) = false;
            noteOutputOff(result, id, sdk->SetDataOutputOff(id));
        }
    } else {
        // The single-device thread reads whichever device is current, so that is the one
        // streaming now.
        const int id = currentDevice()->currentDeviceId.load();
        noteOutputOff(result, id, sdk->SetDataOutputOff(id));
        sdk->printData(id) = true;
    }
    dataSampling->stopSampling();
    return result;
}

void AcquisitionRun::noteOutputOff(RunResult& result, int deviceId, ZRQV_ERRCODE code) const {
    // The SDK declines the output-off of a controller whose link ended (the operator unlinked
    // it, the heartbeat lost it, the port closed): no news, the log pane says that it is gone.
    // Nor is it news that a controller named silent does not answer: its silence, or the end of
    // its link, is told.
    if (code == ZRQV_SUCCESS || code == DEVICE_NOT_CONNECTED ||
        (code == TIMEOUT && wiring.silent(deviceId))) {
        return;
    }
    result.outputOffFailures.append({deviceId, code});
}

void AcquisitionRun::askThreadsToStop() {
    dataSampling->stopSampling();
    frameSampling->stopFrameSampling();
}

bool AcquisitionRun::waitForThreads(int timeoutMs) {
    // A sampling thread may wait a moment for the GUI thread to take its display entry, so the
    // waits keep processing events.
    const bool dataEnded = dataSampling->waitUntilStopped(timeoutMs);
    const bool frameEnded = frameSampling->waitUntilStopped(timeoutMs);
    return dataEnded && frameEnded;
}

void AcquisitionRun::startFrames() {
    frameSampling->startFrameSampling();
}

void AcquisitionRun::stopFrames() {
    frameSampling->stopFrameSampling();
}

bool AcquisitionRun::framesRunning() const {
    return frameSampling->isSampling();
}

// ---- Batches and save tables --------------------------------------------------------------

ZRQVDataBatch AcquisitionRun::makeBatch(int deviceId, const QVector<ZRQV_DataNode>& data,
                                        int count) const {
    ZRQVDataBatch batch;
    batch.deviceId = deviceId;
    batch.columns =
        ZRQVDataBatch::columnsOf(data.constData(), std::clamp(count, 0, int(data.size())));
    batch.node = timeSpanOfColumn(batch.column(0));
    return batch;
}

void AcquisitionRun::resetSaveTable(ZRQVSaveTable& table) {
    // A table already laid out keeps its layout and lets go of its values.
    if (table.columnCount() == ZRQVDataBatch::kChannels) {
        table.clear();
    } else {
        table = ZRQVSaveTable(ZRQVDataBatch::kChannels, kSaveTableMaxRows);
    }
}

void AcquisitionRun::appendToSaveTable(ZRQVSaveTable& target, const ZRQVDataBatch& batch) {
    if (target.columnCount() != ZRQVDataBatch::kChannels) {
        resetSaveTable(target);
    }
    for (int channel = 0; channel < ZRQVDataBatch::kChannels; ++channel) {
        target.append(channel, batch.column(channel));
    }
}

ZRQVSaveTable AcquisitionRun::singleDeviceTable() const {
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    return singleSampleTable;
}

QHash<int, ZRQVSaveTable> AcquisitionRun::deviceTables() const {
    QHash<int, ZRQVSaveTable> tables;
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    for (auto it = deviceSamples.cbegin(); it != deviceSamples.cend(); ++it) {
        tables.insert(it.key(), it->table);
    }
    return tables;
}

// ---- Single device ------------------------------------------------------------------------

void AcquisitionRun::startSingleDeviceRun() {
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        resetSaveTable(singleSampleTable);
    }
    singleSampleIndex.store(0);
    displayPending.store(false);
}

void AcquisitionRun::receiveSingleDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data,
                                             int count) {
    // The display may skip a batch while a redraw is pending; what follows still sees it.
    bool skipDisplay = false;
    if (displayPending.load() && droppedBatchCount.load() < kMaxDroppedBatches) {
        droppedBatchCount.fetch_add(1);
        skipDisplay = true;
    } else {
        droppedBatchCount.store(0);
    }

    ZRQVDataBatch batch = makeBatch(deviceId, data, count);
    wiring.batchRead(batch);
    batch.node.startIndex = singleSampleIndex.fetch_add(batch.rowCount());

    if (recordingOn(singleRecorder)) {
        feedRecorder(singleRecorder, batch.recordTable(), 0);
    }
    if (intervalStatisticsOn.load()) {
        addIntervalValues(batch.column(intervalStatisticsChannel.load()));
    }
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        singleSampleTable.setDeviceId(batch.deviceId);
        appendToSaveTable(singleSampleTable, batch);
    }
    // The frequency view is a display too: while it refreshes it takes the batches the curve
    // would draw, and what records the batch has had it already.
    if (frequencyRefreshing && frequencyRefreshing()) {
        wiring.frequencyBatchReady(batch);
        displayPending.store(false);
        noteFrequencyBatch(batch.deviceId, ControllerStateModel::channelsOf(batch));
        return;
    }
    const quint64 rows = batch.rowCount();
    if (skipDisplay) {
        display.countSkipped(rows);
        return;
    }
    // Pending from here: on the GUI thread the redraw runs (and clears it) inside the hand-over.
    displayPending.store(true);
    display.handOver(
        [this, batch = std::move(batch)] {
            wiring.batchShown(batch.deviceId, ControllerStateModel::channelsOf(batch));
            wiring.singleBatchReady(batch);
        },
        rows);
}

void AcquisitionRun::noteFrequencyBatch(int deviceId, quint16 channels) {
    // The frequency view draws through the display queue on its own terms; the model hears of
    // its batches through one queued call at a time, which takes the newest channels then.
    frequencyNoteDevice.store(deviceId);
    frequencyNoteChannels.store(channels);
    if (frequencyNotePending.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            frequencyNotePending.store(false);
            wiring.batchShown(frequencyNoteDevice.load(), frequencyNoteChannels.load());
        },
        Qt::QueuedConnection);
}

// ---- Listed devices -----------------------------------------------------------------------

void AcquisitionRun::receiveDeviceData(int deviceId, const QVector<ZRQV_DataNode>& data,
                                       int count) {
    handOverForDisplay(keepDeviceBatch(makeBatch(deviceId, data, count)));
}

AcquisitionRun::DisplayEntry AcquisitionRun::keepDeviceBatch(ZRQVDataBatch batch) {
    wiring.batchRead(batch);
    DisplayEntry entry;
    entry.deviceId = batch.deviceId;
    entry.channels = ControllerStateModel::channelsOf(batch);
    if (mathCombiningOn.load()) {
        auto results = std::make_shared<MathCombination::Results>(
            mathCombination.add(batch.deviceId, batch.column(kPositionChannel)));
        if (!results->isEmpty()) {
            addIntervalValues(results->values[2]);
            if (recordingOn(singleRecorder)) {
                feedRecorder(singleRecorder, results->recordTable(), 0);
            }
        }
        entry.rows = static_cast<quint64>(results->values[2].size());
        entry.math = std::move(results);
        return entry;
    }
    if (recordingOn(deviceRecorder)) {
        feedRecorder(deviceRecorder, batch.recordTable(), batch.deviceId);
    }
    entry.rows = batch.rowCount();
    {
        std::lock_guard<std::mutex> guard(saveTablesMutex);
        DeviceSampleEntry& kept = deviceSamples[batch.deviceId];
        batch.node.startIndex = kept.sampleIndex;
        appendToSaveTable(kept.table, batch);
        kept.sampleIndex += entry.rows;
    }
    entry.batch = std::move(batch);
    return entry;
}

void AcquisitionRun::handOverForDisplay(DisplayEntry entry) {
    const quint64 rows = entry.rows;
    display.handOver([this, entry = std::move(entry)] { showEntry(entry); }, rows);
}

void AcquisitionRun::showEntry(const DisplayEntry& entry) {
    wiring.batchShown(entry.deviceId, entry.channels);
    if (entry.math) {
        wiring.mathResultsReady(*entry.math);
    } else {
        wiring.deviceBatchReady(entry.batch);
    }
}

void AcquisitionRun::startDeviceRun(const QVector<int>& ids) {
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

void AcquisitionRun::clearDeviceTables() {
    std::lock_guard<std::mutex> guard(saveTablesMutex);
    for (DeviceSampleEntry& entry : deviceSamples) {
        entry.table.clear();
    }
}

// ---- Interval statistics ------------------------------------------------------------------

void AcquisitionRun::startIntervalStatistics(int channel) {
    {
        std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
        intervalStatistics.reset();
    }
    intervalStatisticsChannel.store(channel);
    intervalStatisticsOn.store(true);
}

StatisticsAccumulator AcquisitionRun::stopIntervalStatistics() {
    intervalStatisticsOn.store(false);
    std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
    StatisticsAccumulator seen = intervalStatistics;
    intervalStatistics.reset();
    return seen;
}

void AcquisitionRun::addIntervalValues(const QVector<double>& values) {
    if (!intervalStatisticsOn.load() || values.isEmpty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(intervalStatisticsMutex);
    intervalStatistics.add(values);
}
