#include "KVDataFileRecordWidget.h"

#include <QDateTime>
#include <QIcon>
#include <QTimer>

#include <limits>
#include <memory>

#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "KVMessageSink.h"
#include "ui_KVDataFileRecordWidget.h"

namespace {

constexpr int kMaxRefreshRetries = 10;
constexpr int kRefreshRetryMs = 500;

}  // namespace

KVDataFileRecordWidget::KVDataFileRecordWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::KVDataFileRecordWidgetClass>()) {
    ui->setupUi(this);
    ui->m_pSbxCounter->setMaximum(ui->m_pSbxRecordRange->maximum());
    connect(ui->m_pBtnRecord, &QToolButton::clicked, this,
            &KVDataFileRecordWidget::onSwitchRecordState);
    connect(ui->m_pBtnSelectRecordPath, &QToolButton::clicked, this,
            &KVDataFileRecordWidget::onSelectRecordPath);
}

// The files close while the widget is still whole: a failure found at the close is handed to
// this widget.
KVDataFileRecordWidget::~KVDataFileRecordWidget() {
    recorders.clear();
    m_stops.clear();
}

void KVDataFileRecordWidget::setRecordCallbacks(std::function<void()> beforeStart,
                                                std::function<void()> afterStop) {
    m_beforeStart = std::move(beforeStart);
    m_afterStop = std::move(afterStop);
}

void KVDataFileRecordWidget::onSwitchRecordState() {
    if (isRecording()) {
        stopRecording();
    } else if (startRecording()) {
        m_recording.store(true, std::memory_order_release);
    }
}

bool KVDataFileRecordWidget::startRecording() {
    handOverClosingFiles();
    if (m_beforeStart) {
        m_beforeStart();
    }
    const auto maxRows = static_cast<std::uint64_t>(ui->m_pSbxRecordRange->value());
    {
        const std::lock_guard lock(m_tagLock);
        m_tags.clear();
        for (const int channel : recorders.channels()) {
            m_tags[channel] = m_tagOf ? m_tagOf(channel) : QString();
        }
    }
    for (const int channel : recorders.channels()) {
        recorders[channel].setMaxRows(maxRows);
        // The worker that finds the failure hands it to the GUI thread; only that file stops.
        recorders[channel].setFailureHandler(
            [this, tag = m_tags.at(channel)](const std::string& path, int error,
                                             std::uint64_t rows) {
                const QString text = KVFileWriteFailure::recordingText(
                    QString::fromLocal8Bit(path.c_str()), KVFileWriteFailure::reason(error),
                    static_cast<qint64>(rows));
                QMetaObject::invokeMethod(
                    this, [this, text, tag] { KVFileWriteFailure::report(this, text, tag); },
                    Qt::QueuedConnection);
            });
    }
    recorders.createThreadPool();
    m_limitNoted.store(false);

    ui->m_pSbxRecordRange->setEnabled(false);
    ui->m_pSbxCounter->setValue(0);
    ui->m_pBtnRecord->setText(tr("停止记录"));
    ui->m_pBtnRecord->setIcon(QIcon(QStringLiteral(":/Resources/Icon/Record.png")));

    const QString folder = KVFilePathReserve::instance().getPath(objectName());
    // One time stamp for every channel of this start.
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    int opened = 0;
    for (const int channel : recorders.channels()) {
        kvc::KVDataFileRecorder& recorder = recorders[channel];
        const QString name = QString::fromLocal8Bit(recorder.name().c_str());
        const QString path = QStringLiteral("%1/%2-%3.csv").arg(folder, name, stamp);
        if (recorder.open(path.toLocal8Bit().toStdString())) {
            ++opened;
            // The recorder may have had to pick a numbered name beside an existing file.
            logChannel(channel,
                       tr("开始向%1记录数据").arg(QString::fromLocal8Bit(recorder.path().c_str())));
            const std::string header = recorder.header() + "\n";
            recorder.writeRaw(header.data(), header.size());
        } else {
            const QString text = tr("打开文件%1失败").arg(path);
            const int error = recorder.openError();
            if (error == 0) {
                logChannel(channel, text, true);
                KVFileWriteFailure::showBox(this, text);
            } else {
                // The log file keeps the reason the box gives, on the line's one line.
                const QString reason = KVFileWriteFailure::reason(error);
                logChannel(channel, tr("打开文件%1失败：%2").arg(path, reason), true);
                KVFileWriteFailure::showBox(this, QStringLiteral("%1\n%2").arg(text, reason));
            }
        }
    }
    if (opened == 0 && !recorders.channels().empty()) {
        // Not one file to write to: a button saying "停止记录" over a count that stays 0 would
        // tell the operator something records. Back to the start state, as after a stop.
        stopRecording();
        return false;
    }
    return true;
}

