#pragma once
// Option filters and texts of the sampling-interval and pixel sub-sampling combo boxes, shared by
// the main window, the configuration and ROI recommendation dialogs and the factory report: a
// controller offers only the rows its detector (CMOS) model supports, and the others are hidden in
// the drop-down list rather than removed, so the row index of every option stays the same for all
// models.
//
// Contract of the combos: a sampling-interval row carries its ZRQV_SAMPLING_INTERVAL code as user
// data (Qt::UserRole); the sub-sampling combo has row 0 "no sub-sampling" and row 1 "1/2". When a
// current row becomes hidden another row is made current, which emits the combo's change signals:
// a caller that must not react to it blocks them.
//
// None of these functions processes events: a filter runs while whole windows have their signals
// blocked, and a hand-over queued meanwhile must wait for the event loop, not be lost inside it.

#include <QString>
#include <QVector>

#include <set>

class QComboBox;

// The sampling-interval codes a detector model cannot run at (codes 8 to 15 and 18 for models 2
// and 4), ascending; empty for every other model.
std::set<int> hiddenSamplingIntervals(int cmosModel);

// Unhides every row; when no row is current, the first row becomes current. Null: nothing.
void showAllComboRows(QComboBox* combo);

// Hides each listed row inside 0 .. count - 1; when no row is current or the current row is now
// hidden, the first row that is not hidden becomes current (none left: the selection stays).
void hideComboRows(QComboBox* combo, const QVector<int>& rows);

// Shows every row, then hides the rows whose code the model cannot run.
void refreshSamplingIntervalRows(QComboBox* combo, int cmosModel);

// Shows every row, then hides row 0 (no sub-sampling) for models 1, 2 and 4, or row 1 (1/2) for
// model 3.
void refreshSubSamplingRows(QComboBox* combo, int cmosModel);

// Whether the drop-down list of the combo hides that row.
bool isComboRowHidden(const QComboBox* combo, int row);

// The text of a sampling period given in microseconds, as the sampling-interval rows show it:
// "6.25us", "800us", "1ms"; from 1000 to 1000000 us in milliseconds, above that in seconds.
QString formatSamplePeriod(double microseconds);

// The text of a sampling-interval code in log lines and factory reports: the row text in capitals
// ("6.25US", "800US", "1MS"); "UNKNOWN" for a code outside 8 .. 30.
QString samplingIntervalCodeText(int code);

// The value in fixed notation with as few decimals as it needs (at most 16): 6.25 -> "6.25",
// 1000 -> "1000", 0.1001 -> "0.1001".
QString doubleToMinimalText(double value);
