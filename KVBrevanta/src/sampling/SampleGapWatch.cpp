#include "SampleGapWatch.h"

#include <algorithm>
#include <cmath>

bool SampleGapWatch::add(const QList<double>& numbers, qint64 nowMs) {
    return addNumbers(numbers, nowMs);
}

bool SampleGapWatch::add(const QVector<double>& numbers, qint64 nowMs) {
    return addNumbers(numbers, nowMs);
}

template <typename Numbers>
bool SampleGapWatch::addNumbers(const Numbers& numbers, qint64 nowMs) {
    bool restartShown = false;
    for (const double value : numbers) {
        if (!std::isfinite(value) || value < 0 || value >= kNumberModulus) {
            continue;
        }
        const auto number = static_cast<qint64>(value);
        const bool firstOfRun = !counting;
        // Whether the count went on, in turn or past a gap: no sign of a reset.
        bool onward = true;
        // The next number in turn is by far the most common: it needs no further look.
        if (previous >= 0 && number != previous + 1) {
            if (number > previous) {
                if (previous + (kNumberModulus - number) <= kLateReach) {
                    continue;  // sent before the counter ran over, and late
                }
                if (counting) {
                    missing += static_cast<quint64>(number - previous - 1);
                }
            } else if (number == previous) {
                onward = false;
            } else if (!(previous == kNumberModulus - 1 && number == 0)) {
                const StepBack step = stepBack(number);
                if (step == StepBack::Late) {
                    continue;
                }
                restartShown = restartShown || step == StepBack::Restart;
                onward = false;
            }
        }
        if (resetExpected) {
            // A run that goes on where the count stood shows no reset to come; nor do numbers
            // going on long after the confirmation.
            if ((firstOfRun && number >= previous) ||
                (onward && nowMs - resetExpectedAtMs >= kResetShowsWithinMs)) {
                resetExpected = false;
            }
        }
        previous = number;
        counting = true;
    }
    return restartShown;
}

SampleGapWatch::StepBack SampleGapWatch::stepBack(qint64 number) {
    if (resetExpected && number < kStartAgainBelow) {
        resetExpected = false;
        smallStepBack = SmallStepBack::None;
        return StepBack::Reset;
    }
    const qint64 passedOver = (kNumberModulus - 1 - previous) + number;
    if (passedOver <= kWrapReach) {
        runOverMissing = counting ? static_cast<quint64>(passedOver) : 0;
        missing += runOverMissing;
        smallStepBack = SmallStepBack::RunOver;
        return StepBack::RunOver;
    }
    if (number < kStartAgainBelow || previous - number > kLateReach) {
        restarted = true;
        smallStepBack = number < kStartAgainBelow ? SmallStepBack::Restart : SmallStepBack::None;
        return StepBack::Restart;
    }
    return StepBack::Late;
}

quint64 SampleGapWatch::takeReport(qint64 nowMs, qint64 minIntervalMs) {
    if (reported && nowMs - lastReportMs < minIntervalMs) {
        return 0;
    }
    // What a run-over counted missing is reported now, or was nothing: no confirmation takes it
    // back any more.
    if (smallStepBack == SmallStepBack::RunOver) {
        smallStepBack = SmallStepBack::None;
    }
    if (missing == 0) {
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
    if (smallStepBack == SmallStepBack::Restart) {
        smallStepBack = SmallStepBack::None;
    }
    return noted;
}

void SampleGapWatch::expectReset(qint64 nowMs) {
    switch (smallStepBack) {
        case SmallStepBack::Restart:
            restarted = false;
            smallStepBack = SmallStepBack::None;
            return;
        case SmallStepBack::RunOver:
            missing -= std::min(missing, runOverMissing);
            smallStepBack = SmallStepBack::None;
            return;
        case SmallStepBack::None:
            break;
    }
    // Before any number there is nothing the reset's numbers could be taken for.
    if (previous >= 0) {
        resetExpected = true;
        resetExpectedAtMs = nowMs;
    }
}