void KVDataFileRecordWidget::stopRecording() {
    if (m_closingStop != 0) {
        return;
    }
    // Batches from now on are not queued; those already queued are written before the close,
    // and a feeder that found the recording on still queues its batch before the close (the
    // group's closeAll waits for it).
    m_recording.store(false, std::memory_order_release);
    ui->m_pBtnRecord->setIcon(QIcon(QStringLiteral(":/Resources/Icon/StopRecord.png")));
    ui->m_pBtnRecord->setText(tr("开始记录"));
    ui->m_pSbxRecordRange->setEnabled(true);

    // The backlog is the workers' to write: waiting for it here would freeze the window for as
    // long as the disk needs.
    auto closed = std::make_shared<std::promise<void>>();
    const unsigned stop = ++m_stopNumber;
    m_stops[stop].filesClosed = closed->get_future().share();
    m_closingStop = stop;
    recorders.closeAll([this, closed, stop] {
        closed->set_value();
        QMetaObject::invokeMethod(
            this, [this, stop] { finishStop(stop); }, Qt::QueuedConnection);
    });
}

void KVDataFileRecordWidget::handOverClosingFiles() {
    if (m_closingStop == 0) {
        return;
    }
    PendingStop& pending = m_stops.at(m_closingStop);
    m_closingStop = 0;
    // Nothing is queued on the recorders any more (the recording is off), so their tasks are
    // all ahead of the closes and go with them.
    pending.files = recorders.handOver();
    {
        const std::lock_guard lock(m_tagLock);
        pending.tags = m_tags;
    }
    pending.limitNoted = m_limitNoted.load();
    // The callbacks pair up (the single panel locks the data selection while it records): the
    // stop's callback runs before the new start's, not in the middle of the new recording.
    pending.afterStopRun = true;
    if (m_afterStop) {
        m_afterStop();
    }
}

void KVDataFileRecordWidget::waitUntilStopped() {
    while (!m_stops.empty()) {
        finishStop(m_stops.begin()->first);
    }
}

void KVDataFileRecordWidget::finishStop(unsigned stop) {
    // Taken out first: the callback below may itself finish the stops still under way.
    auto node = m_stops.extract(stop);
    if (node.empty()) {
        return;
    }
    PendingStop& pending = node.mapped();
    pending.filesClosed.wait();
    const bool ownFiles = !pending.files;
    if (ownFiles) {
        m_closingStop = 0;
    }
    kvc::KVDataFileRecorderGroup& files = ownFiles ? recorders : *pending.files;
    // Every file is closed, so the workers run at most a batch that came during the stop and
    // writes nothing: the join is short.
    if (const auto pool = files.threadPool()) {
        pool->shutdown();
    }
    for (const int channel : files.channels()) {
        files[channel].setPending(0);
    }
    if (!pending.afterStopRun && m_afterStop) {
        m_afterStop();
    }
    std::map<int, QString> tags;
    if (ownFiles) {
        const std::lock_guard lock(m_tagLock);
        tags = m_tags;
    } else {
        tags = pending.tags;
    }
    if (files.contains(0)) {
        // The backlog may have filled the file after the last batch was handed over.
        const kvc::KVDataFileRecorder& first = files[0];
        // A file that did not open in this recording says nothing about a limit.
        const bool full = !first.path().empty() && first.writeError() == 0 &&
                          (first.status() == kvc::KVDataFileRecorder::CutAtLimit ||
                           first.rowsWritten() >= first.maxRows());
        const bool noted = ownFiles ? m_limitNoted.exchange(true) : pending.limitNoted;
        if (full && !noted) {
            logChannel(tags, 0, tr("达到最大存储点数，不再记录"), false);
        }
    }
    for (const int channel : files.channels()) {
        const kvc::KVDataFileRecorder& recorder = files[channel];
        // A file that did not open, or that failed and was reported then, is not saved.
        if (recorder.path().empty() || recorder.writeError() != 0) {
            continue;
        }
        logChannel(tags, channel,
                   tr("保存数据到:%1").arg(QString::fromLocal8Bit(recorder.path().c_str())), false);
    }
    refreshRecordCount(m_shownChannel.load(std::memory_order_acquire));
    emit sigStopFinished();
}

