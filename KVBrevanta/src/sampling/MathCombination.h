#pragma once
// The MATH page's combination of two probes, fed with the listed controllers' batches as the
// sampling thread reads them. Position 1 of each probe waits, in arrival order, until the other
// probe has a value too; each pair gives sign1 × probe 1 + sign2 × probe 2 + offset. Values that
// wait unpaired beyond the display range are dropped, oldest first.
//
// A new run pairs afresh: values one probe left waiting in an earlier run (say while the other
// probe restarted and sent nothing) would otherwise pair with the new run's values of the other
// probe and show stale readings, offset by the whole backlog, for as long as the run lasts.
//
// Threads: setSettings and restart on the GUI thread (whenever a sign, the offset, the display
// range or the pairing changes; when a run starts), add on the sampling thread; a batch is
// combined with the settings of the moment it is added.

#include <QVector>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "SampleTable.h"

class MathCombination {
  public:
    struct Settings {
        int probe1Id = -1;
        int probe2Id = -1;
        double sign1 = 1.0;  // of probe 1
        double sign2 = 1.0;  // of probe 2
        double offset = 0.0;
        quint64 displayRange = 0;  // values kept waiting per probe
    };

    // One batch's results: values[0] probe 1, values[1] probe 2, values[2] the MATH value, pair
    // by pair; startIndex counts the results combined before them (never reset).
    struct Results {
        std::array<QVector<double>, 3> values;
        quint64 startIndex = 0;

        bool isEmpty() const { return values[2].isEmpty(); }
        // One group of the three columns, for the recorders; it shares the values.
        SampleVectorTable recordTable() const;
    };

    void setSettings(const Settings& settings);
    // The values waiting unpaired are let go before the next batch is combined.
    void restart() { restartPending.store(true); }
    Settings settings() const;

    // The positions of controller deviceId; what that adds to the pairs.
    Results add(int deviceId, const QVector<double>& positions);

  private:
    mutable std::mutex settingsMutex;
    Settings current;
    std::atomic<bool> restartPending{false};

    // Sampling thread only.
    std::deque<double> probe1;
    std::deque<double> probe2;
    quint64 nextIndex = 0;
};
