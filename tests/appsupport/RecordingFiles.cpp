/*
 * Opens one CSV file per channel in a temporary folder, lends the group to an acquisition session
 * and parses the files again afterwards. An atomic switch and an atomic counter link it to the
 * session, and close() must come before field() so that the queued rows are there to read.
 */
#include "RecordingFiles.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <string>

RecordingFiles::RecordingFiles(const std::vector<int>& channels) {
    files_.clear();
    for (const int channel : channels) {
        files_[channel].setMaxRows(UINT64_MAX);
    }
    files_.createThreadPool();
    for (const int channel : channels) {
        kvc::KVDataFileRecorder& file = files_[channel];
        const QString path = folder_.filePath(QStringLiteral("channel-%1.csv").arg(channel));
        if (file.open(path.toLocal8Bit().toStdString())) {
            const std::string header = "header\n";
            file.writeRaw(header.data(), header.size());
        }
    }
}

RecordingFiles::~RecordingFiles() {
    close();
}

AcquisitionRun::Recorder RecordingFiles::recorder() {
    // The recorder points into this object, so it must not be used after the object is gone.
    return {&files_, [this] { return on_.load(); }, [this] { fed_.fetch_add(1); }};
}

std::uint64_t RecordingFiles::rowsWritten(int channel) {
    return files_.contains(channel) ? files_[channel].rowsWritten() : 0;
}

void RecordingFiles::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Switched off before the files close, so a feeder that asks from now on is told not to
    // record.
    on_.store(false);
    for (const int channel : files_.channels()) {
        files_[channel].close();
    }
}

std::vector<double> RecordingFiles::field(int channel, int index) const {
    std::vector<double> values;
    QFile file(folder_.filePath(QStringLiteral("channel-%1.csv").arg(channel)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return values;
    }
    file.readLine();  // the header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        // A line too short for the index gives NaN, so values stay aligned with rows: index 2 of
        // "1.5,2.5" is NaN.
        values.push_back(index < fields.size() ? fields[index].toDouble() : qQNaN());
    }
    return values;
}
