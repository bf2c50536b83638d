/*
 * Filters combo rows by detector model and formats sampling periods. Both model filters first show
 * every row and then pass the unsupported ones to the common hiding step, which also moves the
 * selection off a hidden row. The hidden state lives in the combo's list view, not in its items.
 * The text functions build on one another: a code is looked up as microseconds, given a unit and
 * printed with the decimals it needs.
 */
#include "ZRQVComboRows.h"

#include <QComboBox>
#include <QListView>

#include <cmath>

#include "KVSharedConstants.h"

namespace {

QListView* listViewOf(const QComboBox* combo) {
    // Null when the combo's popup is not a QListView; its rows then count as visible and the
    // hiding functions leave them alone.
    return qobject_cast<QListView*>(combo->view());
}

int firstVisibleRow(const QComboBox* combo) {
    for (int row = 0; row < combo->count(); ++row) {
        if (!isComboRowHidden(combo, row)) {
            return row;
        }
    }
    // The combo is empty or every row is hidden.
    return -1;
}

}  // namespace

std::set<int> hiddenSamplingIntervals(int cmosModel) {
    if (cmosModel == 2 || cmosModel == 4) {
        // These detectors cannot be read out at 6.25 to 40 us, nor at 62.5 us.
        return {8, 9, 10, 11, 12, 13, 14, 15, 18};
    }
    return {};
}

bool isComboRowHidden(const QComboBox* combo, int row) {
    const QListView* view = combo != nullptr ? listViewOf(combo) : nullptr;
    return view != nullptr && view->isRowHidden(row);
}

void showAllComboRows(QComboBox* combo) {
    if (combo == nullptr) {
        return;
    }
    if (QListView* view = listViewOf(combo)) {
        for (int row = 0; row < combo->count(); ++row) {
            view->setRowHidden(row, false);
        }
    }
    // A row that is already current stays current, so showing the rows does not change a valid
    // selection.
    if (combo->currentIndex() < 0 && combo->count() > 0) {
        combo->setCurrentIndex(0);
    }
}

void hideComboRows(QComboBox* combo, const QVector<int>& rows) {
    if (combo == nullptr) {
        return;
    }
    QListView* view = listViewOf(combo);
    if (view == nullptr) {
        return;
    }
    for (int row : rows) {
        if (row >= 0 && row < combo->count()) {
            view->setRowHidden(row, true);
        }
    }
    const int current = combo->currentIndex();
    // Hiding a row in the view does not change the combo's current index, so the selection has to
    // be moved here, after the last row was hidden.
    if (current < 0 || view->isRowHidden(current)) {
        const int visible = firstVisibleRow(combo);
        if (visible >= 0) {
            combo->setCurrentIndex(visible);
        }
    }
}

void refreshSamplingIntervalRows(QComboBox* combo, int cmosModel) {
    if (combo == nullptr) {
        return;
    }
    // Brings back rows hidden for an earlier model; without it the hidden rows would add up from
    // model to model.
    showAllComboRows(combo);
    QVector<int> rows;
    for (int code : hiddenSamplingIntervals(cmosModel)) {
        // Rows are found by code, not position; a code the combo does not offer gives -1 and is
        // skipped.
        const int row = combo->findData(code);
        if (row >= 0) {
            rows.append(row);
        }
    }
    hideComboRows(combo, rows);
}

void refreshSubSamplingRows(QComboBox* combo, int cmosModel) {
    if (combo == nullptr) {
        return;
    }
    showAllComboRows(combo);
    switch (cmosModel) {
        case 1:
        case 2:
        case 4:
            // These detectors are always read with every second pixel.
            hideComboRows(combo, {0});
            break;
        case 3:
            // This one has no sub-sampling mode.
            hideComboRows(combo, {1});
            break;
        // An unknown model keeps both rows.
        default:
            break;
    }
}

QString doubleToMinimalText(double value) {
    constexpr int kMostDecimals = 16;
    constexpr double kTolerance = 1e-6;
    // Used when no step below comes close to a whole number, which includes infinity and NaN.
    int decimals = kMostDecimals;
    double scaled = value;
    // For 6.25 the steps see 6.25, 62.5 and 625; the third is whole, so decimals becomes 2. A
    // value closer to 0 than the tolerance, such as 1e-7, passes at once and prints as "0".
    for (int k = 0; k < kMostDecimals; ++k) {
        // Measured against the nearest whole number: 0.1001 x 10^4 is 1000.9999999999999 in
        // binary, which is whole for the reader even though it lies below 1001.
        if (std::isfinite(scaled) && std::fabs(scaled - std::round(scaled)) < kTolerance) {
            decimals = k;
            break;
        }
        scaled *= 10.0;
    }
    return QString::number(value, 'f', decimals);
}

QString formatSamplePeriod(double microseconds) {
    if (microseconds < 1000.0) {
        return doubleToMinimalText(microseconds) + QStringLiteral("us");
    }
    // The upper bound belongs to this branch: 1000000 us reads "1000ms", while 2000000 us reads
    // "2s".
    if (microseconds <= 1000000.0) {
        return doubleToMinimalText(microseconds / 1000.0) + QStringLiteral("ms");
    }
    return doubleToMinimalText(microseconds / 1000000.0) + QStringLiteral("s");
}

QString samplingIntervalCodeText(int code) {
    const auto found = ZRQV_SAMPLING_INTERVAL_US.find(code);
    if (found == ZRQV_SAMPLING_INTERVAL_US.end()) {
        return QStringLiteral("UNKNOWN");
    }
    return formatSamplePeriod(found->second).toUpper();
}