bool KVDataFileRecordWidget::addData(const SampleTable& table, int channel) {
    if (!recorders.recordIfOn([this] { return isRecording(); }, table, channel)) {
        return false;
    }
    noteFullFile();
    return true;
}

bool KVDataFileRecordWidget::addData(const SampleVectorTable& table, int channel) {
    if (!recorders.recordIfOn([this] { return isRecording(); }, table, channel)) {
        return false;
    }
    noteFullFile();
    return true;
}

void KVDataFileRecordWidget::noteFullFile() {
    // The state is read without waiting for the batch just queued: the batch that filled the
    // file may show only after the next one was written, whose status says nothing was
    // written. A full file is therefore noted by its row count too, once per recording.
    bool full = false;
    recorders.visit(0, [&full](const kvc::KVDataFileRecorder& first) {
        full = first.status() == kvc::KVDataFileRecorder::CutAtLimit ||
               (first.isOpen() && first.rowsWritten() >= first.maxRows());
    });
    if (full && !m_limitNoted.exchange(true)) {
        logChannel(0, tr("达到最大存储点数，不再记录"));
    }
}

void KVDataFileRecordWidget::logChannel(int channel, const QString& text, bool warning) const {
    std::map<int, QString> tags;
    {
        const std::lock_guard lock(m_tagLock);
        const auto found = m_tags.find(channel);
        if (found != m_tags.end()) {
            tags.emplace(channel, found->second);
        }
    }
    logChannel(tags, channel, text, warning);
}

void KVDataFileRecordWidget::logChannel(const std::map<int, QString>& tags, int channel,
                                        const QString& text, bool warning) const {
    const auto found = tags.find(channel);
    KVMessageSink::instance().log(
        text, warning ? KVMessageSink::Level::Warning : KVMessageSink::Level::Info,
        found != tags.end() ? found->second : QString());
}

void KVDataFileRecordWidget::refreshRecordCount(int channel) {
    m_shownChannel.store(channel, std::memory_order_release);
    bool exists = false;
    std::uint64_t rows = 0;
    int pending = 0;
    // Read under the group's lock: this may run on the data thread while a start on the GUI
    // thread hands the stopped recorders over.
    recorders.visit(channel, [&](const kvc::KVDataFileRecorder& recorder) {
        exists = true;
        rows = recorder.rowsWritten();
        pending = recorder.pending();
    });
    const auto shown =
        static_cast<int>(std::min<std::uint64_t>(rows, std::numeric_limits<int>::max()));
    emit ui->m_pSbxCounter->sigSetValue(shown);

    if (exists && pending > 0) {
        // Test and raise in one step: the data thread and the GUI thread both get here.
        int retries = m_retryCount.load(std::memory_order_acquire);
        while (
            retries < kMaxRefreshRetries &&
            !m_retryCount.compare_exchange_weak(retries, retries + 1, std::memory_order_acq_rel)) {
        }
        if (retries < kMaxRefreshRetries) {
            // The timer must start on this widget's thread: a thread without an event loop
            // (the data thread) cannot run one.
            QMetaObject::invokeMethod(this, [this, channel] {
                QTimer::singleShot(kRefreshRetryMs, this,
                                   [this, channel] { refreshRecordCount(channel); });
            });
            return;
        }
    }
    m_retryCount.store(0, std::memory_order_release);
}

void KVDataFileRecordWidget::onSelectRecordPath() {
    const QString key = objectName();
    const QString caption = tr("选择存储路径");
    const QString folder = KVFilePathReserve::instance().chooseFolder(this, caption, key);
    if (folder.isEmpty()) {
        return;
    }
    KVMessageSink::instance().log(tr("更改保存路径为:%1").arg(folder));
}
