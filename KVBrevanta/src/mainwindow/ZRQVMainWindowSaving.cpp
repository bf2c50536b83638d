// Data files and plot images of the main window, and the recorders' channel headers.
//
// A CSV save copies its table and header on the GUI thread, under the lock the live-data handlers
// fill the tables under, and writes the copy on a thread of its own, so neither the window nor
// the sampling thread waits for the disk, and the file holds exactly the rows of the moment the
// operator asked. The save threads report progress to a progress dialog; the window waits for
// the ones still writing before it goes.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include "KVDataFileRecordWidget.h"
#include "KVFileHelpers.h"
#include "KVFilePathReserve.h"
#include "KVFileWriteFailure.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVDeviceWidget.h"
#include "ZRQVMainWindow.h"
#include "ZRQVProtocolImpl.h"
#include "qcustomplot.h"
#include "ui_ZRQVMainWindow.h"

namespace {

// Rows between two progress reports.
constexpr quint64 kProgressEveryRows = 1000;
// Characters of whole lines handed to the file at once.
constexpr int kBlockLength = 32 * 1024;

}  // namespace

// ---- CSV files ----------------------------------------------------------------------------

QStringList ZRQVMainWindow::buildCsvHeader(int deviceId) const {
    // Bit n of the mask stands for names[n], so a mask of binary 101 yields the first and third
    // names, in list order. Mask bits past the end of the name list are ignored. The mask is the
    // configuration at the moment of the call.
    const quint16 mask = sdkInstance()->GetDeviceConfig(deviceId).outputDataSelection;
    const QStringList names = outputDataFieldNamesWithUnits();
    QStringList header;
    for (int channel = 0; channel < names.size(); ++channel) {
        if (mask & (1u << channel)) {
            header << names[channel];
        }
    }
    return header;
}

// Returns true only when the open, each write and the close succeeded. Progress runs on the
// calling thread, stays below 100 while rows are written, and ends with exactly one closing call:
// 100 for success, -1 for failure. A caller that needs no details may pass a null outcome.
bool ZRQVMainWindow::writeTableCsv(const SampleTable& table, const QString& path,
                                   const QString& header,
                                   const std::function<void(double)>& progress,
                                   TextFileOutcome* outcome) {
    WholeLineFile file;
    // An empty path counts as a failed open without touching the disk, and it still goes through
    // finish below, so the caller gets its outcome and its closing progress call.
    const bool opened = !path.isEmpty() && file.open(QFile::encodeName(path).toStdString(),
                                                     WholeLineFile::OpenMode::Replace);
    // Each return goes through here. close() stands first in the condition, so the file is closed
    // even after a failed write, and the error is read after it, so a failure that shows up only
    // on closing is included. The test on the line count keeps a file without even a header from
    // giving -1 rows.
    const auto finish = [&](bool written) {
        written = file.close() && written;
        if (outcome != nullptr) {
            outcome->opened = opened;
            outcome->error = file.error();
            // The header line is no data row.
            outcome->rows = file.lines() > 0 ? file.lines() - 1 : 0;
        }
        progress(written ? 100.0 : -1);
        return written;
    };
    if (!opened) {
        return finish(false);
    }
    // Rows are formatted by a text stream (12 significant digits, C locale) into a block that
    // goes out whole lines at a time, so a failed write leaves the file on a whole row.
    QString block;
    QTextStream stream(&block);
    stream.setRealNumberPrecision(12);
    const quint64 rows = table.rowCount();
    stream << header << "\n";

    // The flags form one flat list over all groups, so flat has to advance for skipped columns
    // too. With groups of two and three columns, the first column of the second group is looked up
    // at index 2. Columns without values are left out of the file altogether.
    std::vector<bool> nonEmpty;
    table.nonEmptyColumns(nonEmpty);
    QVector<const SampleTable::Column*> columns;
    std::size_t flat = 0;
    for (const SampleTable::Group& group : table.groups()) {
        for (const SampleTable::Column& column : group) {
            if (flat < nonEmpty.size() && nonEmpty[flat]) {
                columns.append(&column);
            }
            ++flat;
        }
    }

    for (quint64 i = 0; i < rows; ++i) {
        // The first report comes at i = 999: with 5000 rows that is 999 / 5000, or 19.98 percent.
        // A table of fewer than 1000 rows reports nothing before the closing call.
        if ((i + 1) % kProgressEveryRows == 0) {
            progress(static_cast<double>(i) / static_cast<double>(rows) * 100.0);
        }
        for (const SampleTable::Column* column : qAsConst(columns)) {
            // Columns may differ in length. A column that has run out leaves its cell blank, but
            // the comma is still written, so later columns keep their place: with columns of 3 and
            // 2 rows, the third row ends in two commas.
            if (i < static_cast<quint64>(column->size())) {
                stream << column->at(static_cast<int>(i));
            }
            stream << ",";
        }
        stream << "\n";
        // Tested only after the line end, so a block may exceed the limit by part of a row but
        // never splits one. The size counts characters, not UTF-8 bytes.
        if (block.size() >= kBlockLength) {
            if (!writeUtf8(file, block)) {
                return finish(false);
            }
            // The stream goes on appending to this same string. Without the clear, rows already
            // written would go out again with the next block.
            block.clear();
        }
    }
    // Sends the last, partly filled block. For a table without rows this is where the header line
    // gets written.
    return finish(writeUtf8(file, block));
}

