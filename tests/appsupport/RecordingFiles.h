#pragma once
// A recording's files for the acquisition session without the record panel: one CSV file per
// channel in a temporary folder, which the session feeds as it feeds the panel's files. Read
// back after close(), they show what was recorded, row by row.

#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <vector>

#include "KVDataFileRecorderGroup.h"
#include "ZRQVAcquisitionSession.h"

class RecordingFiles {
  public:
    // Opens one file per channel, with a header line; recording is on.
    explicit RecordingFiles(const std::vector<int>& channels);
    ~RecordingFiles();

    RecordingFiles(const RecordingFiles&) = delete;
    RecordingFiles& operator=(const RecordingFiles&) = delete;

    // What the session is given: these files, this switch, a count of the batches fed.
    AcquisitionRun::Recorder recorder();
    void setRecording(bool on) { on_.store(on); }
    int batchesFed() const { return fed_.load(); }
    // Rows the channel's file has taken so far (the disk's worker may still be behind).
    std::uint64_t rowsWritten(int channel);
    // Closes every file after the rows queued for it.
    void close();
    // Field (0 = first value of a line) of every data row in the channel's closed file, in order.
    std::vector<double> field(int channel, int index) const;

  private:
    QTemporaryDir folder_;
    kvc::KVDataFileRecorderGroup files_;
    std::atomic<bool> on_{true};
    std::atomic<int> fed_{0};
    bool closed_ = false;
};
