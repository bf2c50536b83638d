#pragma once
// Running maximum, minimum, sum and count of the values seen while the main window's interval
// statistics run. Not thread-safe: the owner guards it.

#include <QVector>
#include <QtGlobal>

#include <vector>

struct StatisticsAccumulator {
    // 2^63: the extreme start values, so any real value replaces them.
    static constexpr double kUnset = 9223372036854775808.0;

    bool keepValues = false;     // also keep every value in `values`
    std::vector<double> values;  // only filled while keepValues is set
    double sum = 0.0;
    quint64 count = 0;
    double maximum = -kUnset;
    double minimum = kUnset;

    void add(const QVector<double>& batch);
    // Back to no values seen (keepValues stays).
    void reset();
};