void ZRQVMainWindow::onSaveData() {
    const QString folder = KVFilePathReserve::instance().chooseFolder(
        this, tr("选择保存文件夹"), QStringLiteral("ZRQVMainWindow::onSaveData"));
    if (folder.isEmpty()) {
        return;
    }
    // One stamp names both the new folder and the files in it, so a save's files share it even if
    // the clock moves on while they are written.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString target = QStringLiteral("%1/%2").arg(folder, stamp);
    QDir().mkpath(target);

    QVector<CsvSaveJob> jobs;
    const QHash<int, ZRQVSaveTable> tables = acquisition->run().deviceTables();
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        jobs.append({it.key(), it.value(), QString()});
    }
    if (jobs.isEmpty()) {
        emit sendLog(tr("当前无数据"));
        return;
    }
    for (CsvSaveJob& job : jobs) {
        job.header = buildCsvHeader(job.deviceId).join(QLatin1Char(','));
    }
    // Comes before the thread starts: this call creates the dialog and connects the progress
    // signal on first use, and it sets the bar to 0. In the other order early reports could be
    // lost or overwritten.
    showSaveProgress(1);
    // The lambda captures the target, the stamp and the jobs by value, because this method returns
    // while the thread is still writing.
    startSaveThread([this, target, stamp, jobs] { saveAllDevicesCsv(target, stamp, jobs); });
}

// Runs on a save thread and writes the jobs one after another. The first failure ends the run:
// files finished before it stay on disk and later controllers are not attempted.
void ZRQVMainWindow::saveAllDevicesCsv(const QString& target, const QString& stamp,
                                       const QVector<CsvSaveJob>& jobs) {
    const int count = jobs.size();
    if (count == 0) {
        return;
    }
    for (int n = 0; n < count; ++n) {
        const CsvSaveJob& job = jobs[n];
        const QString path =
            QStringLiteral("%1/%2-%3.csv").arg(target).arg(job.deviceId).arg(stamp);
        TextFileOutcome outcome;
        // The conversion to a sample table takes place here, on the save thread, so its cost does
        // not hold up the window.
        const bool written = writeTableCsv(
            job.table.toSampleTable(), path, job.header,
            [this, n, count](double percent) {
                // A file's -1 must not enter the sum below: for the second of three files it would
                // become (-1 + 100) / 3 = 33 and look like ordinary progress. The failure is sent
                // once, after writeTableCsv returns.
                if (percent < 0) {
                    return;
                }
                // Spreads each file's 0 to 100 over its share of the bar. For the second of three
                // files at 50 percent this gives (50 + 100) / 3 = 50. Only the last file can reach
                // 100, which is the value that hides the dialog.
                emit sendDataSaveState(1, (static_cast<int>(percent) + n * 100) / count);
            },
            &outcome);
        if (!written) {
            reportCsvFailure(path, outcome);
            emit sendDataSaveState(1, -1);
            return;
        }
    }
}

void ZRQVMainWindow::onSaveSingleDeviceData() {
    CsvSaveJob job;
    job.table = acquisition->run().singleDeviceTable();
    // Checked before the file dialog opens, so the operator is not asked for a name when there is
    // nothing to write.
    if (job.table.rowCount() == 0) {
        emit sendLog(tr("当前无数据"));
        return;
    }
    // The table holds the rows of the last single-device run, whichever controller is current
    // now: the file takes the name and the header of the controller the rows came from.
    job.deviceId = job.table.deviceId();
    job.header = buildCsvHeader(job.deviceId).join(QLatin1Char(','));
    const QString name = deviceDisplayName(job.deviceId);
    const QString defaultName =
        QStringLiteral("Device-%1-").arg(name) +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    const QString path = KVFilePathReserve::instance().chooseSaveFile(
        nullptr, tr("获取文件路径"), defaultName, tr("*.csv"),
        QStringLiteral("ZRQVMainWindow::onSaveSingleDeviceData"));
    if (path.isEmpty()) {
        return;
    }
    showSaveProgress(0);
    startSaveThread([this, path, job] { saveCurrentDeviceCsv(path, job); });
}

