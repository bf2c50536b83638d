#include "SampleGapWatch.h"

#include <cmath>

void SampleGapWatch::add(const QList<double>& numbers) {
    addNumbers(numbers);
}

void SampleGapWatch::add(const QVector<double>& numbers) {
    addNumbers(numbers);
}

template <typename Numbers>
void SampleGapWatch::addNumbers(const Numbers& numbers) {
    for (const double value : numbers) {
        if (!std::isfinite(value) || value < 0 || value >= kNumberModulus) {
            continue;
        }
        const auto number = static_cast<qint64>(value);
        // The next number in turn is by far the most common: it needs no modular step.
        if (previous >= 0 && number != previous + 1) {
            const qint64 step = (number - previous + kNumberModulus) % kNumberModulus;
            // Half the counter's range and more forward is a step back.
            if (step >= kNumberModulus / 2) {
                steppedBack = true;
            } else if (counting && step > 1) {
                missing += static_cast<quint64>(step - 1);
            }
        }
        previous = number;
        counting = true;
    }
}

quint64 SampleGapWatch::takeReport(qint64 nowMs, qint64 minIntervalMs) {
    if (missing == 0 || (reported && nowMs - lastReportMs < minIntervalMs)) {
        return 0;
    }
    const quint64 count = missing;
    missing = 0;
    reported = true;
    lastReportMs = nowMs;
    return count;
}

bool SampleGapWatch::takeCountStartedAgain() {
    const bool back = steppedBack;
    steppedBack = false;
    return back;
}
