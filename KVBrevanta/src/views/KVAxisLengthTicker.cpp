#include "KVAxisLengthTicker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace {

// QCustomPlot's steps for an axis whose length is not known yet.
constexpr int kDefaultTickCount = 5;
// Where the room takes more, a scale needs a handful of labels, not a ruler: steps of at least a
// sixth of the range (seven labels at most).
constexpr double kMostWantedTicks = 6.0;
// Decimals beyond which labels are left to QCustomPlot's own format.
constexpr int kMostDecimals = 12;
// Multiples of a step are counted with this much slack, so a tick that lands on an end of the
// range by a rounding error still counts.
constexpr double kSlack = 1e-9;

// Mantissas of the steps, roundest first: every step of one list is tried before the next.
const std::array<std::initializer_list<double>, 3> kMantissas = {{
    {1.0, 2.0, 5.0},
    {1.0, 2.0, 2.5, 5.0},
    {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0},
}};

// The ticks at multiples of step inside range.
double ticksInside(double step, const QCPRange& range) {
    const double first = std::ceil(range.lower / step - kSlack);
    const double last = std::floor(range.upper / step + kSlack);
    return std::max(0.0, last - first + 1.0);
}

// The least mantissa x 10^k at least as large as least.
double roundUp(double least, std::initializer_list<double> mantissas) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(least)));
    for (const double decade : {1.0, 10.0}) {
        for (const double mantissa : mantissas) {
            const double step = mantissa * magnitude * decade;
            if (step >= least * (1.0 - kSlack)) {
                return step;
            }
        }
    }
    return 10.0 * magnitude;
}

// least rounded up to two significant digits.
double roundUpToTwoDigits(double least) {
    const double unit = std::pow(10.0, std::floor(std::log10(least)) - 1.0);
    return std::ceil(least / unit - kSlack) * unit;
}

// The decimals that write every multiple of step exactly enough to tell neighbours apart; -1 when
// more than kMostDecimals would be needed.
int decimalsOf(double step) {
    double scaled = step;
    for (int decimals = 0; decimals <= kMostDecimals; ++decimals) {
        if (std::abs(scaled - std::round(scaled)) <= 1e-6 * scaled) {
            return decimals;
        }
        scaled *= 10.0;
    }
    return -1;
}

}  // namespace

KVAxisLengthTicker::KVAxisLengthTicker() {
    setTickCount(kDefaultTickCount);
    setTickStepStrategy(QCPAxisTicker::tssReadability);
}

int KVAxisLengthTicker::labelPitch(int labelLength) {
    // A line of text holds its leading already: a few pixels more keep neighbours apart.
    const int line = std::max(1, labelLength);
    return line + std::max(2, line / 10);
}

int KVAxisLengthTicker::leastAxisLength(int labelLength) {
    // A step rounded to two digits lies within a tenth above any least step: on an axis of 3.3
    // pitches there is one whose multiples inside the range number three or four, wherever the
    // range lies, and four labels take four lines.
    const int line = std::max(1, labelLength);
    return std::max(static_cast<int>(std::ceil(1.1 * kLeastTicks * labelPitch(line))) + 1,
                    (kLeastTicks + 1) * line);
}

void KVAxisLengthTicker::setRoom(int axisLength, int labelLength) {
    m_axisLength = std::max(0, axisLength);
    m_labelLength = std::max(1, labelLength);
    // Each label takes a line of the axis.
    m_maximumTicks = std::max(1, m_axisLength / m_labelLength);
}

double KVAxisLengthTicker::firstFittingStep(double step, const QCPRange& range,
                                            const std::function<double(double)>& next,
                                            int fewest) const {
    // Larger steps leave fewer ticks: the first step from step on whose ticks fit, unless the
    // ticks fall below fewest first.
    for (int guard = 0; guard < 200 && step > 0.0 && std::isfinite(step); ++guard) {
        const double ticks = ticksInside(step, range);
        if (ticks < fewest) {
            return 0.0;
        }
        if (ticks <= m_maximumTicks) {
            return step;
        }
        step = next(step);
    }
    return 0.0;
}

double KVAxisLengthTicker::getTickStep(const QCPRange& range) {
    const double size = range.size();
    m_labelDecimals = -1;
    if (m_axisLength <= 0 || !(size > 0.0) || !std::isfinite(size) || !std::isfinite(range.lower)) {
        return QCPAxisTicker::getTickStep(range);
    }
    // Ticks closer than this would let their labels touch.
    const double leastStep = labelPitch(m_labelLength) * size / m_axisLength;
    const double wanted = std::max(leastStep, size / kMostWantedTicks);

    double step = 0.0;
    for (const std::initializer_list<double> mantissas : kMantissas) {
        const auto next = [mantissas](double current) {
            return roundUp(current * (1.0 + 1e-6), mantissas);
        };
        step = firstFittingStep(roundUp(wanted, mantissas), range, next, kLeastTicks);
        if (step > 0.0) {
            break;
        }
    }
    if (step == 0.0) {
        const auto next = [](double current) {
            return current + std::pow(10.0, std::floor(std::log10(current)) - 1.0);
        };
        step = firstFittingStep(roundUpToTwoDigits(wanted), range, next, kLeastTicks);
    }
    if (step == 0.0) {
        // Too short for three labels: as many round ones as fit; where none do, the roundest step
        // within the range, of whose ticks createTickVector keeps one.
        const std::initializer_list<double> roundest = *kMantissas.begin();
        const auto next = [roundest](double current) {
            return roundUp(current * (1.0 + 1e-6), roundest);
        };
        step = firstFittingStep(roundUp(leastStep, roundest), range, next, 1);
        if (step == 0.0) {
            const double magnitude = std::pow(10.0, std::floor(std::log10(size)));
            const double mantissa = size / magnitude;
            step = magnitude * (mantissa >= 5.0 ? 5.0 : mantissa >= 2.0 ? 2.0 : 1.0);
        }
    }
    m_labelDecimals = decimalsOf(step);
    return step;
}

QVector<double> KVAxisLengthTicker::createTickVector(double tickStep, const QCPRange& range) {
    QVector<double> ticks = QCPAxisTicker::createTickVector(tickStep, range);
    const double size = range.size();
    if (m_axisLength <= 0 || !(size > 0.0) ||
        (tickStep * m_axisLength / size >= labelPitch(m_labelLength) &&
         ticksInside(tickStep, range) <= m_maximumTicks)) {
        return ticks;
    }
    // Ticks whose labels would touch or not fit: the one inside the range nearest its middle.
    const double middle = range.center();
    const double* nearest = nullptr;
    for (const double& tick : qAsConst(ticks)) {
        if (range.contains(tick) &&
            (nearest == nullptr || std::abs(tick - middle) < std::abs(*nearest - middle))) {
            nearest = &tick;
        }
    }
    return nearest != nullptr ? QVector<double>{*nearest} : ticks;
}

QString KVAxisLengthTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                                         int precision) {
    // Beyond 15 digits a fixed-point text is longer than the axis has room for and no more exact.
    if (m_labelDecimals < 0 || !std::isfinite(tick) || std::abs(tick) >= 1e15) {
        return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
    }
    // A tick at zero computed a rounding error off it would read "-0.00".
    const double half = 0.5 * std::pow(10.0, -m_labelDecimals);
    return locale.toString(std::abs(tick) < half ? 0.0 : tick, 'f', m_labelDecimals);
}