// With a single file, percentages pass through unscaled, the closing -1 included. That value
// already hides the dialog, so a failure needs no extra signal here, unlike in saveAllDevicesCsv.
void ZRQVMainWindow::saveCurrentDeviceCsv(const QString& path, const CsvSaveJob& job) {
    TextFileOutcome outcome;
    const bool written = writeTableCsv(
        job.table.toSampleTable(), path, job.header,
        [this](double percent) { emit sendDataSaveState(0, static_cast<int>(percent)); }, &outcome);
    if (!written) {
        reportCsvFailure(path, outcome);
    }
}

void ZRQVMainWindow::reportCsvFailure(const QString& path, const TextFileOutcome& outcome) {
    // A row count of -1 marks a file that never opened, as distinct from one that opened and
    // failed after 0 rows. The text is composed on the save thread and copied into the queued
    // call, so the message itself is raised on the window's thread.
    const QString text =
        KVFileWriteFailure::text(path, KVFileWriteFailure::reason(outcome.error),
                                 outcome.opened ? static_cast<qint64>(outcome.rows) : -1);
    // The window outlives its save threads (it joins them before it goes).
    QMetaObject::invokeMethod(
        this, [this, text] { KVFileWriteFailure::report(this, text); }, Qt::QueuedConnection);
}

void ZRQVMainWindow::onClearDeviceData() {
    acquisition->run().clearDeviceTables();
}

void ZRQVMainWindow::refreshRecordHeaders() {
    kvc::KVDataFileRecorderGroup& recorders = ui->m_recordWidgetMulti->recorders;
    // The group is rebuilt from empty, so recorders of controllers no longer in the current device
    // group do not linger.
    recorders.clear();
    const ZRQVDeviceGroup* group = currentDevice();
    for (const int id : group->deviceIds) {
        kvc::KVDataFileRecorder& recorder = recorders[id];
        recorders.setHeader(buildCsvHeader(id).join(QLatin1Char(',')).toLocal8Bit().toStdString(),
                            id);
        // The first entry with a matching id wins; a controller without an entry gets an empty
        // name. Name and header both go out in the local 8-bit encoding, whereas the CSV saves
        // write UTF-8.
        QString name;
        for (const DeviceName& entry : group->names) {
            if (entry.deviceId == id) {
                name = entry.name;
                break;
            }
        }
        recorder.setName(name.toLocal8Bit().toStdString());
    }
}

// ---- Save threads and their progress ------------------------------------------------------

ZRQVMainWindow::SaveThreads::~SaveThreads() {
    // Destroying a std::thread that is still joinable ends the program, so the list must be joined
    // before its entries go.
    joinAll();
}

void ZRQVMainWindow::SaveThreads::start(std::function<void()> body) {
    std::lock_guard<std::mutex> guard(lock);
    // Threads that have ended are joined here, so the list stays short.
    for (auto it = running.begin(); it != running.end();) {
        // The flag is the last thing a thread sets, so a join after seeing it returns almost at
        // once and start() does not wait for a save in progress.
        if (it->finished->load()) {
            it->thread.join();
            it = running.erase(it);
        } else {
            ++it;
        }
    }
    // Shared by the thread and its list entry, so the flag stays valid for whichever lasts longer,
    // even as entries move within the vector or are taken out by joinAll().
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The body must not throw: an exception leaving a std::thread function ends the program. The
    // lock is held until the entry is listed, so joinAll() cannot miss a thread that has just
    // started.
    std::thread thread([body = std::move(body), finished] {
        body();
        finished->store(true);
    });
    running.push_back({std::move(thread), std::move(finished)});
}

void ZRQVMainWindow::SaveThreads::joinAll() {
    std::vector<Entry> ending;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The entries are taken out under the lock and joined outside it. Holding the lock through
        // the joins would block idle() and start() until the slowest write had ended.
        ending.swap(running);
    }
    for (Entry& entry : ending) {
        entry.thread.join();
    }
}

bool ZRQVMainWindow::SaveThreads::idle() {
    std::lock_guard<std::mutex> guard(lock);
    // Ended threads that are not yet joined count as idle, and an empty list is idle too.
    return std::all_of(running.cbegin(), running.cend(),
                       [](const Entry& entry) { return entry.finished->load(); });
}

void ZRQVMainWindow::startSaveThread(std::function<void()> body) {
    saveThreads.start(std::move(body));
}

bool ZRQVMainWindow::isSaving() {
    return !saveThreads.idle();
}

