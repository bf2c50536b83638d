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
        const bool firstOfRun = !counting;
        // The next number in turn is by far the most common: it needs no further look.
        if (previous >= 0 && number != previous + 1) {
            if (number > previous) {
                if (counting) {
                    missing += static_cast<quint64>(number - previous - 1);
                }
            } else if (number < previous && !(previous == kNumberModulus - 1 && number == 0)) {
                if (!stepBack(number)) {
                    continue;
                }
            }
        }
        // A run that goes on where the count stood shows no reset to come.
        if (firstOfRun && resetExpected && previous >= 0 && number >= previous) {
            resetExpected = false;
        }
        previous = number;
        counting = true;
    }
}

bool SampleGapWatch::stepBack(qint64 number) {
    if (resetExpected && number < kStartAgainBelow) {
        resetExpected = false;
        return true;
    }
    const qint64 passedOver = (kNumberModulus - 1 - previous) + number;
    if (passedOver <= kWrapReach) {
        if (counting) {
            missing += static_cast<quint64>(passedOver);
        }
        return true;
    }
    if (number < kStartAgainBelow || previous - number > kLateReach) {
        restarted = true;
        restartedAt = number;
        return true;
    }
    return false;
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

bool SampleGapWatch::takeRestarted() {
    const bool noted = restarted;
    restarted = false;
    return noted;
}

void SampleGapWatch::expectReset() {
    if (restarted && restartedAt < kStartAgainBelow) {
        restarted = false;
        return;
    }
    // Before any number there is nothing the reset's numbers could be taken for.
    if (previous >= 0) {
        resetExpected = true;
    }
}
