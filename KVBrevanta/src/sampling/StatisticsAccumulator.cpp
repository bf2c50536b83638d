/*
 * Folds each batch into running extremes, sum and count in one pass; an empty batch changes
 * nothing, and after reset minimum exceeds maximum until values come.
 */
#include "StatisticsAccumulator.h"

#include <algorithm>

void StatisticsAccumulator::add(const QVector<double>& batch) {
    for (const double value : batch) {
        minimum = std::min(minimum, value);
        maximum = std::max(maximum, value);
        sum += value;
        ++count;
        if (keepValues) {
            values.push_back(value);
        }
    }
}

void StatisticsAccumulator::reset() {
    minimum = kUnset;
    maximum = -kUnset;
    values.clear();
    count = 0;
    sum = 0.0;
}