void ZRQVMainWindow::showSaveProgress(int kind) {
    QPointer<QProgressDialog>& dialog = kind == 0 ? singleSaveProgress : allSaveProgress;
    // The dialog is built on first use and then reused; the QPointer turns null if it is deleted,
    // in which case a new one is built.
    if (!dialog) {
        dialog = new QProgressDialog(this);
        dialog->setObjectName(kind == 0 ? QStringLiteral("m_pDlgSingleSaveProgress")
                                        : QStringLiteral("m_pDlgAllSaveProgress"));
        dialog->setWindowModality(Qt::NonModal);
        dialog->setCancelButton(nullptr);
        // Automatic closing and resetting are off because updateSaveProgress decides when the
        // dialog goes away.
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->setRange(0, 100);
        dialog->setMinimumWidth(420);
        // The connection belongs to the window, not to a dialog, and serves both kinds. Connecting
        // again for the second dialog would run the slot twice per report. As the signal is
        // emitted on save threads, Qt queues it to the window's thread, where the dialogs may be
        // touched.
        if (!saveProgressConnected) {
            saveProgressConnected = true;
            connect(this, &ZRQVMainWindow::sendDataSaveState, this,
                    &ZRQVMainWindow::updateSaveProgress);
        }
    }
    dialog->setWindowTitle(tr("保存数据"));
    dialog->setLabelText(kind == 0 ? tr("正在保存当前设备的数据…") : tr("正在保存所有设备的数据…"));
    dialog->setValue(0);
    dialog->show();
}

void ZRQVMainWindow::updateSaveProgress(int kind, int percent) {
    QProgressDialog* dialog = kind == 0 ? singleSaveProgress.data() : allSaveProgress.data();
    if (dialog == nullptr) {
        return;
    }
    // Failure (-1) and completion (100) both just hide the dialog; the error text arrives
    // separately through reportCsvFailure.
    if (percent < 0 || percent >= 100) {
        dialog->hide();
        return;
    }
    dialog->setValue(percent);
}

// ---- Images -------------------------------------------------------------------------------

bool ZRQVMainWindow::savePlotImage(QCustomPlot* plot, const QString& path) {
    if (path.isNull()) {
        return false;
    }
    ensureParentDir(path);
    const int width = plot->width();
    const int height = plot->height();
    // The export's own result: a file that could not be written is no saved image.
    if (path.endsWith(QLatin1String(".png"))) {
        return plot->savePng(path, width, height, 1.0, -1, 96);
    }
    if (path.endsWith(QLatin1String(".jpg"))) {
        return plot->saveJpg(path, width, height, 1.0, -1, 96);
    }
    if (path.endsWith(QLatin1String(".bmp"))) {
        return plot->saveBmp(path, width, height, 1.0, 96);
    }
    if (path.endsWith(QLatin1String(".pdf"))) {
        return plot->savePdf(path, width, height, QCP::epAllowCosmetic, QString(), QString());
    }
    // Reached for any suffix other than the four above. The comparison is case-sensitive, so .PNG
    // ends here as well.
    return false;
}

void ZRQVMainWindow::onSaveSingleDeviceImage() {
    const QString defaultName =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
    const QString filter = QStringLiteral("PNG(*.png);;JPG(*.jpg);;BMP(*.bmp)");
    if (currentDevice()->mathMode != 0) {
        const QString path = KVFilePathReserve::instance().chooseSaveFile(
            this, tr("保存图片"), defaultName, filter, mathPlots.value(0)->objectName());
        if (path.isEmpty()) {
            return;
        }
        const QFileInfo chosen(path);
        const QStringList parts{tr("探头1"), tr("探头2"), QStringLiteral("MATH")};
        QStringList failed;
        // One chosen name yields a file per plot: run.png becomes run-探头1.png, run-探头2.png and
        // run-MATH.png. The loop stops at the shorter of the two lists, so neither is read past
        // its end.
        for (int i = 0; i < mathPlots.size() && i < parts.size(); ++i) {
            const QString file = QStringLiteral("%1/%2-%3.%4")
                                     .arg(chosen.absolutePath(), chosen.completeBaseName(),
                                          parts[i], chosen.suffix());
            if (savePlotImage(mathPlots[i], file)) {
                emit sendLog(tr("保存图片到%1").arg(file));
            } else {
                // Failures are collected and shown in one message after the loop, so one bad file
                // does not keep the other plots from being saved.
                failed << file;
            }
        }
        if (!failed.isEmpty()) {
            showWarning(tr("图片保存失败：%1").arg(failed.join(QLatin1Char('\n'))));
        }
        return;
    }

    QCustomPlot* plot = ui->m_pCpltData;
    // Rendered before the file dialog opens, so the image shows the plot as it was when the
    // operator asked, even if new data arrives while a name is being chosen.
    const QPixmap pixmap = plot->toPixmap(plot->width(), plot->height(), 1.0);
    const QString path = KVFilePathReserve::instance().chooseSaveFile(
        this, tr("保存图片"), defaultName, filter, plot->objectName());
    if (path.isEmpty()) {
        return;
    }
    if (pixmap.save(path)) {
        emit sendLog(tr("保存图片到%1").arg(path));
    } else {
        showWarning(tr("图片保存失败：%1").arg(path));
    }
}
